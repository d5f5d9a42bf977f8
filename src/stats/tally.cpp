/*
 * Turns log entries into counts, and the counts into ordered table rows. Tally::add takes one
 * entry at a time, updates the totals, finds or opens the slots for its reason and protocol, and
 * gives the strip one class per entry, so entries have to come in log order. A reason group is
 * known by its index in the list of groups, which the spelling index, the strip and the table rows
 * share. Sorting waits until rows are asked for and works on copies, leaving the tally in
 * first-seen order.
 */
#include "stats/tally.h"

#include <algorithm>
#include <numeric>

namespace korvex::stats {

std::string reasonKey(std::string_view reason) {
  std::string key;
  key.reserve(reason.size());
  for (const char c : reason) {
    if (c == ' ' || c == '-') continue;
    // Folds A to Z only and ignores the locale; bytes from 80h up stay as they are.
    key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return key;
}

const std::string& ReasonGroup::shownSpelling() const {
  // Relies on at least one spelling, which countReason adds as soon as it opens a group. Only a
  // strictly larger count replaces the best: counts 4, 6, 6 choose index 1.
  std::size_t best = 0;
  for (std::size_t i = 1; i < spellings.size(); ++i) {
    if (spellings[i].second > spellings[best].second) best = i;
  }
  return spellings[best].first;
}

std::uint32_t ReasonStrip::Cell::dominant() const {
  // The counts can cancel out entirely: eight classes with one entry each, then an entry of a
  // ninth, leave none.
  if (classes.empty()) return stripMixed;
  std::size_t best = 0;
  for (std::size_t i = 1; i < classes.size(); ++i) {
    if (classes[i].second > classes[best].second) best = i;
  }
  return classes[best].first;
}

void ReasonStrip::add(std::uint32_t cls) {
  if (cells_.empty() || cells_.back().entries == perCell_) {
    // With 1024 full cells of one entry each, halving leaves 512 cells of two. The last of them is
    // full as well, so the second test opens a new cell for entry 1025.
    if (cells_.size() == maxCells) halve();
    if (cells_.empty() || cells_.back().entries == perCell_) cells_.emplace_back();
  }
  Cell& cell = cells_.back();
  ++cell.entries;
  count(cell, cls, 1);
}

// A cell keeps at most `trackedClasses` counts (a Misra-Gries summary): a class that finds no
// room takes one off every count instead. The most frequent class is thus kept exactly while a
// cell holds no more classes than that, and the cost of an entry stays fixed.
void ReasonStrip::count(Cell& cell, std::uint32_t cls, std::uint64_t entries) {
  for (auto& [known, count] : cell.classes) {
    if (known == cls) {
      count += entries;
      return;
    }
  }
  cell.classes.emplace_back(cls, entries);
  if (cell.classes.size() <= trackedClasses) return;
  // The new class is already in the list, so it can be the least itself. Taking off the minimum
  // cannot wrap and empties at least one class, which brings nine back to eight or fewer: 5, 3,
  // six times 2 and a new 1 become 4, 2 and six times 1, without the new class. `entries` of the
  // cell is not reduced.
  std::uint64_t least = cell.classes.front().second;
  for (const auto& item : cell.classes) least = std::min(least, item.second);
  for (auto& item : cell.classes) item.second -= least;
  std::erase_if(cell.classes, [](const auto& item) { return item.second == 0; });
}

// Joins each pair of neighbouring cells into one, so that a cell stands for twice the entries.
void ReasonStrip::halve() {
  std::vector<Cell> joined;
  joined.reserve(maxCells);
  for (std::size_t i = 0; i < cells_.size(); i += 2) {
    Cell cell = std::move(cells_[i]);
    // With an odd number of cells the last has no neighbour and passes through alone.
    if (i + 1 < cells_.size()) {
      const Cell& next = cells_[i + 1];
      cell.entries += next.entries;
      // Going through `count` keeps the joined cell within `trackedClasses` too.
      for (const auto& [cls, entries] : next.classes) count(cell, cls, entries);
    }
    joined.push_back(std::move(cell));
  }
  cells_ = std::move(joined);
  // `add` compares with this limit, so it has to double together with the cells.
  perCell_ *= 2;
}

void Tally::add(const LogEntry& entry) {
  if (entry.kind == EntryKind::notListening) {
    ++notListening_;
    strip_.add(stripNotListening);
    // Such an entry counts in the totals and the strip only; speeds, protocols and counters
    // describe reports.
    return;
  }
  ++reports_;
  if (entry.reason) {
    // The group's index serves as the strip class, so it has to stay below the reserved values at
    // the top of the 32-bit range.
    strip_.add(static_cast<std::uint32_t>(countReason(*entry.reason, 1)));
  } else {
    ++withoutReason_;
    strip_.add(stripNoReason);
  }
  if (entry.speed) {
    ++speeds_[*entry.speed];
    ++withSpeed_;
  }
  // A report raises at most one of these two counts, so subtracting both from the reports cannot
  // go below 0.
  if (entry.protocol) {
    countProtocol(*entry.protocol, 1);
    ++withProtocol_;
  } else if (entry.speed) {
    ++speedWithoutProtocol_;
  }
  for (std::size_t i = 0; i < counterCount; ++i) {
    // An absent counter is skipped, not added as 0, which would pull the mean down.
    if (entry.counters[i]) counters_[i].add(*entry.counters[i]);
  }
}

// Looks in the recent spellings, then among all exact spellings, and builds the folded key only
// for a spelling not met before. That key leads to an existing group or opens a new one.
std::size_t Tally::countReason(const std::string& spelling, std::uint64_t count) {
  const Spelling* known = recentReasons_.find(spelling);
  if (known == nullptr) {
    auto found = spellingIndex_.find(spelling);
    if (found == spellingIndex_.end()) {
      // The size before the append is the new group's index, so emplace_back has to follow at once
      // when the key is fresh.
      auto [group, fresh] = reasonIndex_.try_emplace(reasonKey(spelling), reasons_.size());
      if (fresh) reasons_.emplace_back();
      std::vector<std::pair<std::string, std::uint64_t>>& spellings =
          reasons_[group->second].spellings;
      // Starts at 0 because the common path below adds `count` for new and known spellings alike.
      spellings.emplace_back(spelling, 0);
      found = spellingIndex_.emplace(spelling, Spelling{group->second, spellings.size() - 1}).first;
    }
    recentReasons_.remember(spelling, found->second);
    // Elements of an unordered_map keep their address when it grows, so this pointer stays valid.
    known = &found->second;
  }
  const auto [group, index] = *known;
  reasons_[group].count += count;
  reasons_[group].spellings[index].second += count;
  return group;
}

void Tally::countProtocol(const std::string& protocol, std::uint64_t count) {
  const std::size_t* known = recentProtocols_.find(protocol);
  if (known == nullptr) {
    // Protocols are matched by their exact bytes, without the folding that reasons get.
    auto [at, fresh] = protocolIndex_.try_emplace(protocol, protocols_.size());
    if (fresh) protocols_.emplace_back(protocol, 0);
    recentProtocols_.remember(protocol, at->second);
    known = &at->second;
  }
  protocols_[*known].second += count;
}

std::vector<std::size_t> Tally::rankedReasons() const {
  std::vector<std::uint64_t> counts;
  counts.reserve(reasons_.size());
  for (const ReasonGroup& group : reasons_) counts.push_back(group.count);
  return rankByCount(counts);
}

std::vector<std::size_t> rankByCount(const std::vector<std::uint64_t>& counts) {
  std::vector<std::size_t> order(counts.size());
  // Sorts positions instead of counts, so that callers can reach their own items: counts 3, 7, 3
  // give 1, 0, 2.
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return counts[a] > counts[b]; });
  return order;
}

}  // namespace korvex::stats

namespace korvex::stats {

namespace {

// Appends the rows of nothing (count 0 leaves none) and orders all by count, largest first;
// rows of equal count keep their order, so a missing one comes after the named ones.
void addMissingByCount(std::vector<TableRow>& rows,
                       std::initializer_list<std::pair<std::string_view, std::uint64_t>> missing) {
  for (const auto& [label, count] : missing) {
    if (count > 0) rows.push_back(TableRow{std::string(label), false, count, std::nullopt});
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TableRow& a, const TableRow& b) { return a.count > b.count; });
}

}  // namespace

std::vector<TableRow> reasonRows(const Tally& tally) {
  std::vector<TableRow> rows;
  for (const std::size_t i : tally.rankedReasons()) {
    const ReasonGroup& group = tally.reasons()[i];
    // Keeps the group's index, since its place in the ranking no longer tells which group it was.
    rows.push_back(TableRow{group.shownSpelling(), true, group.count, i});
  }
  addMissingByCount(rows, {{"(no reason)", tally.reportsWithoutReason()}});
  return rows;
}

std::vector<TableRow> speedRows(const Tally& tally) {
  std::vector<TableRow> rows;
  // The map yields speeds in ascending order, and the rows are not sorted by count afterwards.
  for (const auto& [speed, count] : tally.speeds()) {
    rows.push_back(TableRow{std::to_string(speed), false, count, std::nullopt});
  }
  if (tally.reportsWithoutSpeed() > 0) {
    rows.push_back(TableRow{"(no speed)", false, tally.reportsWithoutSpeed(), std::nullopt});
  }
  return rows;
}

std::vector<TableRow> protocolRows(const Tally& tally) {
  std::vector<TableRow> rows;
  for (const auto& [protocol, count] : tally.protocols()) {
    rows.push_back(TableRow{protocol, true, count, std::nullopt});
  }
  // On equal counts "(no protocol)" comes before "(no speed)", as listed here.
  addMissingByCount(rows, {{"(no protocol)", tally.reportsWithoutProtocol()},
                           {"(no speed)", tally.reportsWithoutSpeedOrProtocol()}});
  return rows;
}

}  // namespace korvex::stats
