/*
 * Renders the figures of a tally as HTML tables and inline SVG, either as a whole page or as one
 * section of a larger page. The public functions at the end each build a temporary Page, whose
 * constructor first settles which reasons get a colour; the bars, the strip, the legend and the
 * table swatches all look colours up there, so a reason looks the same throughout. body() then
 * chooses the parts to draw, and each part appends to one output string, which is moved out at the
 * end. Text from the log is passed through html() by the code that builds the rows and labels,
 * since the drawing helpers insert what they get unchanged.
 */
#include "stats/html_report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "stats/digest_text.h"
#include "stats/summary_text.h"
#include "stats/text_forms.h"
#include "stats/trend_charts.h"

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

// A class of the strip for the reasons that are drawn together as "other reasons".
constexpr std::uint32_t stripOther = 0xFFFFFFFC;

constexpr std::size_t speedsShown = 40;
constexpr std::size_t chartLabelBytes = 36;
// The width in SVG units shared by the bars, the strip and the speed histogram; their inner widths
// are derived from it.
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

// One decimal is enough for SVG coordinates. The attributes need a full stop as decimal point, so
// this relies on a numeric C locale that has one.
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

// A reason seen once, or one whose text holds control bytes, has no bar or colour of its own:
// one-off reasons would crowd out the recurring ones, and a control byte has no glyph that a
// chart label could show plainly. The tables list each.
bool drawnApart(const ReasonGroup& group) {
  if (group.count < 2) return false;
  const std::string& text = group.shownSpelling();
  return std::none_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, the bytes of non-ASCII letters are negative; without the cast they
    // would pass for control bytes.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// Ticks for an axis from 0 to at least `largest`: steps of 1, 2 or 5 times a power of ten, at
// most six of them.
std::uint64_t tickStep(std::uint64_t largest) {
  // For 37 the limits 5, 10 and 25 are too small, and at power 10 the first limit, 50, holds it:
  // the step is 10. For 7 the step is 2, as 2 * 5 covers it and 1 * 5 does not.
  std::uint64_t power = 1;
  for (;;) {
    for (const std::uint64_t factor : {1u, 2u, 5u}) {
      if (largest <= power * factor * 5) return power * factor;
    }
    power *= 10;
  }
}

// A label short enough for a chart; the whole text stays in the tables and tooltips.
std::string chartLabel(std::string_view bytes) {
  if (bytes.size() <= chartLabelBytes) return html(bytes);
  // The cut is made on the raw bytes before html() runs, so no escape sequence is cut through. A
  // text of 36 bytes stays whole; one of 37 keeps 35 and gets the ellipsis.
  return html(bytes.substr(0, chartLabelBytes - 1)) + "…";
}

class Page {
 public:
  // `level` is that of the page's part headings; the strip numbers entries after
  // `entriesBefore`.
  Page(const Tally& tally, const TimeFigures* time, int level, std::uint64_t entriesBefore)
      : tally_(tally), time_(time), level_(level), entriesBefore_(entriesBefore) {
    // Walks the reasons by rank and gives each one that drawnApart() accepts the next palette
    // colour, until the palette is used up. A rejected reason uses up no colour. apart_.size() is
    // the index of the next colour, so the colour must be looked up before the reason is pushed.
    for (const std::size_t group : tally.rankedReasons()) {
      if (apart_.size() < palette.size() && drawnApart(tally.reasons()[group])) {
        colourOf_.emplace(group, palette[apart_.size()]);
        apart_.push_back(static_cast<std::uint32_t>(group));
      }
    }
  }

  // Moves out_ away, as section() does, so a Page is good for one call of either.
  std::string whole(const std::vector<std::string>& files) {
    out_ = htmlPageStart(files);
    body();
    out_ += htmlPageEnd;
    return std::move(out_);
  }

  std::string section(const PageSection& section) {
    out_ += "<section class=\"set\" id=\"" + std::string(section.id) + "\">\n";
    // The set's name stands one level above the headings of its parts: with level_ 3 it is an h2
    // over h3 parts.
    appendHtmlHeading(out_, level_ - 1, html(section.name));
    body();
    out_ += "</section>\n";
    return std::move(out_);
  }

 private:
  void body() {
    // Without entries there is nothing to count or draw, so a message stands in for the whole
    // body. This early return also keeps the strip, which divides by its number of cells, from
    // being drawn for an empty tally.
    if (tally_.entries() == 0) {
      const bool chosen = time_ != nullptr && time_->selection.any();
      out_ += "<p class=\"none\">" +
              (chosen ? "No KORVEX entries " + selectionPlace(time_->selection) + "."
                      : std::string(noEntriesFound)) +
              "</p>\n";
      if (chosen && time_->leftOutUndated > 0) {
        out_ += "<p class=\"left-out\">" +
                counted(time_->leftOutUndated, "undated entry", "undated entries") +
                " left out.</p>\n";
      }
      return;
    }
    entryCounts();
    // Shares are taken of the report entries, so the tables that show them are drawn only when
    // there are some. Entries without any report still get their counts and their course over
    // time.
    if (tally_.reports() > 0) {
      reasons();
      overTime();
      speeds();
      protocols();
      counters();
    } else {
      out_ +=
          "<p class=\"none\">No report entries: the modem never answered, so there are no "
          "reasons, speeds or counters.</p>\n";
      overTime();
    }
  }

  // The class a chart draws for `cls`: a reason of its own, or stripOther.
  std::uint32_t drawnClass(std::uint32_t cls) const {
    // The special classes are kept as they are, before the lookup; otherwise, having no entry in
    // colourOf_, they would all turn into "other reasons".
    if (cls == stripNotListening || cls == stripNoReason || cls == stripMixed) return cls;
    return colourOf_.contains(cls) ? cls : stripOther;
  }

  // The class most entries of a cell have once the other reasons are taken together.
  std::uint32_t drawnDominant(const ReasonStrip::Cell& cell) const {
    // A cell that holds no list of classes has no dominant one to find and is drawn as mixed.
    if (cell.classes.empty()) return stripMixed;
    // The classes are merged before the largest is sought. With a coloured reason at 4 entries and
    // two uncoloured ones at 3 and 2, "other reasons" has 5 and wins, though the coloured one is
    // the largest single reason.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> drawn;
    for (const auto& [cls, entries] : cell.classes) {
      const std::uint32_t as = drawnClass(cls);
      const auto known = std::find_if(drawn.begin(), drawn.end(),
                                      [as](const auto& item) { return item.first == as; });
      if (known == drawn.end()) {
        drawn.emplace_back(as, entries);
      } else {
        known->second += entries;
      }
    }
    // On a tie max_element returns the first, so the class met earlier in the cell wins.
    return std::max_element(drawn.begin(), drawn.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
  }

  std::string_view colourOf(std::uint32_t cls) const {
    if (cls == stripNotListening) return notListeningColour;
    if (cls == stripNoReason) return noReasonColour;
    if (cls == stripMixed) return mixedColour;
    const auto known = colourOf_.find(cls);
    // stripOther has no entry in the map and gets the grey here, as does any reason without a
    // colour of its own.
    return known == colourOf_.end() ? otherColour : known->second;
  }

  std::string reasonName(std::uint32_t cls) const {
    // The special values are no indexes into reasons(), so each must be answered before the lookup
    // in the last line.
    if (cls == stripNotListening) return "not listening";
    if (cls == stripNoReason) return "no reason";
    if (cls == stripMixed) return "many different reasons";
    if (cls == stripOther) return "other reasons";
    return html(tally_.reasons()[cls].shownSpelling());
  }

  void entryCounts() {
    out_ += "<table class=\"entries\">\n";
    countRow("Entries", tally_.entries());
    countRow("Report entries", tally_.reports());
    countRow("Not-listening entries", tally_.notListening());
    if (tally_.damaged() > 0) countRow("Damaged entries", tally_.damaged());
    if (time_ != nullptr && time_->selection.any() && time_->leftOutUndated > 0)
      countRow("Undated entries left out", time_->leftOutUndated);
    out_ += "</table>\n";
    if (time_ != nullptr) {
      out_ += "<p class=\"period\">";
      if (time_->selection.any()) out_ += "Chosen: " + selectionText(time_->selection) + ". ";
      out_ +=
          "Period covered: " + coveredText(*time_) + ". Dated: " + datedText(*time_) + ".</p>\n";
    }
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
      // Swatches are optional: a row beyond the end of the list gets none, and the default empty
      // list gives a plain table.
      if (i < swatches.size()) {
        out_ +=
            "<span class=\"swatch\" style=\"background:" + std::string(swatches[i]) + "\"></span>";
      }
      // The label goes in as ready HTML, so the caller must have escaped it. The share is of all
      // report entries, not of the sum of the rows.
      out_ += rows[i].first + "</td><td class=\"n\">" + std::to_string(rows[i].second) +
              "</td><td class=\"n\">" + share(rows[i].second, tally_.reports()) + "</td></tr>\n";
    }
    out_ += "</table>\n";
  }

  std::string_view rowColour(const TableRow& row) const {
    return row.group ? colourOf(static_cast<std::uint32_t>(*row.group)) : noReasonColour;
  }

  // The table's rows; in the chart the reasons that have a colour of their own, each as a bar,
  // and the rest as one bar.
  void reasons() {
    appendHtmlHeading(out_, level_, "Reasons");
    const std::vector<TableRow> rows = reasonRows(tally_);
    std::vector<std::pair<std::string, std::uint64_t>> bars;
    std::vector<std::string_view> colours;
    std::uint64_t others = 0;
    std::size_t otherReasons = 0;
    for (const TableRow& row : rows) {
      // A row with a group but no colour joins the combined bar. A row without a group is not a
      // reason from the tally and keeps its own bar.
      if (row.group && !colourOf_.contains(static_cast<std::uint32_t>(*row.group))) {
        others += row.count;
        ++otherReasons;
        continue;
      }
      // Only the text of a group is shortened and escaped for the chart; the text of the other
      // rows goes in as it stands.
      bars.emplace_back(row.group ? chartLabel(row.text) : row.text, row.count);
      colours.push_back(rowColour(row));
    }
    // The combined bar comes last whatever its size, so it can be longer than the bars above it.
    if (others > 0) {
      bars.emplace_back("(" + counted(otherReasons, "other reason", "other reasons") + ")", others);
      colours.push_back(otherColour);
    }
    barChart(bars, colours);

    std::vector<std::pair<std::string, std::uint64_t>> table;
    std::vector<std::string_view> swatches;
    for (const TableRow& row : rows) {
      // The table is built from all rows again, so the reasons merged in the chart are listed here
      // one by one, with the grey swatch of the combined bar.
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
    // Of the 820 units 290 go to the labels and 80 are kept for the count after the longest bar,
    // which leaves 450 for the bars.
    constexpr int barRoom = chartWidth - labelWidth - 80;
    // Starting from 1 keeps the division below defined when there are no bars or all counts are
    // zero.
    std::uint64_t largest = 1;
    for (const auto& bar : bars) largest = std::max(largest, bar.second);
    const int height = static_cast<int>(bars.size()) * rowHeight + 8;
    out_ += "<svg class=\"reasons\" width=\"" + std::to_string(chartWidth) + "\" height=\"" +
            std::to_string(height) + "\" role=\"img\" aria-label=\"Reasons as bars\">\n";
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const int y = static_cast<int>(i) * rowHeight + 4;
      // The largest count fills the room and the others are in proportion: 30 against a largest of
      // 120 gives 112.5. At least 2 units are drawn, so that a rare reason stays visible.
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

  // The figures on a time axis where the entries are dated; else the reasons in log order.
  void overTime() {
    // Needs both the period figures and at least one period in them; a time without periods falls
    // back to the strip.
    if (time_ != nullptr && time_->periods && !time_->periods->periods().empty()) {
      out_ += trendCharts(*time_->periods, level_);
    } else {
      strip();
    }
  }

  void strip() {
    const ReasonStrip& strip = tally_.strip();
    const std::vector<ReasonStrip::Cell>& cells = strip.cells();
    appendHtmlHeading(out_, level_, "Reasons in log order");
    if (strip.entriesPerCell() > 1) {
      out_ += "<p>Each stripe stands for " + std::to_string(strip.entriesPerCell()) +
              " entries and shows the reason most of them have.</p>\n";
    }
    constexpr int height = 46;
    // The cells share the full width whatever their number: 200 cells are 4.1 units wide each.
    const double cellWidth = static_cast<double>(chartWidth) / static_cast<double>(cells.size());
    out_ += "<svg class=\"strip\" width=\"" + std::to_string(chartWidth) + "\" height=\"" +
            std::to_string(height) +
            "\" shape-rendering=\"crispEdges\" role=\"img\" aria-label=\"Reasons in log order\">\n";
    std::set<std::uint32_t> drawn;
    // The numbering goes on from the entries before this set. With 100 before it and cells of 4,
    // the tooltips read entries 101–104, then 105–108; a cell of one entry gets the singular form.
    std::uint64_t first = entriesBefore_ + 1;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const ReasonStrip::Cell& cell = cells[i];
      const std::uint32_t cls = drawnDominant(cell);
      drawn.insert(cls);
      const std::string entries = cell.entries == 1 ? "entry " + std::to_string(first)
                                                    : "entries " + std::to_string(first) + "–" +
                                                          std::to_string(first + cell.entries - 1);
      // Adding 0.05 before number() rounds to one decimal makes the width round up, so
      // neighbouring stripes tend to overlap slightly rather than leave gaps.
      out_ += "<rect x=\"" + number(static_cast<double>(i) * cellWidth) + "\" y=\"0\" width=\"" +
              number(cellWidth + 0.05) + "\" height=\"" + std::to_string(height) + "\" fill=\"" +
              std::string(colourOf(cls)) + "\"><title>" + entries + ": " + reasonName(cls) +
              "</title></rect>\n";
      first += cell.entries;
    }
    out_ += "</svg>\n<p class=\"legend\">";
    // The legend names what the strip draws, and nothing else.
    for (const std::uint32_t cls : apart_) {
      if (drawn.contains(cls)) legendItem(colourOf(cls), reasonName(cls));
    }
    for (const std::uint32_t cls : {stripOther, stripNoReason, stripNotListening, stripMixed}) {
      if (drawn.contains(cls)) legendItem(colourOf(cls), reasonName(cls));
    }
    out_ += "</p>\n";
  }

  void legendItem(std::string_view colour, const std::string& name) {
    out_ += "<span class=\"swatch\" style=\"background:" + std::string(colour) + "\"></span>" +
            name + " &#160; ";
  }

  // One bar per speed, the speeds in ascending order; beyond `speedsShown` distinct speeds the
  // most frequent ones.
  void speeds() {
    appendHtmlHeading(out_, level_, "Speeds");
    std::vector<std::pair<std::uint64_t, std::uint64_t>> all(tally_.speeds().begin(),
                                                             tally_.speeds().end());
    if (!all.empty()) {
      std::vector<std::pair<std::uint64_t, std::uint64_t>> shown = all;
      // A stable sort by count keeps the incoming order among equal counts when the list is cut to
      // 40. The second sort compares pairs by speed first and so restores the ascending axis.
      if (shown.size() > speedsShown) {
        std::stable_sort(shown.begin(), shown.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        shown.resize(speedsShown);
        std::sort(shown.begin(), shown.end());
      }
      histogram(shown);
    } else {
      out_ += "<p class=\"none\">No report holds a speed.</p>\n";
    }
    // The table comes from speedRows(), not from the shortened list, so the cut above affects the
    // chart alone.
    shareTable("Speed (bps)", tableOf(speedRows(tally_)));
  }

  // Bars on a count axis with its ticks, one slot per speed, the speed under each bar and the
  // unit under them all.
  void histogram(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& bins) {
    constexpr int plotHeight = 180;
    constexpr int top = 20;
    constexpr int left = 70;
    constexpr int labelRoom = 80;
    const int height = top + plotHeight + labelRoom;
    const int bottom = top + plotHeight;
    // At least 1, so that tickStep() and the axis never work with an axis top of zero.
    std::uint64_t largest = 1;
    for (const auto& bin : bins) largest = std::max(largest, bin.second);
    const std::uint64_t step = tickStep(largest);
    // Rounds up to a whole number of steps, so the top line of the axis is itself a tick: 37 with
    // step 10 gives 40, and 40 stays 40.
    const std::uint64_t axisTop = (largest + step - 1) / step * step;
    // SVG's y grows downwards, so a count is taken off the bottom: zero lies at 200 and axisTop at
    // 20.
    const auto yOf = [&](std::uint64_t count) {
      return bottom - static_cast<double>(count) * plotHeight / static_cast<double>(axisTop);
    };
    constexpr double widestSlot = 80;
    constexpr double countRoom = 30;
    const double plotWidth = chartWidth - left - 10;
    // A slot is at most 80 wide, so that a few speeds don't make huge bars, and the group is
    // centred in the 740 units of the plot. Five speeds take 400 units and start at 70 + 340 / 2 =
    // 240, with bars 56 wide; 40 speeds get slots of 18.5 and fill the plot.
    const double slot = std::min(widestSlot, plotWidth / static_cast<double>(bins.size()));
    const double start = left + (plotWidth - slot * static_cast<double>(bins.size())) / 2;
    const double barWidth = std::max(2.0, slot * 0.7);
    out_ += "<svg class=\"speeds\" width=\"" + std::to_string(chartWidth) + "\" height=\"" +
            std::to_string(height) + "\" role=\"img\" aria-label=\"Speeds as a histogram\">\n";
    out_ += "<g class=\"count-axis\">";
    for (std::uint64_t tick = 0; tick <= axisTop; tick += step) {
      const std::string y = number(yOf(tick));
      out_ += "<line x1=\"" + std::to_string(left - 4) + "\" y1=\"" + y + "\" x2=\"" +
              std::to_string(chartWidth - 10) + "\" y2=\"" + y + "\" stroke=\"" +
              (tick == 0 ? "#888" : "#e4e4e4") + "\"/><text x=\"" + std::to_string(left - 8) +
              "\" y=\"" + number(yOf(tick) + 4) + "\" text-anchor=\"end\">" + std::to_string(tick) +
              "</text>";
    }
    out_ += "<line x1=\"" + std::to_string(left) + "\" y1=\"" + std::to_string(top) + "\" x2=\"" +
            std::to_string(left) + "\" y2=\"" + std::to_string(bottom) +
            "\" stroke=\"#888\"/><text x=\"16\" y=\"" + std::to_string(top + plotHeight / 2) +
            "\" text-anchor=\"middle\" transform=\"rotate(-90 16 " +
            std::to_string(top + plotHeight / 2) + ")\">Reports</text></g>\n";
    for (std::size_t i = 0; i < bins.size(); ++i) {
      const double x = start + slot * static_cast<double>(i) + (slot - barWidth) / 2;
      // A count too small for the scale still gets a bar one unit high. y is then derived from the
      // height, so the bar stands on the zero line even when it was raised to that minimum.
      const double barHeight = std::max(1.0, bottom - yOf(bins[i].second));
      const double y = bottom - barHeight;
      const std::string speed = std::to_string(bins[i].first);
      const std::string count = std::to_string(bins[i].second);
      out_ += "<rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(barWidth) +
              "\" height=\"" + number(barHeight) + "\" fill=\"#4e79a7\"><title>" + speed +
              " bps: " + count + "</title></rect>";
      const double middle = x + barWidth / 2;
      // Counts over the bars where there is room for them; the axis gives them otherwise.
      if (slot >= countRoom) {
        out_ += "<text x=\"" + number(middle) + "\" y=\"" + number(y - 4) +
                "\" text-anchor=\"middle\">" + count + "</text>";
      }
      // Anchored at its end and turned about that same point, the speed runs up from the lower
      // left to the middle of its bar, so that long numbers fit under narrow slots.
      out_ += "<text x=\"" + number(middle) + "\" y=\"" + std::to_string(bottom + 14) +
              "\" text-anchor=\"end\" transform=\"rotate(-35 " + number(middle) + " " +
              std::to_string(bottom + 14) + ")\">" + speed + "</text>\n";
    }
    out_ += "<text class=\"unit\" x=\"" + number(left + plotWidth / 2) + "\" y=\"" +
            std::to_string(height - 6) + "\" text-anchor=\"middle\">Speed (bps)</text>\n";
    out_ += "</svg>\n";
  }

  void protocols() {
    appendHtmlHeading(out_, level_, "Protocols");
    shareTable("Protocol", tableOf(protocolRows(tally_)));
  }

  static std::vector<std::pair<std::string, std::uint64_t>> tableOf(
      const std::vector<TableRow>& rows) {
    std::vector<std::pair<std::string, std::uint64_t>> table;
    table.reserve(rows.size());
    for (const TableRow& row : rows) {
      // Only text taken from the log is escaped; the other labels are inserted unchanged.
      table.emplace_back(row.fromLog ? html(row.text) : row.text, row.count);
    }
    return table;
  }

  void counters() {
    appendHtmlHeading(out_, level_, "Link counters");
    out_ +=
        "<table>\n<tr><th>Counter</th><th class=\"n\">Reports</th>"
        "<th class=\"n\">With any</th><th class=\"n\">Mean</th><th class=\"n\">Maximum</th>"
        "</tr>\n";
    // The index serves both as Counter value and as position in counterLabels, so the two must
    // keep the same order and length.
    for (std::size_t i = 0; i < counterCount; ++i) {
      const CounterFigures& figures = tally_.counter(static_cast<Counter>(i));
      const bool duration = static_cast<Counter>(i) == Counter::linkDurationSeconds;
      out_ += "<tr><td>" + std::string(counterLabels[i]) + "</td><td class=\"n\">" +
              std::to_string(figures.carried) + "</td>";
      // Where no report carried the counter, dashes show that there is no figure, which a zero
      // would hide.
      if (figures.carried == 0) {
        out_ += "<td class=\"n\">-</td><td class=\"n\">-</td><td class=\"n\">-</td></tr>\n";
        continue;
      }
      // clockSpan() is given whole seconds here, so a mean duration is rounded to the nearest one;
      // the means of the other counters keep two decimals.
      const std::string mean =
          duration ? clockSpan(static_cast<std::uint64_t>(std::llround(figures.mean())))
                   : fixed2(figures.mean());
      const std::string maximum =
          duration ? clockSpan(figures.maximum) : std::to_string(figures.maximum);
      // The share is of the reports that carry this counter, not of all reports.
      out_ += "<td class=\"n\">" + share(figures.withAny, figures.carried) +
              "</td><td class=\"n\">" + mean + "</td><td class=\"n\">" + maximum + "</td></tr>\n";
    }
    out_ += "</table>\n";
  }

  // The tally is held by reference and the time by pointer, null when no time figures were given;
  // neither is owned, and both must outlive the Page.
  const Tally& tally_;
  const TimeFigures* time_;
  int level_;
  std::uint64_t entriesBefore_;
  // The reasons drawn apart, largest first, each with its colour.
  std::vector<std::uint32_t> apart_;
  // Keyed by the index of the reason in the tally. The colours are views into the constant
  // palette.
  std::map<std::uint32_t, std::string_view> colourOf_;
  std::string out_;
};

}  // namespace

std::string htmlPageStart(const std::vector<std::string>& files, std::string_view moreStyle) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out.append(pageMarker).push_back('\n');
  // The policy forbids the page to load anything and allows inline styles alone, which the style
  // sheet and the swatches' style attributes need.
  out +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n";
  out += "<title>KORVEX log report</title>\n<style>";
  out += style;
  // The added rules come after the common ones and so win where both are equally specific. They go
  // in unescaped and must be plain CSS.
  out += moreStyle;
  out += "</style>\n</head>\n<body>\n<h1>KORVEX log report</h1>\n<p class=\"files\">";
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) out += ", ";
    appendHtmlText(out, files[i]);
  }
  out += "</p>\n";
  return out;
}

std::string htmlReport(const Tally& tally, const std::vector<std::string>& files,
                       const TimeFigures* time) {
  // The page title is the h1, so the parts are h2, and the numbering of entries starts at 1.
  return Page(tally, time, 2, 0).whole(files);
}

std::string htmlSection(const Tally& tally, const TimeFigures& time, const PageSection& section) {
  // The parts are h3, one level below the set's h2. The views in the section need to last only for
  // this call, as the returned string holds copies of their text.
  return Page(tally, &time, 3, section.entriesBefore).section(section);
}

}  // namespace korvex::stats
