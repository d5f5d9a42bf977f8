// korvex-stats beside the tools a sysop knows, on the same large mailer log in the page cache,
// every program on one processor (taskset -c) and side by side in one iteration:
//   `grep -c Disconnect LOG`   a search that reads every byte and looks at few of them
//   `dd if=LOG bs=64k of=/dev/null`   the copy out of the page cache alone
//   `wc -l LOG`   the copy and the count of the line ends, the least a reader of lines does
//   `zcat LOG.gz >/dev/null`   gzip's own inflating, for the gzip log
// The counters give each time, korvex-stats's ratios to them, and its peak memory (the largest
// resident set of the process). The logs are made here, in a temporary directory (TMPDIR), of
// KORVEX_STATS_BENCH_BYTES bytes each (1 GiB unless set), and removed at the end; with
// KORVEX_STATS_BENCH_DIR set they are made there once and kept for later runs. The shapes:
//   typical       25 mailer lines per call, KORVEX's short entry for three calls in four and
//                 the long ZyXEL report for the fourth, a not-listening entry every tenth call
//   long_reports  12 mailer lines per call, every call with the long ZyXEL report
//   long_twenty   20 mailer lines per call, every call with the long ZyXEL report
//   dated         the typical log with a date in binkd's style before every mailer line's time
// `size/…` reads a tenth of the typical log and the whole of it, for the time per byte.
// With KORVEX_STATS_BENCH_BEFORE set to another korvex-stats (an earlier build), that program
// runs beside in every iteration too, with the same options (`before_s`, `x_before`), so that a
// change is measured against what it replaces under the same load.
// korvex-stats, grep and wc write to a file: grep stops at its first match when its output is
// /dev/null.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/unique_fd.h"
#include "support/child_process.h"
#include "support/first_processor.h"
#include "support/program_path.h"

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

// The mailer's lines of a call; `dated`: in binkd's style, a date before each time.
std::string mailerLines(unsigned count, unsigned call, unsigned at, bool dated = false) {
  std::string out;
  static const std::array<std::string, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const unsigned day = at / 86400;
  const std::string date =
      dated ? std::to_string(1 + day % 28) + " " + months[day / 28 % 12] + " " : std::string();
  for (unsigned i = 0; i < count; ++i) {
    out += (i == 0 ? "+ " : "  ") + date + stamp(at + i) + " BINKP  session " +
           std::to_string(call) + ": sending " + std::to_string(100 + i) + "fe2a.su0 (" +
           std::to_string(4096 + i * 7) + " bytes), 2:5020/" + std::to_string(call % 9000) + "\r\n";
  }
  return out;
}

// One call's share of a log of the given shape.
std::string call(const std::string& shape, unsigned number) {
  const unsigned at = 3600 * 8 + number * 37;
  if (shape == "typical" || shape == "dated") {
    std::string out = mailerLines(25, number, at, shape == "dated");
    if (number % 10 == 9) out += " \r\n" + shortHeader + "\r\n" + stamp(at + 30) + "  ";
    if (number % 4 == 3) return out + reportEntry(zyxelReport(number), stamp(at + 31));
    return out +
           reportEntry({"Disconnect Reason   " + reasons[number % reasons.size()]}, stamp(at + 31));
  }
  const unsigned lines = shape == "long_twenty" ? 20 : 12;
  return mailerLines(lines, number, at) + reportEntry(zyxelReport(number), stamp(at + 31));
}

std::uintmax_t logBytes() {
  const char* value = std::getenv("KORVEX_STATS_BENCH_BYTES");
  return value != nullptr && *value != '\0' ? std::stoull(value) : (std::uintmax_t{1} << 30);
}

struct Timed {
  double seconds = 0;
  double maxResidentMB = 0;
};

// The file `output`, emptied, for a program's standard output.
korvex::UniqueFd openOutput(const std::string& output) {
  korvex::UniqueFd file(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file) throw std::runtime_error("cannot write " + output);
  return file;
}

// Runs a program found on PATH with its standard output on `output`: its end, once it exited 0.
korvex::support::ChildEnd runToFile(const std::vector<std::string>& command, int output) {
  const std::optional<std::string> binary = korvex::support::findOnPath(command.front());
  if (!binary) throw std::runtime_error(command.front() + " is not installed (not on PATH)");
  korvex::support::ExecArguments call(*binary, {command.begin() + 1, command.end()});
  const pid_t pid = korvex::support::startChild(call, {.output = output});
  // A bound far beyond any run of these programs on these logs.
  std::optional<korvex::support::ChildEnd> end = korvex::support::waitForChildEnd(
      pid, std::chrono::steady_clock::now() + std::chrono::hours(1));
  if (!end) end = korvex::support::killChild(pid);
  if (!WIFEXITED(end->waitStatus) || WEXITSTATUS(end->waitStatus) != 0) {
    throw std::runtime_error(command.front() + " failed");
  }
  return *end;
}

korvex::support::ChildEnd runToFile(const std::vector<std::string>& command,
                                    const std::string& output) {
  const korvex::UniqueFd file = openOutput(output);
  return runToFile(command, file.get());
}

// Runs a program on the first processor with its standard output in `output`. The clock runs
// from the program's start to its end: emptying the output file of the run before (some 150 MB
// of rows for the 1 GiB log) is no part of it.
Timed timedRun(const std::vector<std::string>& command, const std::string& output) {
  std::vector<std::string> args = {"taskset", "-c", korvex::support::firstProcessor()};
  args.insert(args.end(), command.begin(), command.end());
  const korvex::UniqueFd file = openOutput(output);
  const auto start = std::chrono::steady_clock::now();
  const korvex::support::ChildEnd end = runToFile(args, file.get());
  const auto finish = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(finish - start).count(),
          static_cast<double>(end.maxResidentKilobytes) / 1024.0};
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

  // The log of `shape` with `bytes` bytes at least, written once.
  const std::string& log(const std::string& shape, std::uintmax_t bytes = logBytes()) {
    const std::string key = shape + "-" + std::to_string(bytes);
    const std::string path = dir_ + "/" + key + ".log";
    if (made_.count(key) != 0) return made_[key];
    if (!(keep_ && std::filesystem::exists(path) && std::filesystem::file_size(path) >= bytes)) {
      std::ofstream out(path, std::ios::binary);
      std::string buffer;
      std::uintmax_t written = 0;
      for (unsigned number = 0; written < bytes; ++number) {
        buffer += call(shape, number);
        if (buffer.size() >= (1 << 20) || written + buffer.size() >= bytes) {
          out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
          written += buffer.size();
          buffer.clear();
        }
      }
      if (!out) throw std::runtime_error("cannot write " + path);
    }
    made_[key] = path;
    return made_[key];
  }

  // The log of `shape` compressed by gzip(1) as logrotate leaves it.
  const std::string& gzipLog(const std::string& shape) {
    const std::string& plain = log(shape);
    const std::string path = plain + ".gz";
    if (made_.count(path) != 0) return made_[path];
    if (!(keep_ && std::filesystem::exists(path))) {
      runToFile({"gzip", "-c", plain}, path);
    }
    made_[path] = path;
    return made_[path];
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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The commands run side by side, the first of them korvex-stats; each iteration runs each once.
// Counters: each one's median time, and korvex-stats's ratio to each of the others.
using Commands = std::vector<std::pair<std::string, std::vector<std::string>>>;

void sideBySide(benchmark::State& state, const std::string& log, const Commands& commands) {
  // Each reads the log once before, so that it is in the page cache for all.
  // grep's output goes to a file (at /dev/null GNU grep stops at its first match), zcat's to
  // /dev/null as a sysop measures it.
  const auto outputOf = [](const std::string& name) {
    return name == "zcat" ? std::string("/dev/null") : logFiles().output(name);
  };
  for (const auto& [name, command] : commands) timedRun(command, outputOf(name));
  std::map<std::string, std::vector<double>> times;
  std::map<std::string, std::vector<double>> ratios;
  double peakMB = 0;
  for (auto _ : state) {
    std::vector<double> round;
    for (const auto& [name, command] : commands) {
      const Timed run = timedRun(command, outputOf(name));
      round.push_back(run.seconds);
      times[name].push_back(run.seconds);
      if (&name == &commands.front().first) peakMB = std::max(peakMB, run.maxResidentMB);
    }
    state.SetIterationTime(round.front());
    for (std::size_t i = 1; i < commands.size(); ++i) {
      ratios[commands[i].first].push_back(round.front() / round[i]);
    }
  }
  state.counters["log_MB"] = static_cast<double>(std::filesystem::file_size(log)) / 1e6;
  for (const auto& [name, values] : times) state.counters[name + "_s"] = median(values);
  for (const auto& [name, values] : ratios) {
    state.counters["x_" + name] = median(values);
    state.counters["x_" + name + "_max"] = *std::max_element(values.begin(), values.end());
  }
  state.counters["stats_peak_MB"] = peakMB;
}

std::vector<std::string> stats(std::vector<std::string> options, const std::string& log,
                               const std::string& binary = statsBinary) {
  options.insert(options.begin(), binary);
  options.push_back(log);
  return options;
}

// The commands, and the earlier korvex-stats with the options of the first where one is given.
Commands withBefore(Commands commands) {
  const char* before = std::getenv("KORVEX_STATS_BENCH_BEFORE");
  if (before != nullptr && *before != '\0') {
    std::vector<std::string> command = commands.front().second;
    command.front() = before;
    commands.emplace_back("before", command);
  }
  return commands;
}

void summaryBesideTools(benchmark::State& state, const std::string& shape) {
  const std::string& log = logFiles().log(shape);
  sideBySide(state, log,
             withBefore({{"stats", stats({}, log)},
                         {"grep", {"grep", "-c", "Disconnect", log}},
                         {"wc_l", {"wc", "-l", log}},
                         {"dd", {"dd", "if=" + log, "bs=64k", "of=/dev/null", "status=none"}}}));
}

void gzipBesideZcat(benchmark::State& state) {
  const std::string& log = logFiles().gzipLog("typical");
  sideBySide(state, log, withBefore({{"stats", stats({}, log)}, {"zcat", {"zcat", log}}}));
}

void rowsBesideSummary(benchmark::State& state, const std::string& form) {
  const std::string& log = logFiles().log("typical");
  sideBySide(state, log,
             withBefore({{form.substr(2), stats({form}, log)}, {"summary", stats({}, log)}}));
}

// The dated log's summary beside the tools, and its figures week by week beside the summary.
void datedBesideTools(benchmark::State& state) {
  const std::string& log = logFiles().log("dated");
  sideBySide(state, log,
             {{"stats", stats({}, log)},
              {"grep", {"grep", "-c", "Disconnect", log}},
              {"dd", {"dd", "if=" + log, "bs=64k", "of=/dev/null", "status=none"}}});
}

void weeksBesideSummary(benchmark::State& state, const std::string& form) {
  const std::string& log = logFiles().log("dated");
  std::vector<std::string> byWeek = {"--by", "week"};
  if (!form.empty()) byWeek.push_back(form);
  sideBySide(state, log, {{"weeks", stats(byWeek, log)}, {"summary", stats({}, log)}});
}

void tenthBesideWhole(benchmark::State& state) {
  const std::string& whole = logFiles().log("typical");
  const std::string& tenth = logFiles().log("typical", logBytes() / 10);
  sideBySide(state, whole, {{"whole", stats({}, whole)}, {"tenth", stats({}, tenth)}});
}

void registerAll() {
  const auto add = [](const std::string& name, auto run, int iterations) {
    benchmark::RegisterBenchmark(name.c_str(), run)
        ->Iterations(iterations)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  for (const std::string shape : {"typical", "long_reports", "long_twenty"}) {
    add(
        "stats/summary/" + shape, [shape](benchmark::State& s) { summaryBesideTools(s, shape); },
        7);
  }
  add("stats/gzip/typical", gzipBesideZcat, 5);
  for (const std::string form : {"--csv", "--json"}) {
    add(
        "stats/" + form.substr(2) + "/typical",
        [form](benchmark::State& s) { rowsBesideSummary(s, form); }, 5);
  }
  add("stats/size/typical", tenthBesideWhole, 5);
  add("stats/summary/dated", datedBesideTools, 7);
  add(
      "stats/by_week/dated", [](benchmark::State& s) { weeksBesideSummary(s, ""); }, 5);
  add(
      "stats/by_week_csv/dated", [](benchmark::State& s) { weeksBesideSummary(s, "--csv"); }, 5);
}

const int registered = (registerAll(), 0);

}  // namespace
