#pragma once

// In-memory stand-ins for the log reader's host: logs by name (handed out in small pieces, or
// failing part-way), standard output that can refuse, and whole files kept in a map.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "stats/stats_run.h"

namespace korvex::stats::fakes {

struct FakeLog {
  std::string bytes;
  // Fails with this error number before the file is opened (ENOENT ...).
  int openError = 0;
  // Fails after this many bytes have been handed out.
  std::optional<std::size_t> failAfter;
  // The local date of its last change, as a file has one.
  std::optional<CalendarDate> modified;
};

class FakeLogInputs : public LogInputs {
 public:
  std::map<std::string, FakeLog> logs;
  std::size_t pieceSize = 7;

  std::unique_ptr<ByteSource> open(const std::string& name) override;
};

class FakeOutput : public StatsOutput {
 public:
  void write(std::string_view bytes) override;
  void flush() override { ++flushes; }
  const std::optional<HostReason>& failure() const override { return failure_; }

  std::string text;
  int flushes = 0;
  // Refuses to take more than this many bytes (a full disk).
  std::optional<std::size_t> room;

 private:
  std::optional<HostReason> failure_;
};

class FakeWholeFiles : public WholeFiles {
 public:
  void checkReplaceable(const std::string& path, const std::vector<std::string>& inputs,
                        std::string_view marker) override;
  void writeWhole(const std::string& path, std::string_view bytes) override;

  std::map<std::string, std::string> files;
  int writeError = 0;
  // Paths that may not take a page, with the reason.
  std::map<std::string, std::string> refused;
  int checks = 0;
};

}  // namespace korvex::stats::fakes
