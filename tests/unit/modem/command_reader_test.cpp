/*
 * Checks how command lines are picked out of a raw byte stream. Bytes go one at a time into a
 * reader that keeps its state between them and yields a line when a carriage return ends one begun
 * by AT. Each case compares the echo, the commands after AT and the overlong mark.
 */
#include "modem/command_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex::modem {
namespace {

// One reader serves the whole stream, so what a line leaves behind can affect the next, as on a
// real connection.
std::vector<CommandLine> readAll(std::string_view bytes) {
  CommandReader reader;
  std::vector<CommandLine> lines;
  for (char byte : bytes) {
    if (auto line = reader.take(byte)) lines.push_back(*line);
  }
  return lines;
}

struct ReaderCase {
  std::string name;
  std::string received;
  std::vector<CommandLine> lines;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes.
void PrintTo(const ReaderCase& test, std::ostream* out) {
  *out << test.name;
}

class CommandReaderTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(CommandReaderTest, PicksTheCommandLinesOutOfTheStream) {
  auto lines = readAll(GetParam().received);
  ASSERT_EQ(lines.size(), GetParam().lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].echo, GetParam().lines[i].echo) << "line " << i;
    EXPECT_EQ(lines[i].commands, GetParam().lines[i].commands) << "line " << i;
    EXPECT_EQ(lines[i].overlong, GetParam().lines[i].overlong) << "line " << i;
  }
}

const std::string overlong = "AT" + std::string(300, 'H') + "\r";

// The echo keeps what was typed, backspaces included, while the commands show the result:
// "ATI9\b\r" leaves "I". Backspaces do not reach into the AT itself, so "AT\b\b\r" is still a bare
// command. In an overlong line both texts are cut to bufferSize characters, the echo counting its
// AT, and the line after it is read normally.
INSTANTIATE_TEST_SUITE_P(
    Modem, CommandReaderTest,
    testing::Values(
        ReaderCase{"BareAt", "AT\r", {{"AT\r", "", false}}},
        ReaderCase{"EitherCase", "ati2\raT\r", {{"ati2\r", "i2", false}, {"aT\r", "", false}}},
        ReaderCase{"KorvexLineEndsItsCommandAtTheCr", "ATI2\r\n", {{"ATI2\r", "I2", false}}},
        ReaderCase{"NoiseBeforeAndBetween", "\r\n+++ABBA\rxyzAT\r\nTA\r", {{"AT\r", "", false}}},
        ReaderCase{"ASecondAStartsAfresh", "AAT&V\r", {{"AT&V\r", "&V", false}}},
        ReaderCase{"LineFeedsInsideAreDropped", "AT\nI\r", {{"ATI\r", "I", false}}},
        ReaderCase{"BackspaceDeletesAndIsEchoed",
                   "ATI9\b\rAT\b\b\r",
                   {{"ATI9\b\r", "I", false}, {"AT\b\b\r", "", false}}},
        ReaderCase{"BlanksStay", "AT E0 V1\r", {{"AT E0 V1\r", " E0 V1", false}}},
        ReaderCase{"BeyondTheBufferIsOverlong",
                   overlong + "ATH\r",
                   {{overlong.substr(0, CommandReader::bufferSize) + "\r",
                     std::string(CommandReader::bufferSize, 'H'), true},
                    {"ATH\r", "H", false}}},
        ReaderCase{"NothingWithoutCr", "ATI2", {}}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace korvex::modem
