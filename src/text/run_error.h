#pragma once

// Every failure of a run is an error with a number from 1 to 255. It is raised where it happens
// and answered only by the driver's error route, which picks the exit path.

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace korvex {

namespace error {
enum Number : int {
  illegalFunctionCall = 5,  // a negative count, a text beyond 32767
  overflow = 6,             // 16-bit arithmetic out of range
  deviceTimeout = 24,       // the serial line takes nothing, ever
  badFileName = 52,
  diskFull = 61,
  tooManyFiles = 67,
  permissionDenied = 70,
  featureUnavailable = 73,
  pathFileAccess = 75,
  pathNotFound = 76,
  emptyReply = 254,
  helpRequest = 255,
};
}  // namespace error

// Why the host refused, for the line on standard error: what failed ("/var/log/fido/system.log",
// "COM1 is /dev/ttyUSB0") and the system's reason, its error number (errno) or, where the
// system gave none, the reason in words ("locked by process 1234").
struct HostReason {
  std::string subject;
  int systemError = 0;
  std::string detail;

  // "subject: reason" (the reason alone without a subject), the reason as the system words
  // its error number.
  std::string text() const;
};

class RunError : public std::exception {
 public:
  explicit RunError(int number) : number_(number) {}
  RunError(int number, HostReason reason) : number_(number), reason_(std::move(reason)) {}
  int number() const { return number_; }
  // Present for a failure of the host; absent for the run's own errors.
  const std::optional<HostReason>& hostReason() const { return reason_; }
  const char* what() const noexcept override;

 private:
  int number_;
  std::optional<HostReason> reason_;
};

// The message that names an error number, as the fatal end shows it.
std::string_view errorText(int number);

[[noreturn]] void raiseError(int number);
// A host failure: the DOS number with the system's reason beside it.
[[noreturn]] void raiseHostError(int number, HostReason reason);

// Raised out of a wait when the host asks the run to end by a signal (SIGTERM, SIGINT, SIGHUP,
// SIGQUIT and the like).
struct RunInterrupted {
  int signal;
};

// Where a run looks for a signal's request to end it outside any wait: a signal that came during
// a write or a step that no wait followed ends the run all the same.
class EndRequests {
 public:
  virtual ~EndRequests() = default;
  // Raises RunInterrupted when a signal that ends the run has come (now or before).
  virtual void check() = 0;
};

// The host failed the program in what it needs for its own working (memory, a descriptor for a
// pipe, a thread). It is no error of the run with a number: the run takes the fatal end, and
// the reason goes to standard error.
class HostFailure : public std::exception {
 public:
  explicit HostFailure(HostReason reason) : reason_(std::move(reason)) {}
  const HostReason& reason() const { return reason_; }
  const char* what() const noexcept override { return "host failure"; }

 private:
  HostReason reason_;
};

[[noreturn]] void raiseHostFailure(HostReason reason);

}  // namespace korvex
