#pragma once

// What the readers of a log in parts share: where the log is cut, each part read on a thread of
// its own with the failure that ended it carried back, and threads that are joined however the
// reading ends.

#include <cstdint>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "stats/byte_source.h"
#include "stats/entry_reader.h"
#include "stats/log_parts.h"

namespace korvex::stats {

// Where the parts of `log` (of `size` bytes) start, as partStarts() plans them, each later
// start at a header line found in the log.
std::vector<std::uint64_t> cutLog(ByteSource& log, std::uint64_t size, const PartPlan& plan);

// Feeds bytes `begin` up to `end` (nothing: to the log's end) of `log` through a reader into
// `sink`; a failure ends the part, is kept in `failure` and leaves the entries before it.
void readPart(ByteSource& log, std::uint64_t begin, std::optional<std::uint64_t> end,
              EntrySink& sink, std::exception_ptr& failure, std::uint64_t* lines = nullptr);

// Threads that are all joined when it goes, however the reading ends.
class PartThreads {
 public:
  PartThreads() = default;
  ~PartThreads() { join(); }
  PartThreads(const PartThreads&) = delete;
  PartThreads& operator=(const PartThreads&) = delete;

  // Runs `work` on a thread of its own; where no thread can be had, here and now.
  template <typename Work>
  void run(Work work) {
    try {
      threads_.emplace_back(work);
    } catch (const std::system_error&) {
      work();
    }
  }
  void join();

 private:
  std::vector<std::thread> threads_;
};

}  // namespace korvex::stats
