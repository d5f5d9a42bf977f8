#include "stats/tally_in_parts.h"

#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "stats/entry_reader.h"
#include "text/run_error.h"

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

void readPart(ByteSource& log, std::uint64_t begin, std::optional<std::uint64_t> end,
              PartResult& result) {
  LogReader reader(result.sink);
  // Carried to the caller's thread, where it is raised again once every part has ended.
  try {
    const std::unique_ptr<ByteSource> part = log.part(begin, end);
    for (std::string_view bytes = part->read(); !bytes.empty(); bytes = part->read()) {
      reader.feed(bytes);
    }
  } catch (...) {
    result.failure = std::current_exception();
  }
  reader.finish();
}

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

// Joins the threads however the reading ends.
class Joined {
 public:
  explicit Joined(std::vector<std::thread>& threads) : threads_(threads) {}
  ~Joined() {
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }
  Joined(const Joined&) = delete;
  Joined& operator=(const Joined&) = delete;

 private:
  std::vector<std::thread>& threads_;
};

}  // namespace

void tallyInParts(ByteSource& log, std::uint64_t size, const PartPlan& plan, Tally& into) {
  const std::vector<std::uint64_t> starts =
      partStarts(size, plan, [&](std::uint64_t nominal) { return findCut(log, nominal); });
  std::vector<PartResult> results(starts.size());
  const auto endOf = [&](std::size_t i) {
    return i + 1 < starts.size() ? std::optional(starts[i + 1]) : std::nullopt;
  };
  std::vector<std::thread> threads;
  threads.reserve(starts.size());
  const Joined joined(threads);
  std::vector<std::size_t> here{0};  // the parts read on this thread
  for (std::size_t i = 1; i < starts.size(); ++i) {
    // Where no thread can be had, the part is read here after the first.
    try {
      threads.emplace_back(readPart, std::ref(log), starts[i], endOf(i), std::ref(results[i]));
    } catch (const std::system_error&) {
      here.push_back(i);
    }
  }
  for (const std::size_t i : here) readPart(log, starts[i], endOf(i), results[i]);
  for (std::thread& thread : threads) thread.join();
  for (const PartResult& result : results) {
    into.addFiguresOf(result.sink.tally);
    if (result.failure) std::rethrow_exception(result.failure);
  }
}

}  // namespace korvex::stats
