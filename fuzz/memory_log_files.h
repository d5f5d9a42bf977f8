#pragma once

// Log files held in memory, with no locking: enough for one writer within one process.

#include <map>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace korvex::fuzz {

class MemoryLogFiles : public LogFiles {
 public:
  std::unique_ptr<LogFile> open(const std::string& path, Sharing sharing) override;
  void create(const std::string& path) override { files_.try_emplace(path); }

  void put(const std::string& path, std::string bytes) { files_[path] = std::move(bytes); }
  // The bytes of a file; empty for one that does not exist.
  std::string contents(const std::string& path) const;

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace korvex::fuzz
