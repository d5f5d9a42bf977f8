// The command line of korvex-stats: options in any order, "-" and "--", and the wrong lines
// that end in exit code 2.

#include "stats/stats_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex::stats {
namespace {

using Action = StatsCommand::Action;

// Rows fill the members by position, so their order here is the order in the table. The members
// after `action` have defaults, which lets a row stop as soon as the rest does not matter.
struct CommandCase {
  std::string name;
  std::vector<std::string> args;
  Action action;
  OutputForm form = OutputForm::summary;
  std::vector<std::string> files = {};
  std::string htmlPath = {};
  std::string problem = {};
};

// GoogleTest prints a failing row through this operator, found because it stands in the same
// namespace as the type; without it the message would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const CommandCase& c) {
  return out << c.name;
}

class StatsCommandTable : public testing::TestWithParam<CommandCase> {};

// Action and problem are compared for each row, so a line that should run must also leave the
// problem empty. No date is passed, as none of these rows uses an option of time.
TEST_P(StatsCommandTable, ReadsTheArguments) {
  const CommandCase& c = GetParam();
  const StatsCommand command = readStatsCommand(c.args);
  EXPECT_EQ(command.action, c.action);
  EXPECT_EQ(command.problem, c.problem);
  // Rows for help, version and bad usage leave the form, files and page name at defaults or `{}`,
  // which say nothing about the command and must not be compared.
  if (c.action != Action::run) return;
  EXPECT_EQ(command.options.form, c.form);
  EXPECT_EQ(command.options.files, c.files);
  EXPECT_EQ(command.options.htmlPath, c.htmlPath);
}

// Help wins even after a file name, while --version tolerates no company. After "--" the words
// "--csv" and "-x" are files. A page name may be the next argument or follow "="; "--html" as the
// last word and "--html=" with nothing behind it end in the same problem. A misspelt option is
// reported by its own text, ahead of anything about the files.
INSTANTIATE_TEST_SUITE_P(
    Lines, StatsCommandTable,
    testing::Values(
        CommandCase{"summary_of_several_files",
                    {"a.log", "b.log.gz"},
                    Action::run,
                    OutputForm::summary,
                    {"a.log", "b.log.gz"}},
        CommandCase{
            "csv_after_the_files", {"a.log", "--csv"}, Action::run, OutputForm::csv, {"a.log"}},
        CommandCase{
            "json_and_standard_input", {"--json", "-"}, Action::run, OutputForm::json, {"-"}},
        CommandCase{"html_with_its_file",
                    {"--html", "r.html", "a.log"},
                    Action::run,
                    OutputForm::html,
                    {"a.log"},
                    "r.html"},
        CommandCase{"html_joined",
                    {"--html=r.html", "a.log"},
                    Action::run,
                    OutputForm::html,
                    {"a.log"},
                    "r.html"},
        CommandCase{"double_dash_ends_the_options",
                    {"--", "--csv", "-x"},
                    Action::run,
                    OutputForm::summary,
                    {"--csv", "-x"}},
        CommandCase{"help", {"a.log", "--help"}, Action::help},
        CommandCase{"short_help", {"-h"}, Action::help},
        CommandCase{"version", {"--version"}, Action::version},
        CommandCase{"version_with_more",
                    {"--version", "extra"},
                    Action::badUsage,
                    {},
                    {},
                    {},
                    "--version takes no other argument"},
        CommandCase{"no_file", {"--csv"}, Action::badUsage, {}, {}, {}, "no log file given"},
        CommandCase{"nothing", {}, Action::badUsage, {}, {}, {}, "no log file given"},
        CommandCase{"unknown_option",
                    {"--cvs", "a.log"},
                    Action::badUsage,
                    {},
                    {},
                    {},
                    "unknown option '--cvs'"},
        CommandCase{"two_forms",
                    {"--csv", "--json", "a.log"},
                    Action::badUsage,
                    {},
                    {},
                    {},
                    "--csv, --json, --html and --digest exclude each other"},
        CommandCase{"html_without_a_file",
                    {"a.log", "--html"},
                    Action::badUsage,
                    {},
                    {},
                    {},
                    "--html needs the name of the file to write"},
        CommandCase{"html_with_an_empty_name",
                    {"--html=", "a.log"},
                    Action::badUsage,
                    {},
                    {},
                    {},
                    "--html needs the name of the file to write"}),
    [](const auto& tested) { return tested.param.name; });

// The options of time, read against 2026-12-21.
struct TimeCase {
  std::string name;
  std::vector<std::string> args;
  // An empty optional is an expectation too: the option was not given, and the command must not
  // have filled in a value.
  std::optional<CalendarDate> since = {};
  std::optional<CalendarDate> until = {};
  std::optional<PeriodKind> by = {};
  std::optional<int> year = {};
  // The number of conditions expected, not their content: "bad>25%,calls<1" counts as 2.
  std::size_t alerts = 0;
  // A text here also means that bad usage is expected, so the row needs no column for the action.
  std::string problem = {};
};

std::ostream& operator<<(std::ostream& out, const TimeCase& c) {
  return out << c.name;
}

class StatsTimeOptions : public testing::TestWithParam<TimeCase> {};

// Each row takes one of two ways: with a problem, the text and the action are checked and the
// options ignored; without one, the line must run and its period, grouping, year and alerts are
// compared.
TEST_P(StatsTimeOptions, ReadsThePeriodAndItsFigures) {
  const TimeCase& c = GetParam();
  // The fixed date stands for today, so that "yesterday" and "-7d" give the same days whenever the
  // tests run: 2026-12-20 and 2026-12-14.
  const StatsCommand command = readStatsCommand(c.args, CalendarDate{2026, 12, 21});
  EXPECT_EQ(command.problem, c.problem);
  if (!c.problem.empty()) {
    EXPECT_EQ(command.action, Action::badUsage);
    return;
  }
  // Fatal on purpose of the comparisons below: the options of a line that was refused would only
  // add failures that follow from this one.
  ASSERT_EQ(command.action, Action::run);
  // The optionals are compared whole. For "--since -7d" the first day must be 2026-12-14 and the
  // last day must stay empty, which leaves the period open at its end.
  EXPECT_EQ(command.options.selection.since, c.since);
  EXPECT_EQ(command.options.selection.until, c.until);
  EXPECT_EQ(command.options.by, c.by);
  EXPECT_EQ(command.options.year, c.year);
  // Absent alerts count as 0, so rows without --alert need no value of their own.
  EXPECT_EQ(command.options.alerts ? command.options.alerts->size() : 0, c.alerts);
}

// A single day is a period whose first and last day are equal: "--day yesterday" must set both
// ends to dec20.
constexpr CalendarDate dec21{2026, 12, 21};
constexpr CalendarDate dec20{2026, 12, 20};

// 2026-02-30 has the right shape but is no day of the calendar, so it is refused with the same
// text as a malformed date. --until alone is enough for an ordinary run, yet --digest also needs a
// first day. --day sets both ends and so cannot stand beside --since. The row with --by-file shows
// that it goes together with --html and --by; the flag itself is not compared.
INSTANTIATE_TEST_SUITE_P(
    Words, StatsTimeOptions,
    testing::Values(
        TimeCase{"since_and_until",
                 {"--since", "2026-07-01", "--until=2026-07-31", "a"},
                 CalendarDate{2026, 7, 1},
                 CalendarDate{2026, 7, 31}},
        TimeCase{"day_yesterday", {"--day", "yesterday", "a"}, dec20, dec20},
        TimeCase{"since_days_back", {"--since", "-7d", "a"}, CalendarDate{2026, 12, 14}},
        TimeCase{"until_today", {"--until", "today", "a"}, {}, dec21},
        TimeCase{"by_week_and_year",
                 {"--by", "week", "--year=2025", "-"},
                 {},
                 {},
                 PeriodKind::week,
                 2025},
        TimeCase{"alerts", {"--alert", "bad>25%,calls<1", "a"}, {}, {}, {}, {}, 2},
        TimeCase{"bad_date",
                 {"--since", "2026-02-30", "a"},
                 {},
                 {},
                 {},
                 {},
                 0,
                 "--since needs a date (YYYY-MM-DD, today, yesterday or -Nd), not '2026-02-30'"},
        TimeCase{"date_missing", {"a", "--until"}, {}, {}, {}, {}, 0, "--until needs a date"},
        TimeCase{"since_after_until",
                 {"--since", "2026-12-02", "--until", "2026-12-01", "a"},
                 {},
                 {},
                 {},
                 {},
                 0,
                 "--since 2026-12-02 is after --until 2026-12-01"},
        TimeCase{"day_with_since",
                 {"--day", "today", "--since", "-1d", "a"},
                 {},
                 {},
                 {},
                 {},
                 0,
                 "--day excludes --since and --until"},
        TimeCase{"bad_period",
                 {"--by", "year", "a"},
                 {},
                 {},
                 {},
                 {},
                 0,
                 "--by needs day, week or month"},
        TimeCase{"bad_year",
                 {"--year", "26", "-"},
                 {},
                 {},
                 {},
                 {},
                 0,
                 "--year needs a year of four digits (2026)"},
        TimeCase{"bad_alert",
                 {"--alert", "bad>25", "a"},
                 {},
                 {},
                 {},
                 {},
                 0,
                 "--alert: 'bad>25' needs the share in per cent, such as bad>25%"},
        TimeCase{"by_file_page_by_week",
                 {"--by-file", "--html", "p.html", "--by", "week", "a"},
                 {},
                 {},
                 PeriodKind::week},
        TimeCase{"digest_until_only",
                 {"--digest", "--until", "today", "a"},
                 {},
                 {},
                 {},
                 {},
                 0,
                 "--digest needs the period's first day: --since or --day with --until"}),
    [](const auto& tested) { return tested.param.name; });

TEST(StatsUsage, NamesTheOptions) {
  const std::string_view usage = statsUsage();
  // The first line is compared up to its line break, so a new output form has to be added here as
  // well.
  EXPECT_TRUE(usage.starts_with(
      "Usage: korvex-stats [--csv | --json | --html FILE | --digest] [OPTION]... LOGFILE...\n"));
  // Options are searched together with their argument's name, so renaming DATE or dropping "month"
  // from the list fails too.
  for (const char* option : {"--csv", "--json", "--html FILE", "--digest", "--since DATE",
                             "--until DATE", "--day DATE", "--year YYYY", "--by day|week|month",
                             "--by-file", "--alert CONDITIONS", "--help", "--version"}) {
    // The loop goes on after a miss, and the streamed option tells which one the usage lacks.
    EXPECT_NE(usage.find(option), std::string_view::npos) << option;
  }
}

}  // namespace
}  // namespace korvex::stats
