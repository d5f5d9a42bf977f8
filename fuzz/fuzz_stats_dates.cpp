// The dating of entries over any lines: every line is offered as a mailer's line, and a line
// that begins with a time stamp "hh:mm:ss" is also taken as an entry's first stamp. A line read
// in turn has the date it has alone; every date read, from the lines one by one or in blocks
// between entries, is a real date of the calendar; an entry's
// date is the last dated line's or, with entries only since, at most one day later than the entry
// before it; the first line read as alarm conditions and as a date word is read or refused without
// harm.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz_check.h"
#include "stats/alerts.h"
#include "stats/date_selection.h"
#include "stats/dated_line.h"
#include "stats/entry_dating.h"

using korvex::fuzz::require;
using namespace korvex::stats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view log(reinterpret_cast<const char*>(data), size);
  const std::string_view first = log.substr(0, log.find('\n'));
  const AlertReading alerts = readAlerts(first);
  require(alerts.conditions.empty() != alerts.problem.empty(), "alerts read or refused");
  const DateWord word = readDateWord(first, {2026, 12, 21}, "--day");
  require(word.date.has_value() == word.problem.empty(), "date word read or refused");
  if (word.date) require(isValidDate(word.date->year, word.date->month, word.date->day), "word");

  EntryDating dating;
  dating.startFile({CalendarDate{2026, 12, 21}, std::nullopt}, false);
  // The same lines handed over in blocks between entries: real dates too.
  EntryDating inBlocks;
  inBlocks.startFile({CalendarDate{2026, 12, 21}, std::nullopt}, false);
  const char* blockFrom = log.data();
  LineDates lineDates;
  std::optional<CalendarDate> previous;  // the date of the entry before
  bool datedSince = false;               // a dated line came after it
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    const std::string_view line = log.substr(0, end);
    log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);

    const auto alone = dateOfLine(line);
    const auto inTurn = lineDates.next(line);
    require(alone.has_value() == inTurn.has_value(), "a line read in turn is read as alone");
    require(!alone || mayBeDated(line), "a dated line passes the first look");
    if (alone)
      require(alone->form == inTurn->form && alone->year == inTurn->year &&
                  alone->month == inTurn->month && alone->day == inTurn->day &&
                  alone->seconds == inTurn->seconds,
              "a line read in turn has the date it has alone");
    if (const auto& date = alone) {
      require(date->month >= 1 && date->month <= 12 && date->day >= 1 && date->day <= 31, "date");
      require(!date->seconds || *date->seconds <= 86400, "time of day");
      if (date->year) require(isValidDate(*date->year, date->month, date->day), "dated line");
      datedSince = true;
    }
    dating.line(line);
    if (line.size() < 8 || !secondsOfStamp(line.substr(0, 8))) continue;
    inBlocks.block(std::string_view(blockFrom, static_cast<std::size_t>(line.data() - blockFrom)));
    blockFrom = log.data();
    if (const auto fromBlocks = inBlocks.entry(line.substr(0, 8)))
      require(isValidDate(fromBlocks->date.year, fromBlocks->date.month, fromBlocks->date.day),
              "entry date from blocks");
    const auto dated = dating.entry(line.substr(0, 8));
    if (!dated) continue;
    require(isValidDate(dated->date.year, dated->date.month, dated->date.day), "entry date");
    if (previous && !datedSince) {
      const std::int64_t step = dayNumber(dated->date) - dayNumber(*previous);
      require(step == 0 || step == 1, "at most one day from entry to entry");
    }
    previous = dated->date;
    datedSince = false;
  }
  return 0;
}
