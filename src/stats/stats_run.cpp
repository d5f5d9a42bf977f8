/*
 * Reads the logs group by group and turns their entries into rows, figures or a page. A LogReader
 * passes lines and entries to an EntryRoute, which dates, numbers and filters each entry, then
 * writes it as a row, adds it to figures, or both; runStats puts out the figures after the group
 * is read. Each group gets a fresh route, and only the running entry number goes on from one to
 * the next. Failures become diagnostics and an exit code in StatsOutcome, and a failed output
 * stops further reading.
 */
#include "stats/stats_run.h"

#include "stats/digest_text.h"
#include "stats/entry_dating.h"
#include "stats/entry_reader.h"
#include "stats/entry_rows.h"
#include "stats/html_by_file.h"
#include "stats/html_report.h"
#include "stats/period_figures.h"
#include "stats/rotation_order.h"
#include "stats/tally.h"
#include "stats/text_forms.h"
#include "stats/time_figures.h"

namespace korvex::stats {

namespace {

// Dates the entries from the mailer's lines around them, numbers them over all files, keeps
// those of the period chosen and passes them on: as rows at once, or into the figures.
class EntryRoute : public EntrySink, public LineObserver {
 public:
  // `chosen` is passed apart from the options because a digest's period can differ from the
  // selection on the command line. `entriesBefore` lets the numbering go on from the group before:
  // after 40 entries the first one here is number 41.
  EntryRoute(const StatsOptions& options, DateSelection chosen, TextOut& output,
             std::uint64_t entriesBefore = 0)
      : options_(options), output_(output), number_(entriesBefore) {
    time_.selection = chosen;
    const bool charts = options.form == OutputForm::html;
    // Figures by period are kept only for --by or for the page's charts, which go by day when --by
    // is absent. Otherwise `periods` stays empty, and entry() tests for that.
    if (options.by || charts) time_.periods.emplace(options.by.value_or(PeriodKind::day));
    if (options.form == OutputForm::digest && chosen.since)
      before_ = sevenDaysBefore(*chosen.since);
  }

  // Must be called before the file's first bytes are fed, as entry() reads the name through
  // `file_`. The name is kept by address and has to outlive the route's use of it; readGroup
  // passes one from the options' own list.
  void startFile(const std::string& name, YearSource years, bool continuesOlder) {
    file_ = &name;
    dating_.startFile(years, continuesOlder);
  }

  // Blocks that the reader marks as holding no dates are skipped, which spares the search through
  // them.
  void lines(std::string_view block, std::uint64_t /*firstLine*/, bool mayBeDated) override {
    if (mayBeDated) dating_.block(block);
  }

  void entry(const LogEntry& entry) override {
    const std::optional<EntryDate> dated =
        dating_.entry(entry.stamp ? std::optional<std::string_view>(*entry.stamp) : std::nullopt);
    // Counted before the period is applied, so an entry keeps its number whatever dates are
    // chosen. With --since the first row may well be number 41.
    ++number_;
    const std::optional<CalendarDate> date =
        dated ? std::optional<CalendarDate>(dated->date) : std::nullopt;
    // Has to come before the selection check: the seven earlier days lie outside the chosen
    // period, and their entries would be dropped there.
    if (before_ && date && before_->holds(*date)) beforeFigures_.add(entry, entry.family);
    if (time_.selection.any()) {
      // Without a date an entry cannot be shown to lie in the period. It is left out but counted,
      // so the loss can be told. When no period is chosen, undated entries pass.
      if (!date) {
        ++time_.leftOutUndated;
        return;
      }
      if (!time_.selection.holds(*date)) return;
    }
    time_.count(date);
    if (time_.periods && date) time_.periods->add(*date, entry, entry.family);
    // Gathered only where something reads them: the alert conditions or the digest.
    if (options_.alerts || options_.form == OutputForm::digest)
      chosenFigures_.add(entry, entry.family);
    // With --by, CSV and JSON have one row per period, written once the group is read, so no row
    // goes out for the entry itself.
    if (time_.periods && options_.by && rowsPerEntry()) return;
    const NumberedEntry row{*file_, number_, entry, date,
                            dated ? dated->seconds : std::optional<std::uint32_t>()};
    switch (options_.form) {
      case OutputForm::csv:
        // Clearing the member string rather than making a new one lets its memory serve the next
        // row.
        row_.clear();
        appendCsvRow(row_, row);
        output_.write(row_);
        break;
      case OutputForm::json:
        row_.clear();
        appendJsonRow(row_, row);
        output_.write(row_);
        break;
      case OutputForm::summary:
      case OutputForm::html:
      case OutputForm::digest:
        // These forms need the whole group before they can be written, so the entry is only
        // tallied here.
        tally_.add(entry);
        break;
    }
  }

  // Counted for the summary and the page; the rows are the entries read.
  void damaged(std::uint64_t /*line*/) override { tally_.addDamaged(); }

  bool rowsPerEntry() const {
    return options_.form == OutputForm::csv || options_.form == OutputForm::json;
  }
  const Tally& tally() const { return tally_; }
  const TimeFigures& time() const { return time_; }
  const PeriodFigures& chosenFigures() const { return chosenFigures_; }
  const PeriodFigures& beforeFigures() const { return beforeFigures_; }
  const std::optional<DateSelection>& before() const { return before_; }
  // The entries so far, numbered as they are read.
  std::uint64_t entriesSoFar() const { return number_; }

 private:
  // The options and the output are held by reference and must outlive the route.
  const StatsOptions& options_;
  TextOut& output_;
  const std::string* file_ = nullptr;
  std::uint64_t number_ = 0;
  std::string row_;  // kept from row to row
  EntryDating dating_;
  Tally tally_;
  TimeFigures time_;
  PeriodFigures chosenFigures_;
  std::optional<DateSelection> before_;
  PeriodFigures beforeFigures_;
};

// Prefers the host's own reason to the plain message of the exception. It always sets
// exitUnreadable, so a caller that needs another code has to set it afterwards, as the page check
// in runStats does.
void note(StatsOutcome& outcome, const RunError& failure) {
  const std::string reason =
      failure.hostReason() ? failure.hostReason()->text() : std::string(failure.what());
  outcome.diagnostics.push_back("korvex-stats: " + reason);
  outcome.exitCode = exitUnreadable;
}

YearSource yearSourceOf(const std::string& name, const ByteSource& source,
                        const StatsOptions& options) {
  // Standard input is dated from today's date and --year. A named file goes by its own
  // modification date, and --year has no bearing on it.
  if (name == "-") return YearSource{options.today, options.year};
  return YearSource{source.modificationDate(), std::nullopt};
}

// One row per period; with `file`, the file's name first (--by-file).
std::string periodRows(const TimeFigures& time, OutputForm form, const std::string* file) {
  std::string out;
  // `time.periods` must be present; runStats calls this only when --by was given, which makes the
  // route create it.
  for (const auto& [start, period] : time.periods->periods()) {
    if (form == OutputForm::csv) {
      if (file != nullptr) {
        appendCsvName(out, *file);
        out += ',';
      }
      appendPeriodCsvRow(out, period.name, period.figures);
    } else {
      std::string row;
      appendPeriodJson(row, period.name, period.figures);
      if (file != nullptr) {
        out += "{\"file\":";
        appendJsonName(out, *file);
        out += ',';
        // Drops the row's opening brace, since a new one was written before the file's name. A row
        // {"x":1} thus ends up as {"file": with the name, a comma and "x":1} after it.
        row.erase(0, 1);
      }
      out += row;
    }
  }
  return out;
}

std::string digestOf(const EntryRoute& route,
                     const std::optional<std::vector<AlertCrossing>>& found,
                     const Presentation& how) {
  DigestInput input;
  input.period = {route.time().selection, route.chosenFigures()};
  // Without earlier days to compare with, an empty selection and empty figures go in.
  input.before = {route.before().value_or(DateSelection{}), route.beforeFigures()};
  const Tally& tally = route.tally();
  // The ranking holds indexes into reasons(), not the groups themselves, and its order is kept.
  for (const std::size_t group : tally.rankedReasons()) {
    const ReasonGroup& reason = tally.reasons()[group];
    input.topReasons.emplace_back(reason.shownSpelling(), reason.count);
  }
  input.alerts = found;
  return digestText(input, how.utf8);
}

// With --by-file, `prefix` names the rotation set: "ttyS1.log: ".
std::string alertLines(const std::vector<AlertCrossing>& found, const std::string& prefix = {}) {
  std::string out;
  for (const AlertCrossing& crossing : found)
    out += "alert: " + prefix + crossingText(crossing) + '\n';
  return out;
}

}  // namespace

// The files read as one: a rotation set, or with --by-file not split, all of them.
struct FileGroup {
  std::vector<FileToRead> files;
};

std::vector<FileGroup> groupsOf(const StatsOptions& options) {
  std::vector<FileGroup> groups;
  for (const FileToRead& file : readingOrder(options.files)) {
    // Without --by-file only the first file opens a group and the rest join it. With it, every
    // file that does not continue an older one opens the next: app.1, app, web give one group of
    // app.1 and app and one of web.
    if (groups.empty() || (options.byFile && !file.continuesOlder)) groups.emplace_back();
    groups.back().files.push_back(file);
  }
  return groups;
}

// Reads the files of a group into `route`; notes what could not be read.
void readGroup(const FileGroup& group, const StatsOptions& options, StatsHost& host,
               EntryRoute& route, StatsOutcome& outcome) {
  StatsOutput& output = host.output;
  for (const FileToRead& toRead : group.files) {
    // Once the output has failed nothing read could be shown, so the remaining files are not
    // opened.
    if (output.failure()) break;
    const std::string& name = options.files[toRead.given];
    const std::uint64_t entriesBefore = route.entriesSoFar();
    bool failed = false;
    // Made outside the try block so that finish() below also runs after a failure. The route
    // serves it twice, as the sink for entries and as the observer of lines.
    LogReader reader(route, &route);
    // A file that fails part-way keeps the entries read before the failure.
    try {
      const std::unique_ptr<ByteSource> source = host.inputs.open(name);
      route.startFile(name, yearSourceOf(name, *source, options), toRead.continuesOlder);
      // An empty block means the end of the file.
      for (std::string_view bytes = source->read(); !bytes.empty(); bytes = source->read()) {
        reader.feed(bytes);
        if (output.failure()) break;
      }
    } catch (const RunError& failure) {
      note(outcome, failure);
      failed = true;
    }
    reader.finish();
    // The count includes entries outside the chosen period, so a log whose entries were all
    // filtered out is not reported as empty. The note leaves the exit code alone, and a file that
    // failed gets just its failure.
    if (!failed && route.entriesSoFar() == entriesBefore) {
      outcome.diagnostics.push_back("korvex-stats: " +
                                    HostReason{name, 0, std::string(noEntriesFound)}.text());
    }
  }
}

StatsOutcome runStats(const StatsOptions& options, StatsHost& host) {
  StatsOutcome outcome;
  // A page never replaces anything but an earlier page: checked before anything is read.
  if (options.form == OutputForm::html && options.htmlPath != "-") {
    try {
      host.files.checkReplaceable(options.htmlPath, options.files, pageMarker);
    } catch (const RunError& refusal) {
      note(outcome, refusal);
      // Replaces the code set by note(): a page that may not be replaced counts as a wrong command
      // line. Returning here leaves the logs unread and the output untouched.
      outcome.exitCode = exitBadUsage;
      return outcome;
    }
  }
  StatsOutput& output = host.output;
  const DateSelection chosen = options.form == OutputForm::digest
                                   ? digestPeriod(options.selection, options.today)
                                   : options.selection;
  const std::vector<FileGroup> groups = groupsOf(options);
  const bool periodRowsOnly =
      options.by && (options.form == OutputForm::csv || options.form == OutputForm::json);
  // The header goes out once, before any group, so it is there even when no entry follows.
  if (options.form == OutputForm::csv) {
    if (!periodRowsOnly) {
      output.write(csvHeaderLine());
    } else {
      // The extra first column has to match the file name that periodRows puts before each row.
      output.write(options.byFile ? "file," + std::string(periodCsvHeader)
                                  : std::string(periodCsvHeader));
    }
  }
  // Rows and a page on standard output stay what they are: their alarms go to standard error.
  const bool outputIsData = options.form == OutputForm::csv || options.form == OutputForm::json ||
                            (options.form == OutputForm::html && options.htmlPath == "-");
  bool alarmed = false;
  std::uint64_t entriesBefore = 0;
  // With --by-file the page is one, a section per set: written once every set is read.
  std::optional<PageByFile> pageByFile;
  if (options.byFile && options.form == OutputForm::html) pageByFile.emplace(options.files);
  // A page that cannot be written becomes a diagnostic rather than an exception, so the run still
  // reaches its alarms and exit code.
  const auto putPage = [&](const std::string& page) {
    if (options.htmlPath == "-") {
      output.write(page);
      return;
    }
    try {
      host.files.writeWhole(options.htmlPath, page);
    } catch (const RunError& failure) {
      note(outcome, failure);
    }
  };
  for (const FileGroup& group : groups) {
    if (output.failure()) break;
    EntryRoute route(options, chosen, output, entriesBefore);
    readGroup(group, options, host, route, outcome);
    // Kept because `entriesBefore` moves on in the next line. With sets of 40 and 25 entries, the
    // second has 40 here and its route numbers 41 to 65.
    const std::uint64_t setEntriesBefore = entriesBefore;
    entriesBefore = route.entriesSoFar();
    // With --by-file each rotation set is named by its newest file before its part and in its
    // alarms.
    const std::string* name = options.byFile ? &options.files[group.files.back().given] : nullptr;
    // Empty without --alert; present but holding nothing when conditions were given and none is
    // met. The digest is handed this difference.
    std::optional<std::vector<AlertCrossing>> found;
    if (options.alerts) found = crossings(*options.alerts, route.chosenFigures());
    const bool holds = found && !found->empty();
    alarmed = alarmed || holds;
    std::string prefix;
    if (name != nullptr) {
      appendShownText(prefix, *name, host.presentation.utf8);
      prefix += ": ";
    }
    const auto heading = [&] {
      if (name == nullptr) return;
      // A blank line parts the sections and is left out before the first. Comparing addresses
      // works because the loop goes over the groups by reference.
      if (&group != &groups.front()) output.write("\n");
      std::string line = "== ";
      appendShownText(line, *name, host.presentation.utf8);
      output.write(line + " ==\n");
    };
    switch (options.form) {
      case OutputForm::summary:
        heading();
        output.write(summaryText(route.tally(), host.presentation, &route.time()));
        if (holds) output.write("\n" + alertLines(*found));
        break;
      case OutputForm::csv:
      case OutputForm::json:
        // Rows per entry have already been written by the route during reading, so only rows per
        // period remain.
        if (periodRowsOnly) output.write(periodRows(route.time(), options.form, name));
        break;
      case OutputForm::digest:
        heading();
        // The alarms go into the digest's input, so they are not written a second time here.
        output.write(digestOf(route, found, host.presentation));
        break;
      case OutputForm::html:
        if (pageByFile) {
          // `name` is set here, as the shared page exists only with --by-file.
          pageByFile->add(*name, route.tally(), route.time(), setEntriesBefore);
        } else {
          putPage(htmlReport(route.tally(), options.files, &route.time()));
        }
        // The page went to a file, so standard output is free for the alarms. The prefix tells the
        // sets apart, as no heading is written for this form.
        if (holds && options.htmlPath != "-") output.write(alertLines(*found, prefix));
        break;
    }
    if (holds && outputIsData) {
      for (const AlertCrossing& crossing : *found)
        outcome.diagnostics.push_back("korvex-stats: alert: " + prefix + crossingText(crossing));
    }
  }
  if (pageByFile) putPage(pageByFile->page());
  // Flushed before the last look at failure(), because a write error may show only now.
  output.flush();
  if (output.failure()) {
    outcome.diagnostics.push_back("korvex-stats: " + output.failure()->text());
    outcome.exitCode = exitUnreadable;
  }
  // An alarm changes the code only of a run that had no failure; otherwise the failure's code
  // stands.
  if (alarmed && outcome.exitCode == exitRead) outcome.exitCode = exitAlert;
  return outcome;
}

}  // namespace korvex::stats
