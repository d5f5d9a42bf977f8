/*
 * Draws a table of periods as HTML: one inline SVG per figure, then a plain table of the numbers.
 * trendCharts answers an empty table itself, because Charts takes its time range from the first
 * and last period. build appends piece after piece to one string; each Series it hands to chart
 * pairs the wording with a function that reads the figure from a period. chart goes through the
 * periods once for the largest value, fixes the value scale from it and passes that scale on to
 * bars or lines, while xOf gives the charts a common time scale.
 */
#include "stats/trend_charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "stats/alerts.h"
#include "stats/text_forms.h"

namespace korvex::stats {

namespace {

// These are SVG units. The plot is 820 - 70 - 20 = 730 wide and runs from y = 16 down to y = 166;
// labelRoom below it holds the slanted period names, which makes the picture 230 high.
constexpr int width = 820;
constexpr int left = 70;
constexpr int right = 20;
constexpr int top = 16;
constexpr int plotHeight = 150;
constexpr int labelRoom = 64;
constexpr std::size_t mostLabels = 12;

std::string number(double value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

// A value axis from 0 to a round top at or above `largest`, in at most six steps.
struct ValueAxis {
  double step = 1;
  double axisTop = 1;

  explicit ValueAxis(double largest) {
    // The logarithm below needs a positive number. A chart whose values are all zero therefore
    // gets an axis from 0 to 1.
    if (largest <= 0) largest = 1;
    // The largest power of ten not above a fifth of the value. The search then tries 1, 2 and 5
    // times that power and takes the first step of which five reach the value. For 37 the power is
    // 1; steps 1, 2 and 5 reach only 5, 10 and 25, so the power becomes 10 and step 10 fits, with
    // the top at 40.
    double power = std::pow(10.0, std::floor(std::log10(largest / 5)));
    for (;;) {
      for (const double factor : {1.0, 2.0, 5.0}) {
        if (largest <= power * factor * 5) {
          step = power * factor;
          // The small subtraction keeps a rounding error in the division from adding an empty step
          // when the value is an exact multiple of the step.
          axisTop = std::ceil(largest / step - 1e-9) * step;
          return;
        }
      }
      power *= 10;
    }
  }
};

// build fills this by position, so the order of the fields matters.
struct Series {
  std::string name;   // the chart's class and heading
  std::string title;  // the heading
  std::string unit;   // the value axis's label
  // Set this only where value yields a number for every period: bars reads the result without
  // testing it.
  bool bars = false;
  bool share = false;  // a fraction drawn as per cent on a fixed 0-100 axis
  // An empty result means that the period lacks the figure, which is different from a figure of
  // zero.
  std::function<std::optional<double>(const PeriodFigures&)> value;
};

// Keeps a reference to the table, so the table must outlive the object, and needs at least one
// period. An object serves for one build, which moves the finished text out.
class Charts {
 public:
  Charts(const PeriodTable& table, int headingLevel) : table_(table), level_(headingLevel) {
    for (const auto& [start, period] : table.periods()) starts_.push_back(start);
    first_ = starts_.front();
    // The end of the last period, not its start: the last period gets its full width, and a single
    // period still leaves xOf a span to divide by.
    last_ = table.nextStart(starts_.back());
  }

  std::string build() {
    appendHtmlHeading(out_, level_, "Over time");
    out_ += "<p>Each point is a " + std::string(periodKindWord(table_.kind())) +
            "; a gap in a line is a period without entries or without the figure.</p>\n";
    chart({"calls", "Calls", "Entries", true, false,
           [](const PeriodFigures& f) { return std::optional<double>(f.calls()); }});
    chart({"bad-share", "Share of bad endings", "Bad endings (%)", false, true,
           [](const PeriodFigures& f) { return f.badShare(); }});
    chart({"fcs", "FCS errors per call", "FCS errors (mean)", false, false,
           [](const PeriodFigures& f) { return f.fcsMean(); }});
    chart({"retrains", "Retrains requested per call", "Retrains (mean)", false, false,
           [](const PeriodFigures& f) { return f.retrainsMean(); }});
    chart({"speed", "Median speed", "Speed (bps)", false, false, [](const PeriodFigures& f) {
             const auto speed = f.speedMedian();
             return speed ? std::optional<double>(static_cast<double>(*speed)) : std::nullopt;
           }});
    table();
    return std::move(out_);
  }

 private:
  // The x of a day on the time axis.
  double xOf(double day) const {
    // Maps first_ to the left edge of the plot and last_ to its right edge. With a range of 10
    // days, day 5 lands at 70 + 5 * 730 / 10 = 435.
    const double span = static_cast<double>(last_ - first_);
    return left + (day - static_cast<double>(first_)) * (width - left - right) / span;
  }
  // The middle of a period.
  double middleOf(std::int64_t start) const {
    return xOf((static_cast<double>(start) + static_cast<double>(table_.nextStart(start))) / 2);
  }

  void chart(const Series& series) {
    double largest = 0;
    // Kept apart from largest, so that a figure that is zero throughout is still drawn and only a
    // figure that no period has gets the note.
    bool any = false;
    for (const auto& [start, period] : table_.periods()) {
      if (const auto value = series.value(period.figures)) {
        largest = std::max(largest, *value);
        any = true;
      }
    }
    appendHtmlHeading(out_, level_ + 1, series.title);
    if (!any) {
      out_ += "<p class=\"none\">No period has this figure.</p>\n";
      return;
    }
    // A share is a fraction, so 1.0 fixes the axis at 0 to 1 in steps of 0.2; the labels multiply
    // by 100 and read 0 to 100 %.
    const ValueAxis axis(series.share ? 1.0 : largest);
    const int bottom = top + plotHeight;
    // SVG's y grows downwards, so values are subtracted from the bottom edge. On an axis up to 40,
    // the value 10 lies at 166 - 10 * 150 / 40 = 128.5.
    const auto yOf = [&](double value) { return bottom - value * plotHeight / axis.axisTop; };
    out_ += "<svg class=\"trend " + series.name + "\" width=\"" + std::to_string(width) +
            "\" height=\"" + std::to_string(top + plotHeight + labelRoom) +
            "\" role=\"img\" aria-label=\"" + series.title + " by " +
            std::string(periodKindWord(table_.kind())) + "\">\n<g class=\"value-axis\">";
    // The quotient is a whole number but for floating-point error, and plain truncation could lose
    // the top line. An axis to 40 in steps of 10 gives 4, hence five lines with the one at zero.
    const int ticks = static_cast<int>(std::lround(axis.axisTop / axis.step));
    for (int i = 0; i <= ticks; ++i) {
      const double tick = axis.step * i;
      const std::string y = number(yOf(tick));
      const std::string label = series.share ? figureText(tick * 100) + "%" : figureText(tick);
      out_ += "<line x1=\"" + std::to_string(left - 4) + "\" y1=\"" + y + "\" x2=\"" +
              std::to_string(width - right) + "\" y2=\"" + y + "\" stroke=\"" +
              (i == 0 ? "#888" : "#e4e4e4") + "\"/><text x=\"" + std::to_string(left - 8) +
              "\" y=\"" + number(yOf(tick) + 4) + "\" text-anchor=\"end\">" + label + "</text>";
    }
    out_ += "<text x=\"14\" y=\"" + std::to_string(top + plotHeight / 2) +
            "\" text-anchor=\"middle\" transform=\"rotate(-90 14 " +
            std::to_string(top + plotHeight / 2) + ")\">" + series.unit + "</text></g>\n";
    timeAxis(bottom);
    if (series.bars) {
      bars(series, yOf, bottom);
    } else {
      lines(series, yOf);
    }
    out_ += "</svg>\n";
  }

  // Labels under the axis: the first period, the last, and evenly spaced ones between.
  void timeAxis(int bottom) {
    out_ += "<g class=\"time-axis\"><line x1=\"" + std::to_string(left) + "\" y1=\"" +
            std::to_string(bottom) + "\" x2=\"" + std::to_string(width - right) + "\" y2=\"" +
            std::to_string(bottom) + "\" stroke=\"#888\"/>";
    const std::size_t count = starts_.size();
    // Rounded up, so that no more than mostLabels names are written: 30 periods give (30 + 11) /
    // 12 = 3, which labels the indices 0, 3, ... 27, ten in all.
    const std::size_t every = std::max<std::size_t>(1, (count + mostLabels - 1) / mostLabels);
    for (std::size_t i = 0; i < count; i += every) {
      const double x = middleOf(starts_[i]);
      const std::string& name = table_.periods().at(starts_[i]).name;
      out_ += "<line x1=\"" + number(x) + "\" y1=\"" + std::to_string(bottom) + "\" x2=\"" +
              number(x) + "\" y2=\"" + std::to_string(bottom + 4) +
              "\" stroke=\"#888\"/><text x=\"" + number(x) + "\" y=\"" +
              std::to_string(bottom + 16) + "\" text-anchor=\"end\" transform=\"rotate(-30 " +
              number(x) + " " + std::to_string(bottom + 16) + ")\">" + name + "</text>";
    }
    out_ += "</g>\n";
  }

  template <typename YOf>
  void bars(const Series& series, const YOf& yOf, int bottom) {
    for (const auto& [start, period] : table_.periods()) {
      const double value = *series.value(period.figures);
      const double x0 = xOf(static_cast<double>(start));
      const double x1 = xOf(static_cast<double>(table_.nextStart(start)));
      // A bar takes 80 % of its period's width, which leaves a space between neighbours, but at
      // least one unit, so that it stays visible when there are very many periods.
      const double barWidth = std::max(1.0, (x1 - x0) * 0.8);
      const double y = yOf(value);
      // Half of the width left over goes on each side, which centres the bar in its period.
      out_ += "<rect x=\"" + number(x0 + (x1 - x0 - barWidth) / 2) + "\" y=\"" + number(y) +
              "\" width=\"" + number(barWidth) + "\" height=\"" +
              number(std::max(1.0, bottom - y)) + "\" fill=\"#4e79a7\"><title>" + period.name +
              ": " + figureText(value) + "</title></rect>";
    }
    out_ += "\n";
  }

  // One polyline per run of adjacent periods that have the figure; a lone period is a dot.
  template <typename YOf>
  void lines(const Series& series, const YOf& yOf) {
    std::string points;
    std::size_t inRun = 0;
    // The start that the next period must have to be adjacent to the one before; empty until the
    // first period has been seen.
    std::optional<std::int64_t> expected;
    // Closes the current run. A run of one point writes no polyline, since its circle already
    // shows it, but the points are cleared in either case so that they can't leak into the next
    // run.
    const auto endRun = [&] {
      if (inRun > 1) {
        out_ +=
            "<polyline class=\"segment\" fill=\"none\" stroke=\"#e15759\" stroke-width=\"2\" "
            "points=\"" +
            points + "\"/>\n";
      }
      points.clear();
      inRun = 0;
    };
    // Collected apart and written after the polylines, because SVG paints later elements on top.
    std::string dots;
    for (const auto& [start, period] : table_.periods()) {
      const auto value = series.value(period.figures);
      // A run breaks in two ways: the period lacks the figure, or the table skips a period. With
      // January, February and April present, April's start is not the one expected after February,
      // so the first two are joined and April stays a dot.
      if (!value || (expected && start != *expected)) endRun();
      expected = table_.nextStart(start);
      if (!value) continue;
      const std::string x = number(middleOf(start));
      const std::string y = number(yOf(*value));
      if (!points.empty()) points += ' ';
      points += x + "," + y;
      ++inRun;
      const std::string shown = series.share ? figureText(*value * 100) + "%" : figureText(*value);
      dots += "<circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"2.5\" fill=\"#e15759\"><title>" +
              period.name + ": " + shown + "</title></circle>";
    }
    // The loop closes a run only when a later period breaks it, so the last one is closed here.
    endRun();
    out_ += "<g class=\"points\">" + dots + "</g>\n";
  }

  void table() {
    out_ +=
        "<table class=\"periods\">\n<tr><th>Period</th><th class=\"n\">Calls</th>"
        "<th class=\"n\">Not listening</th><th class=\"n\">Bad endings</th>"
        "<th class=\"n\">FCS errors, mean</th><th class=\"n\">Retrains, mean</th>"
        "<th class=\"n\">Speed, median</th></tr>\n";
    // A missing figure becomes "-", so that it can't be read as a zero.
    const auto cell = [](const std::optional<double>& value, bool share) {
      return "<td class=\"n\">" +
             (value ? (share ? figureText(*value * 100) + "%" : figureText(*value))
                    : std::string("-")) +
             "</td>";
    };
    for (const auto& [start, period] : table_.periods()) {
      const PeriodFigures& f = period.figures;
      const auto speed = f.speedMedian();
      out_ += "<tr><td>" + period.name + "</td><td class=\"n\">" + std::to_string(f.calls()) +
              "</td><td class=\"n\">" + std::to_string(f.notListening()) + "</td>" +
              cell(f.badShare(), true) + cell(f.fcsMean(), false) + cell(f.retrainsMean(), false) +
              "<td class=\"n\">" + (speed ? std::to_string(*speed) : std::string("-")) +
              "</td></tr>\n";
    }
    out_ += "</table>\n";
  }

  const PeriodTable& table_;
  int level_;
  std::vector<std::int64_t> starts_;
  std::int64_t first_ = 0;
  std::int64_t last_ = 1;
  std::string out_;
};

}  // namespace

std::string trendCharts(const PeriodTable& table, int headingLevel) {
  // Charts takes the front and back of its list of starts, which is undefined for an empty list.
  if (table.periods().empty()) return {};
  return Charts(table, headingLevel).build();
}

}  // namespace korvex::stats
