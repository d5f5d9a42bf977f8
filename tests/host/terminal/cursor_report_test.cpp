/*
 * Feeds byte strings to a CursorReportReader one byte at a time and checks that it separates a
 * cursor report from the keys around it. Each table row names an input, the position expected from
 * answer() and the bytes expected from keys(), and one test body runs them all. A further test
 * covers a key that follows the report.
 */
#include "host/terminal/cursor_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvex {
namespace {

struct ReportCase {
  std::string name;
  std::string input;
  // Row first, then column, as the report carries them: ESC [24;80R gives {24, 80}. Where it is
  // empty, the reader must hand back the whole input as keys.
  std::optional<std::pair<int, int>> answer;
  std::string keys;
};

void PrintTo(const ReportCase& test, std::ostream* out) {
  *out << test.name;
}

class CursorReportTest : public testing::TestWithParam<ReportCase> {};

TEST_P(CursorReportTest, PicksTheAnswerOutOfTheInputAndKeepsEveryOtherByte) {
  const ReportCase& test = GetParam();
  CursorReportReader reader;
  bool complete = false;
  // Only the result for the last byte counts, and in each row with an answer that byte is the
  // closing R.
  for (char byte : test.input) complete = reader.take(byte);
  EXPECT_EQ(complete, test.answer.has_value());
  // An assertion, not an expectation, as the lines below dereference the answer.
  ASSERT_EQ(reader.answer().has_value(), test.answer.has_value());
  if (test.answer) {
    EXPECT_EQ(reader.answer()->row, test.answer->first);
    EXPECT_EQ(reader.answer()->column, test.answer->second);
  }
  EXPECT_EQ(reader.keys(), test.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CursorReportTest,
    testing::Values(ReportCase{"AnswerAlone", "\x1b[5;1R", std::pair{5, 1}, ""},
                    ReportCase{"LargeNumbers", "\x1b[120;300R", std::pair{120, 300}, ""},
                    ReportCase{"KeysBefore", "ls -l\n\x1b[24;80R", std::pair{24, 80}, "ls -l\n"},
                    ReportCase{"ArrowKeyBefore", "\x1b[A\x1b[2;3R", std::pair{2, 3}, "\x1b[A"},
                    ReportCase{"FunctionKeyBefore", "\x1b[15~\x1b[2;3R", std::pair{2, 3},
                               "\x1b[15~"},
                    ReportCase{"EscapeAloneBefore", "\x1b\x1b[9;9R", std::pair{9, 9}, "\x1b"},
                    ReportCase{"NoAnswerYet", "\x1b[12;", std::nullopt, "\x1b[12;"},
                    ReportCase{"OnlyKeys", "echo x\n", std::nullopt, "echo x\n"},
                    ReportCase{"MissingColumn", "\x1b[5;R", std::nullopt, "\x1b[5;R"},
                    ReportCase{"MissingRow", "\x1b[;5R", std::nullopt, "\x1b[;5R"},
                    ReportCase{"EndlessDigits", "\x1b[" + std::string(30, '1') + ";1R",
                               std::nullopt, "\x1b[" + std::string(30, '1') + ";1R"}),
    [](const testing::TestParamInfo<ReportCase>& tested) { return tested.param.name; });

TEST(CursorReportReaderTest, BytesAfterTheAnswerAreKeysToo) {
  CursorReportReader reader;
  for (char byte : std::string("\x1b[1;1Rx")) reader.take(byte);
  EXPECT_EQ(reader.keys(), "x");
}

}  // namespace
}  // namespace korvex
