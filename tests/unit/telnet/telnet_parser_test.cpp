/*
 * Feeds raw Telnet bytes to the parser and checks its two outputs: data appended to a string, and
 * callbacks logged as words in the order they arrive. Each table case is parsed whole, in two
 * pieces at every possible cut, and byte by byte, so the parser's state has to survive between
 * calls to feed. Two further tests cover an overlong payload and a mode change made from inside a
 * callback.
 */
#include "telnet/telnet_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/printable_bytes.h"

namespace korvex::telnet {
namespace {

// The events as readable words, in order.
class EventLog : public ParserEvents {
 public:
  void negotiation(Verb verb, Byte option) override {
    const char* name = verb == Verb::willOption   ? "WILL"
                       : verb == Verb::wontOption ? "WONT"
                       : verb == Verb::doOption   ? "DO"
                                                  : "DONT";
    words.push_back(std::string(name) + " " + std::to_string(option));
  }
  void command(Byte code) override { words.push_back("CMD " + std::to_string(code)); }
  void subnegotiation(Byte option, std::string_view payload) override {
    std::string word = "SB " + std::to_string(option);
    // Without the cast, bytes from 0x80 up would print as negative numbers where char is signed;
    // 0xff has to read 255.
    for (const char byte : payload) word += " " + std::to_string(static_cast<unsigned char>(byte));
    words.push_back(word);
  }

  std::vector<std::string> words;
};

struct Parsed {
  std::string data;
  std::vector<std::string> events;
};

// One parser and one log serve all chunks, so what one chunk leaves unfinished the next can
// complete. The viewed strings need to live only until the call returns, since Parsed owns its
// contents.
Parsed parseInChunks(const std::vector<std::string_view>& chunks, bool binary) {
  Parser parser;
  parser.setBinary(binary);
  EventLog log;
  Parsed parsed;
  for (auto chunk : chunks) parser.feed(chunk, parsed.data, log);
  parsed.events = log.words;
  return parsed;
}

struct ParseCase {
  std::string name;
  std::string wire;
  bool binary;
  std::string data;
  std::vector<std::string> events;
};

using namespace std::string_literals;

const std::string kIac = "\xff";

// Names the case in test listings.
void PrintTo(const ParseCase& test, std::ostream* out) {
  *out << test.name;
}

class ParserTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParserTest, GivesTheDataAndTheCommandsHoweverTheStreamIsCut) {
  const ParseCase& c = GetParam();
  Parsed whole = parseInChunks({c.wire}, c.binary);
  EXPECT_EQ(printable(whole.data), printable(c.data));
  EXPECT_EQ(whole.events, c.events);
  std::string_view wire = c.wire;
  // The cut runs from 0 to the full size inclusive, so an empty first or second chunk is tried as
  // well.
  for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
    Parsed twoReads = parseInChunks({wire.substr(0, cut), wire.substr(cut)}, c.binary);
    EXPECT_EQ(printable(twoReads.data), printable(c.data)) << "cut at " << cut;
    EXPECT_EQ(twoReads.events, c.events) << "cut at " << cut;
  }
  std::vector<std::string_view> bytes;
  for (std::size_t i = 0; i < wire.size(); ++i) bytes.push_back(wire.substr(i, 1));
  Parsed oneByOne = parseInChunks(bytes, c.binary);
  EXPECT_EQ(printable(oneByOne.data), printable(c.data));
  EXPECT_EQ(oneByOne.events, c.events);
}

// In the payload 01 00 00 ff ff f0 fb the pair ff ff gives 255, while f0 and fb are plain bytes
// because no single IAC precedes them. A command inside an open subnegotiation abandons it: junk
// is reported nowhere, WILL 3 is. Outside binary a NUL is dropped when it directly follows CR on
// the wire; a command or a doubled IAC in between makes it data.
INSTANTIATE_TEST_SUITE_P(
    Telnet, ParserTest,
    testing::Values(
        ParseCase{"PlainData", "ATI2\r\n\x1a\x80", false, "ATI2\r\n\x1a\x80", {}},
        ParseCase{"DoubledIacIsOneDataByte",
                  "a\xff\xff\xff\xff"
                  "b",
                  true,
                  "a\xff\xff"
                  "b",
                  {}},
        ParseCase{"Negotiations",
                  "\xff\xfb\x03\xff\xfd\x01x\xff\xfc\x00\xff\xfe\x2c"s,
                  false,
                  "x",
                  {"WILL 3", "DO 1", "WONT 0", "DONT 44"}},
        ParseCase{"OtherCommandsAreTakenOut",
                  "a\xff\xf1"
                  "b\xff\xf9"
                  "c\xff\xf6\xff\xf2\xff\xf0"
                  "d",
                  false,
                  "abcd",
                  {"CMD 241", "CMD 249", "CMD 246", "CMD 242", "CMD 240"}},
        ParseCase{"SubnegotiationAmidData",
                  "OK\xff\xfa\x2c\x6b\x30\xff\xf0\r\n",
                  false,
                  "OK\r\n",
                  {"SB 44 107 48"}},
        ParseCase{"SubnegotiationWithDoubledIacAndCommandBytes",
                  "\xff\xfa\x2c\x01\x00\x00\xff\xff\xf0\xfb\xff\xf0z"s,
                  true,
                  "z",
                  {"SB 44 1 0 0 255 240 251"}},
        ParseCase{"EmptySubnegotiation", "\xff\xfa\x2c\xff\xf0", false, "", {"SB 44"}},
        ParseCase{"UnfinishedSubnegotiationEndsAtTheNextCommand",
                  "\xff\xfa\x2cjunk\xff\xfb\x03"
                  "data",
                  false,
                  "data",
                  {"WILL 3"}},
        ParseCase{"LoneCrArrivesAsCrNul", "a\r\0b\r\r\0\r\n"s, false, "a\rb\r\r\r\n", {}},
        ParseCase{"NulNotAfterCrIsData", "\0a\0"s, false, "\0a\0"s, {}},
        ParseCase{"InBinaryCrNulIsTwoBytes", "a\r\0b"s, true, "a\r\0b"s, {}},
        ParseCase{"CommandBetweenCrAndNul", "\r\xff\xf1\0"s, false, "\r\0"s, {"CMD 241"}},
        ParseCase{"DoubledIacAfterCr", "\r\xff\xff\0"s, false, "\r\xff\0"s, {}}),
    [](const auto& tested) { return tested.param.name; });

TEST(ParserTest, AnOverlongSubnegotiationIsDroppedWholeAndKeepsItsFirstBytes) {
  std::string payload(1000, 'p');
  Parsed parsed =
      parseInChunks({"a\xff\xfa\x2c" + payload.substr(0, 500), payload.substr(500) + "\xff\xf0"
                                                                                     "b"},
                    false);
  EXPECT_EQ(parsed.data, "ab");
  ASSERT_EQ(parsed.events.size(), 1u);
  // The letter p is 112, so each kept byte adds four characters, a blank and three digits. The
  // word's length thus gives the number of bytes kept, which has to be maxPayload.
  EXPECT_EQ(parsed.events[0].size(), std::string("SB 44").size() + 4 * Parser::maxPayload);
}

TEST(ParserTest, ABinaryModeSwitchedInTheMiddleTakesEffectFromTheNextByte) {
  Parser parser;
  // Calls back into the parser while feed is still working through the same string.
  struct SwitchOnWill : EventLog {
    Parser* parser = nullptr;
    void negotiation(Verb verb, Byte option) override {
      EventLog::negotiation(verb, option);
      parser->setBinary(verb == Verb::willOption);
    }
  } events;
  events.parser = &parser;
  std::string data;
  // The first CR NUL gives CR. WILL 0 turns binary on, so the next pair stays two bytes; WONT 0
  // turns it off, and the last pair gives a single CR again.
  parser.feed("\r\0\xff\xfb\x00\r\0\xff\xfc\x00\r\0"s, data, events);
  EXPECT_EQ(printable(data), printable("\r\r\0\r"s));
}

}  // namespace
}  // namespace korvex::telnet
