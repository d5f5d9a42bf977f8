// Several korvex runs at once on eight ports, all appending to the one log that a mailer keeps
// writing to meanwhile: every entry and every mailer line must arrive whole and on its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/e2e_harness.h"
#include "support/e2e_run_background.h"
#include "support/e2e_run_modem.h"
#include "support/e2e_run_texts.h"
#include "support/pipes.h"

namespace korvex::e2e {
namespace {

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

constexpr std::size_t portCount = 8;
constexpr int rounds = 3;

std::string mailerLine(unsigned number) {
  char line[64];
  std::snprintf(line, sizeof line, "MAILER %06u session with 2:240/%u ended\r\n", number,
                number % 1000);
  return line;
}

// Another process that appends one CR LF ended line at a time, each in one write, until it is
// stopped, as a mailer appends to its log. It takes no lock; `withMarks` makes it write a DOS
// end-of-file mark after each line, in a write of its own, as a DOS mailer closing its log does.
class Mailer {
 public:
  explicit Mailer(const std::string& log, bool withMarks = false)
      : child_([this, log, withMarks] {
          stop_.closeWrite();
          report_.closeRead();
          int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
          unsigned written = 0;
          pollfd stopped{stop_.readEnd.get(), POLLIN, 0};
          // A line about every millisecond, until the stop pipe closes.
          while (fd >= 0 && ::poll(&stopped, 1, 1) == 0) {
            std::string line = mailerLine(written);
            if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
            ++written;
            if (withMarks && ::write(fd, "\x1a", 1) != 1) break;
          }
          (void)!::write(report_.writeEnd.get(), &written, sizeof written);
          return 0;
        }) {
    stop_.closeRead();
    report_.closeWrite();
  }
  ~Mailer() { stop(); }
  Mailer(const Mailer&) = delete;
  Mailer& operator=(const Mailer&) = delete;

  // Stops it; the number of lines it wrote.
  unsigned stop() {
    if (!stop_.writeEnd) return written_;
    stop_.closeWrite();
    if (::read(report_.readEnd.get(), &written_, sizeof written_) != sizeof written_) written_ = 0;
    report_.closeRead();
    child_.wait();
    return written_;
  }

 private:
  support::Pipe stop_;
  support::Pipe report_;
  support::ChildProcess child_;
  unsigned written_ = 0;
};

TEST(KorvexLoadTest, EightRunsAndAMailerShareOneLogAndNothingIsLostOrMixed) {
  TempDir dir;
  const std::string log = dir.file("mailer.log");
  std::vector<std::unique_ptr<ModemSimulator>> modems;
  std::vector<std::string> entries;
  Environment ports;
  for (std::size_t port = 1; port <= portCount; ++port) {
    std::vector<std::string> options{"--reason", "Remote Hang Up on COM" + std::to_string(port)};
    // Half of the ports are pseudo-terminals, half TCP serial servers.
    if (port > portCount / 2) options.insert(options.end(), {"--tcp", "0"});
    entries.push_back(
        reportEntry(reportLinesOf(referenceReply(modemBinary, options, "ATI2\r\n"), true)));
    modems.push_back(std::make_unique<ModemSimulator>(modemBinary, options));
    ports.emplace_back("KORVEX_COM" + std::to_string(port), modems.back()->device());
  }

  Mailer mailer(log);
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::unique_ptr<BackgroundRun>> runs;
    for (std::size_t port = 1; port <= portCount; ++port) {
      runs.push_back(std::make_unique<BackgroundRun>(
          korvexBinary, std::vector<std::string>{"COM" + std::to_string(port) + ":", log, "LONG"},
          ports));
    }
    for (std::size_t port = 1; port <= portCount; ++port) {
      EXPECT_EQ(runs[port - 1]->finish().exitCode, 0) << "COM" << port << ", round " << round;
    }
  }
  const unsigned mailerLines = mailer.stop();
  EXPECT_GT(mailerLines, 0u);

  const std::string content = readFileBytes(log);
  const std::string masked = maskStamps(content);
  std::map<std::size_t, int> entriesOf;
  unsigned nextLine = 0;
  std::size_t at = 0;
  while (at < masked.size()) {
    if (masked.compare(at, 7, "MAILER ") == 0) {
      std::string expected = mailerLine(nextLine++);
      ASSERT_EQ(printable(masked.substr(at, expected.size())), printable(expected))
          << "at byte " << at;
      at += expected.size();
      continue;
    }
    std::size_t port = 0;
    while (port < portCount && masked.compare(at, entries[port].size(), entries[port]) != 0) {
      ++port;
    }
    ASSERT_LT(port, portCount) << "neither a whole entry nor a mailer line at byte " << at << ": "
                               << printable(masked.substr(at, 160));
    ++entriesOf[port + 1];
    at += entries[port].size();
  }

  EXPECT_EQ(nextLine, mailerLines) << "mailer lines in the log";
  std::size_t expectedSize = 0;
  for (unsigned line = 0; line < mailerLines; ++line) expectedSize += mailerLine(line).size();
  for (std::size_t port = 1; port <= portCount; ++port) {
    EXPECT_EQ(entriesOf[port], rounds) << "entries of COM" << port;
    expectedSize += rounds * entries[port - 1].size();
  }
  EXPECT_EQ(content.size(), expectedSize);
  EXPECT_EQ(std::filesystem::file_size(log), expectedSize);
}

// Twelve runs at once, each on a modem of its own named as the port word, over a log to which a
// mailer without any lock appends lines and marks: no byte of either is lost; an entry is whole,
// or, where the mailer appended at the very moment the run wrote over its mark, split once
// around the mailer's bytes, its first part no longer than the mark window.
TEST(KorvexLoadTest, TwelveRunsAndAnUnlockedMailerAppendingMarksLoseNoByte) {
  constexpr std::size_t runCount = 12;
  constexpr int markRounds = 3;
  constexpr std::size_t markWindow = 128;
  TempDir dir;
  const std::string log = dir.file("mailer.log");
  std::vector<std::unique_ptr<ModemSimulator>> modems;
  std::vector<std::string> entries;
  for (std::size_t run = 0; run < runCount; ++run) {
    std::vector<std::string> options{"--reason", "Remote Hang Up on line " + std::to_string(run)};
    if (run % 2 == 1) options.insert(options.end(), {"--tcp", "0"});
    entries.push_back(
        reportEntry(reportLinesOf(referenceReply(modemBinary, options, "ATI2\r\n"), true)));
    modems.push_back(std::make_unique<ModemSimulator>(modemBinary, options));
  }

  Mailer mailer(log, true);
  for (int round = 0; round < markRounds; ++round) {
    std::vector<std::unique_ptr<BackgroundRun>> runs;
    for (std::size_t run = 0; run < runCount; ++run) {
      runs.push_back(std::make_unique<BackgroundRun>(
          korvexBinary, std::vector<std::string>{modems[run]->device(), log, "LONG"},
          Environment{}));
    }
    for (std::size_t run = 0; run < runCount; ++run) {
      EXPECT_EQ(runs[run]->finish().exitCode, 0) << "run " << run << ", round " << round;
    }
  }
  const unsigned mailerLines = mailer.stop();
  EXPECT_GT(mailerLines, 0u);

  const std::string masked = maskStamps(readFileBytes(log));
  std::vector<int> entriesOf(runCount, 0);
  unsigned nextLine = 0;
  std::size_t marks = 0;
  int split = 0;
  std::size_t at = 0;
  // Takes the mailer's line or mark at `at`.
  auto takeMailerBytes = [&] {
    if (masked[at] == '\x1a') {
      ++marks;
      ++at;
      return true;
    }
    if (masked.compare(at, 7, "MAILER ") != 0) return false;
    const std::string expected = mailerLine(nextLine++);
    if (masked.compare(at, expected.size(), expected) != 0) return false;
    at += expected.size();
    return true;
  };
  while (at < masked.size()) {
    if (takeMailerBytes()) continue;
    std::size_t run = 0;
    while (run < runCount && masked.compare(at, entries[run].size(), entries[run]) != 0) ++run;
    if (run < runCount) {
      ++entriesOf[run];
      at += entries[run].size();
      continue;
    }
    const std::size_t start = at;
    std::size_t part = 0;
    while (start + part < masked.size() && part <= markWindow && masked[start + part] != '\x1a' &&
           masked.compare(start + part, 7, "MAILER ") != 0) {
      ++part;
    }
    at = start + part;
    bool between = false;
    while (at < masked.size() && takeMailerBytes()) between = true;
    run = 0;
    while (run < runCount &&
           !(masked.compare(start, part, entries[run], 0, part) == 0 &&
             masked.compare(at, entries[run].size() - part, entries[run], part) == 0)) {
      ++run;
    }
    ASSERT_TRUE(between && part > 0 && part <= markWindow && run < runCount)
        << "neither a whole entry nor a mailer line at byte " << start << ": "
        << printable(masked.substr(start, 160));
    ++entriesOf[run];
    ++split;
    at += entries[run].size() - part;
  }
  EXPECT_EQ(nextLine, mailerLines) << "mailer lines in the log";
  EXPECT_LE(marks, mailerLines) << "marks in the log";
  for (std::size_t run = 0; run < runCount; ++run) {
    EXPECT_EQ(entriesOf[run], markRounds) << "entries of run " << run;
  }
  RecordProperty("split_entries", split);
}

}  // namespace
}  // namespace korvex::e2e
