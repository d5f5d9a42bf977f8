#pragma once

// The command line of korvex-stats, read the usual Linux way:
//   korvex-stats [--csv | --json | --html FILE | --digest] [--since DATE] [--until DATE]
//                [--day DATE] [--year YYYY] [--by day|week|month] [--by-file]
//                [--alert CONDITIONS] LOGFILE...
// "-" as a LOGFILE is standard input; "--" ends the options. An option's value follows it as
// the next word or after "=".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/alerts.h"
#include "stats/calendar.h"
#include "stats/date_selection.h"
#include "stats/period_figures.h"

namespace korvex::stats {

enum class OutputForm { summary, csv, json, html, digest };

struct StatsOptions {
  OutputForm form = OutputForm::summary;
  std::string htmlPath;
  std::vector<std::string> files;
  // The local date the date words and the digest are read against.
  CalendarDate today;
  // The year of standard input's dates without one, instead of today's.
  std::optional<int> year;
  DateSelection selection;
  std::optional<PeriodKind> by;
  // The --alert conditions; none without --alert.
  std::optional<std::vector<AlertCondition>> alerts;
  // Every table, period row and alarm split by input file, a rotation set as one.
  bool byFile = false;
};

struct StatsCommand {
  enum class Action { run, help, version, badUsage };
  Action action = Action::run;
  StatsOptions options;
  std::string problem;  // for badUsage: what is wrong, in words
};

// `today` is the local date that "today", "yesterday" and "-Nd" count from.
StatsCommand readStatsCommand(const std::vector<std::string>& args, CalendarDate today = {});

std::string_view statsUsage();

// Exit codes.
inline constexpr int exitRead = 0;
inline constexpr int exitUnreadable = 1;  // a file could not be read, or the output not written
inline constexpr int exitBadUsage = 2;
inline constexpr int exitAlert = 3;  // an --alert condition holds

}  // namespace korvex::stats
