#include "stats/part_reading.h"

#include <string>
#include <string_view>

#include "report/log_entry.h"
#include "text/run_error.h"

namespace korvex::stats {

namespace {

// The first header line at or after `nominal`, looked for from the byte before it, so that a
// header line that begins right at `nominal` is found. The window is read piece by piece until
// one is found; each search takes up the end of the last, where a header line may have begun.
std::optional<std::uint64_t> findCut(ByteSource& log, std::uint64_t nominal) {
  constexpr std::size_t overlap = reportHeaderLine.size() + 3;  // LF, header line, CR LF
  const std::uint64_t from = nominal - 1;
  const std::unique_ptr<ByteSource> window = log.part(from, from + cutSearchBytes);
  std::string bytes;
  // A failure here is no cut: the reader of the part before meets it in its turn and ends the
  // log there, as one reader would.
  try {
    for (std::string_view piece = window->read(); !piece.empty(); piece = window->read()) {
      const std::size_t searchFrom = bytes.size() > overlap ? bytes.size() - overlap : 0;
      bytes.append(piece);
      const std::optional<std::size_t> at =
          firstHeaderLine(std::string_view(bytes).substr(searchFrom));
      if (at) return from + searchFrom + *at;
    }
  } catch (const RunError&) {
  }
  return std::nullopt;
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
