#include "stats/html_report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "stats/summary_text.h"
#include "stats/text_forms.h"

namespace korvex::stats {

namespace {

// The reasons that get a colour of their own, in the order of their rank.
constexpr std::array<std::string_view, 10> palette = {"#4e79a7", "#f28e2b", "#e15759", "#76b7b2",
                                                      "#59a14f", "#edc948", "#b07aa1", "#ff9da7",
                                                      "#9c755f", "#8cd17d"};
constexpr std::string_view otherColour = "#a0a0a0";
constexpr std::string_view noReasonColour = "#505050";
constexpr std::string_view notListeningColour = "#d8d8d8";
constexpr std::string_view mixedColour = "#c8b8e8";

constexpr std::size_t barsShown = 15;
constexpr std::size_t speedsShown = 40;
constexpr std::size_t chartLabelBytes = 36;
constexpr int chartWidth = 820;

const std::string_view style = R"(
body { font-family: "DejaVu Sans", Verdana, sans-serif; margin: 2em; color: #222; background: #fff; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.15em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }
p.files { color: #555; margin-top: 0; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { padding: 0.15em 0.8em; border-bottom: 1px solid #e4e4e4; text-align: left; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
span.swatch { display: inline-block; width: 0.8em; height: 0.8em; margin-right: 0.4em; }
svg text { font-family: "DejaVu Sans", Verdana, sans-serif; font-size: 12px; fill: #222; }
)";

std::string html(std::string_view bytes) {
  std::string out;
  appendHtmlText(out, bytes);
  return out;
}

std::string number(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

std::string fixed2(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

// A label short enough for a chart; the whole text stays in the tables and tooltips.
std::string chartLabel(std::string_view bytes) {
  if (bytes.size() <= chartLabelBytes) return html(bytes);
  return html(bytes.substr(0, chartLabelBytes - 1)) + "…";
}

class Page {
 public:
  Page(const Tally& tally, const std::vector<std::string>& files)
      : tally_(tally), files_(files), ranked_(tally.rankedReasons()) {
    for (std::size_t rank = 0; rank < ranked_.size(); ++rank) {
      if (rank < palette.size()) colourOf_.emplace(ranked_[rank], palette[rank]);
    }
  }

  std::string build() {
    out_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out_.append(pageMarker).push_back('\n');
    out_ +=
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'\">\n";
    out_ += "<title>KORVEX log report</title>\n<style>";
    out_ += style;
    out_ += "</style>\n</head>\n<body>\n<h1>KORVEX log report</h1>\n";
    filesLine();
    if (tally_.entries() == 0) {
      out_ += "<p class=\"none\">" + std::string(noEntriesFound) + "</p>\n";
      out_ += "</body>\n</html>\n";
      return std::move(out_);
    }
    entryCounts();
    if (tally_.reports() > 0) {
      reasons();
      strip();
      speeds();
      protocols();
      counters();
    } else if (tally_.entries() > 0) {
      strip();
    }
    out_ += "</body>\n</html>\n";
    return std::move(out_);
  }

 private:
  std::string_view colourOf(std::uint32_t cls) const {
    if (cls == stripNotListening) return notListeningColour;
    if (cls == stripNoReason) return noReasonColour;
    if (cls == stripMixed) return mixedColour;
    const auto known = colourOf_.find(cls);
    return known == colourOf_.end() ? otherColour : known->second;
  }

  std::string reasonName(std::uint32_t cls) const {
    if (cls == stripNotListening) return "not listening";
    if (cls == stripNoReason) return "no reason";
    if (cls == stripMixed) return "many different reasons";
    return html(tally_.reasons()[cls].shownSpelling());
  }

  void filesLine() {
    out_ += "<p class=\"files\">";
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (i > 0) out_ += ", ";
      out_ += html(files_[i]);
    }
    out_ += "</p>\n";
  }

  void entryCounts() {
    out_ += "<table class=\"entries\">\n";
    countRow("Entries", tally_.entries());
    countRow("Report entries", tally_.reports());
    countRow("Not-listening entries", tally_.notListening());
    if (tally_.damaged() > 0) countRow("Damaged entries", tally_.damaged());
    out_ += "</table>\n";
  }

  void countRow(std::string_view label, std::uint64_t count) {
    out_ += "<tr><th>" + std::string(label) + "</th><td class=\"n\">" + std::to_string(count) +
            "</td></tr>\n";
  }

  // A table of label, count and share of the report entries.
  void shareTable(std::string_view heading,
                  const std::vector<std::pair<std::string, std::uint64_t>>& rows,
                  const std::vector<std::string_view>& swatches = {}) {
    out_ += "<table>\n<tr><th>" + std::string(heading) +
            "</th><th class=\"n\">Count</th><th class=\"n\">Share</th></tr>\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      out_ += "<tr><td>";
      if (i < swatches.size()) {
        out_ +=
            "<span class=\"swatch\" style=\"background:" + std::string(swatches[i]) + "\"></span>";
      }
      out_ += rows[i].first + "</td><td class=\"n\">" + std::to_string(rows[i].second) +
              "</td><td class=\"n\">" + share(rows[i].second, tally_.reports()) + "</td></tr>\n";
    }
    out_ += "</table>\n";
  }

  std::string_view rowColour(const TableRow& row) const {
    return row.group ? colourOf(static_cast<std::uint32_t>(*row.group)) : noReasonColour;
  }

  // The table's rows; in the chart the first `barsShown` reasons and the rest as one bar.
  void reasons() {
    out_ += "<h2>Reasons</h2>\n";
    const std::vector<TableRow> rows = reasonRows(tally_);
    std::vector<std::pair<std::string, std::uint64_t>> bars;
    std::vector<std::string_view> colours;
    std::uint64_t others = 0;
    std::size_t otherReasons = 0;
    std::size_t named = 0;
    for (const TableRow& row : rows) {
      if (row.group && named++ >= barsShown) {
        others += row.count;
        ++otherReasons;
        continue;
      }
      bars.emplace_back(row.group ? chartLabel(row.text) : row.text, row.count);
      colours.push_back(rowColour(row));
    }
    if (others > 0) {
      bars.emplace_back("(" + counted(otherReasons, "other reason", "other reasons") + ")", others);
      colours.push_back(otherColour);
    }
    barChart(bars, colours);

    std::vector<std::pair<std::string, std::uint64_t>> table;
    std::vector<std::string_view> swatches;
    for (const TableRow& row : rows) {
      table.emplace_back(row.fromLog ? html(row.text) : row.text, row.count);
      swatches.push_back(rowColour(row));
    }
    shareTable("Reason", table, swatches);
  }

  // Horizontal bars, the largest first, each with its count.
  void barChart(const std::vector<std::pair<std::string, std::uint64_t>>& bars,
                const std::vector<std::string_view>& colours) {
    constexpr int rowHeight = 24;
    constexpr int labelWidth = 290;
    constexpr int barRoom = chartWidth - labelWidth - 80;
    std::uint64_t largest = 1;
    for (const auto& bar : bars) largest = std::max(largest, bar.second);
    const int height = static_cast<int>(bars.size()) * rowHeight + 8;
    out_ += "<svg class=\"reasons\" width=\"" + std::to_string(chartWidth) + "\" height=\"" +
            std::to_string(height) + "\" role=\"img\" aria-label=\"Reasons as bars\">\n";
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const int y = static_cast<int>(i) * rowHeight + 4;
      const double length = std::max(
          2.0, static_cast<double>(bars[i].second) * barRoom / static_cast<double>(largest));
      out_ += "<text x=\"" + std::to_string(labelWidth - 8) + "\" y=\"" + std::to_string(y + 16) +
              "\" text-anchor=\"end\">" + bars[i].first + "</text>";
      out_ += "<rect x=\"" + std::to_string(labelWidth) + "\" y=\"" + std::to_string(y + 3) +
              "\" width=\"" + number(length) + "\" height=\"" + std::to_string(rowHeight - 6) +
              "\" fill=\"" + std::string(colours[i]) + "\"><title>" + bars[i].first + ": " +
              std::to_string(bars[i].second) + "</title></rect>";
      out_ += "<text x=\"" + number(labelWidth + length + 6) + "\" y=\"" + std::to_string(y + 16) +
              "\">" + std::to_string(bars[i].second) + "</text>\n";
    }
    out_ += "</svg>\n";
  }

  void strip() {
    const ReasonStrip& strip = tally_.strip();
    const std::vector<ReasonStrip::Cell>& cells = strip.cells();
    out_ += "<h2>Reasons in log order</h2>\n";
    if (strip.entriesPerCell() > 1) {
      out_ += "<p>Each stripe stands for " + std::to_string(strip.entriesPerCell()) +
              " entries and shows the reason most of them have.</p>\n";
    }
    constexpr int height = 46;
    const double cellWidth = static_cast<double>(chartWidth) / static_cast<double>(cells.size());
    out_ += "<svg class=\"strip\" width=\"" + std::to_string(chartWidth) + "\" height=\"" +
            std::to_string(height) +
            "\" shape-rendering=\"crispEdges\" role=\"img\" aria-label=\"Reasons in log order\">\n";
    std::uint64_t first = 1;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const ReasonStrip::Cell& cell = cells[i];
      const std::uint32_t cls = cell.dominant();
      const std::string entries = cell.entries == 1 ? "entry " + std::to_string(first)
                                                    : "entries " + std::to_string(first) + "–" +
                                                          std::to_string(first + cell.entries - 1);
      out_ += "<rect x=\"" + number(static_cast<double>(i) * cellWidth) + "\" y=\"0\" width=\"" +
              number(cellWidth + 0.05) + "\" height=\"" + std::to_string(height) + "\" fill=\"" +
              std::string(colourOf(cls)) + "\"><title>" + entries + ": " + reasonName(cls) +
              "</title></rect>\n";
      first += cell.entries;
    }
    out_ += "</svg>\n<p class=\"legend\">";
    std::vector<std::uint32_t> shown;
    for (std::size_t rank = 0; rank < ranked_.size() && rank < palette.size(); ++rank) {
      shown.push_back(static_cast<std::uint32_t>(ranked_[rank]));
    }
    bool others = ranked_.size() > palette.size();
    bool mixed = false;
    for (const ReasonStrip::Cell& cell : cells) mixed = mixed || cell.dominant() == stripMixed;
    for (const std::uint32_t cls : shown) legendItem(colourOf(cls), reasonName(cls));
    if (others) legendItem(otherColour, "other reasons");
    if (tally_.reportsWithoutReason() > 0) legendItem(noReasonColour, "no reason");
    if (tally_.notListening() > 0) legendItem(notListeningColour, "not listening");
    if (mixed) legendItem(mixedColour, "many different reasons");
    out_ += "</p>\n";
  }

  void legendItem(std::string_view colour, const std::string& name) {
    out_ += "<span class=\"swatch\" style=\"background:" + std::string(colour) + "\"></span>" +
            name + " &#160; ";
  }

  // One bar per speed, the speeds in ascending order; beyond `speedsShown` distinct speeds the
  // most frequent ones.
  void speeds() {
    out_ += "<h2>Speeds</h2>\n";
    std::vector<std::pair<std::uint64_t, std::uint64_t>> all(tally_.speeds().begin(),
                                                             tally_.speeds().end());
    if (!all.empty()) {
      std::vector<std::pair<std::uint64_t, std::uint64_t>> shown = all;
      if (shown.size() > speedsShown) {
        std::stable_sort(shown.begin(), shown.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        shown.resize(speedsShown);
        std::sort(shown.begin(), shown.end());
      }
      histogram(shown);
    }
    shareTable("Speed (bps)", tableOf(speedRows(tally_)));
  }

  void histogram(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& bins) {
    constexpr int plotHeight = 180;
    constexpr int top = 20;
    constexpr int left = 40;
    constexpr int labelRoom = 60;
    const int height = top + plotHeight + labelRoom;
    std::uint64_t largest = 1;
    for (const auto& bin : bins) largest = std::max(largest, bin.second);
    constexpr double widestSlot = 80;
    const double plotWidth = chartWidth - left - 10;
    const double slot = std::min(widestSlot, plotWidth / static_cast<double>(bins.size()));
    const double start = left + (plotWidth - slot * static_cast<double>(bins.size())) / 2;
    const double barWidth = std::max(2.0, slot * 0.7);
    out_ += "<svg class=\"speeds\" width=\"" + std::to_string(chartWidth) + "\" height=\"" +
            std::to_string(height) + "\" role=\"img\" aria-label=\"Speeds as a histogram\">\n";
    out_ += "<line x1=\"" + std::to_string(left) + "\" y1=\"" + std::to_string(top + plotHeight) +
            "\" x2=\"" + std::to_string(chartWidth - 10) + "\" y2=\"" +
            std::to_string(top + plotHeight) + "\" stroke=\"#888\"/>\n";
    for (std::size_t i = 0; i < bins.size(); ++i) {
      const double x = start + slot * static_cast<double>(i) + (slot - barWidth) / 2;
      const double barHeight = std::max(
          1.0, static_cast<double>(bins[i].second) * plotHeight / static_cast<double>(largest));
      const double y = top + plotHeight - barHeight;
      const std::string speed = std::to_string(bins[i].first);
      const std::string count = std::to_string(bins[i].second);
      out_ += "<rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(barWidth) +
              "\" height=\"" + number(barHeight) + "\" fill=\"#4e79a7\"><title>" + speed +
              " bps: " + count + "</title></rect>";
      const double middle = x + barWidth / 2;
      out_ += "<text x=\"" + number(middle) + "\" y=\"" + number(y - 4) +
              "\" text-anchor=\"middle\">" + count + "</text>";
      out_ += "<text x=\"" + number(middle) + "\" y=\"" + std::to_string(top + plotHeight + 14) +
              "\" text-anchor=\"end\" transform=\"rotate(-35 " + number(middle) + " " +
              std::to_string(top + plotHeight + 14) + ")\">" + speed + "</text>\n";
    }
    out_ += "</svg>\n";
  }

  void protocols() {
    out_ += "<h2>Protocols</h2>\n";
    shareTable("Protocol", tableOf(protocolRows(tally_)));
  }

  static std::vector<std::pair<std::string, std::uint64_t>> tableOf(
      const std::vector<TableRow>& rows) {
    std::vector<std::pair<std::string, std::uint64_t>> table;
    for (const TableRow& row : rows) {
      table.emplace_back(row.fromLog ? html(row.text) : row.text, row.count);
    }
    return table;
  }

  void counters() {
    out_ +=
        "<h2>Link counters</h2>\n<table>\n<tr><th>Counter</th><th class=\"n\">Reports</th>"
        "<th class=\"n\">With any</th><th class=\"n\">Mean</th><th class=\"n\">Maximum</th>"
        "</tr>\n";
    for (std::size_t i = 0; i < counterCount; ++i) {
      const CounterFigures& figures = tally_.counter(static_cast<Counter>(i));
      const bool duration = static_cast<Counter>(i) == Counter::linkDurationSeconds;
      out_ += "<tr><td>" + std::string(counterLabels[i]) + "</td><td class=\"n\">" +
              std::to_string(figures.carried) + "</td>";
      if (figures.carried == 0) {
        out_ += "<td class=\"n\">-</td><td class=\"n\">-</td><td class=\"n\">-</td></tr>\n";
        continue;
      }
      const std::string mean =
          duration ? clockSpan(static_cast<std::uint64_t>(std::llround(figures.mean())))
                   : fixed2(figures.mean());
      const std::string maximum =
          duration ? clockSpan(figures.maximum) : std::to_string(figures.maximum);
      out_ += "<td class=\"n\">" + share(figures.withAny, figures.carried) +
              "</td><td class=\"n\">" + mean + "</td><td class=\"n\">" + maximum + "</td></tr>\n";
    }
    out_ += "</table>\n";
  }

  const Tally& tally_;
  const std::vector<std::string>& files_;
  std::vector<std::size_t> ranked_;
  std::map<std::size_t, std::string_view> colourOf_;
  std::string out_;
};

}  // namespace

std::string htmlReport(const Tally& tally, const std::vector<std::string>& files) {
  return Page(tally, files).build();
}

}  // namespace korvex::stats
