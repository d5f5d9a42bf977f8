// korvex's port locks as a sysop's machine meets them: mgetty on the line, locks that are
// stale, young, odd or held by init, two runs racing for one stale lock, a stale lock of another
// user, and the line's exclusive mode. Every test keeps its locks in a lock directory of its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "host/unique_fd.h"
#include "support/child_process.h"
#include "support/e2e_harness.h"
#include "support/e2e_lock_namespace.h"
#include "support/e2e_run_background.h"
#include "support/e2e_run_texts.h"

namespace korvex::e2e {
namespace {

// Starts real korvex processes against a simulated modem on a pseudo-terminal and judges them by
// exit code, error text, the lock files left and the bytes the modem recorded. The fixture comes
// first: SetUp takes the lock directory, then startModem sets the number and link from which lock
// names and device arguments are made. Tests that need korvex in the middle of its work start it
// in the background, wait until the modem has recorded "ATI2", look at locks or line mode, and end
// it with SIGTERM. Where the machine lacks a tool or a right that a test needs, the test is
// skipped.
const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

std::string lockTextOf(pid_t pid) {
  const std::string number = std::to_string(pid);
  // The id is right-aligned in ten columns and ended by a newline: 1234 gives six spaces, "1234"
  // and "\n", 11 bytes. The size test keeps the unsigned subtraction from wrapping for a longer
  // number.
  return std::string(number.size() < 10 ? 10 - number.size() : 0, ' ') + number + "\n";
}

// The id of a process that has ended and been reaped.
pid_t pidOfAProcessGone() {
  // The child has to be reaped as well as ended, since a zombie keeps its id in the process table
  // and a lock naming it would not be that of a vanished process.
  support::ExecArguments call("/bin/true", {});
  const pid_t pid = support::startChild(call, {});
  support::waitForChild(pid, generousTimeout);
  return pid;
}

std::string lockPath(const std::string& name) {
  return std::string(hostLockDirectory) + "/" + name;
}

class KorvexLockTest : public testing::Test {
 protected:
  void SetUp() override {
    // The value returned is the reason for failure. GTEST_SKIP returns from SetUp, and the test
    // body is then not run.
    if (std::optional<std::string> why = takePrivateLockDirectory()) GTEST_SKIP() << *why;
  }
  void startModem(std::vector<std::string> options = {}) {
    // On a second call emplace destroys the former simulator before it starts the next, so each
    // call leaves one modem running.
    modem.emplace(modemBinary, std::move(options));
    // The part after the last slash: "/dev/pts/7" gives "7".
    number = modem->device().substr(modem->device().rfind('/') + 1);
    link = dir.file("modem");
    std::filesystem::create_symlink(modem->device(), link);
  }
  // The lock name made from the whole path below /dev, with the slash as an underscore: "pts/7"
  // gives "LCK..pts_7". The other name in use here, "LCK..7", has the last path component alone.
  std::string belowDev() const { return "LCK..pts_" + number; }
  RunResult run(const std::string& device, const std::string& log = "x.log") {
    return runProgram(korvexBinary, {"COM1:", log}, {{"KORVEX_COM1", device}}, OutputMode::plain,
                      inDirectory(dir));
  }
  std::string busyLine(const std::string& device, const std::string& reason) const {
    return "korvex: COM1 is " + device + ": " + reason + "\n";
  }
  // A shell of the user nobody that opens the line for reading and writing; nothing where no
  // process can be run as another user here.
  std::optional<RunResult> openAsAnotherUser() const {
    if (::access("/usr/bin/setpriv", X_OK) != 0) return std::nullopt;
    ::chmod(modem->device().c_str(), 0666);
    // The mode was opened to everyone first, so file permissions cannot be what refuses the open.
    // The device path reaches the shell as $0, and a failed redirection of exec ends the shell
    // with an error code.
    RunResult result =
        runProgram("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        "/bin/sh", "-c", "exec 3<>\"$0\"", modem->device()});
    // A message that begins with setpriv's own name means the change of user failed; a failed open
    // is reported by the shell instead.
    if (result.errorOutput.starts_with("setpriv")) return std::nullopt;
    return result;
  }
  bool logged() const {
    return readFileBytes(dir.file("x.log")).find("Disconnect") != std::string::npos;
  }

  // Declared before the modem and so destroyed after it: the simulator is gone when the directory
  // is removed.
  TempDir dir;
  std::optional<ModemSimulator> modem;
  std::string number;  // the pseudo-terminal's number
  std::string link;
};

struct PlantedCase {
  // Also the suffix of the test's name, so it must be unique and hold letters, digits and
  // underscores only.
  std::string name;
  // Plants the lock at `path`; the reason korvex gives for the busy line.
  std::string (*plant)(const std::string& path, const ModemSimulator& modem);
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the struct.
void PrintTo(const PlantedCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexPlantedLockTest : public KorvexLockTest,
                              public testing::WithParamInterface<PlantedCase> {};

TEST_P(KorvexPlantedLockTest, MakesTheLineBusyAndIsLeftAsItIs) {
  startModem();
  const std::string path = lockPath(belowDev());
  const std::string reason = GetParam().plant(path, *modem);
  // Taken after planting and before the run, so that a lock korvex removes, rewrites or leaves
  // behind shows up as a difference.
  const auto before = lockFiles();
  RunResult result = run(link);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(printable(result.output), printable(std::string(noDriverText) + "\n"));
  EXPECT_EQ(result.errorOutput, busyLine(link, reason));
  EXPECT_EQ(lockFiles(), before);
  // Looks at the name without following or opening it, which also suits the FIFO, where a plain
  // open for reading would wait for a writer.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
  // Nothing at all may reach the modem of a busy line.
  EXPECT_EQ(modem->recorded(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Locks, KorvexPlantedLockTest,
    testing::Values(PlantedCase{"MinicomsFormOfALivingProcess",
                                [](const std::string& path, const ModemSimulator& modem) {
                                  // Position 10 is just behind the padded number, so the text goes
                                  // in before the newline: "      1234 minicom uucp\n".
                                  writeFileBytes(
                                      path, lockTextOf(modem.pid()).insert(10, " minicom uucp"));
                                  return "locked by process " + std::to_string(modem.pid());
                                }},
                    PlantedCase{"YoungWithoutAProcessId",
                                [](const std::string& path, const ModemSimulator&) {
                                  // The file has just been made, and its age is what sets this
                                  // case apart from the old lock without an id, which is dated
                                  // back and counts as stale.
                                  writeFileBytes(path, "");
                                  return "lock " + path + " holds no process id";
                                }},
                    PlantedCase{"HeldByPid1",
                                [](const std::string& path, const ModemSimulator&) {
                                  writeFileBytes(path, lockTextOf(1));
                                  return std::string("locked by process 1");
                                }},
                    PlantedCase{"Fifo",
                                [](const std::string& path, const ModemSimulator&) {
                                  ::mkfifo(path.c_str(), 0666);
                                  return "lock " + path + " is not a regular file";
                                }}),
    [](const auto& tested) { return tested.param.name; });

// PID 1 is everyone's ancestor; its lock is permission only for its own child. In a PID
// namespace of its own, the shell that starts korvex is PID 1.
TEST_F(KorvexLockTest, ALockOfPid1IsPermissionWherePid1IsTheParent) {
  startModem();
  const std::string path = lockPath(belowDev());
  writeFileBytes(path, lockTextOf(1));
  // The fork makes the shell the first process of the new namespace. The "exit $?" after korvex
  // keeps the shell from replacing itself with its last command; korvex would then be PID 1 itself
  // instead of its child.
  RunResult result =
      runProgram("/usr/bin/unshare",
                 {"--pid", "--fork", "--mount-proc", "/bin/sh", "-c", "\"$0\" \"$@\"; exit $?",
                  korvexBinary, "COM1:", "x.log"},
                 {{"KORVEX_COM1", modem->device()}}, OutputMode::plain, inDirectory(dir));
  if (result.errorOutput.starts_with("unshare")) {
    GTEST_SKIP() << "no PID namespace here: " << result.errorOutput;
  }
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.errorOutput, "");
  EXPECT_TRUE(logged());
  // The lock that gave permission stays as it was written, and korvex leaves none of its own
  // beside it.
  EXPECT_EQ(lockFiles(),
            (std::vector<std::pair<std::string, std::string>>{{belowDev(), lockTextOf(1)}}));
}

TEST_F(KorvexLockTest, AnOldLockWithoutAProcessIdIsStaleAndTheReportIsLogged) {
  startModem();
  // This lock bears the short name, the last path component alone, where the other tests plant
  // theirs under the name with "pts_".
  const std::string path = lockPath("LCK.." + number);
  writeFileBytes(path, "garbage\n");
  // Access and modification time, in this order, both put a minute back.
  const timespec old[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  RunResult result = run(modem->device());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.errorOutput, "");
  EXPECT_TRUE(logged());
  // Both the stale lock and the locks of the run itself must be gone.
  EXPECT_TRUE(lockFiles().empty());
}

TEST_F(KorvexLockTest, AStaleLockOfAnotherUserThatCannotBeRemovedMakesTheLineBusy) {
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv(1)";
  startModem();
  ::chmod(dir.path().c_str(), 0777);
  const std::string path = lockPath(belowDev());
  writeFileBytes(path, lockTextOf(pidOfAProcessGone()));
  // The scratch directory was opened to everyone above, as this user has to create x.log in it.
  RunResult result = runProgram(
      "/usr/bin/setpriv",
      {"--reuid=65534", "--regid=65534", "--clear-groups", korvexBinary, "COM1:", "x.log"},
      {{"KORVEX_COM1", modem->device()}}, OutputMode::plain, inDirectory(dir));
  if (result.exitCode == 127 || result.errorOutput.starts_with("setpriv")) {
    GTEST_SKIP() << "korvex cannot be run as another user here: " << result.errorOutput;
  }
  EXPECT_EQ(result.exitCode, 0);
  // The system's text is that of EPERM, which unlink gives for another user's file in a sticky
  // directory; missing write permission on the directory would read "Permission denied".
  EXPECT_EQ(result.errorOutput,
            busyLine(modem->device(), "stale lock " + path +
                                          " of another user cannot be removed (Operation not "
                                          "permitted)"));
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(KorvexLockTest, TheLineIsExclusiveDuringTheRunAndItsModeIsGivenBackAfter) {
  startModem({"--silent"});
  // Opened before the run, as a second open during it proves nothing under root.
  UniqueFd probe(::open(modem->device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(probe);
  const auto exclusive = [&probe] {
    // Neither of the values compared with, so a failed ioctl cannot pass for a mode. The mode
    // belongs to the terminal and not to a descriptor, which is why the probe sees what korvex
    // sets.
    int mode = -1;
    EXPECT_EQ(::ioctl(probe.get(), TIOCGEXCL, &mode), 0);
    return mode;
  };
  ASSERT_EQ(exclusive(), 0);
  BackgroundRun korvex(korvexBinary, {"COM1:", "x.log"}, {{"KORVEX_COM1", link}}, OutputMode::plain,
                       inDirectory(dir));
  // Once the command has arrived, korvex has the line open and set up; looking earlier could find
  // the mode still unset.
  ASSERT_TRUE(modem->waitForRecorded("ATI2\r\n"));
  EXPECT_EQ(exclusive(), 1);
  // Has to happen before the SIGTERM, while korvex still holds the line; the result is judged
  // further down.
  const std::optional<RunResult> during = openAsAnotherUser();
  korvex.signal(SIGTERM);
  EXPECT_EQ(korvex.finish().exitCode, 255);
  EXPECT_EQ(exclusive(), 0);
  if (during) {
    // A program without lock files, as a user other than root, cannot open the line meanwhile.
    EXPECT_NE(during->exitCode, 0);
    EXPECT_NE(during->errorOutput.find("busy"), std::string::npos) << during->errorOutput;
    EXPECT_EQ(openAsAnotherUser()->exitCode, 0) << "the line is still exclusive";
  }

  // A line that another program put in exclusive mode is busy, also for root.
  ASSERT_EQ(::ioctl(probe.get(), TIOCEXCL), 0);
  RunResult second = run(link);
  EXPECT_EQ(second.errorOutput, busyLine(link, "in use by another program (exclusive mode)"));
  // korvex gives back only a mode it set itself: the one set through the probe outlasts the
  // refused run.
  EXPECT_EQ(exclusive(), 1);
}

struct RaceCase {
  std::string name;
  bool staleLock;     // the runs find a stale lock of the device
  bool secondByLink;  // the second run is given the link, the first the device
};

void PrintTo(const RaceCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexLockRaceTest : public KorvexLockTest, public testing::WithParamInterface<RaceCase> {};

TEST_P(KorvexLockRaceTest, OfTwoRunsExactlyOneHoldsTheLineWithItsLocksThere) {
  // Who wins depends on timing, so the race is repeated, each round with a new modem and new
  // locks.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    startModem({"--silent"});
    if (GetParam().staleLock) {
      writeFileBytes(lockPath(belowDev()), lockTextOf(pidOfAProcessGone()));
    }
    const std::string devices[] = {modem->device(),
                                   GetParam().secondByLink ? link : modem->device()};
    BackgroundRun first(korvexBinary, {"COM1:", "first.log"}, {{"KORVEX_COM1", devices[0]}},
                        OutputMode::plain, inDirectory(dir));
    BackgroundRun second(korvexBinary, {"COM1:", "second.log"}, {{"KORVEX_COM1", devices[1]}},
                         OutputMode::plain, inDirectory(dir));
    ASSERT_TRUE(modem->waitForRecorded("ATI2\r\n"));
    // Both runs lock the device under this name, whichever path they were given, so its text tells
    // the winner.
    const std::string held = readFileBytes(lockPath(belowDev()));
    const bool firstWon = held == lockTextOf(first.pid());
    ASSERT_TRUE(firstWon || held == lockTextOf(second.pid())) << printable(held);
    BackgroundRun& winner = firstWon ? first : second;
    BackgroundRun& loser = firstWon ? second : first;
    // The loser ends by itself while the winner still holds the line; it does not wait for its
    // turn.
    BackgroundResult lost = loser.finish();
    EXPECT_EQ(lost.exitCode, 0);
    EXPECT_EQ(printable(lost.output), printable(std::string(noDriverText) + "\n"));
    // Only the start is compared, as the reason after it depends on how far the winner had come.
    EXPECT_TRUE(lost.errorOutput.starts_with("korvex: COM1 is " + devices[firstWon ? 1 : 0] + ": "))
        << lost.errorOutput;
    // Every lock there is the winner's, under each of its names.
    const auto locks = lockFiles();
    // A device path gives two lock names, and a link adds two of its own. With different names, a
    // win of the first run leaves 2 locks and a win of the second, which was given the link,
    // leaves 4.
    EXPECT_EQ(locks.size(), !firstWon && GetParam().secondByLink ? 4u : 2u);
    for (const auto& [name, text] : locks) {
      EXPECT_EQ(text, lockTextOf(winner.pid())) << name;
    }
    winner.signal(SIGTERM);
    EXPECT_EQ(winner.finish().exitCode, 255);
    EXPECT_TRUE(lockFiles().empty());
    // A single command in the whole round shows that the loser sent nothing.
    EXPECT_EQ(printable(modem->recorded()), printable("ATI2\r\n"));
    // startModem makes the link anew in the next round, and create_symlink throws if the name
    // exists.
    std::filesystem::remove(link);
  }
}

INSTANTIATE_TEST_SUITE_P(Races, KorvexLockRaceTest,
                         testing::Values(RaceCase{"OverAStaleLock", true, false},
                                         RaceCase{"UnderDifferentNames", false, true},
                                         RaceCase{"OverAStaleLockUnderDifferentNames", true, true}),
                         [](const auto& tested) { return tested.param.name; });

// mgetty waiting for calls on the line, named as mgetty names it (below /dev); korvex is given
// a link to it.
class KorvexMgettyTest : public KorvexLockTest {
 protected:
  void SetUp() override {
    if (::access(mgettyBinary, X_OK) != 0) GTEST_SKIP() << "mgetty is not installed";
    KorvexLockTest::SetUp();
    // A skip inside the base SetUp returns from that function alone, so it has to be asked for
    // here before going on.
    if (IsSkipped()) return;
    // Its log goes to a directory of the test's own too.
    if (std::filesystem::is_directory(mgettyLogs) &&
        ::mount("korvex-mgetty-logs", mgettyLogs, "tmpfs", MS_NOSUID | MS_NODEV, nullptr) != 0) {
      GTEST_SKIP() << "mgetty's log directory cannot be made the test's own";
    }
    startModem({"--silent"});
  }
  std::unique_ptr<BackgroundRun> startMgetty() {
    // mgetty takes the name below /dev, such as "pts/7". The vector is spelled out because
    // make_unique cannot deduce a type from a braced list.
    return std::make_unique<BackgroundRun>(mgettyBinary,
                                           std::vector<std::string>{"-x", "4", "pts/" + number});
  }
  // The slash of the line's name becomes a dash here: "pts/7" logs to "mg_pts-7.log".
  std::string mgettyLog() const { return std::string(mgettyLogs) + "/mg_pts-" + number + ".log"; }

  static constexpr const char* mgettyBinary = "/usr/sbin/mgetty";
  static constexpr const char* mgettyLogs = "/var/log/mgetty";
};

TEST_F(KorvexMgettyTest, KorvexFindsTheLineOfMgettyBusy) {
  std::unique_ptr<BackgroundRun> mgetty = startMgetty();
  const std::string mgettysLock = lockTextOf(mgetty->pid());
  // Waits for the full text and not just for the file, which may be seen before its contents are
  // written.
  ASSERT_TRUE(waitForFile(lockPath(belowDev()),
                          [&](const std::string& text) { return text == mgettysLock; }));
  ASSERT_TRUE(modem->waitForRecorded("AT"));
  RunResult result = run(link);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.errorOutput,
            busyLine(link, "locked by process " + std::to_string(mgetty->pid())));
  // mgetty's own commands are in the record, so it cannot be compared with an empty one; korvex's
  // command is looked for instead.
  EXPECT_EQ(modem->recorded().find("ATI2"), std::string::npos);
  mgetty->signal(SIGTERM);
  mgetty->finish();
}

TEST_F(KorvexMgettyTest, MgettyLeavesTheLineOfKorvexAlone) {
  BackgroundRun korvex(korvexBinary, {"COM1:", "x.log"}, {{"KORVEX_COM1", link}}, OutputMode::plain,
                       inDirectory(dir));
  ASSERT_TRUE(modem->waitForRecorded("ATI2\r\n"));
  const auto korvexLocks = lockFiles();
  // korvex was given the link, hence two names for the link and two for the device.
  ASSERT_EQ(korvexLocks.size(), 4u);
  std::unique_ptr<BackgroundRun> mgetty = startMgetty();
  // Until mgetty has come to its lock check, unchanged locks and a quiet line would prove nothing.
  ASSERT_TRUE(waitForFileContaining(mgettyLog(), "check for lockfiles"));
  EXPECT_EQ(lockFiles(), korvexLocks);
  EXPECT_EQ(printable(modem->recorded()), printable("ATI2\r\n")) << "mgetty used the line";
  korvex.signal(SIGTERM);
  EXPECT_EQ(korvex.finish().exitCode, 255);
  mgetty->signal(SIGTERM);
  mgetty->finish();
}

}  // namespace
}  // namespace korvex::e2e
