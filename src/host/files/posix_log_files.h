#pragma once

// The mailer's log on the host. The DOS sharing modes become flock(2) locks: deny-none a shared
// lock, deny-write an exclusive one, so KORVEX and a mailer that flocks its log keep out of each
// other's way. Beside them each entry takes an exclusive byte-range lock of its own (an open
// file description lock on one byte far past any end of file), which only KORVEX runs ask for:
// it makes finding the append point and writing there one step that no other run can split,
// whatever their sharing locks allow. Both locks are waited for up to 5 seconds in all.
//
// An entry reaches the log whole or not at all. Before writing, the room is checked against the
// file size limit and reserved on the disk (fallocate without changing the size, where the file
// system can); where a write still falls short, the bytes it put there are taken back as long as
// nobody has appended after them.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "clock/clock.h"
#include "report/log_files.h"

namespace korvex {

// The one byte that the entry lock covers (an exclusive open file description lock, F_OFD_SETLK):
// far past the end of any log, so that no program locking the records it writes ever meets it.
// A program that locks this byte keeps KORVEX from writing an entry meanwhile.
inline constexpr std::int64_t entryLockOffset = std::numeric_limits<std::int64_t>::max() - 1;

class PosixLogFiles : public LogFiles {
 public:
  // Waits for locks with plain sleeps.
  PosixLogFiles() = default;
  // Waits for locks on the run's clock, whose sleeps a signal ends.
  explicit PosixLogFiles(Clock& clock) : clock_(&clock) {}

  std::unique_ptr<LogFile> open(const std::string& path, Sharing sharing) override;
  void create(const std::string& path) override;

 private:
  Clock* clock_ = nullptr;
};

// The error number for an open or a create that the host refused with `hostError` (an errno).
int openRefusal(int hostError);
// The error number for a lock that the host refused with `hostError`.
int lockRefusal(int hostError);

}  // namespace korvex
