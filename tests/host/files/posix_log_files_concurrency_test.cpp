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
#include "report/end_of_file_mark.h"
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
      if (writer < 0 || writer >= kWriters ||
          nextEntry[static_cast<std::size_t>(writer)] == kEntriesPerWriter) {
        return "unknown entry at " + std::to_string(position);
      }
      expected = entryText(writer, nextEntry[static_cast<std::size_t>(writer)]++);
    } else {
      return "stray bytes at " + std::to_string(position);
    }
    if (log.compare(position, expected.size(), expected) != 0) {
      return "broken at " + std::to_string(position) + ", expected " + expected.substr(0, 20);
    }
    position += expected.size();
  }
  for (int writer = 0; writer < kWriters; ++writer) {
    if (nextEntry[static_cast<std::size_t>(writer)] != kEntriesPerWriter) {
      return "writer " + std::to_string(writer) + " has " +
             std::to_string(nextEntry[static_cast<std::size_t>(writer)]);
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
      ASSERT_TRUE(run >= 0 && run < kRuns && !seen[static_cast<std::size_t>(run)])
          << "round " << round;
      std::string expected = entryText(run, 0);
      ASSERT_EQ(log.compare(position, expected.size(), expected), 0)
          << "round " << round << ", entry of run " << run << " at " << position;
      seen[static_cast<std::size_t>(run)] = true;
      position += expected.size();
    }
    EXPECT_EQ(position, log.size()) << "round " << round << ": stray bytes";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kRuns) << "round " << round;
  }
}

// What a walk over a log of entries, mailer lines and marks found.
struct MarkRaceWalk {
  std::string fault;  // empty where every entry and line is there
  int splitEntries = 0;
  std::size_t marks = 0;
};

// The bytes of `log` around `position`, control bytes in caret notation.
std::string around(const std::string& log, std::size_t position) {
  std::size_t from = position > 40 ? position - 40 : 0;
  std::string shown;
  for (char c : log.substr(from, 80)) {
    if (static_cast<unsigned char>(c) < 0x20) {
      shown += '^';
      shown += static_cast<char>(c ^ 0x40);
    } else {
      shown += c;
    }
  }
  return shown;
}

// Walks a log that entries of kWriters writers (`entries` each), mailer lines and 1Ah marks
// share. An entry is whole, or split once where a writer without a lock appended at the moment
// it was written over a mark: its first part, no longer than the mark window, then the mailer's
// lines and marks, then the rest.
MarkRaceWalk walkMarkRace(const std::string& log, int entries, int mailerLines) {
  MarkRaceWalk walk;
  std::vector<int> nextEntry(kWriters, 0);
  int nextMailer = 0;
  std::size_t position = 0;
  // Takes the mailer line or mark at the position; false where there is none.
  auto takeMailerBytes = [&]() {
    if (log[position] == '\x1a') {
      ++walk.marks;
      ++position;
      return true;
    }
    if (log.compare(position, 7, "mailer ") != 0 || nextMailer == mailerLines) return false;
    std::string expected = mailerLine(nextMailer++);
    if (log.compare(position, expected.size(), expected) != 0) return false;
    position += expected.size();
    return true;
  };
  // The entry of `writer` next in its order; empty where it has none left.
  auto nextOf = [&](int writer) {
    if (writer < 0 || writer >= kWriters || nextEntry[static_cast<std::size_t>(writer)] == entries)
      return std::string();
    return entryText(writer, nextEntry[static_cast<std::size_t>(writer)]);
  };
  while (position < log.size()) {
    if (takeMailerBytes()) continue;
    const std::size_t start = position;
    std::string whole = position + 1 < log.size() ? nextOf(log[position + 1] - '0') : "";
    if (!whole.empty() && log.compare(position, whole.size(), whole) == 0) {
      ++nextEntry[static_cast<std::size_t>(whole[1] - '0')];
      position += whole.size();
      continue;
    }
    // A first part up to the mailer's bytes, then those bytes, then the rest of the entry.
    std::size_t part = 0;
    while (start + part < log.size() && part <= markWindow && log[start + part] != '\x1a' &&
           log.compare(start + part, 7, "mailer ") != 0) {
      ++part;
    }
    position = start + part;
    bool between = false;
    while (position < log.size() && takeMailerBytes()) between = true;
    std::string joined = log.substr(start, part) + log.substr(position, 2);
    std::string expected = joined.size() > 1 ? nextOf(joined[1] - '0') : "";
    if (expected.empty() || !between || part == 0 || part > markWindow ||
        log.compare(start, part, expected, 0, part) != 0 ||
        log.compare(position, expected.size() - part, expected, part) != 0) {
      walk.fault = "entry broken at " + std::to_string(start) + " after " + std::to_string(part) +
                   " bytes: " + around(log, start);
      return walk;
    }
    ++nextEntry[static_cast<std::size_t>(expected[1] - '0')];
    position += expected.size() - part;
    ++walk.splitEntries;
  }
  for (int writer = 0; writer < kWriters; ++writer) {
    if (nextEntry[static_cast<std::size_t>(writer)] != entries) {
      walk.fault = "writer " + std::to_string(writer) + " has " +
                   std::to_string(nextEntry[static_cast<std::size_t>(writer)]);
    }
  }
  if (nextMailer != mailerLines) walk.fault = "mailer has " + std::to_string(nextMailer);
  return walk;
}

// KORVEX runs over a log to which a mailer without any lock appends lines, each followed by a
// DOS end-of-file mark: every byte of both stays, and an entry can meet a mailer's line only in
// the one system call where it is written over a mark.
TEST(PosixLogFilesConcurrencyTest, AnUnlockedWriterAppendingMarksLosesNothingAndSplitsFewEntries) {
  constexpr int kEntries = 30;
  constexpr int kLines = 4000;
  TempDirectory dir;
  std::string path = dir.file("BINK.LOG");
  logtest::writeFile(path, "");
  std::vector<std::unique_ptr<ChildProcess>> children;
  Pipe gate;
  for (int writer = 0; writer < kWriters; ++writer) {
    children.push_back(std::make_unique<ChildProcess>([&gate, &path, writer] {
      gate.closeWrite();
      gate.awaitClose();
      PosixLogFiles files;
      for (int entry = 0; entry < kEntries; ++entry) {
        LogAppender log(files, path, Sharing::denyNone);
        log.append(entryText(writer, entry));
      }
      return 0;
    }));
  }
  children.push_back(std::make_unique<ChildProcess>([&gate, &path] {
    gate.closeWrite();
    gate.awaitClose();
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0) return kUnexpected;
    for (int number = 0; number < kLines; ++number) {
      std::string line = mailerLine(number);
      if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
          ::write(fd, "\x1a", 1) != 1) {
        return kUnexpected;
      }
    }
    return 0;
  }));
  gate.closeWrite();
  for (std::size_t i = 0; i < children.size(); ++i) EXPECT_EQ(children[i]->wait(), 0) << i;

  MarkRaceWalk walk = walkMarkRace(readFile(path), kEntries, kLines);
  EXPECT_EQ(walk.fault, "");
  EXPECT_LE(walk.marks, static_cast<std::size_t>(kLines));
  // The window is one system call: a handful of entries at most meet the mailer's line, where a
  // wider one lets a good part of them meet it.
  EXPECT_LE(walk.splitEntries, kWriters * kEntries / 8);
  RecordProperty("split_entries", walk.splitEntries);
  RecordProperty("entries", kWriters * kEntries);
}

}  // namespace
}  // namespace korvex
