/*
 * Turns the date word of an option into a calendar date, relative to the `today` the caller passes
 * in. The fixed words are tried first, then "-Nd", then the ISO form; a word that fits none comes
 * back as a problem text naming the option.
 */
#include "stats/date_selection.h"

namespace korvex::stats {

namespace {

// Days before today that "-Nd" may name: enough for any log, small enough for the arithmetic.
constexpr unsigned maxDaysBack = 1'000'000;

std::optional<unsigned> number(std::string_view digits, unsigned limit) {
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so a long run of digits stops here before `value` can overflow.
    if (value > limit) return std::nullopt;
  }
  return value;
}

std::optional<CalendarDate> isoDate(std::string_view word) {
  if (word.size() != 10 || word[4] != '-' || word[7] != '-') return std::nullopt;
  const auto year = number(word.substr(0, 4), 9999);
  const auto month = number(word.substr(5, 2), 99);
  const auto day = number(word.substr(8, 2), 99);
  if (!year || !month || !day || !isValidDate(static_cast<int>(*year), *month, *day))
    return std::nullopt;
  return CalendarDate{static_cast<int>(*year), *month, *day};
}

}  // namespace

DateWord readDateWord(std::string_view word, CalendarDate today, std::string_view option) {
  if (word == "today") return {today, {}};
  if (word == "yesterday") return {addDays(today, -1), {}};
  // "-7d" passes "7" to number(); "-0d" is today. A count that fails falls through to the problem
  // text.
  if (word.size() >= 3 && word.front() == '-' && word.back() == 'd') {
    if (const auto days = number(word.substr(1, word.size() - 2), maxDaysBack))
      return {addDays(today, -static_cast<std::int64_t>(*days)), {}};
  }
  if (const auto date = isoDate(word)) return {date, {}};
  return {std::nullopt, std::string(option) +
                            " needs a date (YYYY-MM-DD, today, yesterday or -Nd), not '" +
                            std::string(word) + "'"};
}

}  // namespace korvex::stats
