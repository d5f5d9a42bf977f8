/*
 * Builds one page out of several sets of entries, in two phases. Each add() renders its set's
 * section at once, stores a table row and folds the set's counts and dates into running totals;
 * page() then puts the totals and the table in front of the finished sections. As page() changes
 * nothing, it covers the sets added so far. The file list is held by reference and must outlive
 * the object.
 */
#include "stats/html_by_file.h"

#include "stats/digest_text.h"
#include "stats/html_report.h"
#include "stats/summary_text.h"
#include "stats/text_forms.h"

namespace korvex::stats {

namespace {

const std::string_view sectionStyle = R"(
section.set { margin-top: 2.4em; }
section.set > h2 { font-size: 1.35em; background: #eef2f7; border-bottom: 2px solid #4e79a7; padding: 0.2em 0.4em; }
h3 { font-size: 1.1em; margin-top: 1.4em; border-bottom: 1px solid #ccc; }
h4 { font-size: 1em; margin-bottom: 0.3em; }
table.sets a { color: #2a5a8a; }
)";

std::string countCell(std::uint64_t count) {
  return "<td class=\"n\">" + std::to_string(count) + "</td>";
}

}  // namespace

void PageByFile::add(std::string_view name, const Tally& tally, const TimeFigures& time,
                     std::uint64_t entriesBefore) {
  SetRow row;
  row.name = std::string(name);
  // The number comes from the rows stored so far, so the first set is set-1 and the row may be
  // pushed only after this.
  row.id = "set-" + std::to_string(rows_.size() + 1);
  row.entries = tally.entries();
  row.reports = tally.reports();
  row.notListening = tally.notListening();
  row.covered = coveredText(time);
  // PageSection holds views of row.name and row.id, so the section must be drawn before the row is
  // moved into rows_.
  sections_ += htmlSection(tally, time, PageSection{row.name, row.id, entriesBefore});

  // The last set added decides the selection shown for the page. The counts are sums, and the
  // period widens to the earliest first and the latest last; a set that has neither leaves it
  // unchanged.
  whole_.selection = time.selection;
  whole_.dated += time.dated;
  whole_.undated += time.undated;
  whole_.leftOutUndated += time.leftOutUndated;
  if (time.first && (!whole_.first || *time.first < *whole_.first)) whole_.first = time.first;
  if (time.last && (!whole_.last || *time.last > *whole_.last)) whole_.last = time.last;
  entries_ += row.entries;
  reports_ += row.reports;
  notListening_ += row.notListening;
  rows_.push_back(std::move(row));
}

std::string PageByFile::page() const {
  std::string out = htmlPageStart(files_, sectionStyle);
  const bool chosen = whole_.selection.any();
  if (entries_ == 0) {
    out += "<p class=\"none\">" +
           (chosen ? "No KORVEX entries " + selectionPlace(whole_.selection) + "."
                   : std::string(noEntriesFound)) +
           "</p>\n";
  } else {
    out += "<p class=\"period\">";
    if (chosen) out += "Chosen: " + selectionText(whole_.selection) + ". ";
    out += "Period covered: " + coveredText(whole_) + ". Dated: " + datedText(whole_) + ".</p>\n";
  }
  if (chosen && whole_.leftOutUndated > 0) {
    out += "<p class=\"left-out\">" +
           counted(whole_.leftOutUndated, "undated entry", "undated entries") + " left out.</p>\n";
  }
  out +=
      "<table class=\"sets\">\n<tr><th>Log</th><th class=\"n\">Entries</th>"
      "<th class=\"n\">Report entries</th><th class=\"n\">Not listening</th>"
      "<th>Period covered</th></tr>\n";
  for (const SetRow& row : rows_) {
    out += "<tr><td><a href=\"#" + row.id + "\">";
    appendHtmlText(out, row.name);
    out += "</a></td>" + countCell(row.entries) + countCell(row.reports) +
           countCell(row.notListening) + "<td>" + row.covered + "</td></tr>\n";
  }
  // With a single set the totals would only repeat its row.
  if (rows_.size() > 1) {
    out += "<tr class=\"all\"><th>All logs</th>" + countCell(entries_) + countCell(reports_) +
           countCell(notListening_) + "<td>" + coveredText(whole_) + "</td></tr>\n";
  }
  out += "</table>\n";
  out += sections_;
  out += htmlPageEnd;
  return out;
}

}  // namespace korvex::stats
