/*
 * Checks how a raw modem reply is cleaned into a report. cleanReply drops everything from a line
 * that is just OK onwards, folds runs of CR and blank lines, and, unless the mode is LONG, keeps
 * only the text from Disconnect on when that word occurs. The two folding steps are also called on
 * their own and compared with plain search loops.
 */
#include "report/reply_cleanup.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/error_of.h"
#include "text/run_error.h"

namespace korvex {
namespace {

struct CleanCase {
  std::string reply;
  // Only the exact text LONG keeps the lines before Disconnect; LONGER, SHORT and an empty mode
  // act alike.
  std::string mode;
  std::string cleaned;
};

TEST(CleanReplyTest, RawRepliesCleanToTheirReports) {
  // In short mode, ATI2, a speed line, a Disconnect line, a blank line and OK leave just the
  // Disconnect line. Without that word the earlier lines stay in short mode too. The search minds
  // the letter case, so disconnect and DISCONNECT do not count. A lone LF is enough before the OK,
  // but an OK with a space behind it is ordinary text.
  const CleanCase cases[] = {
      {"", "", ""},
      {"", "LONG", ""},
      {"\r\nOK\r\n", "", "\r\n"},
      {"\r\nOK\r\n", "LONG", "\r\n"},
      {"ATI2\r\r\nSpeed: 14.4 kbps\r\n\r\nOK\r\n", "LONG", "ATI2\r\nSpeed: 14.4 kbps\r\n"},
      {"ATI2\r\r\nSpeed: 14.4 kbps\r\n\r\nOK\r\n", "", "ATI2\r\nSpeed: 14.4 kbps\r\n"},
      {"ATI2\r\r\nSpeed: 14.4 kbps\r\nDisconnect: remote hang-up\r\n\r\nOK\r\n", "",
       "Disconnect: remote hang-up\r\n"},
      {"ATI2\r\r\nSpeed: 14.4 kbps\r\nDisconnect: remote hang-up\r\n\r\nOK\r\n", "LONG",
       "ATI2\r\nSpeed: 14.4 kbps\r\nDisconnect: remote hang-up\r\n"},
      {"ATI2\r\r\nSpeed\r\nDisconnect: remote\r\n\r\nOK\r\n", "LONGER", "Disconnect: remote\r\n"},
      {"ATI2\r\r\nSpeed\r\nDisconnect: remote\r\n\r\nOK\r\n", "SHORT", "Disconnect: remote\r\n"},
      {"ATI2\r\r\nx\r\ndisconnect: a\r\n\r\nOK\r\n", "", "ATI2\r\nx\r\ndisconnect: a\r\n"},
      {"ATI2\r\r\nx\r\nDISCONNECT: a\r\n\r\nOK\r\n", "", "ATI2\r\nx\r\nDISCONNECT: a\r\n"},
      // An "OK" is cut only where it is a line of its own, in any letter case.
      {"ATI2\r\r\nDisconnect: token lost\r\n\r\nOK\r\n", "", "Disconnect: token lost\r\n"},
      {"ATI2\r\r\nBlocks OK: 12\r\nDisconnect: ok\r\n\r\nOK\r\n", "LONG",
       "ATI2\r\nBlocks OK: 12\r\nDisconnect: ok\r\n"},
      {"ATI2\r\r\nline\r\nok\r\nmore\r\n", "LONG", "ATI2\r\nline\r\n"},
      {"ATI2\r\r\nline\r\nOk", "LONG", "ATI2\r\nline\r\n"},
      {"ATI2\r\r\nline\nOK\r\n", "LONG", "ATI2\r\nline\n"},
      {"ATI2\r\r\nline\r\nOK \r\n", "LONG", "ATI2\r\nline\r\nOK \r\n"},
      {"ATI2\r\r\nline\r\nOKAY\r\n", "LONG", "ATI2\r\nline\r\nOKAY\r\n"},
      {"OK\r\nrest", "LONG", ""},
      {"Disconnect x\r\nok\r\n", "", "Disconnect x\r\n"},
      // Result codes other than OK stay.
      {"ATI2\r\nERROR\r\n", "", "ATI2\r\nERROR\r\n"},
      {"ATI2\r\nERROR\r\n", "LONG", "ATI2\r\nERROR\r\n"},
      {"AT&V\r\n0\r\n", "LONG", "AT&V\r\n0\r\n"},
      {"AT&V\r\n4\r\n", "LONG", "AT&V\r\n4\r\n"},
      // Folding.
      {"a\r\r\rb", "LONG", "a\rb"},
      {"a\r\n\r\n\r\nb", "LONG", "a\r\nb"},
      {"a\r\r\n\r\nb", "LONG", "a\r\nb"},
      {"\r\nfirst\r\n", "LONG", "\r\nfirst\r\n"},
      {"a\n\rb", "LONG", "a\n\rb"},
  };
  for (const CleanCase& c : cases) {
    EXPECT_EQ(cleanReply(Text(c.reply), Text(c.mode)).str(), c.cleaned)
        << "reply \"" << c.reply << "\" mode " << c.mode;
  }
}

TEST(CleanReplyTest, AFullLengthTextWithoutDisconnectOverflowsInShortMode) {
  // The same text passes in LONG mode, so its length alone is not the error; short mode raises
  // error 6 on it.
  Text full(std::string(32767, 'x'));
  EXPECT_EQ(support::errorOf([&] { cleanReply(full, Text("")); }), 6);
  EXPECT_EQ(cleanReply(full, Text("LONG")).length(), 32767);
}

TEST(CountOccurrencesTest, CountsEveryStartingPositionOverlapsIncluded) {
  EXPECT_EQ(countOccurrences("", "\r\n"), 0);
  EXPECT_EQ(countOccurrences("\r", "\r\n"), 0);
  EXPECT_EQ(countOccurrences("a\r\nb\r\n", "\r\n"), 2);
  // The matches start at 0 and 1; a search that went on behind each match would find only one.
  EXPECT_EQ(countOccurrences("aaa", "aa"), 2);
}

// The folding loops as they were first written: search, cut, search again from the start.
std::string foldCrRunsByLoop(std::string t) {
  // Each turn removes one CR, so the loop comes to an end; three CRs in a row take two turns.
  for (std::size_t p; (p = t.find("\r\r")) != std::string::npos;) t.erase(p + 1, 1);
  return t;
}
// Removes the second CR LF of two neighbours and searches again, so a row of them shrinks to one.
std::string foldBlankLinesByLoop(std::string t) {
  for (std::size_t p; (p = t.find("\r\n\r\n")) != std::string::npos;) t.erase(p + 2, 2);
  return t;
}

TEST(CleanReplyTest, OnePassFoldingMatchesTheRepeatedSearch) {
  // The fixed seed gives the same texts on each run, so a failing trial number can be reproduced.
  std::mt19937 random(11);
  // Four of the six characters are CR or LF, which makes runs and neighbouring pairs common even
  // in texts of at most 23 characters.
  const std::string alphabet = "\r\r\n\nax";
  for (int trial = 0; trial < 20000; ++trial) {
    std::string text;
    std::size_t size = random() % 24;
    for (std::size_t i = 0; i < size; ++i) text.push_back(alphabet[random() % alphabet.size()]);
    std::string crFolded = foldCrRunsByLoop(text);
    ASSERT_EQ(foldCrRuns(Text(text)).str(), crFolded) << trial;
    ASSERT_EQ(foldBlankLines(Text(text)).str(), foldBlankLinesByLoop(text)) << trial;
    // Folding CR runs can create new blank lines: CR LF CR CR LF becomes CR LF CR LF. So blank
    // lines are folded in the raw text and in the folded one.
    ASSERT_EQ(foldBlankLines(Text(crFolded)).str(), foldBlankLinesByLoop(crFolded)) << trial;
  }
}

TEST(CleanReplyTest, TheWorstCasesFoldInOnePass) {
  // The loops above would start again from the front for each of the 32766 CRs to be removed.
  EXPECT_EQ(foldCrRuns(Text(std::string(32767, '\r'))).str(), "\r");
  std::string pairs;
  for (int i = 0; i < 16383; ++i) pairs += "\r\n";
  EXPECT_EQ(foldBlankLines(Text(pairs)).str(), "\r\n");
}

}  // namespace
}  // namespace korvex
