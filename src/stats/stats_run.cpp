#include "stats/stats_run.h"

#include "stats/entry_reader.h"
#include "stats/entry_rows.h"
#include "stats/html_report.h"
#include "stats/tally.h"

namespace korvex::stats {

namespace {

// Numbers the entries over all files and passes them on: as rows at once, or into the tally.
class EntryRoute : public EntrySink {
 public:
  EntryRoute(OutputForm form, TextOut& output) : form_(form), output_(output) {}

  void startFile(const std::string& name) { file_ = &name; }

  void entry(const LogEntry& entry) override {
    const NumberedEntry row{*file_, ++number_, entry};
    switch (form_) {
      case OutputForm::csv:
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
        tally_.add(entry);
        break;
    }
  }

  // Counted for the summary and the page; the rows are the entries read.
  void damaged(std::uint64_t /*line*/) override { tally_.addDamaged(); }

  const Tally& tally() const { return tally_; }
  // The entries so far, numbered as they are read.
  std::uint64_t entriesSoFar() const { return number_; }

 private:
  OutputForm form_;
  TextOut& output_;
  const std::string* file_ = nullptr;
  std::uint64_t number_ = 0;
  std::string row_;  // kept from row to row
  Tally tally_;
};

void note(StatsOutcome& outcome, const RunError& failure) {
  const std::string reason =
      failure.hostReason() ? failure.hostReason()->text() : std::string(failure.what());
  outcome.diagnostics.push_back("korvex-stats: " + reason);
  outcome.exitCode = exitUnreadable;
}

}  // namespace

StatsOutcome runStats(const StatsOptions& options, StatsHost& host) {
  StatsOutcome outcome;
  // A page never replaces anything but an earlier page: checked before anything is read.
  if (options.form == OutputForm::html && options.htmlPath != "-") {
    try {
      host.files.checkReplaceable(options.htmlPath, options.files, pageMarker);
    } catch (const RunError& refusal) {
      note(outcome, refusal);
      outcome.exitCode = exitBadUsage;
      return outcome;
    }
  }
  StatsOutput& output = host.output;
  EntryRoute route(options.form, output);
  if (options.form == OutputForm::csv) output.write(csvHeaderLine());
  for (const std::string& name : options.files) {
    if (output.failure()) break;
    route.startFile(name);
    const std::uint64_t entriesBefore = route.entriesSoFar();
    bool failed = false;
    LogReader reader(route);
    // A file that fails part-way keeps the entries read before the failure.
    try {
      const std::unique_ptr<ByteSource> source = host.inputs.open(name);
      for (std::string_view bytes = source->read(); !bytes.empty(); bytes = source->read()) {
        reader.feed(bytes);
        if (output.failure()) break;
      }
    } catch (const RunError& failure) {
      note(outcome, failure);
      failed = true;
    }
    reader.finish();
    if (!failed && route.entriesSoFar() == entriesBefore) {
      outcome.diagnostics.push_back("korvex-stats: " +
                                    HostReason{name, 0, std::string(noEntriesFound)}.text());
    }
  }
  if (options.form == OutputForm::summary) {
    output.write(summaryText(route.tally(), host.presentation));
  } else if (options.form == OutputForm::html && options.htmlPath == "-") {
    output.write(htmlReport(route.tally(), options.files));
  } else if (options.form == OutputForm::html) {
    try {
      host.files.writeWhole(options.htmlPath, htmlReport(route.tally(), options.files));
    } catch (const RunError& failure) {
      note(outcome, failure);
    }
  }
  output.flush();
  if (output.failure()) {
    outcome.diagnostics.push_back("korvex-stats: " + output.failure()->text());
    outcome.exitCode = exitUnreadable;
  }
  return outcome;
}

}  // namespace korvex::stats
