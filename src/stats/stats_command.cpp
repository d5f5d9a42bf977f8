/*
 * Reads the argument words once from left to right into a StatsCommand, then checks the options
 * against each other. The first problem found ends the reading and is returned as the badUsage
 * action with its text; nothing is printed or opened here. The loop and ValueOption share one
 * index, which ValueOption moves on when it takes the next word as a value. A repeated option
 * replaces its earlier value, while log files add up.
 */
#include "stats/stats_command.h"

namespace korvex::stats {

namespace {

StatsCommand badUsage(std::string problem) {
  StatsCommand command;
  command.action = StatsCommand::Action::badUsage;
  command.problem = std::move(problem);
  return command;
}

// The words of an option that takes a value: "--since DATE" or "--since=DATE".
class ValueOption {
 public:
  // Holds references to the caller's list and loop index, so it must not outlive the loop step
  // that made it.
  ValueOption(const std::vector<std::string>& args, std::size_t& i) : args_(args), i_(i) {}

  // True when args[i] is `name` with its value; `missing` tells that the value is not there.
  bool is(std::string_view name) {
    const std::string& arg = args_[i_];
    if (arg == name) {
      // The next word is taken whatever it looks like: "--html --csv" names a file "--csv". As the
      // last word, the option still matches but is marked as missing its value, so the caller can
      // report it by name.
      missing_ = i_ + 1 == args_.size();
      if (!missing_) value_ = args_[++i_];
      return true;
    }
    // The '=' must come right after the name, so "--by=week" matches "--by" with the value "week",
    // but "--by-file" does not. For "--since=today" the value starts at index 8, after seven
    // characters of name and the '='.
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
      value_ = arg.substr(name.size() + 1);
      missing_ = false;
      return true;
    }
    return false;
  }
  // An empty value counts as missing too, as in "--html=" or an empty next word. The answer has
  // meaning only after is() has returned true.
  bool missing() const { return missing_ || value_.empty(); }
  const std::string& value() const { return value_; }

 private:
  const std::vector<std::string>& args_;
  std::size_t& i_;
  std::string value_;
  bool missing_ = false;
};

// Takes exactly four ASCII digits and refuses 0000. "2026" builds up as 2, 20, 202, 2026; a sign,
// a space or a fifth digit gives no year.
std::optional<int> yearWord(std::string_view word) {
  if (word.size() != 4) return std::nullopt;
  int year = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    year = year * 10 + (c - '0');
  }
  if (year == 0) return std::nullopt;
  return year;
}

}  // namespace

std::string_view statsUsage() {
  return "Usage: korvex-stats [--csv | --json | --html FILE | --digest] [OPTION]... LOGFILE...\n"
         "Reads the entries that KORVEX wrote into mailer logs and shows why the calls ended and\n"
         "how the lines performed, dated by the mailer's own dated lines. A log may be\n"
         "compressed; \"-\" reads standard input. A rotation set (NAME, NAME.1, NAME.2.gz ...)\n"
         "is read oldest first.\n"
         "\n"
         "  (no option)         a summary: entries, reasons, speeds, protocols, link counters\n"
         "  --csv               one CSV row per entry, after a header line\n"
         "  --json              one JSON object per entry, one per line (JSON Lines)\n"
         "  --html FILE         an HTML report with charts, written to FILE whole or not at all;\n"
         "                      FILE is \"-\", a new name or a page korvex-stats wrote before\n"
         "  --digest            a short text for mail: the period beside the seven days before\n"
         "                      it (yesterday without --since, --until or --day)\n"
         "  --since DATE        only the entries of DATE and after\n"
         "  --until DATE        only the entries of DATE and before\n"
         "  --day DATE          only the entries of DATE\n"
         "                      DATE is YYYY-MM-DD, today, yesterday or -Nd (N days ago)\n"
         "  --year YYYY         the year of standard input's dates (default: this year)\n"
         "  --by day|week|month the figures period by period (with --csv or --json one row\n"
         "                      per period)\n"
         "  --by-file           every table, period row and alarm for each file (a rotation set\n"
         "                      as one), for a node that keeps a log per line\n"
         "  --alert CONDITIONS  exit 3 when a condition holds over the entries chosen, such as\n"
         "                      'bad>25%,fcs>5,retrains>1,speed<9600,silent>3,calls<1'\n"
         "  --help              show this text\n"
         "  --version           show the version\n"
         "\n"
         "Exit status: 0 when every file was read, 1 when a file could not be read or the\n"
         "output could not be written, 2 for a wrong command line or an --html FILE that may\n"
         "not be replaced, 3 when an --alert condition holds (1 wins over 3).\n";
}

StatsCommand readStatsCommand(const std::vector<std::string>& args, CalendarDate today) {
  StatsCommand command;
  StatsOptions& options = command.options;
  options.today = today;
  int forms = 0;
  bool optionsEnded = false;
  bool rangeGiven = false;
  bool dayGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Stays bound to the option's own word even after ValueOption has moved `i` to its value, so
    // the name can still be read from it below.
    const std::string& arg = args[i];
    // A word without a leading '-', even an empty one, is a log file, and so is "-". After "--"
    // this holds for every word, so a file called "--csv" can be given.
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      options.files.push_back(arg);
      continue;
    }
    ValueOption option(args, i);
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      // Help returns at once, so later words are not looked at and no log file is needed. A
      // problem in an earlier word has already ended the reading.
      command.action = StatsCommand::Action::help;
      return command;
    } else if (arg == "--version") {
      if (args.size() != 1) return badUsage("--version takes no other argument");
      command.action = StatsCommand::Action::version;
      return command;
    } else if (arg == "--csv") {
      options.form = OutputForm::csv;
      // Counts the options that choose a form rather than the different forms, so giving --csv
      // twice also reaches 2 and is refused after the loop.
      ++forms;
    } else if (arg == "--json") {
      options.form = OutputForm::json;
      ++forms;
    } else if (arg == "--by-file") {
      options.byFile = true;
    } else if (arg == "--digest") {
      options.form = OutputForm::digest;
      ++forms;
    } else if (option.is("--html")) {
      if (option.missing()) return badUsage("--html needs the name of the file to write");
      options.htmlPath = option.value();
      options.form = OutputForm::html;
      ++forms;
    } else if (option.is("--since") || option.is("--until") || option.is("--day")) {
      // Cuts "--day=today" down to "--day". Without '=' find() gives npos and the whole word is
      // the name. It serves the messages and the choice of which end to set.
      const std::string name = arg.substr(0, arg.find('='));
      if (option.missing()) return badUsage(name + " needs a date");
      const DateWord word = readDateWord(option.value(), today, name);
      if (!word.date) return badUsage(word.problem);
      if (name == "--since") {
        options.selection.since = word.date;
      } else if (name == "--until") {
        options.selection.until = word.date;
      } else {
        // One day is a range with the same first and last date. It overwrites both ends, which
        // loses nothing, since --day beside --since or --until is refused after the loop.
        options.selection = DateSelection{word.date, word.date};
        dayGiven = true;
      }
      rangeGiven = rangeGiven || name != "--day";
    } else if (option.is("--year")) {
      // A missing value and an unreadable one both end as an empty optional, so one check and one
      // message cover them.
      options.year = option.missing() ? std::nullopt : yearWord(option.value());
      if (!options.year) return badUsage("--year needs a year of four digits (2026)");
    } else if (option.is("--by")) {
      options.by = option.missing() ? std::nullopt : periodKindOf(option.value());
      if (!options.by) return badUsage("--by needs day, week or month");
    } else if (option.is("--alert")) {
      if (option.missing()) return badUsage("--alert needs conditions such as 'bad>25%'");
      AlertReading reading = readAlerts(option.value());
      if (!reading.problem.empty()) return badUsage(reading.problem);
      options.alerts = std::move(reading.conditions);
    } else {
      return badUsage("unknown option '" + arg + "'");
    }
  }
  // These checks wait for the end of the loop because the options may come in any order.
  if (forms > 1) return badUsage("--csv, --json, --html and --digest exclude each other");
  if (dayGiven && rangeGiven) return badUsage("--day excludes --since and --until");
  // Equal dates pass and choose a single day. With one end absent the range is open on that side
  // and there is nothing to compare.
  if (options.selection.since && options.selection.until &&
      *options.selection.since > *options.selection.until) {
    return badUsage("--since " + dateText(*options.selection.since) + " is after --until " +
                    dateText(*options.selection.until));
  }
  // A digest compares its period with the seven days before the first day, which --until alone
  // leaves open. With neither end given, the digest's default period applies.
  if (options.form == OutputForm::digest && options.selection.until && !options.selection.since)
    return badUsage("--digest needs the period's first day: --since or --day with --until");
  // Asked last, so a mistake in the options is reported before a missing file.
  if (options.files.empty()) return badUsage("no log file given");
  return command;
}

}  // namespace korvex::stats
