#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/files/posix_log_files.h"
#include "posix_log_files_fixture.h"
#include "report/log_appender.h"

namespace korvex {
namespace {

using logtest::ChildProcess;
using logtest::kUnexpected;
using logtest::Pipe;
using logtest::readFile;
using logtest::TempDirectory;

constexpr int kWriters = 5;
constexpr int kEntriesPerWriter = 40;
constexpr int kMailerLines = 3000;

// A few KB of lines, each naming its writer, entry and line, of a length that varies by entry.
std::string entryText(int writer, int entry) {
  std::string text;
  int lines = 20 + (entry * 7) % 23;
  for (int line = 0; line < lines; ++line) {
    char head[40];
    std::snprintf(head, sizeof head, "W%d E%03d L%02d ", writer, entry, line);
    std::string row = head;
    row.append(static_cast<std::size_t>(60 + (writer + line) % 40),
               static_cast<char>('a' + writer));
    text += row + "\r\n";
  }
  return text;
}

std::string mailerLine(int number) {
  char line[32];
  std::snprintf(line, sizeof line, "mailer %05d\r\n", number);
  return line;
}

// Walks the log and names the first entry or line that is not whole, out of order or missing;
// empty when every one is there once and in one piece.
std::string firstFault(const std::string& log) {
  std::vector<int> nextEntry(kWriters, 0);
  int nextMailer = 0;
  std::size_t position = 0;
  while (position < log.size()) {
    std::string expected;
    if (log.compare(position, 7, "mailer ") == 0) {
      if (nextMailer == kMailerLines) return "extra mailer line at " + std::to_string(position);
      expected = mailerLine(nextMailer++);
    } else if (log[position] == 'W' && position + 1 < log.size()) {
      int writer = log[position + 1] - '0';
      if (writer < 0 || writer >= kWriters || nextEntry[writer] == kEntriesPerWriter) {
        return "unknown entry at " + std::to_string(position);
      }
      expected = entryText(writer, nextEntry[writer]++);
    } else {
      return "stray bytes at " + std::to_string(position);
    }
    if (log.compare(position, expected.size(), expected) != 0) {
      return "broken at " + std::to_string(position) + ", expected " + expected.substr(0, 20);
    }
    position += expected.size();
  }
  for (int writer = 0; writer < kWriters; ++writer) {
    if (nextEntry[writer] != kEntriesPerWriter) {
      return "writer " + std::to_string(writer) + " has " + std::to_string(nextEntry[writer]);
    }
  }
  if (nextMailer != kMailerLines) return "mailer has " + std::to_string(nextMailer);
  return "";
}

int appendEntries(const std::string& path, int writer) {
  PosixLogFiles files;
  // Half the writers keep the log open for all their entries, half open it for each one.
  bool keepOpen = writer % 2 == 1;
  std::unique_ptr<LogFile> file;
  for (int entry = 0; entry < kEntriesPerWriter; ++entry) {
    if (!file || !keepOpen) file = files.open(path, Sharing::denyNone);
    if (!file) return kUnexpected;
    file->append(entryText(writer, entry));
  }
  return 0;
}

int appendMailerLines(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0) return kUnexpected;
  for (int number = 0; number < kMailerLines; ++number) {
    std::string line = mailerLine(number);
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      return kUnexpected;
    }
  }
  return 0;
}

TEST(PosixLogFilesConcurrencyTest, EntriesOfManyWritersLandWholeAndNoneIsLost) {
  TempDirectory dir;
  std::string path = dir.file("BINK.LOG");
  PosixLogFiles().create(path);

  std::size_t expectedSize = 0;
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int entry = 0; entry < kEntriesPerWriter; ++entry) {
      expectedSize += entryText(writer, entry).size();
    }
  }
  for (int number = 0; number < kMailerLines; ++number) expectedSize += mailerLine(number).size();

  // Declared before the gate so that, on an early return, the gate closes and the children run
  // to their end before they are waited for.
  std::vector<std::unique_ptr<ChildProcess>> children;
  Pipe gate;
  auto afterGate = [&gate](const std::function<int()>& work) {
    return [&gate, work] {
      gate.closeWrite();
      gate.awaitClose();
      return work();
    };
  };
  for (int writer = 0; writer < kWriters; ++writer) {
    children.push_back(std::make_unique<ChildProcess>(
        afterGate([&path, writer] { return appendEntries(path, writer); })));
  }
  children.push_back(
      std::make_unique<ChildProcess>(afterGate([&path] { return appendMailerLines(path); })));
  gate.closeWrite();

  for (std::size_t i = 0; i < children.size(); ++i) EXPECT_EQ(children[i]->wait(), 0) << i;
  std::string log = readFile(path);
  EXPECT_EQ(log.size(), expectedSize);
  EXPECT_EQ(firstFault(log), "");
}

// Several KORVEX runs at once over a log that ends in an end-of-file mark: the first entry covers
// the mark, every other one goes after it, and none covers another.
TEST(PosixLogFilesConcurrencyTest, EntriesOverAnEndOfFileMarkLandWholeAndNoneIsLost) {
  constexpr int kRuns = 8;
  constexpr int kRounds = 10;
  const std::string head = "mailer line\r\n";
  for (int round = 0; round < kRounds; ++round) {
    TempDirectory dir;
    std::string path = dir.file("BINK.LOG");
    logtest::writeFile(path, head + "\x1a");
    std::vector<std::unique_ptr<ChildProcess>> children;
    Pipe gate;
    for (int run = 0; run < kRuns; ++run) {
      children.push_back(std::make_unique<ChildProcess>([&gate, &path, run] {
        gate.closeWrite();
        gate.awaitClose();
        PosixLogFiles files;
        LogAppender log(files, path, Sharing::denyNone);
        log.append(entryText(run, 0));
        return 0;
      }));
    }
    gate.closeWrite();
    for (auto& child : children) EXPECT_EQ(child->wait(), 0) << "round " << round;
    std::string log = readFile(path);
    ASSERT_TRUE(log.starts_with(head)) << "round " << round;
    std::size_t position = head.size();
    std::vector<bool> seen(kRuns, false);
    while (position < log.size() && log[position] == 'W') {
      int run = log[position + 1] - '0';
      ASSERT_TRUE(run >= 0 && run < kRuns && !seen[run]) << "round " << round;
      std::string expected = entryText(run, 0);
      ASSERT_EQ(log.compare(position, expected.size(), expected), 0)
          << "round " << round << ", entry of run " << run << " at " << position;
      seen[run] = true;
      position += expected.size();
    }
    EXPECT_EQ(position, log.size()) << "round " << round << ": stray bytes";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kRuns) << "round " << round;
  }
}

}  // namespace
}  // namespace korvex
