// The words that name a date on the command line, and the selection they make.

#include "stats/date_selection.h"

#include <gtest/gtest.h>

#include <string>

namespace korvex::stats {
namespace {

// Reads the words that may name a day on the command line and checks the selection built from two
// such days. Relative words are counted from this fixed day, not from the clock, so the results
// never change. It lies just after New Year, so that even "-2d" crosses a month and a year, to
// 2026-12-31.
constexpr CalendarDate today{2027, 1, 2};

struct WordCase {
  std::string word;
  std::string date;
};

class DateWordTest : public testing::TestWithParam<WordCase> {};

TEST_P(DateWordTest, NamesTheDate) {
  const DateWord read = readDateWord(GetParam().word, today, "--since");
  // Stops here when no date was read, as the next line dereferences it.
  ASSERT_TRUE(read.date) << read.problem;
  EXPECT_EQ(dateText(*read.date), GetParam().date);
  EXPECT_TRUE(read.problem.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Words, DateWordTest,
    testing::Values(WordCase{"2026-12-21", "2026-12-21"}, WordCase{"2024-02-29", "2024-02-29"},
                    WordCase{"today", "2027-01-02"}, WordCase{"yesterday", "2027-01-01"},
                    WordCase{"-0d", "2027-01-02"}, WordCase{"-2d", "2026-12-31"},
                    WordCase{"-7d", "2026-12-26"}, WordCase{"-366d", "2026-01-01"}));

class BadDateWordTest : public testing::TestWithParam<std::string> {};

TEST_P(BadDateWordTest, IsNamedAsTheProblem) {
  const DateWord read = readDateWord(GetParam(), today, "--until");
  EXPECT_FALSE(read.date);
  EXPECT_NE(read.problem.find("--until"), std::string::npos) << read.problem;
  // The word is quoted even when it is empty, so the problem then has to contain ''.
  EXPECT_NE(read.problem.find("'" + GetParam() + "'"), std::string::npos) << read.problem;
}

// Words are matched in exact letter case, a count needs its minus, digits and d, and a count too
// large for the calendar is refused rather than wrapped to some other day.
INSTANTIATE_TEST_SUITE_P(Words, BadDateWordTest,
                         testing::Values("", "Today", "tomorrow", "2026-12-32", "2026-02-29",
                                         "2026-1-05", "26-12-21", "2026-12-21x", "-d", "-3", "3d",
                                         "+3d", "-3w", "-99999999999d", "2026/12/21"));

TEST(DateSelectionTest, HoldsItsBoundsInclusive) {
  const DateSelection week{CalendarDate{2026, 12, 21}, CalendarDate{2026, 12, 27}};
  EXPECT_TRUE(week.any());
  EXPECT_FALSE(week.holds({2026, 12, 20}));
  EXPECT_TRUE(week.holds({2026, 12, 21}));
  EXPECT_TRUE(week.holds({2026, 12, 27}));
  EXPECT_FALSE(week.holds({2026, 12, 28}));
  const DateSelection since{CalendarDate{2026, 12, 21}, std::nullopt};
  EXPECT_TRUE(since.holds({2030, 1, 1}));
  EXPECT_FALSE(since.holds({2026, 12, 20}));
  // With neither bound set nothing is selected, yet every day is held.
  EXPECT_FALSE(DateSelection{}.any());
  EXPECT_TRUE(DateSelection{}.holds({1999, 1, 1}));
}

}  // namespace
}  // namespace korvex::stats
