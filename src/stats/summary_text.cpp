/*
 * Builds the plain text summary of a tally as one string. summaryText creates a Summary, which
 * gathers the lines in its buffer: first the entry counts and the period figures, then, where
 * there are reports, the tables and the link counters. Each table goes from TableRow to Row, where
 * bytes from the log become printable text, and on to Summary::table, which measures all rows
 * before it writes the first. The small helpers for padding, shares, bars and times return strings
 * and share no state.
 */
#include "stats/summary_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "stats/alerts.h"
#include "stats/digest_text.h"
#include "stats/text_forms.h"

namespace korvex::stats {

namespace {

// Caps the padding, not the label: a longer label is printed whole and pushes only its own columns
// to the right, instead of widening the table for every row.
constexpr std::size_t widestLabel = 40;

struct Row {
  std::string label;  // shown form
  std::size_t cells;  // its width on the screen
  std::uint64_t count;
};

class Summary {
 public:
  explicit Summary(const Presentation& how) : how_(how) {}

  void heading(std::string_view text) {
    out_ += how_.colour ? "\x1b[1m" + std::string(text) + "\x1b[0m\n" : std::string(text) + '\n';
  }

  // A label from the log, shown safely.
  Row logRow(std::string_view bytes, std::uint64_t count) const {
    std::string shown;
    appendShownText(shown, bytes, how_.utf8);
    // Under UTF-8 one glyph can take several bytes, so the width comes from the log's bytes, each
    // shown as one character, and not from shown.size().
    return Row{shown, bytes.size(), count};
  }
  // Takes the byte count as the width, which holds for ASCII labels such as "(no speed)".
  static Row ownRow(std::string_view text, std::uint64_t count) {
    return Row{std::string(text), text.size(), count};
  }

  // Rows as given, with counts, shares of `total` and bars scaled to the largest.
  void table(const std::vector<Row>& rows, std::uint64_t total) {
    std::size_t labelWidth = 0;
    std::uint64_t largest = 0;
    for (const Row& row : rows) {
      labelWidth = std::max(labelWidth, std::min(row.cells, widestLabel));
      largest = std::max(largest, row.count);
    }
    // No count has more digits than the largest, so the padding below cannot wrap: with counts
    // 1200 and 7 the column is 4 wide and the 7 gets 2 + 4 - 1 = 5 blanks.
    const std::size_t countWidth = std::to_string(largest).size();
    for (const Row& row : rows) {
      std::string line = "  " + row.label;
      if (row.cells < labelWidth) line.append(labelWidth - row.cells, ' ');
      const std::string count = std::to_string(row.count);
      line.append(2 + countWidth - count.size(), ' ');
      line += count;
      const std::string part = share(row.count, total);
      // "100.0%" is six characters, the longest share as long as no count exceeds `total`; a text
      // of more than eight would wrap this unsigned length.
      line.append(2 + 6 - part.size(), ' ');
      line += part;
      const std::string drawn = bar(row.count, largest, how_.utf8);
      // A count of 0 has no bar, and its line then ends without trailing blanks.
      if (!drawn.empty()) {
        line += "  ";
        line += how_.colour ? "\x1b[36m" + drawn + "\x1b[0m" : drawn;
      }
      out_ += line + '\n';
    }
  }

  void text(std::string_view line) { out_.append(line).push_back('\n'); }
  // Moves the buffer out, so this is the last call on a Summary.
  std::string take() { return std::move(out_); }

 private:
  // Held by reference: the Presentation has to outlive the Summary.
  const Presentation& how_;
  std::string out_;
};

std::string padLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string fixed(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

// A missing value becomes "-", which keeps it apart from a real 0. With `percent` the value is a
// fraction: 0.125 is passed on as 12.5.
std::string shownOr(const std::optional<double>& value, bool percent) {
  if (!value) return "-";
  return percent ? figureText(*value * 100) + "%" : figureText(*value);
}

void periodTable(Summary& out, const PeriodTable& table) {
  out.text("");
  out.heading(
      "Period        calls  not listening   bad endings   FCS mean  retrains mean  "
      "speed median");
  for (const auto& [start, period] : table.periods()) {
    const PeriodFigures& figures = period.figures;
    const auto speed = figures.speedMedian();
    // The widths follow the heading above: two blanks, 10 and 7 end at cell 19, under the end of
    // "calls", and 15 more end under "not listening". Change both together.
    out.text("  " + padRight(period.name, 10) + padLeft(std::to_string(figures.calls()), 7) +
             padLeft(std::to_string(figures.notListening()), 15) +
             padLeft(shownOr(figures.badShare(), true), 14) +
             padLeft(shownOr(figures.fcsMean(), false), 11) +
             padLeft(shownOr(figures.retrainsMean(), false), 15) +
             padLeft(speed ? std::to_string(*speed) : std::string("-"), 14));
  }
}

}  // namespace

std::string bar(std::uint64_t count, std::uint64_t largest, bool utf8, int width) {
  // Also keeps the division below away from a `largest` of 0.
  if (largest == 0 || count == 0) return {};
  const long double fraction = static_cast<long double>(count) / static_cast<long double>(largest);
  if (!utf8) {
    // At least one cell, so that a rare row still shows: 1 of 1000 at width 30 is 0.03 cells and
    // would round to none.
    const auto cells = std::max<long>(1, std::lround(static_cast<double>(fraction * width)));
    return std::string(static_cast<std::size_t>(cells), '#');
  }
  static constexpr std::array<std::string_view, 8> eighths = {"",  "▏", "▎", "▍",
                                                              "▌", "▋", "▊", "▉"};
  // Measured in eighths of a cell: 5 of 12 at width 30 gives 100 parts, drawn as 12 full blocks
  // and eighths[4], the half block.
  const auto parts = std::max<long>(1, std::lround(static_cast<double>(fraction * width * 8)));
  std::string drawn;
  for (long i = 0; i < parts / 8; ++i) drawn += "█";
  drawn += eighths[static_cast<std::size_t>(parts % 8)];
  return drawn;
}

std::string share(std::uint64_t count, std::uint64_t total) {
  if (total == 0) return "-";
  char buffer[32];
  // Multiplying in long double avoids the 64-bit overflow that count * 100 could meet.
  std::snprintf(buffer, sizeof buffer, "%.1f%%",
                static_cast<double>(static_cast<long double>(count) * 100 / total));
  return buffer;
}

std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + ' ' + std::string(count == 1 ? one : many);
}

std::string clockSpan(std::uint64_t seconds) {
  char buffer[48];
  // Hours grow without limit while minutes and seconds wrap at 60: 3725 seconds give 1:02:05.
  std::snprintf(buffer, sizeof buffer, "%llu:%02u:%02u",
                static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  return buffer;
}

std::string summaryText(const Tally& tally, const Presentation& how, const TimeFigures* time) {
  Summary out(how);
  // Implies that `time` is not null, so the code below may use `time` wherever `chosen` holds.
  const bool chosen = time != nullptr && time->selection.any();
  const auto leftOut = [&] {
    if (chosen && time->leftOutUndated > 0)
      out.text("Left out         " +
               counted(time->leftOutUndated, "undated entry", "undated entries"));
  };
  if (tally.entries() == 0) {
    out.text(chosen ? "no KORVEX entries " + selectionPlace(time->selection)
                    : std::string(noEntriesFound));
    leftOut();
    return out.take();
  }
  const std::string entries = std::to_string(tally.entries());
  out.heading("Entries          " + entries);
  // Neither part exceeds the total, so the total's width is enough to right-align both.
  out.text("  reports        " + padLeft(std::to_string(tally.reports()), entries.size()));
  out.text("  not listening  " + padLeft(std::to_string(tally.notListening()), entries.size()));
  // A header without its lines or an entry cut short: what was not read whole is counted.
  if (tally.damaged() > 0) out.text("Damaged          " + std::to_string(tally.damaged()));
  if (time != nullptr) {
    if (chosen) out.text("Chosen           " + selectionText(time->selection));
    out.text("Period           " + coveredText(*time));
    out.text("Dated            " + datedText(*time));
    leftOut();
  }
  if (time != nullptr && time->periods) periodTable(out, *time->periods);
  // All that follows describes reports; a log with only not-listening entries ends here, after its
  // periods.
  if (tally.reports() == 0) return out.take();

  const auto table = [&](std::string_view heading, const std::vector<TableRow>& rows) {
    std::vector<Row> shown;
    shown.reserve(rows.size());
    for (const TableRow& row : rows) {
      shown.push_back(row.fromLog ? out.logRow(row.text, row.count)
                                  : Summary::ownRow(row.text, row.count));
    }
    out.text("");
    out.heading(heading);
    // The "(no ...)" rows take in the reports that lack the value, so the counts of each table add
    // up to this total.
    out.table(shown, tally.reports());
  };
  table("Reasons (" + counted(tally.reports(), "report", "reports") + ")", reasonRows(tally));
  table("Speeds (bps)", speedRows(tally));
  table("Protocols", protocolRows(tally));

  out.text("");
  out.heading(padRight("Counters", 22) + " reports  with any      mean       max");
  for (std::size_t i = 0; i < counterCount; ++i) {
    const CounterFigures& figures = tally.counter(static_cast<Counter>(i));
    std::string line = "  " + padRight(std::string(counterLabels[i]), 20);
    line += padLeft(std::to_string(figures.carried), 8);
    // No report holds the counter, so there is nothing to average; "-" tells this from a counter
    // that was 0 in every report.
    if (figures.carried == 0) {
      out.text(line + padLeft("-", 10) + padLeft("-", 10) + padLeft("-", 10));
      continue;
    }
    const bool duration = static_cast<Counter>(i) == Counter::linkDurationSeconds;
    // A mean duration is rounded to whole seconds before it is split: 89.6 shows as 0:01:30.
    const std::string mean =
        duration ? clockSpan(static_cast<std::uint64_t>(std::llround(figures.mean())))
                 : fixed(figures.mean());
    const std::string maximum =
        duration ? clockSpan(figures.maximum) : std::to_string(figures.maximum);
    // The share is of the reports that hold the counter, not of all reports: 3 above 0 among 12
    // give 25.0%.
    line += padLeft(share(figures.withAny, figures.carried), 10);
    line += padLeft(mean, 10);
    line += padLeft(maximum, 10);
    out.text(line);
  }
  return out.take();
}

}  // namespace korvex::stats
