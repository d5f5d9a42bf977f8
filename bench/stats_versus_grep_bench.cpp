// korvex-stats against `grep -c KORVEX` on the same large mailer log, side by side in one run:
// each iteration runs grep, then korvex-stats, on a log already in the page cache, and the
// counters give both times and their ratio. The logs are made here, in a temporary directory
// (TMPDIR), of KORVEX_STATS_BENCH_BYTES bytes each (1 GiB unless set), and removed at the end;
// with KORVEX_STATS_BENCH_DIR set they are made there once and kept for later runs.
//   typical       25 mailer lines per call, KORVEX's short entry for three calls in four and
//                 the long ZyXEL report for the fourth, a not-listening entry every tenth call
//   long_reports  12 mailer lines per call, every call with the long ZyXEL report
// The summary is measured as it runs (a reader for each processor, up to 8) and, for contrast,
// under taskset on one processor (one reader from start to end).
// Both programs write to a file: grep stops at its first match when its output is /dev/null.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/first_processor.h"

extern char** environ;

namespace {

const std::string statsBinary = KORVEX_STATS_BINARY;
const std::string reportHeader = "----------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE";
const std::string shortHeader = "--------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE";

std::string stamp(unsigned seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600 % 24, seconds / 60 % 60,
                seconds % 60);
  return text;
}

std::string reportEntry(const std::vector<std::string>& lines, const std::string& at) {
  std::string out = " \r\n" + reportHeader + "\r\n";
  for (std::size_t i = 0; i < lines.size(); ++i)
    out += (i == 0 ? "+ " : "  ") + at + "  " + lines[i] + "\r\n";
  return out + " \r\n";
}

const std::vector<std::string> reasons = {"Local Hang Up", "Remote Hang Up", "Lost Carrier",
                                          "Local Hang-up", "Retrain Failed", "No Answer Tone"};
const std::vector<std::string> speeds = {"Connect 14400/ARQ/V42b", "Connect 16800/ARQ/V42b",
                                         "Connect 2400", "Connect 19200/ARQ/V42b/ZyX",
                                         "Connect 9600/ARQ"};

std::vector<std::string> zyxelReport(unsigned call) {
  const auto row = [](std::string left, unsigned a, std::string right, unsigned b) {
    std::string l = left + std::string(24 - left.size() - std::to_string(a).size(), ' ') +
                    std::to_string(a) + "   ";
    return l + right + std::string(22 - right.size() - std::to_string(b).size(), ' ') +
           std::to_string(b);
  };
  return {"ATI2",
          "",
          "ZyXEL U-MODEM LINK STATUS REPORT",
          "",
          row("Chars Sent", 19232 + call % 977, "Chars Received", 104775 + call % 331),
          row("Octets Sent", 18560 + call % 977, "Octets Received", 101234 + call % 331),
          row("Blocks Sent", 160 + call % 17, "Blocks Received", 812 + call % 29),
          row("Blocks Resent", call % 5, "Max Outstanding", 8),
          row("Max Block Size", 256, "Retrain Requested", call % 3 == 0 ? 1 : 0),
          row("Link Duration", 1 + call % 40, "Retrain Granted", call % 7 == 0 ? 1 : 0),
          row("T401 Timeouts", 0, "T402 Timeouts", 0),
          row("FCS Errors", call % 4, "Round Trip Delay", 12),
          row("Xmitter Underrun", 0, "Receiver Overrun", 0),
          "Last Speed/Protocol " + speeds[call % speeds.size()],
          "Disconnect Reason   " + reasons[call % reasons.size()]};
}

std::string mailerLines(unsigned count, unsigned call, unsigned at) {
  std::string out;
  for (unsigned i = 0; i < count; ++i) {
    out += (i == 0 ? "+ " : "  ") + stamp(at + i) + " BINKP  session " + std::to_string(call) +
           ": sending " + std::to_string(100 + i) + "fe2a.su0 (" + std::to_string(4096 + i * 7) +
           " bytes), 2:5020/" + std::to_string(call % 9000) + "\r\n";
  }
  return out;
}

// One call's share of a log of the given shape.
std::string call(const std::string& shape, unsigned number) {
  const unsigned at = 3600 * 8 + number * 37;
  if (shape == "typical") {
    std::string out = mailerLines(25, number, at);
    if (number % 10 == 9) out += " \r\n" + shortHeader + "\r\n" + stamp(at + 30) + "  ";
    if (number % 4 == 3) return out + reportEntry(zyxelReport(number), stamp(at + 31));
    return out +
           reportEntry({"Disconnect Reason   " + reasons[number % reasons.size()]}, stamp(at + 31));
  }
  return mailerLines(12, number, at) + reportEntry(zyxelReport(number), stamp(at + 31));
}

std::uintmax_t logBytes() {
  const char* value = std::getenv("KORVEX_STATS_BENCH_BYTES");
  return value != nullptr && *value != '\0' ? std::stoull(value) : (std::uintmax_t{1} << 30);
}

class LogFiles {
 public:
  LogFiles() {
    const char* kept = std::getenv("KORVEX_STATS_BENCH_DIR");
    if (kept != nullptr && *kept != '\0') {
      dir_ = kept;
      keep_ = true;
      std::filesystem::create_directories(dir_);
      return;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/korvex-stats-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
  }
  ~LogFiles() {
    if (!keep_) std::filesystem::remove_all(dir_);
  }

  // The log of `shape`, written once.
  const std::string& log(const std::string& shape) {
    const std::string path = dir_ + "/" + shape + ".log";
    const bool madeBefore =
        keep_ && std::filesystem::exists(path) && std::filesystem::file_size(path) >= logBytes();
    if (made_.count(shape) == 0 && madeBefore) made_[shape] = path;
    if (made_.count(shape) == 0) {
      std::ofstream out(path, std::ios::binary);
      std::string buffer;
      std::uintmax_t written = 0;
      for (unsigned number = 0; written < logBytes(); ++number) {
        buffer += call(shape, number);
        if (buffer.size() >= (1 << 20)) {
          out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
          written += buffer.size();
          buffer.clear();
        }
      }
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      if (!out) throw std::runtime_error("cannot write " + path);
      made_[shape] = path;
    }
    return made_[shape];
  }
  std::string output(const std::string& name) const { return dir_ + "/" + name + ".out"; }

 private:
  std::string dir_;
  bool keep_ = false;
  std::map<std::string, std::string> made_;
};

LogFiles& logFiles() {
  static LogFiles files;
  return files;
}

// Runs a program with its standard output in `output`; its wall time in seconds.
double timedRun(const std::vector<std::string>& args, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed");
  return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void statsVersusGrep(benchmark::State& state, const std::string& shape,
                     const std::vector<std::string>& options, bool oneProcessor = false) {
  const std::string& log = logFiles().log(shape);
  std::vector<std::string> statsArgs;
  // On one processor korvex-stats has one reader, which goes through the log from start to end.
  if (oneProcessor) statsArgs = {"taskset", "-c", korvex::support::firstProcessor()};
  statsArgs.push_back(statsBinary);
  statsArgs.insert(statsArgs.end(), options.begin(), options.end());
  statsArgs.push_back(log);
  const std::vector<std::string> grepArgs = {"grep", "-c", "KORVEX", log};
  // Both read the log once before, so that it is in the page cache for both.
  timedRun(grepArgs, logFiles().output("grep"));
  timedRun(statsArgs, logFiles().output("stats"));
  std::vector<double> grepTimes;
  std::vector<double> statsTimes;
  std::vector<double> ratios;
  for (auto _ : state) {
    const double grepTime = timedRun(grepArgs, logFiles().output("grep"));
    const double statsTime = timedRun(statsArgs, logFiles().output("stats"));
    state.SetIterationTime(statsTime);
    grepTimes.push_back(grepTime);
    statsTimes.push_back(statsTime);
    ratios.push_back(statsTime / grepTime);
  }
  state.counters["log_MB"] = static_cast<double>(std::filesystem::file_size(log)) / 1e6;
  state.counters["grep_s"] = median(grepTimes);
  state.counters["stats_s"] = median(statsTimes);
  state.counters["ratio"] = median(ratios);
  state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
}

void registerAll() {
  for (const char* shape : {"typical", "long_reports"}) {
    benchmark::RegisterBenchmark(
        (std::string("statsVersusGrep/summary/") + shape).c_str(),
        [shape](benchmark::State& state) { statsVersusGrep(state, shape, {}); })
        ->Iterations(7)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        (std::string("statsVersusGrep/summary_one_processor/") + shape).c_str(),
        [shape](benchmark::State& state) { statsVersusGrep(state, shape, {}, true); })
        ->Iterations(7)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  for (const char* form : {"--csv", "--json"}) {
    benchmark::RegisterBenchmark(
        (std::string("statsVersusGrep/") + (form + 2) + "/typical").c_str(),
        [form](benchmark::State& state) { statsVersusGrep(state, "typical", {form}); })
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

const int registered = (registerAll(), 0);

}  // namespace
