#pragma once

// The figures of a log for the summary and the HTML report, gathered entry by entry. Memory
// grows with the number of distinct reasons, speeds and protocols, never with the log: the
// strip of reasons in log order keeps a fixed number of cells, each standing for an equal run of
// entries once there are more entries than cells.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "stats/read_entry.h"
#include "stats/recent_texts.h"

namespace korvex::stats {

// Reasons that differ only in letter case, blanks or hyphens are one reason: "Local Hang Up"
// and "local hang-up" share the key "localhangup".
std::string reasonKey(std::string_view reason);

// One reason with the spellings it was written in.
struct ReasonGroup {
  std::uint64_t count = 0;
  std::vector<std::pair<std::string, std::uint64_t>> spellings;  // in the order first seen

  // The most frequent spelling; of equally frequent ones the first seen.
  const std::string& shownSpelling() const;
};

struct CounterFigures {
  std::uint64_t carried = 0;  // report entries that hold the counter
  std::uint64_t withAny = 0;  // of those, the ones with a value above 0
  // The sum of the values: whole while it fits in 64 bits (an add of integers per entry), what
  // went beyond it carried over into `spilled`.
  std::uint64_t sum = 0;
  long double spilled = 0;
  std::uint64_t maximum = 0;

  // One more entry that holds the counter.
  void add(std::uint64_t value) {
    ++carried;
    withAny += value > 0 ? 1 : 0;
    if (sum > std::numeric_limits<std::uint64_t>::max() - value) {
      spilled += static_cast<long double>(sum);
      sum = 0;
    }
    sum += value;
    maximum = std::max(maximum, value);
  }
  double mean() const {
    return carried == 0 ? 0.0 : static_cast<double>((spilled + sum) / carried);
  }
};

// A class of the strip: a reason group's index, or one of these.
inline constexpr std::uint32_t stripNotListening = 0xFFFFFFFF;
inline constexpr std::uint32_t stripNoReason = 0xFFFFFFFE;
// A cell of so many different reasons that none stands out.
inline constexpr std::uint32_t stripMixed = 0xFFFFFFFD;

class ReasonStrip {
 public:
  static constexpr std::size_t maxCells = 1024;

  struct Cell {
    std::uint64_t entries = 0;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> classes;  // class, entries of it

    // The class most entries of the cell have; of equal ones the first counted; stripMixed when
    // no class stands out.
    std::uint32_t dominant() const;
  };

  void add(std::uint32_t cls);
  const std::vector<Cell>& cells() const { return cells_; }
  // How many entries one full cell stands for.
  std::uint64_t entriesPerCell() const { return perCell_; }

 private:
  static constexpr std::size_t trackedClasses = 8;
  static void count(Cell& cell, std::uint32_t cls, std::uint64_t entries);
  void halve();

  std::vector<Cell> cells_;
  std::uint64_t perCell_ = 1;
};

class Tally {
 public:
  void add(const LogEntry& entry);
  // One more entry that looks damaged (a header without its lines, an entry cut short).
  void addDamaged() { ++damaged_; }

  std::uint64_t entries() const { return reports_ + notListening_; }
  std::uint64_t reports() const { return reports_; }
  std::uint64_t notListening() const { return notListening_; }
  std::uint64_t damaged() const { return damaged_; }

  // The reason groups in the order first seen; `rankedReasons` gives them largest first.
  const std::vector<ReasonGroup>& reasons() const { return reasons_; }
  std::vector<std::size_t> rankedReasons() const;
  std::uint64_t reportsWithoutReason() const { return withoutReason_; }

  const std::map<std::uint64_t, std::uint64_t>& speeds() const { return speeds_; }
  std::uint64_t reportsWithoutSpeed() const { return reports_ - withSpeed_; }
  // Protocols as written, in the order first seen, with their counts.
  const std::vector<std::pair<std::string, std::uint64_t>>& protocols() const { return protocols_; }
  // Reports with a speed and no protocol (a call without error control, "2400").
  std::uint64_t reportsWithoutProtocol() const { return speedWithoutProtocol_; }
  // Reports with neither a speed nor a protocol.
  std::uint64_t reportsWithoutSpeedOrProtocol() const {
    return reports_ - withProtocol_ - speedWithoutProtocol_;
  }

  const CounterFigures& counter(Counter which) const {
    return counters_[static_cast<std::size_t>(which)];
  }
  const ReasonStrip& strip() const { return strip_; }

 private:
  // `count` more reports with the reason `spelling`; the index of its group.
  std::size_t countReason(const std::string& spelling, std::uint64_t count);
  void countProtocol(const std::string& protocol, std::uint64_t count);

  std::uint64_t reports_ = 0;
  std::uint64_t notListening_ = 0;
  std::uint64_t damaged_ = 0;
  std::vector<ReasonGroup> reasons_;
  struct Spelling {
    std::size_t group;
    std::size_t index;  // in the group's spellings
  };
  std::unordered_map<std::string, std::size_t> reasonIndex_;  // by reasonKey
  std::unordered_map<std::string, Spelling> spellingIndex_;
  RecentTexts<Spelling> recentReasons_;
  std::uint64_t withoutReason_ = 0;
  std::map<std::uint64_t, std::uint64_t> speeds_;
  std::uint64_t withSpeed_ = 0;
  std::vector<std::pair<std::string, std::uint64_t>> protocols_;
  std::unordered_map<std::string, std::size_t> protocolIndex_;
  RecentTexts<std::size_t> recentProtocols_;
  std::uint64_t withProtocol_ = 0;
  std::uint64_t speedWithoutProtocol_ = 0;
  std::array<CounterFigures, counterCount> counters_{};
  ReasonStrip strip_;
};

// Indexes of `counts` ordered by count, largest first; equal counts keep their order.
std::vector<std::size_t> rankByCount(const std::vector<std::uint64_t>& counts);

// One row of a table of the summary and the page, in the one order that every output shows.
struct TableRow {
  std::string text;  // the log's bytes where `fromLog`, else the row's own label
  bool fromLog = false;
  std::uint64_t count = 0;
  std::optional<std::size_t> group;  // the reason group of a reason's row
};

// Reasons by count, largest first, "(no reason)" in its place by count (after the reasons of
// the same count); each reason in its most frequent spelling.
std::vector<TableRow> reasonRows(const Tally& tally);
// Speeds by speed, "(no speed)" last.
std::vector<TableRow> speedRows(const Tally& tally);
// Protocols by count, "(no protocol)" (a speed without one) and "(no speed)" in their places.
std::vector<TableRow> protocolRows(const Tally& tally);

}  // namespace korvex::stats
