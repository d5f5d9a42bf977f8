/*
 * Reads a log in parts on several threads, yet hands its entries to the sink in log order with
 * line numbers that run through the whole log. Two slots take turns: while one round's entries are
 * handed on by the calling thread, the other's are being read.
 */
#include "stats/entries_in_parts.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

#include "stats/part_reading.h"

namespace korvex::stats {

namespace {

class KeptEntries : public EntrySink {
 public:
  void entry(const LogEntry& entry) override { entries.push_back(entry); }
  std::vector<LogEntry> entries;
};

struct PartResult {
  KeptEntries kept;
  std::uint64_t lines = 0;
  std::exception_ptr failure;
};

}  // namespace

void entriesInParts(ByteSource& log, std::uint64_t size, const PartPlan& plan, EntrySink& sink,
                    const std::function<bool()>& stopped) {
  const std::vector<std::uint64_t> starts =
      cutLog(log, size,
             PartPlan{std::numeric_limits<unsigned>::max(),
                      std::min(plan.smallestPart, largestOrderedPart)});
  // At least one, or the loop below would never advance.
  const std::size_t perRound = std::max(plan.readers, 1u);
  // Two rounds: the next one is read while this one is handed on.
  std::vector<PartResult> rounds[2];
  // Declared after `rounds`, so the threads are destroyed before the results they write to.
  PartThreads threads[2];
  const auto startRound = [&](std::size_t first, int slot) {
    std::vector<PartResult>& results = rounds[slot];
    results.clear();
    // Past the last part this gives an empty round: with 10 parts and 4 a round, first 8 gives 2
    // and first 12 gives 0.
    results.resize(std::min(perRound, starts.size() - std::min(first, starts.size())));
    for (std::size_t i = 0; i < results.size(); ++i) {
      const std::size_t part = first + i;
      const auto end = part + 1 < starts.size() ? std::optional(starts[part + 1]) : std::nullopt;
      PartResult& result = results[i];
      // The thread keeps a reference into `results`, which must not be resized until this slot is
      // joined.
      threads[slot].run([&log, begin = starts[part], end, &result] {
        readPart(log, begin, end, result.kept, result.failure, &result.lines);
      });
    }
  };
  std::uint64_t linesBefore = 0;
  int slot = 0;
  startRound(0, slot);
  for (std::size_t first = 0; first < starts.size(); first += perRound, slot = 1 - slot) {
    threads[slot].join();
    startRound(first + perRound, 1 - slot);
    for (PartResult& result : rounds[slot]) {
      for (LogEntry& entry : result.kept.entries) {
        entry.line += linesBefore;
        sink.entry(entry);
      }
      linesBefore += result.lines;
      // Rethrown only after the part's entries are handed on, so what was read before the failure
      // still reaches the sink.
      if (result.failure) std::rethrow_exception(result.failure);
      if (stopped()) return;
    }
  }
}

}  // namespace korvex::stats
