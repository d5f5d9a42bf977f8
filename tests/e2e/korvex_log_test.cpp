// The shared log against everything that could cost it a byte: control bytes and end-of-file
// marks in the modem's reply, logs that end in marks or hold them as text, several runs at
// once over a mark, a full disk and a file size limit, odd files in the place of the log, and
// locks that other programs hold for a moment or for too long.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/e2e_run_background.h"
#include "support/e2e_run_texts.h"
#include "support/lock_holder.h"

namespace korvex::e2e {
namespace {

using namespace std::string_literals;

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

const std::string mailerLines = "12:00:00 BinkD session with 2:240/1 ended\r\n";
const std::vector<std::string> shortReport{"Disconnect Reason   Local Hang Up"};

RunResult runOnLog(const TempDir& dir, const std::string& logWord,
                   const std::vector<std::string>& modemOptions = {}, bool longMode = false) {
  ModemSimulator modem(modemBinary, modemOptions);
  std::vector<std::string> args{"COM1:", logWord};
  if (longMode) args.push_back("LONG");
  return runProgram(korvexBinary, args, {{"KORVEX_COM1", modem.device()}}, OutputMode::plain,
                    inDirectory(dir));
}

// What the screen shows for a log that cannot take the entry: the report is not shown.
std::string refusedOutput() {
  return printable(plainBanner() + plainUsage());
}

// --- What the log holds -----------------------------------------------------------------------

struct LogTextCase {
  std::string name;
  // What the modem answers after the echo; empty: the simulator's own report.
  std::string answer;
  bool longMode;
  std::string before;
  // The log expected after the run, given the entry with masked stamps.
  std::function<std::string(const std::string& entry)> after;
  // The report lines as the log holds them.
  std::vector<std::string> logged = shortReport;
};

void PrintTo(const LogTextCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexLogTextTest : public testing::TestWithParam<LogTextCase> {};

TEST_P(KorvexLogTextTest, TheLogHoldsTheEntryVisibleAndKeepsEveryByteBeforeIt) {
  const LogTextCase& param = GetParam();
  TempDir dir;
  writeFileBytes(dir.file("x.log"), param.before);
  std::vector<std::string> modemOptions;
  if (!param.answer.empty()) {
    writeFileBytes(dir.file("answer"), param.answer);
    modemOptions = {"--answer", dir.file("answer")};
  }
  RunResult run = runOnLog(dir, "x.log", modemOptions, param.longMode);
  EXPECT_EQ(run.exitCode, 0);
  std::string log = readFileBytes(dir.file("x.log"));
  EXPECT_EQ(printable(maskStamps(log)), printable(param.after(reportEntry(param.logged))));
}

const std::string controlReply =
    "\r\nSpeed\t14400 \x1b[2J\x1b[H\r\n"
    "OSC \x1b]52;c;a29ydmV4\x07 end\r\n"
    "NUL\0and\x1a mark\r\n"
    "lone\nLF\r\n"
    "DEL\x7f 8-bit \x80\xb0\xe9\xff\r\n"
    "Disconnect Reason   DTR dropped\r\n\r\nOK\r\n"s;
const std::vector<std::string> controlLogged{
    "ATI2",     "Speed\t14400 ^[[2J^[[H",       "OSC ^[]52;c;a29ydmV4^G end",     "NUL^@and^Z mark",
    "lone^JLF", "DEL^? 8-bit \x80\xb0\xe9\xff", "Disconnect Reason   DTR dropped"};

INSTANTIATE_TEST_SUITE_P(
    Korvex, KorvexLogTextTest,
    testing::Values(
        LogTextCase{"ControlBytesOfTheReplyInCaretForm", controlReply, true, mailerLines,
                    [](const std::string& entry) { return mailerLines + entry; }, controlLogged},
        LogTextCase{"LogEndingInOneMark", "", false, mailerLines + "\x1a",
                    [](const std::string& entry) { return mailerLines + entry; }},
        LogTextCase{"LogEndingInTwoMarks", "", false, mailerLines + "\x1a\x1a",
                    [](const std::string& entry) { return mailerLines + entry; }},
        LogTextCase{
            "MarkThatMailerLinesFollow", "", false, mailerLines + "\x1a" + mailerLines,
            [](const std::string& entry) { return mailerLines + "\x1a" + mailerLines + entry; }},
        LogTextCase{"LogOfMarksOnly", "", false, std::string(3, '\x1a'),
                    [](const std::string& entry) { return entry; }}),
    [](const auto& tested) { return tested.param.name; });

TEST(KorvexLogTextTest, AMarkInOneReplyNeverCostsTheNextEntry) {
  TempDir dir;
  writeFileBytes(dir.file("x.log"), mailerLines);
  writeFileBytes(dir.file("answer"), "\r\nDisconnect Reason   \x1a Lost\r\n\r\nOK\r\n");
  EXPECT_EQ(runOnLog(dir, "x.log", {"--answer", dir.file("answer")}).exitCode, 0);
  EXPECT_EQ(runOnLog(dir, "x.log").exitCode, 0);
  EXPECT_EQ(printable(maskStamps(readFileBytes(dir.file("x.log")))),
            printable(mailerLines + reportEntry({"Disconnect Reason   ^Z Lost"}) +
                      reportEntry(shortReport)));
}

// --- A log that only grows ----------------------------------------------------------------

// `chattr +a` on a log of the test's own, taken off again when it goes (the scratch directory
// could not be removed otherwise). `set()` is false where the file system or the user cannot.
class AppendOnly {
 public:
  explicit AppendOnly(std::string path) : path_(std::move(path)) {
    set_ = runProgram("/usr/bin/chattr", {"+a", path_}).exitCode == 0;
  }
  ~AppendOnly() {
    if (set_) runProgram("/usr/bin/chattr", {"-a", path_});
  }
  AppendOnly(const AppendOnly&) = delete;
  AppendOnly& operator=(const AppendOnly&) = delete;

  bool set() const { return set_; }

 private:
  std::string path_;
  bool set_ = false;
};

class KorvexAppendOnlyLogTest : public testing::TestWithParam<LogTextCase> {};

TEST_P(KorvexAppendOnlyLogTest, AnAppendOnlyLogTakesTheEntryAtItsEnd) {
  if (::access("/usr/bin/chattr", X_OK) != 0) GTEST_SKIP() << "no chattr(1)";
  const LogTextCase& param = GetParam();
  TempDir dir;
  writeFileBytes(dir.file("x.log"), param.before);
  AppendOnly appendOnly(dir.file("x.log"));
  if (!appendOnly.set()) {
    GTEST_SKIP() << "chattr +a refused: the file system here keeps no such flag, or the test "
                    "does not run as root";
  }
  RunResult run = runOnLog(dir, "x.log");
  EXPECT_EQ(run.exitCode, 0) << printable(run.errorOutput);
  EXPECT_EQ(printable(maskStamps(readFileBytes(dir.file("x.log")))),
            printable(param.after(reportEntry(param.logged))));
  // The mailer's `>>` still works after it.
  RunResult mailer = runProgram("/bin/sh", {"-c", "printf 'mailer\\r\\n' >> x.log"}, {},
                                OutputMode::plain, inDirectory(dir));
  EXPECT_EQ(mailer.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Korvex, KorvexAppendOnlyLogTest,
    testing::Values(
        LogTextCase{"LogOfMailerLines", "", false, mailerLines,
                    [](const std::string& entry) { return mailerLines + entry; }},
        LogTextCase{"LogEndingInAMark", "", false, mailerLines + "\x1a",
                    [](const std::string& entry) { return mailerLines + "\x1a" + entry; }},
        LogTextCase{"EmptyLog", "", false, "", [](const std::string& entry) { return entry; }}),
    [](const auto& tested) { return tested.param.name; });

// --- Several runs at once over a mark ---------------------------------------------------------

TEST(KorvexLogConcurrencyTest, RunsAtOnceOverAnEndOfFileMarkEachKeepTheirEntry) {
  constexpr int runs = 8;
  constexpr int rounds = 6;
  for (int round = 0; round < rounds; ++round) {
    TempDir dir;
    writeFileBytes(dir.file("x.log"), mailerLines + "\x1a");
    std::vector<std::unique_ptr<ModemSimulator>> modems;
    std::vector<std::unique_ptr<BackgroundRun>> korvexes;
    for (int run = 0; run < runs; ++run)
      modems.push_back(std::make_unique<ModemSimulator>(modemBinary));
    for (const auto& modem : modems) {
      korvexes.push_back(std::make_unique<BackgroundRun>(
          korvexBinary, std::vector<std::string>{"COM1:", "x.log"},
          Environment{{"KORVEX_COM1", modem->device()}}, OutputMode::plain, inDirectory(dir)));
    }
    for (auto& korvex : korvexes) EXPECT_EQ(korvex->finish().exitCode, 0) << "round " << round;
    std::string expected = mailerLines;
    for (int run = 0; run < runs; ++run) expected += reportEntry(shortReport);
    ASSERT_EQ(printable(maskStamps(readFileBytes(dir.file("x.log")))), printable(expected))
        << "round " << round;
  }
}

// --- A log that cannot grow -------------------------------------------------------------------

// Mailer lines, the last one padded, of exactly `size` bytes with `end` after them.
std::string mailerBytes(std::size_t size, const std::string& end = "") {
  std::string bytes;
  while (bytes.size() + mailerLines.size() + end.size() + 2 <= size) bytes += mailerLines;
  return bytes + std::string(size - bytes.size() - end.size() - 2, 'm') + "\r\n" + end;
}

struct FullCase {
  std::string name;
  std::string end;  // how the log ends
};

void PrintTo(const FullCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexFullLogTest : public testing::TestWithParam<FullCase> {};

// A full file system, mounted in a mount namespace of the test's own: the log fills its blocks
// up to a few bytes, another file takes the rest. On tmpfs the room for the entry is found
// missing before anything is written; on ext2, which cannot reserve room, the write falls short
// and its bytes are taken back.
struct FileSystem {
  std::string name;
  // Shell lines that mount it on "$1" (exit 200 where that cannot be done here).
  std::string mount;
  // Shell lines for the log "$1/x.log" once it is there.
  std::string prepare;
};

const FileSystem fileSystems[] = {
    {"tmpfs", "mount -t tmpfs -o size=16k korvex-full \"$1\" || exit 200\n", ""},
    {"ext2",
     "command -v mke2fs >/dev/null || exit 200\n"
     "truncate -s 256k \"$5\" && mke2fs -q -t ext2 -b 1024 -F \"$5\" || exit 200\n"
     "mount -o loop \"$5\" \"$1\" 2>/dev/null || exit 200\n",
     ""},
    // A log that only grows cannot give back what a short write put there: its room is
    // reserved before the entry is written.
    {"ext4, the log append-only",
     "command -v mke2fs >/dev/null && command -v chattr >/dev/null || exit 200\n"
     "truncate -s 256k \"$5\" || exit 200\n"
     "mke2fs -q -t ext4 -O ^has_journal -b 1024 -F \"$5\" || exit 200\n"
     "mount -o loop \"$5\" \"$1\" 2>/dev/null || exit 200\n",
     "chattr +a \"$1/x.log\" || exit 200\n"},
};

TEST_P(KorvexFullLogTest, AFullDiskIs61AndLeavesTheLogAsItWas) {
  if (::access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "no unshare(1)";
  if (runProgram("/usr/bin/unshare", {"-m", "true"}).exitCode != 0) {
    GTEST_SKIP() << "no mount namespace for the test";
  }
  int tried = 0;
  for (const FileSystem& fileSystem : fileSystems) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("full"));
    const std::string before = mailerBytes(4090, GetParam().end);
    writeFileBytes(dir.file("before.log"), before);
    const std::string script = fileSystem.mount + "cp \"$3\" \"$1/x.log\" || exit 201\n" +
                               fileSystem.prepare +
                               "dd if=/dev/zero of=\"$1/fill\" bs=1024 2>/dev/null\n"
                               "\"$2\" COM1: \"$1/x.log\"\n"
                               "code=$?\n"
                               "cp \"$1/x.log\" \"$4\" || exit 202\n"
                               "exit $code\n";
    ModemSimulator modem(modemBinary);
    RunResult run = runProgram("/usr/bin/unshare",
                               {"-m", "sh", "-c", script, "sh", dir.file("full"), korvexBinary,
                                dir.file("before.log"), dir.file("after.log"), dir.file("image")},
                               {{"KORVEX_COM1", modem.device()}});
    if (run.exitCode == 200) continue;
    ++tried;
    EXPECT_EQ(run.exitCode, 61) << fileSystem.name << ": " << printable(run.errorOutput);
    EXPECT_EQ(printable(run.output), refusedOutput()) << fileSystem.name;
    EXPECT_EQ(printable(readFileBytes(dir.file("after.log"))), printable(before))
        << fileSystem.name;
  }
  if (tried == 0) GTEST_SKIP() << "no file system can be mounted here";
}

// The same under a file size limit of 2 blocks (1024 bytes), with SIGXFSZ ignored before the
// program starts and with it left to its default.
TEST_P(KorvexFullLogTest, AFileSizeLimitIs61AndLeavesTheLogAsItWas) {
  for (const std::string& signal : {"trap '' XFSZ; "s, ""s}) {
    TempDir dir;
    const std::string before = mailerBytes(1000, GetParam().end);
    writeFileBytes(dir.file("x.log"), before);
    ModemSimulator modem(modemBinary);
    RunResult run = runProgram(
        "/bin/sh",
        {"-c", signal + "ulimit -f 2 && exec \"$0\" \"$@\"", korvexBinary, "COM1:", "x.log"},
        {{"KORVEX_COM1", modem.device()}}, OutputMode::plain, inDirectory(dir));
    EXPECT_FALSE(run.signalled) << signal << "signal " << run.signal;
    EXPECT_EQ(run.exitCode, 61) << signal;
    EXPECT_EQ(printable(run.output), refusedOutput()) << signal;
    EXPECT_EQ(printable(readFileBytes(dir.file("x.log"))), printable(before)) << signal;
  }
}

INSTANTIATE_TEST_SUITE_P(Korvex, KorvexFullLogTest,
                         testing::Values(FullCase{"LogOfMailerLines", ""},
                                         FullCase{"LogEndingInAMark", "\x1a"}),
                         [](const auto& tested) { return tested.param.name; });

// --- Odd files in the place of the log --------------------------------------------------------

struct OddFileCase {
  std::string name;
  // Prepares the directory; gives the log word.
  std::function<std::string(const TempDir&)> logWord;
  int exitCode;
  // What the directory holds afterwards: each file below it with its bytes (entries masked).
  std::function<std::string(const TempDir&)> after;
};

void PrintTo(const OddFileCase& param, std::ostream* out) {
  *out << param.name;
}

// Every name below the directory, a link with its target, a file with its masked bytes.
std::string listing(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      name += " -> " + std::filesystem::read_symlink(entry.path()).filename().string();
    } else if (entry.is_regular_file()) {
      name += ": " + printable(maskStamps(readFileBytes(entry.path().string())));
    } else {
      name += " (not a file)";
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::string text;
  for (const auto& name : names) text += name + "\n";
  return text;
}

class KorvexOddLogTest : public testing::TestWithParam<OddFileCase> {};

TEST_P(KorvexOddLogTest, OnlyAFileOrACharacterDeviceTakesTheEntry) {
  TempDir dir;
  std::string logWord = GetParam().logWord(dir);
  RunResult run = runOnLog(dir, logWord);
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << printable(run.errorOutput);
  if (GetParam().exitCode != 0) {
    EXPECT_EQ(printable(run.output), refusedOutput());
  }
  EXPECT_EQ(listing(dir), GetParam().after(dir));
}

INSTANTIATE_TEST_SUITE_P(
    Korvex, KorvexOddLogTest,
    testing::Values(OddFileCase{"DanglingLink",
                                [](const TempDir& dir) {
                                  std::filesystem::create_symlink(dir.file("elsewhere.log"),
                                                                  dir.file("x.log"));
                                  return "x.log";
                                },
                                75, [](const TempDir&) { return "x.log -> elsewhere.log\n"s; }},
                    OddFileCase{
                        "LinkToAFile",
                        [](const TempDir& dir) {
                          writeFileBytes(dir.file("real.log"), mailerLines);
                          std::filesystem::create_symlink(dir.file("real.log"), dir.file("x.log"));
                          return "x.log";
                        },
                        0,
                        [](const TempDir&) {
                          return "real.log: " + printable(mailerLines + reportEntry(shortReport)) +
                                 "\nx.log -> real.log\n";
                        }},
                    OddFileCase{"Socket",
                                [](const TempDir& dir) {
                                  support::createSocketFile(dir.file("x.log"));
                                  return "x.log";
                                },
                                75, [](const TempDir&) { return "x.log (not a file)\n"s; }},
                    OddFileCase{"NullDevice", [](const TempDir&) { return "/dev/null"s; }, 0,
                                [](const TempDir&) { return ""s; }}),
    [](const auto& tested) { return tested.param.name; });

TEST(KorvexOddLogTest, AFifoIs75AndNeitherHoldsTheRunNorGetsTheEntry) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("x.log").c_str(), 0666), 0);
  int reader = ::open(dir.file("x.log").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  RunResult run = runOnLog(dir, "x.log");
  EXPECT_EQ(run.exitCode, 75);
  EXPECT_EQ(printable(run.output), refusedOutput());
  char byte = 0;
  EXPECT_EQ(::read(reader, &byte, 1), 0) << "the FIFO got bytes";
  ::close(reader);
}

// --- Locks of other programs ------------------------------------------------------------------

// Waits until some process opens the file (inotify); false when the time-out passed first.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_CLOEXEC)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
      throw std::runtime_error("inotify");
    }
  }
  ~OpenWatch() { ::close(fd_); }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool awaitOpen() {
    pollfd watch{fd_, POLLIN, 0};
    if (::poll(&watch, 1, static_cast<int>(generousTimeout.count())) != 1) return false;
    alignas(inotify_event) char events[4096];
    return ::read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
};

TEST(KorvexLogLockTest, ALockHeldForAMomentCostsNoReport) {
  if (::access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "no flock(1)";
  TempDir dir;
  writeFileBytes(dir.file("x.log"), mailerLines);
  support::LockHolder rotation(dir.file("x.log"));
  ASSERT_TRUE(rotation.held());
  OpenWatch opened(dir.file("x.log"));
  ModemSimulator modem(modemBinary);
  BackgroundRun korvex(korvexBinary, {"COM1:", "x.log"}, {{"KORVEX_COM1", modem.device()}},
                       OutputMode::plain, inDirectory(dir));
  // The run opens the log and finds it locked; the rotation ends then.
  ASSERT_TRUE(opened.awaitOpen());
  EXPECT_EQ(rotation.release(), 0);
  BackgroundResult run = korvex.finish();
  EXPECT_EQ(run.exitCode, 0) << printable(run.errorOutput);
  EXPECT_EQ(printable(run.output),
            printable(plainBanner() + plainLines(shortReport) + "\nHave fun!\n"));
  EXPECT_EQ(printable(maskStamps(readFileBytes(dir.file("x.log")))),
            printable(mailerLines + reportEntry(shortReport)));
}

struct RotationCase {
  std::string name;
  // Shell lines that rotate x.log in the current directory while the lock is held.
  std::string rotate;
  // What x.log and the rotated log hold afterwards, given the entry ("-": no such file).
  std::function<std::string(const std::string& entry)> log;
  std::string rotated;
};

void PrintTo(const RotationCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexLogRotationTest : public testing::TestWithParam<RotationCase> {};

// The rotated log as it stands, decompressed where gzip took it; "-" where there is none.
std::string rotatedLog(const TempDir& dir) {
  if (std::filesystem::exists(dir.file("x.log.1.gz"))) {
    return runProgram("/bin/sh", {"-c", "gzip -dc x.log.1.gz"}, {}, OutputMode::plain,
                      inDirectory(dir))
        .output;
  }
  if (std::filesystem::exists(dir.file("x.log.1"))) return readFileBytes(dir.file("x.log.1"));
  return "-";
}

TEST_P(KorvexLogRotationTest, ALogRotatedWhileTheRunWaitsForItsLockGetsTheEntryInTheNewFile) {
  if (::access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "no flock(1)";
  TempDir dir;
  writeFileBytes(dir.file("x.log"), mailerLines);
  support::LockHolder rotation(dir.file("x.log"));
  ASSERT_TRUE(rotation.held());
  OpenWatch opened(dir.file("x.log"));
  ModemSimulator modem(modemBinary);
  BackgroundRun korvex(korvexBinary, {"COM1:", "x.log"}, {{"KORVEX_COM1", modem.device()}},
                       OutputMode::plain, inDirectory(dir));
  // The run has the log open and waits for its lock while the log is rotated.
  ASSERT_TRUE(opened.awaitOpen());
  RunResult rotated =
      runProgram("/bin/sh", {"-ec", GetParam().rotate}, {}, OutputMode::plain, inDirectory(dir));
  ASSERT_EQ(rotated.exitCode, 0) << rotated.errorOutput;
  EXPECT_EQ(rotation.release(), 0);
  BackgroundResult run = korvex.finish();
  EXPECT_EQ(run.exitCode, 0) << printable(run.errorOutput);
  EXPECT_EQ(printable(maskStamps(readFileBytes(dir.file("x.log")))),
            printable(GetParam().log(reportEntry(shortReport))));
  EXPECT_EQ(printable(rotatedLog(dir)), printable(GetParam().rotated));
}

INSTANTIATE_TEST_SUITE_P(
    Korvex, KorvexLogRotationTest,
    testing::Values(RotationCase{"MovedCompressedAndMadeAnew",
                                 "mv x.log x.log.1; gzip x.log.1; : >x.log",
                                 [](const std::string& entry) { return entry; }, mailerLines},
                    RotationCase{"MovedAlone", "mv x.log x.log.1",
                                 [](const std::string& entry) { return entry; }, mailerLines},
                    RotationCase{"CopiedAndEmptiedInPlace", "cp x.log x.log.1; : >x.log",
                                 [](const std::string& entry) { return entry; }, mailerLines}),
    [](const auto& tested) { return tested.param.name; });

TEST(KorvexLogLockTest, ALockHeldTooLongIs70AndLeavesTheLogAsItWas) {
  if (::access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "no flock(1)";
  TempDir dir;
  writeFileBytes(dir.file("x.log"), mailerLines);
  support::LockHolder holder(dir.file("x.log"));
  ASSERT_TRUE(holder.held());
  RunResult run = runOnLog(dir, "x.log");
  EXPECT_EQ(run.exitCode, 70);
  EXPECT_EQ(printable(run.output), refusedOutput());
  EXPECT_EQ(readFileBytes(dir.file("x.log")), mailerLines);
  EXPECT_EQ(holder.release(), 0);
}

}  // namespace
}  // namespace korvex::e2e
