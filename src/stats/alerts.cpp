/*
 * Reads alarm conditions from text, tests them against a period's figures and words the ones that
 * hold. readAlerts gives either the full list of conditions or a problem text; crossings pairs a
 * condition that holds with the value measured, and crossingText makes a sentence of that pair.
 * Reading and wording share one table of names.
 */
#include "stats/alerts.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace korvex::stats {

namespace {

struct NamedFigure {
  std::string_view name;
  AlertFigure figure;
};

// Searched by name or by figure and not indexed, so the rows need not follow the order of the
// enum.
constexpr std::array<NamedFigure, 6> names{{{"calls", AlertFigure::calls},
                                            {"silent", AlertFigure::silent},
                                            {"bad", AlertFigure::bad},
                                            {"fcs", AlertFigure::fcs},
                                            {"retrains", AlertFigure::retrains},
                                            {"speed", AlertFigure::speed}}};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Digits with at most one decimal point among or after them.
std::optional<double> limitOf(std::string_view text) {
  bool digit = false;
  bool point = false;
  // This stricter check keeps out forms that from_chars itself would take, such as "-1", "1e3" or
  // "inf".
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // The digit test comes first, so front() is not called on an empty text. "0.5" passes, ".5" does
  // not.
  if (!digit || text.front() == '.') return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for a double ends here as an error too.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string problemWith(std::string_view item, std::string_view what) {
  return "--alert: '" + std::string(item) + "' " + std::string(what);
}

std::optional<double> valueOf(AlertFigure figure, const PeriodFigures& figures) {
  // Stands before the test for no entries, so that calls<1 can hold in an empty period.
  if (figure == AlertFigure::calls) return static_cast<double>(figures.calls());
  if (figures.calls() == 0) return std::nullopt;
  switch (figure) {
    // Calls has already returned above; its label here only completes the switch.
    case AlertFigure::calls:
    case AlertFigure::silent:
      return static_cast<double>(figures.notListening());
    case AlertFigure::bad:
      // The share is a fraction and the limit is in per cent: 0.382 becomes 38.2 before they are
      // compared.
      if (const auto share = figures.badShare()) return *share * 100;
      return std::nullopt;
    case AlertFigure::fcs:
      return figures.fcsMean();
    case AlertFigure::retrains:
      return figures.retrainsMean();
    case AlertFigure::speed:
      if (const auto speed = figures.speedMedian()) return static_cast<double>(*speed);
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

AlertReading readAlerts(std::string_view text) {
  AlertReading reading;
  auto fail = [&](std::string problem) {
    // Conditions read before the faulty item are dropped, so "calls<1,foo>2" yields a problem and
    // no conditions.
    reading.conditions.clear();
    reading.problem = std::move(problem);
    return reading;
  };
  if (trimmed(text).empty()) return fail("--alert needs conditions such as 'bad>25%,fcs>5'");
  while (true) {
    const std::size_t comma = text.find(',');
    // Blanks are dropped around the item but not inside it: " fcs>5 " is read, while "fcs > 5" is
    // refused because its name keeps a blank. Without a further comma, substr takes the rest of
    // the text.
    const std::string_view item = trimmed(text.substr(0, comma));
    // The first sign splits the item; a second one lands in the value, where limitOf refuses it.
    const std::size_t sign = item.find_first_of("<>");
    if (sign == std::string_view::npos)
      return fail(problemWith(item, "is no condition NAME<VALUE or NAME>VALUE"));
    const std::string_view name = item.substr(0, sign);
    AlertCondition condition;
    bool known = false;
    for (const NamedFigure& named : names) {
      if (named.name == name) {
        condition.figure = named.figure;
        known = true;
      }
    }
    if (!known)
      return fail(
          problemWith(item, "names no figure (calls, silent, bad, fcs, retrains or speed)"));
    condition.above = item[sign] == '>';
    std::string_view value = item.substr(sign + 1);
    const bool percent = value.ends_with('%');
    // Just one sign is taken off, so "25%%" leaves "25%" and fails as a number.
    if (percent) value.remove_suffix(1);
    if (condition.figure == AlertFigure::bad && !percent)
      return fail(problemWith(item, "needs the share in per cent, such as bad>25%"));
    if (condition.figure != AlertFigure::bad && percent)
      return fail(problemWith(item, "has a per cent sign, which only bad takes"));
    const auto limit = limitOf(value);
    if (!limit) return fail(problemWith(item, "needs a number after its sign"));
    condition.limit = *limit;
    reading.conditions.push_back(condition);
    if (comma == std::string_view::npos) break;
    // After a trailing comma an empty text remains, and the next round refuses it as an item
    // without a sign.
    text.remove_prefix(comma + 1);
  }
  return reading;
}

std::vector<AlertCrossing> crossings(const std::vector<AlertCondition>& conditions,
                                     const PeriodFigures& figures) {
  std::vector<AlertCrossing> found;
  for (const AlertCondition& condition : conditions) {
    const auto value = valueOf(condition.figure, figures);
    if (!value) continue;
    // Both comparisons are strict and use the unrounded value: a figure equal to its limit does
    // not cross it.
    if (condition.above ? *value > condition.limit : *value < condition.limit)
      found.push_back({condition, *value});
  }
  return found;
}

std::string_view alertFigureName(AlertFigure figure) {
  for (const NamedFigure& named : names)
    if (named.figure == figure) return named.name;
  return "";
}

std::string figureText(double value) {
  char buffer[48];
  // Rounding first sends halves away from zero: 0.125 becomes 0.13, where printf alone may give
  // 0.12.
  std::snprintf(buffer, sizeof buffer, "%.2f", std::round(value * 100) / 100);
  std::string text(buffer);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    // "28.50" loses one zero and stays "28.5"; "5.00" shrinks to "5." and then loses the point as
    // well.
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

namespace {

// The shortest text that reads back as the same number.
std::string exactText(double value) {
  char digits[32];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

std::string crossingText(const AlertCrossing& crossing) {
  const std::string_view unit = crossing.condition.figure == AlertFigure::bad ? "%" : "";
  const std::string limit = exactText(crossing.condition.limit);
  // With a limit of 25, a value of 25.004 first reads "25" and is then replaced by "25.004".
  std::string value = figureText(crossing.value);
  // A value just beyond its limit must not read as the limit itself.
  if (value == limit) value = exactText(crossing.value);
  std::string text(alertFigureName(crossing.condition.figure));
  text += " is ";
  text += value;
  text += unit;
  text += crossing.condition.above ? ", above the limit " : ", below the limit ";
  text += limit;
  text += unit;
  return text;
}

}  // namespace korvex::stats
