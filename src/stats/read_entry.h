#pragma once

// One KORVEX entry as the log reader finds it in a mailer's log, with the fields read from its
// lines. A field the entry does not hold is absent, never 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "stats/calendar.h"
#include "stats/good_endings.h"

namespace korvex::stats {

enum class EntryKind { report, notListening };

// The link counters of a report, in the order of the CSV columns.
enum class Counter : std::size_t {
  retrainsRequested,
  retrainsGranted,
  blocksResent,
  fcsErrors,
  linkDurationSeconds,
};
inline constexpr std::size_t counterCount = 5;

struct LogEntry {
  EntryKind kind = EntryKind::report;
  // The number of the entry's header line in its file, counted from 1.
  std::uint64_t line = 0;
  // The entry's first time stamp, hh:mm:ss as written.
  std::optional<std::string> stamp;
  std::optional<std::string> reason;
  std::optional<std::uint64_t> speed;
  std::optional<std::string> protocol;
  std::array<std::optional<std::uint64_t>, counterCount> counters;
  // Whose report it is, as its reason line tells: a Courier's reads "Disconnect Reason is ...".
  ModemFamily family = ModemFamily::zyxel;

  // A new report entry in place of this one: its members set one by one, without a whole new
  // entry made and moved in.
  void startReport(std::uint64_t headerLine, std::string_view firstStamp) {
    kind = EntryKind::report;
    line = headerLine;
    if (stamp) {
      stamp->assign(firstStamp);
    } else {
      stamp.emplace(firstStamp);
    }
    reason.reset();
    speed.reset();
    protocol.reset();
    counters.fill(std::nullopt);
    family = ModemFamily::zyxel;
  }

  std::optional<std::uint64_t>& counter(Counter which) {
    return counters[static_cast<std::size_t>(which)];
  }
  const std::optional<std::uint64_t>& counter(Counter which) const {
    return counters[static_cast<std::size_t>(which)];
  }
};

// What the writers get for each entry: the entry with its place among all files read.
struct NumberedEntry {
  const std::string& file;  // the name as given, "-" for standard input
  std::uint64_t number;     // counted from 1 over all files in the order given
  const LogEntry& entry;
  // The date the mailer's lines give it, and its time of day; none where nothing dates it.
  std::optional<CalendarDate> date = std::nullopt;
  std::optional<std::uint32_t> seconds = std::nullopt;
};

}  // namespace korvex::stats
