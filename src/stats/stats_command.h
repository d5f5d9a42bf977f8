#pragma once

// The command line of korvex-stats, read the usual Linux way:
//   korvex-stats [--csv | --json | --html FILE] LOGFILE...
// "-" as a LOGFILE is standard input; "--" ends the options.

#include <string>
#include <string_view>
#include <vector>

namespace korvex::stats {

enum class OutputForm { summary, csv, json, html };

struct StatsOptions {
  OutputForm form = OutputForm::summary;
  std::string htmlPath;
  std::vector<std::string> files;
};

struct StatsCommand {
  enum class Action { run, help, version, badUsage };
  Action action = Action::run;
  StatsOptions options;
  std::string problem;  // for badUsage: what is wrong, in words
};

StatsCommand readStatsCommand(const std::vector<std::string>& args);

std::string_view statsUsage();

// Exit codes.
inline constexpr int exitRead = 0;
inline constexpr int exitUnreadable = 1;  // a file could not be read, or the output not written
inline constexpr int exitBadUsage = 2;

}  // namespace korvex::stats
