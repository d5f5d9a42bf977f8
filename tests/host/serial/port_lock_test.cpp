/*
 * Checks how a run claims a serial line, using a pseudo-terminal as the line and a temporary
 * directory for the lock files. The first tests cover the names and the text of lock files alone.
 * The others plant a lock, an flock or the exclusive mode, open the port through PosixFossil, and
 * look at the result, the diagnostics and the files left behind. Inner scopes matter: the run
 * gives back what it took when its PosixFossil is destroyed, so what remains is checked after the
 * closing brace.
 */
#include "host/serial/port_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/serial/posix_fossil.h"
#include "host/unique_fd.h"
#include "support/child_process.h"
#include "support/fossil_host_calls.h"
#include "support/fossil_pty_pair.h"
#include "support/pipes.h"

namespace korvex {
namespace {

// The index into PortTable::devices and the port number of the FOSSIL calls; the diagnostics call
// this port COM1.
constexpr std::uint16_t kLine = 0;

// A path outside /dev keeps all its directories and loses just the leading slash, so lines of the
// same last name in different places get different locks.
TEST(LockFileNameTest, IsTheDevicePathBelowDevWithSlashesAsUnderscores) {
  EXPECT_EQ(lockFileName("/dev/korvex-no-such-tty"), "LCK..korvex-no-such-tty");
  EXPECT_EQ(lockFileName("/dev/pts/korvex-no-such"), "LCK..pts_korvex-no-such");
  EXPECT_EQ(lockFileName("/dev/serial/by-id/usb-korvex-none"), "LCK..serial_by-id_usb-korvex-none");
  EXPECT_EQ(lockFileName("/srv/korvex/line"), "LCK..srv_korvex_line");
}

// The names are compared in order, not as a set.
struct NamesCase {
  std::string path;
  std::vector<std::string> names;
};

class LockFileNamesTest : public ::testing::TestWithParam<NamesCase> {};

// Directly below /dev both forms are the same, so one name results; /dev/pts/korvex-none gives
// two.
TEST_P(LockFileNamesTest, AreTheFormsBelowDevAndTheLastComponentEachOnce) {
  EXPECT_EQ(lockFileNames(GetParam().path), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LockFileNamesTest,
    ::testing::Values(NamesCase{"/dev/korvex-no-such", {"LCK..korvex-no-such"}},
                      NamesCase{"/dev/pts/korvex-none",
                                {"LCK..pts_korvex-none", "LCK..korvex-none"}},
                      NamesCase{"/srv/korvex/line", {"LCK..srv_korvex_line", "LCK..line"}}));

// With the link /tmp/korvex-links-42/modem to /dev/pts/7 the names are
// LCK..tmp_korvex-links-42_modem, LCK..modem, LCK..pts_7 and LCK..7.
TEST(LockFileNamesTest, ALinkNamesTheLineAndSoDoesTheDeviceItResolvesTo) {
  FossilPtyPair pty;
  const std::string directory =
      std::filesystem::temp_directory_path() / ("korvex-links-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  // A link to a link: only the first name and the device count.
  std::filesystem::create_symlink(pty.slavePath(), directory + "/between");
  std::filesystem::create_symlink(directory + "/between", directory + "/modem");
  const std::string number = pty.slavePath().substr(pty.slavePath().rfind('/') + 1);
  // Without its leading slash and with underscores for the others, the path takes the form that
  // lockFileName() gives a path outside /dev.
  const std::string belowTmp = directory.substr(1) + "/modem";
  std::string flat = belowTmp;
  std::replace(flat.begin(), flat.end(), '/', '_');
  EXPECT_EQ(lockFileNames(directory + "/modem"),
            (std::vector<std::string>{"LCK.." + flat, "LCK..modem", "LCK..pts_" + number,
                                      "LCK.." + number}));
  std::filesystem::remove_all(directory);
}

// 1234 gets six blanks in front; 2147483647, the largest 32-bit process id, fills the ten places
// exactly.
TEST(LockTextTest, IsTenCharactersRightAlignedAndALineEnd) {
  EXPECT_EQ(lockText(1234), "      1234\n");
  EXPECT_EQ(lockText(2147483647), "2147483647\n");
}

// Blanks before the number and any text after it are skipped over, so locks that add a program and
// a user name still tell their holder.
TEST(LockTextTest, TheHolderIsTheNumberThatLeadsTheText) {
  for (const std::string& text :
       std::vector<std::string>{"      1234\n", "1234\n", "1234", " 1234 \n", "\t1234\n",
                                "      1234 minicom root\n", "1234ab\n"}) {
    EXPECT_EQ(lockHolder(text), 1234) << '"' << text << '"';
  }
  // Zero, negative and oversized numbers name no holder. The explicit length 4 keeps the zero
  // bytes, at which the string would otherwise end.
  for (const std::string& none :
       std::vector<std::string>{"", "\n", "abc\n", "minicom 1234\n", "0\n", "-5\n", "99999999999\n",
                                std::string("\xd2\x04\0\0", 4)}) {
    EXPECT_EQ(lockHolder(none), std::nullopt) << '"' << none << '"';
  }
}

// A process of the test's own, alive until the test ends: no ancestor of the code under test.
class LivingProcess {
 public:
  LivingProcess()
      : child_([this] {
          // The child closes its own copy of the write end; otherwise the pipe would never reach
          // its end and awaitClose() would not return.
          release_.closeWrite();
          release_.awaitClose();
          return 0;
        }) {
    release_.closeRead();
  }
  pid_t pid() const { return child_.pid(); }
  // Closing the last write end lets the child finish, and wait() reaps it, so that its process id
  // no longer names a process, not even a zombie.
  void end() {
    release_.closeWrite();
    child_.wait();
  }

 private:
  // Declared before child_, whose initialiser already starts the child that uses the pipe.
  support::Pipe release_;
  support::ChildProcess child_;
};

// A child that has ended and is not reaped yet: a zombie until the test ends.
class ZombieProcess {
 public:
  ZombieProcess() {
    siginfo_t info{};
    // Waits for the child's end, but WNOWAIT leaves it unreaped, so its process id stays taken.
    waitid(P_PID, static_cast<id_t>(child_.pid()), &info, WEXITED | WNOWAIT);
  }
  pid_t pid() const { return child_.pid(); }

 private:
  support::ChildProcess child_{[] { return 0; }};
};

// Gives each test a pseudo-terminal, a lock directory and a link of its own. lockPath is the lock
// named after the device path below /dev, which is one of the names a run looks at.
class PortLockTest : public ::testing::Test {
 protected:
  PortLockTest() {
    char pattern[] = "/tmp/korvex-locks-XXXXXX";
    // mkdtemp() writes the final name into its argument, which is why the pattern is a writable
    // array.
    directory = mkdtemp(pattern);
    lockPath = directory + "/" + lockFileName(pty.slavePath());
    number = pty.slavePath().substr(pty.slavePath().rfind('/') + 1);
    linkPath = directory + "/modem";
    std::filesystem::create_symlink(pty.slavePath(), linkPath);
    // Opened before any run, because a line in exclusive mode refuses further opens by
    // unprivileged processes. Through this descriptor the tests read the mode later, or play
    // another program that holds the line.
    probe.reset(::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  }
  ~PortLockTest() override { std::filesystem::remove_all(directory); }

  PortTable table(const std::string& device) const {
    PortTable ports;
    ports.devices[kLine] = device;
    ports.lockDirectory = directory;
    return ports;
  }
  PortTable table() const { return table(pty.slavePath()); }
  std::string lockAt(const std::string& name) const { return directory + "/LCK.." + name; }
  void writeLock(const std::string& text) { writeLockAt(lockPath, text); }
  // An existing lock is overwritten; the temporary stream closes the file before the call returns,
  // so the text is there for the run to read.
  static void writeLockAt(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
  }
  std::string lockContent() const { return contentOf(lockPath); }
  // A file that can't be opened gives an empty string.
  static std::string contentOf(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  // The lock files in the directory, by name.
  std::vector<std::string> lockNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      // Leaves out the link "modem", which lies in the same directory.
      if (entry.path().filename().string().starts_with("LCK..")) {
        names.push_back(entry.path().filename());
      }
    }
    // A directory is listed in no particular order.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Exclusive mode belongs to the terminal and not to a descriptor, so the probe sees what the run
  // has set through its own.
  bool exclusiveMode() const {
    int exclusive = 0;
    EXPECT_EQ(ioctl(probe.get(), TIOCGEXCL, &exclusive), 0);
    return exclusive != 0;
  }
  // Initialising the port is what opens the line; the signature in AX means success, and a busy
  // line leaves something else there.
  bool opens(PosixFossil& fossil) {
    return fossilCall(fossil, fossil::initialise, kLine).ax == fossil::signature;
  }

  FossilPtyPair pty;
  std::string directory;
  std::string lockPath;
  std::string number;    // the last component of the pseudo-terminal's path
  std::string linkPath;  // a link to it, as /dev/modem is
  UniqueFd probe;        // the pseudo-terminal, opened before any run
  SignalWatch signals;
  Diagnostics diagnostics;
};

TEST_F(PortLockTest, WithoutALockTheRunMakesItsOwnAndRemovesItAtTheEnd) {
  {
    PosixFossil fossil(signals, table(), diagnostics);
    ASSERT_TRUE(opens(fossil));
    EXPECT_EQ(lockContent(), lockText(getpid()));
  }
  EXPECT_FALSE(std::filesystem::exists(lockPath));
  EXPECT_TRUE(diagnostics.lines().empty());
}

TEST_F(PortLockTest, ReleasingThePortRemovesTheLock) {
  PosixFossil fossil(signals, table(), diagnostics);
  ASSERT_TRUE(opens(fossil));
  fossilCall(fossil, fossil::deinitialise, kLine);
  EXPECT_FALSE(std::filesystem::exists(lockPath));
}

TEST_F(PortLockTest, ALivingHolderMakesThePortBusyAndItsLockStays) {
  LivingProcess holder;
  writeLock(lockText(holder.pid()));
  // Taken before the attempt, to show that a refused open leaves the line's settings as they were.
  const termios before = pty.slaveSettings();
  {
    PosixFossil fossil(signals, table(), diagnostics);
    EXPECT_FALSE(opens(fossil));
  }
  EXPECT_EQ(lockContent(), lockText(holder.pid()));
  EXPECT_EQ(diagnostics.lines(),
            std::vector<std::string>{"korvex: COM1 is " + pty.slavePath() + ": locked by process " +
                                     std::to_string(holder.pid())});
  EXPECT_EQ(pty.slaveSettings().c_lflag, before.c_lflag) << "the busy line was touched";
}

TEST_F(PortLockTest, TheLockOfAProcessThatIsGoneIsStaleAndReplaced) {
  LivingProcess holder;
  // The process id is read first, since the process is reaped by end().
  const pid_t gone = holder.pid();
  holder.end();
  writeLock(lockText(gone));
  {
    PosixFossil fossil(signals, table(), diagnostics);
    ASSERT_TRUE(opens(fossil));
    EXPECT_EQ(lockContent(), lockText(getpid()));
  }
  EXPECT_FALSE(std::filesystem::exists(lockPath));
}

// The test's parent is an ancestor of the run: its lock lets the run in, but it isn't the run's to
// replace or remove.
TEST_F(PortLockTest, AnAncestorsLockIsPermissionAndIsLeftAlone) {
  writeLock(lockText(getppid()));
  {
    PosixFossil fossil(signals, table(), diagnostics);
    ASSERT_TRUE(opens(fossil));
  }
  EXPECT_EQ(lockContent(), lockText(getppid()));
}

// The file has just been written. Age decides here: the same text is taken as stale when it is
// eleven seconds old, as a later test shows.
TEST_F(PortLockTest, ALockWithoutAProcessIdIsBusy) {
  writeLock("garbage\n");
  PosixFossil fossil(signals, table(), diagnostics);
  EXPECT_FALSE(opens(fossil));
  ASSERT_EQ(diagnostics.lines().size(), 1u);
  EXPECT_NE(diagnostics.lines()[0].find("holds no process id"), std::string::npos);
}

// A directory that doesn't exist stands for one that can't be written; the port opens without a
// lock file.
TEST_F(PortLockTest, ALockDirectoryThatCannotBeWrittenIsNoReasonToFail) {
  PortTable ports = table();
  ports.lockDirectory = directory + "/missing";
  PosixFossil fossil(signals, ports, diagnostics);
  EXPECT_TRUE(opens(fossil));
}

TEST_F(PortLockTest, TwoStandInsNeverShareALine) {
  PosixFossil first(signals, table(), diagnostics);
  ASSERT_TRUE(opens(first));
  // The same process holds the first lock; the second stand-in stands for another run.
  LivingProcess other;
  writeLock(lockText(other.pid()));
  PosixFossil second(signals, table(), diagnostics);
  EXPECT_FALSE(opens(second));
}

// The lock is under the device's name while the run is given the link, so the link must be
// resolved to find it. The single name left shows that no lock was kept under the link's names.
TEST_F(PortLockTest, ALockOfTheDeviceStaysBusyWhenTheLineIsOpenedThroughALink) {
  LivingProcess holder;
  writeLock(lockText(holder.pid()));
  PosixFossil fossil(signals, table(linkPath), diagnostics);
  EXPECT_FALSE(opens(fossil));
  EXPECT_EQ(lockNames(), std::vector<std::string>{lockFileName(pty.slavePath())});
}

TEST_F(PortLockTest, ThroughALinkTheRunLocksEveryNameAndRemovesEachAtTheEnd) {
  const std::vector<std::string> names = lockFileNames(linkPath);
  // Two names for the link and two for the device behind it.
  ASSERT_EQ(names.size(), 4u);
  {
    PosixFossil fossil(signals, table(linkPath), diagnostics);
    ASSERT_TRUE(opens(fossil));
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(lockNames(), sorted);
    for (const std::string& name : names) {
      EXPECT_EQ(contentOf(directory + "/" + name), lockText(getpid())) << name;
    }
  }
  EXPECT_TRUE(lockNames().empty());
}

// Name and text are functions, because the terminal's number and the holder's process id are known
// only when the test runs.
struct ForeignLockCase {
  std::string name;
  bool throughTheLink;
  // The lock's name below the directory, from the pseudo-terminal's number; its text, from the
  // holder's process id.
  std::string (*lockName)(const std::string& number);
  std::string (*text)(pid_t holder);
};

// Without this, GoogleTest would print the bytes of the struct, pointers included.
void PrintTo(const ForeignLockCase& param, std::ostream* out) {
  *out << param.name;
}

// PortLockTest already derives from ::testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ForeignLockTest : public PortLockTest,
                        public ::testing::WithParamInterface<ForeignLockCase> {};

TEST_P(ForeignLockTest, ALivingHolderUnderAnyNameMakesTheLineBusy) {
  LivingProcess holder;
  const std::string path = directory + "/" + GetParam().lockName(number);
  writeLockAt(path, GetParam().text(holder.pid()));
  {
    PosixFossil fossil(signals, table(GetParam().throughTheLink ? linkPath : pty.slavePath()),
                       diagnostics);
    EXPECT_FALSE(opens(fossil));
    // A refused run must not leave the line in exclusive mode.
    EXPECT_FALSE(exclusiveMode());
  }
  EXPECT_EQ(contentOf(path), GetParam().text(holder.pid()));
  // The run may meet the foreign lock after names that were free. In the case LastComponent,
  // LCK..pts_7 is free while LCK..7 is held, so a lock made under the first name must be gone
  // again.
  EXPECT_EQ(lockNames().size(), 1u) << "a lock of the run's own was left";
  ASSERT_EQ(diagnostics.lines().size(), 1u);
  EXPECT_TRUE(
      diagnostics.lines()[0].ends_with(": locked by process " + std::to_string(holder.pid())))
      << diagnostics.lines()[0];
}

std::string plainText(pid_t holder) {
  return lockText(holder);
}
// The number takes ten places, as in lockText(), but a program and a user name follow on the same
// line.
std::string minicomText(pid_t holder) {
  char text[64];
  std::snprintf(text, sizeof text, "%10ld minicom root\n", static_cast<long>(holder));
  return text;
}
std::string bareNumber(pid_t holder) {
  return std::to_string(holder);
}

// The rows vary three things: the name the lock has, the form of its text, and whether the run is
// given the device or the link.
INSTANTIATE_TEST_SUITE_P(
    Names, ForeignLockTest,
    ::testing::Values(
        ForeignLockCase{"BelowDev", false, [](const std::string& n) { return "LCK..pts_" + n; },
                        plainText},
        ForeignLockCase{"LastComponent", false, [](const std::string& n) { return "LCK.." + n; },
                        bareNumber},
        ForeignLockCase{"Minicom", false, [](const std::string& n) { return "LCK..pts_" + n; },
                        minicomText},
        ForeignLockCase{"LinkName", true,
                        [](const std::string&) { return std::string("LCK..modem"); }, minicomText},
        ForeignLockCase{"DeviceThroughLink", true, [](const std::string& n) { return "LCK.." + n; },
                        plainText}),
    [](const auto& tested) { return tested.param.name; });

// A zombie keeps its process id until it is reaped, so it counts as a living holder here, unlike
// the reaped process of the stale-lock test.
TEST_F(PortLockTest, AZombieHolderStillHoldsTheLine) {
  ZombieProcess holder;
  writeLock(lockText(holder.pid()));
  PosixFossil fossil(signals, table(), diagnostics);
  EXPECT_FALSE(opens(fossil));
  EXPECT_EQ(lockContent(), lockText(holder.pid()));
}

// PID 1 is normally an ancestor of every process in its namespace, so the rule for ancestors would
// let each run pass such a lock. It is skipped where PID 1 is the parent itself.
TEST_F(PortLockTest, ALockOfPid1IsNoPermission) {
  if (getppid() == 1) GTEST_SKIP() << "PID 1 is this test's parent";
  writeLock(lockText(1));
  PosixFossil fossil(signals, table(), diagnostics);
  EXPECT_FALSE(opens(fossil));
  EXPECT_EQ(diagnostics.lines(), std::vector<std::string>{"korvex: COM1 is " + pty.slavePath() +
                                                          ": locked by process 1"});
}

TEST_F(PortLockTest, AnOldLockWithoutAProcessIdIsStaleAndReplaced) {
  writeLock("garbage\n");
  // Sets both the access and the modification time eleven seconds back, so the test needn't wait
  // for the lock to age.
  const timespec old[2] = {{time(nullptr) - 11, 0}, {time(nullptr) - 11, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, lockPath.c_str(), old, 0), 0);
  {
    PosixFossil fossil(signals, table(), diagnostics);
    ASSERT_TRUE(opens(fossil));
    EXPECT_EQ(lockContent(), lockText(getpid()));
  }
  EXPECT_TRUE(lockNames().empty());
}

TEST_F(PortLockTest, AStaleLockThatAnotherRemoverHoldsIsBusy) {
  LivingProcess gone;
  const pid_t pid = gone.pid();
  gone.end();
  writeLock(lockText(pid));
  UniqueFd remover(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC));
  // An flock belongs to the open file description. This one therefore stands in the way of the
  // run's own open of the file, although both are in one process.
  ASSERT_EQ(flock(remover.get(), LOCK_EX), 0);
  PosixFossil fossil(signals, table(), diagnostics);
  EXPECT_FALSE(opens(fossil));
  EXPECT_EQ(lockContent(), lockText(pid)) << "removed under another remover's flock";
}

struct OddLockCase {
  std::string name;
  // Creates the odd object at the path where the run expects its lock.
  void (*plant)(const std::string& path);
};

void PrintTo(const OddLockCase& param, std::ostream* out) {
  *out << param.name;
}

class OddLockTest : public PortLockTest, public ::testing::WithParamInterface<OddLockCase> {};

// Opening a FIFO for reading normally blocks until a writer comes, which would hang the run; the
// lock has to be recognised by its kind instead.
TEST_P(OddLockTest, ALockThatIsNoRegularFileMakesTheLineBusyWithoutWaiting) {
  GetParam().plant(lockPath);
  {
    PosixFossil fossil(signals, table(), diagnostics);
    EXPECT_FALSE(opens(fossil));
  }
  EXPECT_EQ(diagnostics.lines(),
            std::vector<std::string>{"korvex: COM1 is " + pty.slavePath() + ": lock " + lockPath +
                                     " is not a regular file"});
  // symlink_status() looks at the link itself; exists() on the path would follow a dangling link
  // and report nothing there.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(lockPath)));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OddLockTest,
    ::testing::Values(
        OddLockCase{"Fifo",
                    [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); }},
        OddLockCase{"Directory",
                    [](const std::string& path) { std::filesystem::create_directory(path); }},
        OddLockCase{"LinkToAStaleLock",
                    [](const std::string& path) {
                      // The number is above the highest process id Linux gives out, so the target
                      // alone would be a stale lock. Followed, the link would be replaced; it must
                      // count as busy.
                      std::ofstream(path + ".target") << lockText(99'999'999);
                      std::filesystem::create_symlink(path + ".target", path);
                    }},
        OddLockCase{"DanglingLink",
                    [](const std::string& path) {
                      std::filesystem::create_symlink(path + ".nowhere", path);
                    }}),
    [](const auto& tested) { return tested.param.name; });

TEST_F(PortLockTest, TheRunHoldsTheLineExclusiveAndGivesTheModeBack) {
  {
    PosixFossil fossil(signals, table(), diagnostics);
    ASSERT_TRUE(opens(fossil));
    EXPECT_TRUE(exclusiveMode());
    // The open itself may fail because of the exclusive mode. A privileged process gets past that,
    // and then the flock must still refuse it; LOCK_NB makes it fail at once instead of waiting.
    UniqueFd other(::open(pty.slavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (other) {
      EXPECT_NE(flock(other.get(), LOCK_EX | LOCK_NB), 0) << "no flock held";
    }
  }
  EXPECT_FALSE(exclusiveMode());
}

TEST_F(PortLockTest, ALineAlreadyInExclusiveModeIsBusyAndKeepsItsMode) {
  ASSERT_EQ(ioctl(probe.get(), TIOCEXCL), 0);
  {
    PosixFossil fossil(signals, table(), diagnostics);
    EXPECT_FALSE(opens(fossil));
  }
  // The mode was set by another program, so the refused run must neither clear it nor leave locks.
  EXPECT_TRUE(exclusiveMode());
  EXPECT_TRUE(lockNames().empty());
  ASSERT_EQ(diagnostics.lines().size(), 1u);
  EXPECT_NE(diagnostics.lines()[0].find("in use by another program"), std::string::npos)
      << diagnostics.lines()[0];
}

TEST_F(PortLockTest, ALineFlockedByAProgramWithoutLockFilesIsBusy) {
  // The probe plays a program that knows flock but no lock files.
  ASSERT_EQ(flock(probe.get(), LOCK_EX), 0);
  {
    PosixFossil fossil(signals, table(), diagnostics);
    EXPECT_FALSE(opens(fossil));
  }
  // Neither the exclusive mode nor a lock file of the run may outlast the refusal.
  EXPECT_FALSE(exclusiveMode());
  EXPECT_TRUE(lockNames().empty());
  EXPECT_EQ(diagnostics.lines(), std::vector<std::string>{"korvex: COM1 is " + pty.slavePath() +
                                                          ": in use by another program"});
}

TEST_F(PortLockTest, UnderAnAncestorsLockTheLineAndItsExclusiveModeAreTheCallers) {
  // The ancestor's lock bears the last component of the device's path while the run gets the link,
  // so it is found under the last of the four names.
  writeLockAt(lockAt(number), lockText(getppid()));
  ASSERT_EQ(ioctl(probe.get(), TIOCEXCL), 0);
  ASSERT_EQ(flock(probe.get(), LOCK_EX), 0);
  {
    PosixFossil fossil(signals, table(linkPath), diagnostics);
    ASSERT_TRUE(opens(fossil));
    EXPECT_EQ(lockNames(), std::vector<std::string>{"LCK.." + number}) << "a lock of its own";
  }
  // The mode was on before the run, so it must still be on after it; the run clears just what it
  // has set itself.
  EXPECT_TRUE(exclusiveMode());
  EXPECT_EQ(contentOf(lockAt(number)), lockText(getppid()));
}

}  // namespace
}  // namespace korvex
