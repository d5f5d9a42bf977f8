// Each entry's date from the mailer's dated lines before it: the midnight and year-end turns,
// the year from a day header, a modification date or the year given, entries that nothing
// dates, and a rotation set read across its files.

#include "stats/entry_dating.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvex::stats {
namespace {

// One step of a log as the reader meets it.
struct Step {
  // The kind settles which other members count: line and entry use text, entryWithoutStamp leaves
  // it unread, and the two file kinds read years alone. newerFile and otherFile both lead to
  // startFile and differ just in the flag handed over.
  enum Kind { line, entry, entryWithoutStamp, newerFile, otherFile };
  Kind kind;
  std::string text;  // the line, or the entry's stamp
  YearSource years{};
};

Step mailer(std::string text) {
  return {Step::line, std::move(text)};
}
// The stamp need not be well formed: EntryWithoutStamp passes "5:00" and expects the day alone, as
// for an entry with no stamp.
Step entryAt(std::string stamp) {
  return {Step::entry, std::move(stamp)};
}

// A year source with a modification date and no given year. The first line that names no year
// takes the latest year that does not put it after this date: for "+ 21 Dec" a date of 2026-12-21
// gives 2026 and 2026-12-20 gives 2025. "+ 29 Feb" under 2027-03-01 goes back to 2024, the last
// year before it that has such a day.
YearSource modifiedOn(int year, unsigned month, unsigned day) {
  return {CalendarDate{year, month, day}, std::nullopt};
}

// One log as steps in file order. dates holds one item for each entry step, dated or not, since
// datesOf adds an empty text for an undated entry; years is for the first file, and later files
// carry theirs in their own step.
struct DatingCase {
  std::string name;
  YearSource years;
  std::vector<Step> steps;
  // Each entry's "YYYY-MM-DDThh:mm:ss" ("YYYY-MM-DD" without a stamp), "" for no date.
  std::vector<std::string> dates;
};

// The mailer's lines handed over one by one, or in blocks of all the lines between two entries
// (with CR LF line ends, as KORVEX writes them), which must give the same dates.
enum class Handing { lineByLine, inBlocks };

// Plays the steps against one EntryDating and collects a text for each entry. The dating is a
// running state: a line or an entry can move the day that the next entry gets, so the steps must
// go in order and through the same object.
std::vector<std::string> datesOf(const DatingCase& c, Handing handing) {
  EntryDating dating;
  // The first file has none before it to carry on from, hence false.
  dating.startFile(c.years, false);
  std::vector<std::string> dates;
  std::string block;
  auto handOver = [&] {
    // With lineByLine the block stays empty and this does nothing. With inBlocks, two entries in a
    // row have no lines between them, and no empty block is handed over.
    if (!block.empty()) dating.block(block);
    block.clear();
  };
  for (const Step& step : c.steps) {
    // The lines gathered so far must reach the dating before the entry or file start that follows
    // them, or the entry would be dated from older lines.
    if (step.kind != Step::line) handOver();
    switch (step.kind) {
      case Step::line:
        if (handing == Handing::lineByLine)
          dating.line(step.text);
        else
          block += step.text + "\r\n";
        break;
      case Step::newerFile:
      case Step::otherFile:
        // True carries the day over from the file before: in RotationSetContinuesTheOlderFile an
        // entry at 23:10:00 on 21 December is followed in the newer file by one at 00:30:00, which
        // falls on the 22nd. With false an entry has no date until its own file brings a dated
        // line.
        dating.startFile(step.years, step.kind == Step::newerFile);
        break;
      case Step::entry:
      case Step::entryWithoutStamp: {
        const auto date = dating.entry(
            step.kind == Step::entry ? std::optional<std::string_view>(step.text) : std::nullopt);
        // Three outcomes are kept apart: no date at all, a date with its time, and the day alone,
        // which is what an entry with a missing or unreadable stamp gets when a day is known.
        if (!date)
          dates.emplace_back();
        else if (date->seconds)
          dates.push_back(dateTimeText(date->date, *date->seconds));
        else
          dates.push_back(dateText(date->date));
        break;
      }
    }
  }
  return dates;
}

class EntryDatingTest : public testing::TestWithParam<DatingCase> {};

TEST_P(EntryDatingTest, DatesEveryEntry) {
  EXPECT_EQ(datesOf(GetParam(), Handing::lineByLine), GetParam().dates);
}

// The expected dates are those of the test before, so joining the lines may not change a result:
// undated lines at the end of a block, for one, must not hide the dated line above them.
TEST_P(EntryDatingTest, DatesEveryEntryFromBlocksOfLines) {
  EXPECT_EQ(datesOf(GetParam(), Handing::inBlocks), GetParam().dates);
}

// No day of 2026 lies after this date, so a yearless line read under it falls in 2026 unless the
// log itself sets another year, as the day header of 28 Feb 27 does in one case.
const YearSource december2026 = modifiedOn(2026, 12, 31);

// The day turns by how far a stamp lies behind the last time known. After 05:00:00 a stamp of
// 03:00:00, two hours back, stays on the 21st, while 02:59:59 is one second more and moves to the
// 22nd. The allowance keeps 02:05:00 after 02:59:00 on one day when clocks go back. Entries move
// the last time too: 23:00:00, 01:00:00, 02:00:00, 01:30:00 turn once, at 01:00:00. A month going
// back from December to January starts the next year, and later lines keep to it, even 03 Mar
// under a modification date of 2027-01-05.
INSTANTIATE_TEST_SUITE_P(
    Logs, EntryDatingTest,
    testing::Values(
        DatingCase{
            "AfterABinkLine",
            december2026,
            {mailer("+ 21 Dec 05:33:24 [30287] call to 2:5020/1@fidonet"), entryAt("05:34:10")},
            {"2026-12-21T05:34:10"}},
        DatingCase{"AfterASyslogLine",
                   december2026,
                   {mailer("Dec  1 05:33:24 node binkd[13]: call"), entryAt("05:34:10")},
                   {"2026-12-01T05:34:10"}},
        DatingCase{"TheLastDatedLineCounts",
                   december2026,
                   {mailer("+ 20 Dec 05:00:00 x"), mailer("05:04:43  not dated"),
                    mailer("+ 21 Dec 05:00:00 x"), entryAt("05:10:00")},
                   {"2026-12-21T05:10:00"}},
        DatingCase{"MidnightPassed",
                   december2026,
                   {mailer("+ 21 Dec 23:50:00 x"), entryAt("00:10:00")},
                   {"2026-12-22T00:10:00"}},
        DatingCase{"ExactlyTwoHoursBackIsTheSameDay",
                   december2026,
                   {mailer("+ 21 Dec 05:00:00 x"), entryAt("03:00:00")},
                   {"2026-12-21T03:00:00"}},
        DatingCase{"MoreThanTwoHoursBackIsTheNextDay",
                   december2026,
                   {mailer("+ 21 Dec 05:00:00 x"), entryAt("02:59:59")},
                   {"2026-12-22T02:59:59"}},
        DatingCase{"SummerTimeEndingIsTheSameDay",
                   december2026,
                   {mailer("+ 25 Oct 02:59:00 x"), entryAt("02:05:00"), entryAt("02:30:00")},
                   {"2026-10-25T02:05:00", "2026-10-25T02:30:00"}},
        DatingCase{"EntriesWithoutDatedLinesTurnOnce",
                   december2026,
                   {mailer("+ 21 Dec 22:00:00 x"), entryAt("23:00:00"), entryAt("01:00:00"),
                    entryAt("02:00:00"), entryAt("01:30:00")},
                   {"2026-12-21T23:00:00", "2026-12-22T01:00:00", "2026-12-22T02:00:00",
                    "2026-12-22T01:30:00"}},
        DatingCase{"EntriesBeforeAnyDatedLineHaveNoDate",
                   december2026,
                   {entryAt("05:00:00"), mailer("05:04:43  not dated"), entryAt("06:00:00"),
                    mailer("+ 21 Dec 07:00:00 x"), entryAt("07:10:00")},
                   {"", "", "2026-12-21T07:10:00"}},
        DatingCase{"EntryWithoutStamp",
                   december2026,
                   {mailer("+ 21 Dec 23:00:00 x"),
                    {Step::entryWithoutStamp, ""},
                    entryAt("5:00"),
                    entryAt("23:10:00")},
                   {"2026-12-21", "2026-12-21", "2026-12-21T23:10:00"}},
        DatingCase{"YearEndByMidnight",
                   modifiedOn(2027, 1, 1),
                   {mailer("+ 31 Dec 23:30:00 x"), entryAt("00:15:00"),
                    mailer("  01 Jan 00:20:00 x"), entryAt("00:21:00")},
                   {"2027-01-01T00:15:00", "2027-01-01T00:21:00"}},
        DatingCase{
            "MonthGoingBackStartsTheNextYear",
            modifiedOn(2027, 1, 5),
            {mailer("+ 30 Dec 10:00:00 x"), entryAt("10:01:00"), mailer("+ 02 Jan 10:00:00 x"),
             entryAt("10:01:00"), mailer("+ 03 Mar 10:00:00 x"), entryAt("10:01:00")},
            {"2026-12-30T10:01:00", "2027-01-02T10:01:00", "2027-03-03T10:01:00"}},
        DatingCase{"ModificationDateAfterTheDate",
                   modifiedOn(2027, 1, 3),
                   {mailer("+ 21 Dec 05:00:00 x"), entryAt("05:01:00")},
                   {"2026-12-21T05:01:00"}},
        DatingCase{"ModificationDateOnTheDate",
                   modifiedOn(2026, 12, 21),
                   {mailer("+ 21 Dec 05:00:00 x"), entryAt("05:01:00")},
                   {"2026-12-21T05:01:00"}},
        DatingCase{"ModificationDateBeforeTheDate",
                   modifiedOn(2026, 12, 20),
                   {mailer("+ 21 Dec 05:00:00 x"), entryAt("05:01:00")},
                   {"2025-12-21T05:01:00"}},
        DatingCase{"LeapDayTakesTheLastLeapYear",
                   modifiedOn(2027, 3, 1),
                   {mailer("+ 29 Feb 05:00:00 x"), entryAt("05:01:00")},
                   {"2024-02-29T05:01:00"}},
        DatingCase{"DayHeaderYearBeatsTheModificationDate",
                   modifiedOn(2030, 6, 1),
                   {mailer("----------  Mon 21 Dec 26, BinkleyTerm 2.60"), entryAt("00:30:00"),
                    mailer("+ 21 Dec 05:00:00 x"), entryAt("05:01:00")},
                   {"2026-12-21T00:30:00", "2026-12-21T05:01:00"}},
        DatingCase{"IsoDateCarriesItsYear",
                   YearSource{},
                   {mailer("2026-12-21T05:33:24.123+01:00 x"), entryAt("05:34:00"),
                    mailer("+ 22 Dec 05:00:00 x"), entryAt("05:01:00")},
                   {"2026-12-21T05:34:00", "2026-12-22T05:01:00"}},
        DatingCase{"GivenYearForStandardInput",
                   YearSource{CalendarDate{2026, 12, 1}, 2020},
                   {mailer("+ 21 Dec 05:00:00 x"), entryAt("05:01:00")},
                   {"2020-12-21T05:01:00"}},
        DatingCase{"NoYearAnywhereLeavesYearlessLinesUndated",
                   YearSource{},
                   {mailer("+ 21 Dec 05:00:00 x"), entryAt("05:01:00")},
                   {""}},
        DatingCase{"RotationSetContinuesTheOlderFile",
                   december2026,
                   {mailer("+ 21 Dec 23:00:00 x"),
                    entryAt("23:10:00"),
                    {Step::newerFile, "", modifiedOn(2026, 12, 31)},
                    entryAt("00:30:00")},
                   {"2026-12-21T23:10:00", "2026-12-22T00:30:00"}},
        DatingCase{"RotationSetKeepsTheYearAcrossTheTurn",
                   modifiedOn(2026, 12, 31),
                   {mailer("+ 31 Dec 10:00:00 x"),
                    entryAt("10:01:00"),
                    {Step::newerFile, "", modifiedOn(2027, 1, 2)},
                    mailer("+ 01 Jan 10:00:00 x"),
                    entryAt("10:01:00")},
                   {"2026-12-31T10:01:00", "2027-01-01T10:01:00"}},
        DatingCase{"DayHeaderAmongTheLinesBefore",
                   modifiedOn(2030, 6, 1),
                   {mailer("+ 20 Dec 23:00:00 x"), mailer("----------  Mon 21 Dec 26, BinkleyTerm"),
                    mailer("- x"), mailer("+ 21 Dec 05:00:00 x"), mailer("05:04:43  not dated"),
                    mailer(""), entryAt("05:01:00")},
                   {"2026-12-21T05:01:00"}},
        DatingCase{"TheLastLinesUndated",
                   december2026,
                   {mailer("+ 21 Dec 05:00:00 x"), mailer("+ 21 Dec 05:00:0 x"), mailer("-----"),
                    mailer(""), entryAt("05:01:00")},
                   {"2026-12-21T05:01:00"}},
        DatingCase{"ALeapDayWithoutALeapYearLeavesTheLineBefore",
                   december2026,
                   {mailer("----------  Mon 28 Feb 27"), mailer("+ 28 Feb 05:00:00 x"),
                    mailer("+ 29 Feb 05:00:01 x"), entryAt("05:01:00")},
                   {"2027-02-28T05:01:00"}},
        DatingCase{"AnotherFileStartsUndated",
                   december2026,
                   {mailer("+ 21 Dec 23:00:00 x"),
                    entryAt("23:10:00"),
                    {Step::otherFile, "", modifiedOn(2026, 12, 31)},
                    entryAt("23:20:00")},
                   {"2026-12-21T23:10:00", ""}}),
    [](const testing::TestParamInfo<DatingCase>& tested) { return tested.param.name; });

}  // namespace
}  // namespace korvex::stats
