#pragma once

// Descriptor ownership and the few blocking-free write helpers the simulator's transports share.

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

namespace korvex::modem {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Throws std::system_error for the current errno.
[[noreturn]] void throwErrno(const std::string& what);

void makeNonBlocking(int fd);

// Writes every byte to a non-blocking descriptor, waiting for room at most `limit` in all.
void writeAllWithin(int fd, std::string_view bytes, std::chrono::milliseconds limit);

}  // namespace korvex::modem
