#include "stats/part_reading.h"

#include <string>
#include <string_view>

#include "text/run_error.h"

namespace korvex::stats {

namespace {

// The first header line at or after `nominal`, looked for from the byte before it, so that a
// header line that begins right at `nominal` is found.
std::optional<std::uint64_t> findCut(ByteSource& log, std::uint64_t nominal) {
  const std::uint64_t from = nominal - 1;
  const std::unique_ptr<ByteSource> window = log.part(from, from + cutSearchBytes);
  std::string bytes;
  // A failure here is no cut: the reader of the part before meets it in its turn and ends the
  // log there, as one reader would.
  try {
    for (std::string_view piece = window->read(); !piece.empty(); piece = window->read()) {
      bytes.append(piece);
    }
  } catch (const RunError&) {
    return std::nullopt;
  }
  const std::optional<std::size_t> at = firstHeaderLine(bytes);
  if (!at) return std::nullopt;
  return from + *at;
}

}  // namespace

std::vector<std::uint64_t> cutLog(ByteSource& log, std::uint64_t size, const PartPlan& plan) {
  return partStarts(size, plan, [&](std::uint64_t nominal) { return findCut(log, nominal); });
}

void readPart(ByteSource& log, std::uint64_t begin, std::optional<std::uint64_t> end,
              EntrySink& sink, std::exception_ptr& failure, std::uint64_t* lines) {
  LogReader reader(sink);
  // Carried to the caller's thread, where it is raised again in the log's order.
  try {
    const std::unique_ptr<ByteSource> part = log.part(begin, end);
    for (std::string_view bytes = part->read(); !bytes.empty(); bytes = part->read()) {
      reader.feed(bytes);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  reader.finish();
  if (lines != nullptr) *lines = reader.lineCount();
}

void PartThreads::join() {
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

}  // namespace korvex::stats
