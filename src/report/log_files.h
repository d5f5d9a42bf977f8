#pragma once

// The mailer's log as the entries reach it: files opened with a DOS sharing mode. Host failures
// come out as numbered errors (RunError) with the host's reason, the way DOS reported them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korvex {

enum class Sharing { denyNone, denyWrite };

// An open log file, holding its sharing lock until it is destroyed. Every write is whole or not
// at all: where the disk or a file size limit takes less, the file is left as it was (61).
class LogFile {
 public:
  virtual ~LogFile() = default;
  virtual std::int64_t size() = 0;
  virtual std::string read(std::int64_t offset, std::size_t count) = 0;
  // Keeps every other KORVEX run away from the end of the file until this file is closed, so
  // that finding the append point and writing there is one step. Waits for the lock as the open
  // waits for the sharing lock, within the same time; raises 70 when it cannot be had, 73 where
  // the file system has no locking.
  virtual void lockForEntry() = 0;
  // Whether the system lets the file only grow (an append-only file): nothing in it can be
  // written over, an end-of-file mark included.
  virtual bool appendOnly() = 0;
  // Writes over the bytes from `from` to `end`, the end of the file as the caller saw it (an
  // end-of-file mark): as many bytes as those in place, the rest appended as one piece. Gives
  // false and writes nothing where the file no longer ends at `end`, since another writer
  // appended meanwhile: the caller looks for the append point again. Raises 5 for a range that
  // is not in the file, and for a file that only grows.
  virtual bool writeOverEnd(std::int64_t from, std::int64_t end, std::string_view bytes) = 0;
  // Writes at the end as one piece that no other writer's bytes can split.
  virtual void append(std::string_view bytes) = 0;
};

class LogFiles {
 public:
  virtual ~LogFiles() = default;
  // Opens for reading and writing with the sharing mode, waiting up to 5 seconds for a lock that
  // another program holds; nullptr when the file does not exist. Raises 52, 67, 70, 73, 75 or
  // 76 for the other refusals: 75 for anything but a regular file or a character device, and
  // for a symbolic link that points nowhere.
  virtual std::unique_ptr<LogFile> open(const std::string& path, Sharing sharing) = 0;
  // Creates the file with normal attributes where the name is free; a name taken meanwhile (by
  // a file, or by a link of any kind) is left as it is, for the next open to judge.
  virtual void create(const std::string& path) = 0;
};

}  // namespace korvex
