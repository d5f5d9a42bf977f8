#pragma once

// The end-to-end harness: starts the modem simulator, talks to it as a client would, and runs a
// program (korvex) on a pipe, a file or a fresh controlling terminal, answering its cursor
// position queries. Every wait has a generous bound; a run that exceeds it is killed and fails
// the test instead of hanging it.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/unique_fd.h"
#include "support/child_process.h"
#include "support/deadline.h"
#include "support/file_wait.h"
#include "support/temp_dir.h"

namespace korvex::e2e {

using support::Environment;
using support::exitCodeOf;
using support::Millis;
using support::readFileBytes;
using support::TempDir;
using support::waitForChild;
using support::writeFileBytes;

inline constexpr Millis generousTimeout{20000};

// Waits until the file's content satisfies `ready`; false when the time-out passed first.
inline bool waitForFile(const std::string& path,
                        const std::function<bool(const std::string&)>& ready,
                        Millis timeout = generousTimeout) {
  return support::waitForFile(path, ready, timeout);
}
inline bool waitForFileContaining(const std::string& path, std::string_view needle,
                                  Millis timeout = generousTimeout) {
  return support::waitForFileContaining(path, needle, timeout);
}

// korvex-modem, started with the options given. It records everything it receives into a file
// of its own temporary directory.
class ModemSimulator {
 public:
  // Throws std::runtime_error when the simulator does not start or names no device.
  ModemSimulator(const std::string& binary, std::vector<std::string> options = {});
  ~ModemSimulator();
  ModemSimulator(const ModemSimulator&) = delete;
  ModemSimulator& operator=(const ModemSimulator&) = delete;

  // The first line it printed: a pseudo-terminal path or "tcp:127.0.0.1:<port>"; the value
  // for KORVEX_COM<n>.
  const std::string& device() const { return device_; }
  bool overTcp() const { return device_.starts_with("tcp:"); }
  int tcpPort() const;
  pid_t pid() const { return pid_; }
  const std::string& recordPath() const { return recordPath_; }
  // Every byte it has received so far.
  std::string recorded() const { return readFileBytes(recordPath_); }
  // Waits until it has received at least `bytes`.
  bool waitForRecorded(std::string_view bytes, Millis timeout = generousTimeout) const;

  // SIGTERM, then waits; its exit code (the first result again on later calls).
  int stop();
  // Waits for it to end by itself (--exit-after, a hang-up); its exit code, or nothing.
  std::optional<int> waitForExit(Millis timeout = generousTimeout);

 private:
  TempDir dir_;
  std::string recordPath_;
  pid_t pid_ = -1;
  UniqueFd stdout_;
  std::string device_;
  std::optional<int> exitCode_;
};

// A client of the simulator's line: the pseudo-terminal opened raw (O_RDWR | O_NOCTTY), or a
// TCP connection.
class ModemConnection {
 public:
  explicit ModemConnection(const std::string& device);
  ModemConnection(const ModemConnection&) = delete;
  ModemConnection& operator=(const ModemConnection&) = delete;

  void send(std::string_view bytes);
  // Everything up to and including `marker`; bytes after it stay for the next read. Stops early,
  // with what came, when the line hangs up or the time-out passes.
  std::string readUntil(std::string_view marker, Millis timeout = generousTimeout);
  // Exactly `count` bytes, or fewer on hang-up or time-out.
  std::string readCount(std::size_t count, Millis timeout = generousTimeout);
  // Everything until the line hangs up.
  std::string readToHangUp(Millis timeout = generousTimeout);
  // What has arrived by now, without waiting.
  std::string readWaiting();

  bool hungUp() const { return hungUp_; }
  // The TCP peer reset the connection (rather than closing it).
  bool wasReset() const { return wasReset_; }
  int fd() const { return fd_.get(); }

 private:
  // Reads what the line offers within the time-out into buffer_; false on hang-up or time-out.
  bool fill(Millis timeout);

  UniqueFd fd_;
  std::string buffer_;
  bool hungUp_ = false;
  bool wasReset_ = false;
};

enum class OutputMode {
  plain,     // standard output and standard error are pipes
  file,      // standard output is a regular file, standard error a pipe
  terminal,  // both are a fresh pseudo-terminal, the child's controlling terminal, 80x25
};

struct RunOptions {
  // The position the terminal reports for ESC [6n.
  int cursorRow = 1;
  int cursorColumn = 1;
  bool answerCursorQueries = true;
  Millis timeout = generousTimeout;
  // Empty: the test's own working directory.
  std::string workingDirectory;
};

struct RunResult {
  int exitCode = -1;  // the exit status, or 128 + signal
  bool signalled = false;
  int signal = 0;
  bool timedOut = false;
  // Standard output; in terminal mode everything that reached the terminal, standard error too.
  std::string output;
  std::string errorOutput;
  int cursorQueries = 0;
};

// Runs a program with standard input from /dev/null and the environment of the test plus
// `extraEnv` (which replaces variables of the same name). A run beyond the time-out is killed
// and fails the current test.
// A run in `dir` as its working directory, within `timeout`.
RunOptions inDirectory(const TempDir& dir, Millis timeout = generousTimeout);

RunResult runProgram(const std::string& binary, const std::vector<std::string>& args,
                     const Environment& extraEnv = {}, OutputMode mode = OutputMode::plain,
                     const RunOptions& options = {});

}  // namespace korvex::e2e
