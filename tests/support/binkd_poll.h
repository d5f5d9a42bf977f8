#pragma once

// The real binkd from Debian as a writer of a mailer's dated lines: one poll of a node at a
// closed port on 127.0.0.1 makes it log its start, the call, the refused connection and its end
// ("  21 Dec 05:33:24 [30286] BEGIN, binkd/1.1a-115/Linux", "+ 21 Dec 05:33:24 [30287] call to
// 2:5020/1@fidonet", ...), into a log of the caller's, at a faked time when asked.

#include <optional>
#include <string>

#include "host/unique_fd.h"
#include "support/deadline.h"
#include "support/temp_dir.h"

namespace korvex::support {

// Sets a file's modification time with touch(1): `when` as `touch -d` reads it
// ("2027-01-01 00:10:00", local time). faketime leaves the times of the files a program writes
// as they really are. Throws std::runtime_error when touch fails.
void touchFile(const std::string& path, const std::string& when);
// A file's modification date in local time, as {year, month, day}.
struct FileDate {
  int year;
  unsigned month;
  unsigned day;
};
FileDate modificationDate(const std::string& path);

// The installed binkd, or nothing.
std::optional<std::string> findBinkd();
// faketime's wrapper, or nothing.
std::optional<std::string> findFaketime();

class BinkdPoller {
 public:
  // Writes a configuration of its own (address, outbound, inbound, pid file in a directory of
  // its own) whose node 2:5020/1 is at a port of 127.0.0.1 that this object holds bound and never
  // listens on, so that every call is refused at once.
  BinkdPoller(std::string binkd, std::string logPath);

  // One poll of 2:5020/1, its lines appended to the log; under faketime starting at `fakeTime`
  // ("2026-12-31 23:59:58") when given. Binkd's exit code; throws std::runtime_error when it
  // does not end within `timeout` (it is killed).
  int poll(const std::optional<std::string>& fakeTime, Millis timeout = Millis(30'000));

 private:
  std::string binkd_;
  std::string logPath_;
  TempDir dir_;
  UniqueFd closedPort_;
};

}  // namespace korvex::support
