#pragma once

// Whole runs of a korvex binary against the modem simulator with standard output on a pipe or a
// pseudo-terminal that the benchmark reads as fast as it can (answering cursor position
// queries), and what each run cost: CPU time, and write calls of the whole process.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/unique_fd.h"
#include "simulator_process.h"
#include "support/temp_dir.h"

namespace korvex::bench {

using Millis = std::chrono::milliseconds;

enum class ConsoleTarget { pipe, pseudoTerminal };

struct RunFigures {
  bool ok = false;
  std::string failure;
  double cpuMs = 0;       // user and system time of the run
  long writeCalls = 0;    // write(2) and its relatives, every descriptor (/proc/PID/io syscw)
  std::size_t shown = 0;  // bytes that reached the benchmark's end of standard output
};

// korvex-modem answering every command with the bytes of a file, for as long as it lives.
class AnsweringModem {
 public:
  // `answer` empty: the simulator's own replies.
  explicit AnsweringModem(const std::string& answer);
  AnsweringModem(const AnsweringModem&) = delete;
  AnsweringModem& operator=(const AnsweringModem&) = delete;

  const std::string& device() const { return simulator_.device(); }

 private:
  std::vector<std::string> optionsFor(const std::string& answer);

  support::TempDir dir_;
  SimulatorProcess simulator_;
};

// Runs `binary COM1: <fresh log> LONG` with KORVEX_COM1 set to the modem's device, TERM=xterm
// and LANG=C.UTF-8, its standard output on `target` (a pseudo-terminal of 80 x 25 becomes its
// controlling terminal). The run must end with exit code 0 and a report entry in the log.
RunFigures runOnce(const std::string& binary, const AnsweringModem& modem, ConsoleTarget target);

// How long after its start `binary` sends its command to a modem line of the benchmark's own
// while its standard output is a pseudo-terminal that never answers the cursor question; the
// run is then ended by SIGTERM. Negative when no command came within five seconds.
double millisUntilCommand(const std::string& binary);

// The reply of `lines` one-character report lines (ATI2's echo first), and its final OK.
std::string replyOfLines(int lines);

double median(std::vector<double> values);

}  // namespace korvex::bench
