/*
 * Pins the edges of a byte string limited to 32767 bytes and of the functions that work on it.
 * Failures are compared as numbers through errorOf: 5 where a text would grow too long or a count
 * is negative, 6 where a number leaves the 16-bit range.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/error_of.h"

namespace korvex {
namespace {

using support::errorOf;

TEST(TextTest, HoldsUpTo32767BytesAndJoiningBeyondIsError5) {
  Text full(std::string(Text::maxLength, 'x'));
  EXPECT_EQ(full.length(), 32767);
  EXPECT_EQ(errorOf([&] { full.append("y"); }), 5);
  // The failed append has to leave the text as it was.
  EXPECT_EQ(full.length(), 32767);
  EXPECT_EQ(errorOf([] { Text(std::string(32768, 'x')); }), 5);
  // Each half fits by itself, but the sum of 32800 bytes does not.
  EXPECT_EQ(errorOf([] { Text(std::string(32000, 'a')) + Text(std::string(800, 'b')); }), 5);
}

TEST(TextTest, EveryByteValueIsKept) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Text(all).str(), all);
}

TEST(TextTest, Count16RaisesOverflowOutsideSixteenBits) {
  EXPECT_EQ(count16(32767), 32767);
  EXPECT_EQ(count16(-32768), -32768);
  EXPECT_EQ(errorOf([] { count16(32768); }), 6);
  EXPECT_EQ(errorOf([] { count16(-32769); }), 6);
}

struct PositionCase {
  std::string s, t;
  int expected;
};

// Positions count from 1, and 0 means not found. The third argument is a start counted the same
// way: from 2 in abab the search passes over the match at 1 and finds the one at 3.
TEST(TextTest, PositionOfFollowsItsEdges) {
  const PositionCase cases[] = {
      {"COM1: LOG", "COM1", 1}, {"xxCOM2", "COM2", 3},
      {"abc", "d", 0},          {"", "a", 0},
      {"okOK", "OK", 3},        {"a\r\n\r\n", "\r\n\r\n", 2},
      {"aaa", "aa", 1},         {"Disconnect", "disconnect", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(positionOf(c.s, c.t), c.expected) << c.s << " / " << c.t;
  EXPECT_EQ(positionOf("abab", "ab", 2), 3);
}

TEST(TextTest, LeftAndLastCharsAtTheirEdges) {
  Text s("abcdef");
  EXPECT_EQ(leftChars(s, 0).str(), "");
  EXPECT_EQ(leftChars(s, 2).str(), "ab");
  EXPECT_EQ(leftChars(s, 6).str(), "abcdef");
  EXPECT_EQ(leftChars(s, 99).str(), "abcdef");
  EXPECT_EQ(lastChars(s, 0).str(), "");
  EXPECT_EQ(lastChars(s, 2).str(), "ef");
  EXPECT_EQ(lastChars(s, 99).str(), "abcdef");
  EXPECT_EQ(errorOf([&] { leftChars(s, -1); }), 5);
  EXPECT_EQ(errorOf([&] { lastChars(s, -1); }), 5);
}

TEST(TextTest, UpperCasingTouchesOnlyAToZ) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string upper = upperCased(Text(all)).str();
  for (int b = 0; b < 256; ++b) {
    int expected = (b >= 'a' && b <= 'z') ? b - 0x20 : b;
    // The cast keeps bytes from 0x80 up from comparing as negative numbers where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(upper[static_cast<std::size_t>(b)]), expected) << b;
  }
}

TEST(TextTest, EqualityIsExact) {
  EXPECT_EQ(Text("LONG"), Text("LONG"));
  EXPECT_NE(Text("LONG"), Text("LONG "));
  EXPECT_NE(Text("LONG"), Text("long"));
}

// firstWord cuts the word out of its argument and pads the end with as many blanks: taking the 5
// bytes of COM1: adds 5 blanks, so the length stays 27. The blank before the next word remains,
// and the next call skips it.
TEST(FirstWordTest, TakesTheWordAndKeepsTheLength) {
  Text working("COM1: G:\\FD\\SYSTEM.LOG LONG");
  EXPECT_EQ(firstWord(working).str(), "COM1:");
  EXPECT_EQ(working.str(), " G:\\FD\\SYSTEM.LOG LONG     ");
  EXPECT_EQ(firstWord(working).str(), "G:\\FD\\SYSTEM.LOG");
  EXPECT_EQ(firstWord(working).str(), "LONG");
  EXPECT_EQ(working.str(), std::string(27, ' '));
  EXPECT_EQ(firstWord(working).str(), "");
  EXPECT_EQ(working.length(), 27);
}

TEST(FirstWordTest, EmptyAndBlankTextsGiveAnEmptyWordAndStayUnchanged) {
  Text empty;
  EXPECT_EQ(firstWord(empty).str(), "");
  Text blanks("   ");
  EXPECT_EQ(firstWord(blanks).str(), "");
  EXPECT_EQ(blanks.str(), "   ");
}

TEST(FirstWordTest, OnlyTheBlankSeparatesAndLongWordsStayWhole) {
  Text tabbed("COM2\tLOG REST");
  EXPECT_EQ(firstWord(tabbed).str(), "COM2\tLOG");
  std::string longWord(1000, 'P');
  Text working(longWord + " X");
  EXPECT_EQ(firstWord(working).str(), longWord);
  EXPECT_EQ(firstWord(working).str(), "X");
}

}  // namespace
}  // namespace korvex
