#pragma once

// The mailer's log as the entries reach it: files opened with a DOS sharing mode. Host failures
// come out as numbered errors (RunError), the way DOS reported them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korvex {

enum class Sharing { denyNone, denyWrite };

// An open log file, holding its sharing lock until it is destroyed.
class LogFile {
 public:
  virtual ~LogFile() = default;
  virtual std::int64_t size() = 0;
  virtual std::string read(std::int64_t offset, std::size_t count) = 0;
  // Writes at a position; raises 61 when fewer bytes reach the disk.
  virtual void writeAt(std::int64_t offset, std::string_view bytes) = 0;
  // Writes at the end as one piece that no other writer's bytes can split; raises 61 likewise.
  virtual void append(std::string_view bytes) = 0;
};

class LogFiles {
 public:
  virtual ~LogFiles() = default;
  // Opens for reading and writing with the sharing mode; nullptr when the file does not exist.
  // Raises 52, 67, 70, 73, 75 or 76 for the other refusals.
  virtual std::unique_ptr<LogFile> open(const std::string& path, Sharing sharing) = 0;
  // Creates the file with normal attributes, never emptying one that exists meanwhile.
  virtual void create(const std::string& path) = 0;
};

}  // namespace korvex
