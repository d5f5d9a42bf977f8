#include "stats/stats_command.h"

namespace korvex::stats {

namespace {

StatsCommand badUsage(std::string problem) {
  StatsCommand command;
  command.action = StatsCommand::Action::badUsage;
  command.problem = std::move(problem);
  return command;
}

}  // namespace

std::string_view statsUsage() {
  return "Usage: korvex-stats [--csv | --json | --html FILE] LOGFILE...\n"
         "Reads the entries that KORVEX wrote into mailer logs and shows why the calls ended and\n"
         "how the lines performed. A log may be gzip-compressed; \"-\" reads standard input.\n"
         "\n"
         "  (no option)   a summary: entries, reasons, speeds, protocols and link counters\n"
         "  --csv         one CSV row per entry, after a header line\n"
         "  --json        one JSON object per entry, one per line (JSON Lines)\n"
         "  --html FILE   an HTML report with charts, written to FILE whole or not at all;\n"
         "                FILE is \"-\", a new name or a page korvex-stats wrote before\n"
         "  --help        show this text\n"
         "  --version     show the version\n"
         "\n"
         "Exit status: 0 when every file was read, 1 when a file could not be read or the\n"
         "output could not be written, 2 for a wrong command line or an --html FILE that may\n"
         "not be replaced.\n";
}

StatsCommand readStatsCommand(const std::vector<std::string>& args) {
  StatsCommand command;
  StatsOptions& options = command.options;
  int forms = 0;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      command.action = StatsCommand::Action::help;
      return command;
    } else if (arg == "--version") {
      if (args.size() != 1) return badUsage("--version takes no other argument");
      command.action = StatsCommand::Action::version;
      return command;
    } else if (arg == "--csv") {
      options.form = OutputForm::csv;
      ++forms;
    } else if (arg == "--json") {
      options.form = OutputForm::json;
      ++forms;
    } else if (arg == "--html" || arg.starts_with("--html=")) {
      if (arg == "--html") {
        if (i + 1 == args.size()) return badUsage("--html needs the name of the file to write");
        options.htmlPath = args[++i];
      } else {
        options.htmlPath = arg.substr(std::string_view("--html=").size());
      }
      if (options.htmlPath.empty()) return badUsage("--html needs the name of the file to write");
      options.form = OutputForm::html;
      ++forms;
    } else {
      return badUsage("unknown option '" + arg + "'");
    }
  }
  if (forms > 1) return badUsage("--csv, --json and --html exclude each other");
  if (options.files.empty()) return badUsage("no log file given");
  return command;
}

}  // namespace korvex::stats
