// The dates a mailer's lines begin with: every form, each way of writing the day, months in any
// letter case, and lines that only look dated.

#include "stats/dated_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvex::stats {
namespace {

using Form = LineDate::Form;

// Reads the date at the start of log lines in four forms and checks it in three ways: dated lines
// against their expected parts, lookalikes that must give nothing, and LineDates, which carries
// state from line to line, against dateOfLine, which has none. A year or time that the form does
// not write stays empty here: bink and syslog lines have no year, and day headers have no time.
// The stamp reader is tested apart, at the end.
struct DatedCase {
  std::string name;
  std::string line;
  Form form;
  std::optional<int> year;
  unsigned month;
  unsigned day;
  std::optional<std::uint32_t> seconds;
};

// Seconds since midnight, so at(5, 33, 24) is 18000 + 1980 + 24 = 20004. The parts are not
// checked, which lets a test ask for a leap second.
constexpr std::uint32_t at(std::uint32_t h, std::uint32_t m, std::uint32_t s) {
  return h * 3600 + m * 60 + s;
}

class DatedLineTest : public testing::TestWithParam<DatedCase> {};

TEST_P(DatedLineTest, ReadsTheDate) {
  const DatedCase& c = GetParam();
  const auto date = dateOfLine(c.line);
  // Ends the test for an undated line, because the expectations below dereference the result.
  ASSERT_TRUE(date) << c.line;
  // Whatever dateOfLine can read must pass this check too, or a caller relying on it would skip a
  // dated line. The reverse is not asked: no test here says that an undated line must fail it.
  EXPECT_TRUE(mayBeDated(c.line)) << c.line;
  EXPECT_EQ(date->form, c.form);
  EXPECT_EQ(date->year, c.year);
  EXPECT_EQ(date->month, c.month);
  EXPECT_EQ(date->day, c.day);
  EXPECT_EQ(date->seconds, c.seconds);
}

// In a day header a two-digit year from 70 to 99 belongs to the 1900s and a lower one to the
// 2000s, so 70 is 1970 and 69 is 2069. Three digits count from 1900, so 126 is 2026, and four
// stand as they are. 29 Feb is accepted in a line without a year, since it may be a leap year. An
// ISO fraction is dropped and the zone is not applied: 05:33:24+01:00 stays 05:33:24.
INSTANTIATE_TEST_SUITE_P(
    Forms, DatedLineTest,
    testing::Values(
        // binkd 1.1a as Debian ships it: severity or blank, two-digit day.
        DatedCase{"BinkdCall", "+ 21 Dec 05:33:24 [30287] call to 2:5020/1@fidonet", Form::bink,
                  std::nullopt, 12, 21, at(5, 33, 24)},
        // A blank before a two-digit day puts the month at the seventh byte.
        DatedCase{"BlankBeforeATwoDigitDay", ";  01 Jan 00:20:08 [5] x", Form::bink, std::nullopt,
                  1, 1, at(0, 20, 8)},
        DatedCase{"BinkdBlank", "  21 Dec 05:33:24 [30286] BEGIN, binkd/1.1a-115/Linux", Form::bink,
                  std::nullopt, 12, 21, at(5, 33, 24)},
        DatedCase{"BinkdFailure",
                  "? 21 Dec 06:56:40 [21916] connection to 2:5020/1@fidonet failed: Connection "
                  "refused",
                  Form::bink, std::nullopt, 12, 21, at(6, 56, 40)},
        DatedCase{"BinkdFirstOfJanuary", "  01 Jan 00:00:30 [21972] clientmgr started", Form::bink,
                  std::nullopt, 1, 1, at(0, 0, 30)},
        DatedCase{"BinkdError", "! 21 Dec 06:56:37 [21878] error in configuration, aborting",
                  Form::bink, std::nullopt, 12, 21, at(6, 56, 37)},
        DatedCase{"BinkStyleOneDigitDay", "+ 1 Dec 05:33:24 call", Form::bink, std::nullopt, 12, 1,
                  at(5, 33, 24)},
        DatedCase{"BinkStylePaddedDay", "#  1 dec 23:59:59 outbound", Form::bink, std::nullopt, 12,
                  1, at(23, 59, 59)},
        DatedCase{"BinkStyleAtLineEnd", ": 28 FEB 12:00:00", Form::bink, std::nullopt, 2, 28,
                  at(12, 0, 0)},
        DatedCase{"BinkStyleLeapDay", "+ 29 Feb 12:00:00 x", Form::bink, std::nullopt, 2, 29,
                  at(12, 0, 0)},
        DatedCase{"DayHeaderTwoDigits", "----------  Mon 21 Dec 26, BinkleyTerm 2.60",
                  Form::dayHeader, 2026, 12, 21, std::nullopt},
        DatedCase{"DayHeaderSeventies", "----------  Thu 01 Jan 70, BinkleyTerm 2.60",
                  Form::dayHeader, 1970, 1, 1, std::nullopt},
        DatedCase{"DayHeaderNinetyNine", "----------  Fri 31 Dec 99, BinkleyTerm 2.40",
                  Form::dayHeader, 1999, 12, 31, std::nullopt},
        DatedCase{"DayHeaderSixtyNine", "----------  Tue 31 Dec 69, BinkleyTerm 2.60",
                  Form::dayHeader, 2069, 12, 31, std::nullopt},
        DatedCase{"DayHeaderSinceNineteenHundred", "----------  Mon 21 Dec 126, BinkleyTerm",
                  Form::dayHeader, 2026, 12, 21, std::nullopt},
        DatedCase{"DayHeaderFourDigits", "----------  mon  1 DEC 2026", Form::dayHeader, 2026, 12,
                  1, std::nullopt},
        DatedCase{"SyslogPaddedDay", "Dec  1 05:33:24 node binkd[13]: call", Form::syslog,
                  std::nullopt, 12, 1, at(5, 33, 24)},
        DatedCase{"SyslogTwoDigits", "Dec 21 05:33:24 node binkd[13]: ...", Form::syslog,
                  std::nullopt, 12, 21, at(5, 33, 24)},
        DatedCase{"SyslogZeroDay", "jul 01 00:00:00 node x", Form::syslog, std::nullopt, 7, 1,
                  at(0, 0, 0)},
        DatedCase{"SyslogOneDigitDay", "Jan 1 10:00:00 node x", Form::syslog, std::nullopt, 1, 1,
                  at(10, 0, 0)},
        DatedCase{"IsoBlank", "2026-12-21 05:33:24 call", Form::iso, 2026, 12, 21, at(5, 33, 24)},
        DatedCase{"IsoFractionAndZone", "2026-12-21T05:33:24.123+01:00 call", Form::iso, 2026, 12,
                  21, at(5, 33, 24)},
        DatedCase{"IsoUtc", "2026-12-21T05:33:24Z x", Form::iso, 2026, 12, 21, at(5, 33, 24)},
        DatedCase{"IsoZoneWithoutColon", "2026-12-21T05:33:24-0500", Form::iso, 2026, 12, 21,
                  at(5, 33, 24)},
        DatedCase{"IsoCommaFraction", "2024-02-29 23:59:59,5 x", Form::iso, 2024, 2, 29,
                  at(23, 59, 59)}),
    [](const testing::TestParamInfo<DatedCase>& tested) { return tested.param.name; });

class UndatedLineTest : public testing::TestWithParam<std::string> {};

TEST_P(UndatedLineTest, HasNoDate) {
  EXPECT_FALSE(dateOfLine(GetParam())) << GetParam();
}

// Each text is close to a valid form. Some bytes are a digit or colon with the top bit set, such
// as \xb4 for '4', which a reader that drops that bit would accept. The literals around \xb0 and
// \xba are split because a hex escape would swallow the digits after it. 29 Feb is refused here
// because the year is given and is no leap year, and an ISO date needs a full time behind it.
INSTANTIATE_TEST_SUITE_P(
    LooksAlike, UndatedLineTest,
    testing::Values(
        "", "  ", "05:04:43  Last Disconnect Reason: Local Hang Up",
        "+ 21 Dez 05:33:24 [30287] call", "+ 32 Dec 05:33:24 x", "+ 31 Nov 05:33:24 x",
        "+ 30 Feb 05:33:24 x", "+ 21 Dec 24:00:00 x", "+ 21 Dec 05:61:00 x", "+ 21 Dec 05:33 x",
        "+ 21 Dec 05:33:24x", "+ 21 Dec 05:3a:24 x", "+ 21 Dec 05:33;24 x", "+ 21 Dec 0?:33:24 x",
        "+ 21 Dec 05:33:61 x", "+ 21 Dec 05:33:2\xb4 x",
        "+ 21 Dec \xb0"
        "5:33:24 x",
        "+ 21 Dec 05\xba"
        "33:24 x",
        "+21 Dec 05:33:24 x", "a 21 Dec 05:33:24 x", "1 21 Dec 05:33:24 x", "+ 021 Dec 05:33:24 x",
        "Dec 21 05:33 node", "Dec 121 05:33:24 node", "December 21 05:33:24 node",
        "2026-13-01 05:33:24", "0000-12-21 05:33:24", "----------  Mon 21 Dec 0000",
        "2026-02-29 05:33:24", "2026-12-21", "2026-12-21 5:33:24", "2026-12-21T05:33:24.x",
        "2026-12-21T05:33:24+1", "26-12-21 05:33:24", "----------  Mon 21 Dec, BinkleyTerm",
        "----------  Mon 21 Dec 2", "----------  Xyz 21 Dec 26", "---------- Mon 21 Dec 20261",
        "----------  Mon 29 Feb 26, BinkleyTerm", "--------------------"));

bool same(const std::optional<LineDate>& a, const std::optional<LineDate>& b) {
  // When at least one is missing they are the same only if both are, and past this line both can
  // be dereferenced.
  if (!a || !b) return !a && !b;
  return a->form == b->form && a->year == b->year && a->month == b->month && a->day == b->day &&
         a->seconds == b->seconds;
}

// Reading line after line, which looks at the time alone where a line begins like the dated
// line before it, reads every line as it reads it alone, whatever came before.
TEST(LineDatesTest, ReadEveryLineAsItReadsAlone) {
  // Many of these share their beginning with another and differ only in a broken, short or changed
  // time, or in a slightly different date. Those would expose a reader that trusts the remembered
  // beginning too far: after "+ 21 Dec 05:33:24 ..." the line "+ 21 Dec 05:33" ends before its
  // seconds, and "+ 22 Dec 00:00:01 x" has a new day.
  const std::vector<std::string> lines{
      "+ 21 Dec 05:33:24 [30287] call to 2:5020/1@fidonet",
      "  21 Dec 05:33:25 [30286] BEGIN, binkd/1.1a-115/Linux",
      "? 21 Dec 06:56:40 [21916] connection refused",
      "a 21 Dec 05:33:24 x",
      "1 21 Dec 05:33:24 x",
      "+ 21 Dec 05:33:2x",
      "+ 21 Dec 05:33:24x",
      "+ 21 Dec 24:00:00 x",
      "+ 21 Dec 05:33",
      "+  1 Dec 23:59:59 x",
      "+ 1 Dec 23:59:58 x",
      "+ 22 Dec 00:00:01 x",
      "+ 21 dec 05:33:26",
      "----------  Mon 21 Dec 26, BinkleyTerm 2.60",
      "Dec 21 05:33:24 node binkd[13]: call",
      "Dec 21 05:33:25",
      "Dec 21 05:33:2",
      "Dec 21 05:33:26x",
      "Dec  1 05:33:24 node",
      "2026-12-21 05:33:24 call",
      "2026-12-21 05:33:25.5+01:00 x",
      "2026-12-21 05:33:26.x",
      "2026-12-21 05:33:27+1",
      "2026-12-21T05:33:28Z",
      "2026-12-21 25:00:00",
      "05:04:43  Last Disconnect Reason: Local Hang Up",
      "",
  };
  for (const std::string& before : lines) {
    for (const std::string& line : lines) {
      // A new reader for each pair, so that only the one line before can influence the result.
      LineDates dates;
      // The result is not needed; the call is made for what the reader remembers from it. Undated
      // lines come first as well, since they must not spoil the reading of the next.
      dates.next(before);
      EXPECT_TRUE(same(dates.next(line), dateOfLine(line)))
          << "'" << line << "' after '" << before << "'";
    }
  }
}

TEST(StampTest, ReadsSecondsSinceMidnight) {
  EXPECT_EQ(secondsOfStamp("05:04:43"), at(5, 4, 43));
  EXPECT_EQ(secondsOfStamp("00:00:00"), 0u);
  EXPECT_EQ(secondsOfStamp("23:59:59"), at(23, 59, 59));
  EXPECT_FALSE(secondsOfStamp("5:04:43"));
  // The stamp must be the whole text, so even one blank behind it is refused.
  EXPECT_FALSE(secondsOfStamp("05:04:43 "));
  EXPECT_FALSE(secondsOfStamp("24:00:00"));
  // This is 86400, one more than the last ordinary second of a day, so code that indexes by second
  // must allow for it.
  EXPECT_EQ(secondsOfStamp("23:59:60"), at(23, 59, 60));  // a leap second
  EXPECT_FALSE(secondsOfStamp("23:59:61"));
  // Eight characters with two colons, but in the wrong places, so counting them is not enough.
  EXPECT_FALSE(secondsOfStamp("2:359:59"));
}

}  // namespace
}  // namespace korvex::stats
