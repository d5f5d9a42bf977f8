#pragma once

// Every failure of a run is an error with a number from 1 to 255. It is raised where it happens
// and answered only by the driver's error route, which picks the exit path.

#include <exception>
#include <string_view>

namespace korvex {

namespace error {
inline constexpr int illegalFunctionCall = 5;  // a negative count, a text beyond 32767
inline constexpr int overflow = 6;             // 16-bit arithmetic out of range
inline constexpr int deviceTimeout = 24;       // the serial line takes nothing, ever
inline constexpr int badFileName = 52;
inline constexpr int diskFull = 61;
inline constexpr int tooManyFiles = 67;
inline constexpr int permissionDenied = 70;
inline constexpr int featureUnavailable = 73;
inline constexpr int pathFileAccess = 75;
inline constexpr int pathNotFound = 76;
inline constexpr int emptyReply = 254;
inline constexpr int helpRequest = 255;
}  // namespace error

class RunError : public std::exception {
 public:
  explicit RunError(int number) : number_(number) {}
  int number() const { return number_; }
  const char* what() const noexcept override;

 private:
  int number_;
};

// The message that names an error number, as the fatal end shows it.
std::string_view errorText(int number);

[[noreturn]] void raiseError(int number);

// Raised out of a wait when the host asks the run to end (SIGTERM, SIGINT, SIGHUP).
struct RunInterrupted {
  int signal;
};

}  // namespace korvex
