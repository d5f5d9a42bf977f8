/*
 * Keeps log files as strings in a map keyed by path. Opening a path hands out a handle that refers
 * to the stored string itself, so a write through one handle shows at once in others on that path
 * and in contents(). A handle must not outlive the MemoryLogFiles it came from.
 */
#include "memory_log_files.h"

#include <algorithm>

namespace korvex::fuzz {

namespace {

class MemoryLogFile : public LogFile {
 public:
  explicit MemoryLogFile(std::string& bytes) : bytes_(bytes) {}

  std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }

  std::string read(std::int64_t offset, std::size_t count) override {
    auto begin = static_cast<std::size_t>(offset);
    if (begin >= bytes_.size()) return {};
    return bytes_.substr(begin, count);
  }

  void writeAt(std::int64_t offset, std::string_view bytes) override {
    auto begin = static_cast<std::size_t>(offset);
    // Writing inside the file never shortens it, and a gap past the end is filled with zero bytes:
    // 4 bytes at offset 10 turn 12 bytes into 14.
    if (bytes_.size() < begin + bytes.size()) bytes_.resize(begin + bytes.size());
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(begin));
  }

  void append(std::string_view bytes) override { bytes_.append(bytes); }

 private:
  std::string& bytes_;
};

}  // namespace

std::unique_ptr<LogFile> MemoryLogFiles::open(const std::string& path, Sharing) {
  auto found = files_.find(path);
  if (found == files_.end()) return nullptr;
  return std::make_unique<MemoryLogFile>(found->second);
}

std::string MemoryLogFiles::contents(const std::string& path) const {
  auto found = files_.find(path);
  return found == files_.end() ? std::string() : found->second;
}

}  // namespace korvex::fuzz
