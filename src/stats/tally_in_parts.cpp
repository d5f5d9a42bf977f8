/*
 * Cuts a log into parts, tallies each into its own result through a TallySink, and then adds the
 * results to the caller's tally in log order. The threads share the log but no tally.
 */
#include "stats/tally_in_parts.h"

#include <exception>
#include <vector>

#include "stats/part_reading.h"

namespace korvex::stats {

namespace {

class TallySink : public EntrySink {
 public:
  void entry(const LogEntry& entry) override { tally.add(entry); }
  Tally tally;
};

struct PartResult {
  TallySink sink;
  std::exception_ptr failure;  // what ended the part early
};

}  // namespace

void tallyInParts(ByteSource& log, std::uint64_t size, const PartPlan& plan, Tally& into) {
  const std::vector<std::uint64_t> starts = cutLog(log, size, plan);
  // Sized before any thread starts, because each one keeps a reference to its element.
  std::vector<PartResult> results(starts.size());
  {
    PartThreads threads;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const auto end = i + 1 < starts.size() ? std::optional(starts[i + 1]) : std::nullopt;
      PartResult& result = results[i];
      threads.run([&log, begin = starts[i], end, &result] {
        readPart(log, begin, end, result.sink, result.failure);
      });
    }
  }
  for (const PartResult& result : results) {
    // Added before the failure is raised, so the failed part's own entries count.
    into.addFiguresOf(result.sink.tally);
    if (result.failure) std::rethrow_exception(result.failure);
  }
}

}  // namespace korvex::stats
