// The cost of dating a mailer's log: every line looked at for a date and every entry dated,
// beside a pass that only cuts the same log into lines. The log mixes binkd's lines, the
// stamped lines of KORVEX's entries and lines in no dated form.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "stats/entry_dating.h"

namespace korvex::bench {
namespace {

// Like the typical log of korvex-stats's benchmark: per call 25 binkd lines, then KORVEX's
// entry, the short one (2 lines) for three calls in four and the long one (16 lines) for the
// fourth.
std::string mixedLog(std::size_t bytes) {
  std::string log;
  log.reserve(bytes + 4096);
  unsigned second = 0;
  unsigned call = 0;
  char line[160];
  while (log.size() < bytes) {
    for (int i = 0; i < 25; ++i, second += 3) {
      const unsigned h = second / 3600 % 24;
      const unsigned m = second / 60 % 60;
      const unsigned s = second % 60;
      std::snprintf(line, sizeof line,
                    "%c %02u Dec %02u:%02u:%02u [30287] trying 127.0.0.1 [127.0.0.1]:24554...\n",
                    i == 0 ? '+' : ' ', 21 + second / 86400 % 7, h, m, s);
      log += line;
    }
    const int entryLines = ++call % 4 == 0 ? 16 : 2;
    for (int i = 0; i < entryLines; ++i) {
      std::snprintf(line, sizeof line, "%02u:%02u:%02u  Last Disconnect Reason: Local Hang Up\n",
                    second / 3600 % 24, second / 60 % 60, second % 60);
      log += line;
    }
  }
  return log;
}

template <typename PerLine>
void eachLine(std::string_view log, PerLine perLine) {
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    perLine(log.substr(0, end));
    log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);
  }
}

void cutIntoLines(benchmark::State& state) {
  const std::string log = mixedLog(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::size_t lines = 0;
    eachLine(log, [&](std::string_view line) {
      benchmark::DoNotOptimize(line.data());
      ++lines;
    });
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}

void datedLines(benchmark::State& state) {
  const std::string log = mixedLog(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    stats::EntryDating dating;
    dating.startFile({stats::CalendarDate{2026, 12, 31}, std::nullopt}, false);
    std::size_t dated = 0;
    bool inEntry = false;
    eachLine(log, [&](std::string_view line) {
      // As the reader will: an entry's first stamped line dates the entry, its other lines are
      // no mailer's lines.
      const bool stamped = line.size() > 10 && line[2] == ':' && line[8] == ' ';
      if (stamped && !inEntry) dated += dating.entry(line.substr(0, 8)).has_value();
      if (!stamped) dating.line(line);
      inEntry = stamped;
    });
    benchmark::DoNotOptimize(dated);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}

// As the reader hands them over: the mailer's lines between two entries in one block, then the
// entry's first stamp. The blocks are found before the clock runs (the reader finds them anyway),
// so that the time is the dating's alone.
void datedBlocks(benchmark::State& state) {
  const std::string log = mixedLog(static_cast<std::size_t>(state.range(0)));
  struct Entry {
    std::string_view before;  // the mailer's lines since the entry before
    std::string_view stamp;
  };
  std::vector<Entry> entries;
  std::size_t blockFrom = 0;
  bool inEntry = false;
  eachLine(log, [&](std::string_view line) {
    const auto at = static_cast<std::size_t>(line.data() - log.data());
    const bool stamped = line.size() > 10 && line[2] == ':' && line[8] == ' ';
    if (stamped && !inEntry)
      entries.push_back(
          {std::string_view(log).substr(blockFrom, at - blockFrom), line.substr(0, 8)});
    if (stamped) blockFrom = at + line.size() + 1;
    inEntry = stamped;
  });
  for (auto _ : state) {
    stats::EntryDating dating;
    dating.startFile({stats::CalendarDate{2026, 12, 31}, std::nullopt}, false);
    std::size_t dated = 0;
    for (const Entry& entry : entries) {
      dating.block(entry.before);
      dated += dating.entry(entry.stamp).has_value();
    }
    benchmark::DoNotOptimize(dated);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}

BENCHMARK(cutIntoLines)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(datedLines)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(datedBlocks)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvex::bench
