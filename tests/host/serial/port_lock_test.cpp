#include "host/serial/port_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/serial/posix_fossil.h"
#include "support/fossil_host_calls.h"
#include "support/fossil_pty_pair.h"

namespace korvex {
namespace {

constexpr std::uint16_t kLine = 0;

TEST(LockFileNameTest, IsTheDevicePathBelowDevWithSlashesAsUnderscores) {
  EXPECT_EQ(lockFileName("/dev/korvex-no-such-tty"), "LCK..korvex-no-such-tty");
  EXPECT_EQ(lockFileName("/dev/pts/korvex-no-such"), "LCK..pts_korvex-no-such");
  EXPECT_EQ(lockFileName("/dev/serial/by-id/usb-korvex-none"), "LCK..serial_by-id_usb-korvex-none");
}

TEST(LockFileNameTest, EveryNameOfADeviceGivesItsOneLock) {
  FossilPtyPair pty;
  const std::string link =
      std::filesystem::temp_directory_path() / ("korvex-link-" + std::to_string(getpid()));
  std::filesystem::create_symlink(pty.slavePath(), link);
  EXPECT_EQ(lockFileName(link), lockFileName(pty.slavePath()));
  EXPECT_TRUE(lockFileName(pty.slavePath()).starts_with("LCK..pts_"));
  std::filesystem::remove(link);
}

TEST(LockTextTest, IsTenCharactersRightAlignedAndALineEnd) {
  EXPECT_EQ(lockText(1234), "      1234\n");
  EXPECT_EQ(lockText(2147483647), "2147483647\n");
}

TEST(LockTextTest, HoldersAreReadFromTheHostsForms) {
  EXPECT_EQ(lockHolder("      1234\n"), 1234);
  EXPECT_EQ(lockHolder("1234\n"), 1234);
  EXPECT_EQ(lockHolder("1234"), 1234);
  EXPECT_EQ(lockHolder(" 1234 \n"), 1234);
  for (const std::string& none :
       std::vector<std::string>{"", "\n", "abc\n", "12ab\n", "0\n", "-5\n", "99999999999\n",
                                std::string("\xd2\x04\0\0", 4)}) {
    EXPECT_EQ(lockHolder(none), std::nullopt) << '"' << none << '"';
  }
}

// A process of the test's own, alive until the test ends: no ancestor of the code under test.
class LivingProcess {
 public:
  LivingProcess() {
    int ends[2];
    if (pipe(ends) != 0) ADD_FAILURE() << "pipe";
    pid_ = fork();
    if (pid_ == 0) {
      close(ends[1]);
      char byte;
      (void)!read(ends[0], &byte, 1);
      _exit(0);
    }
    close(ends[0]);
    release_ = ends[1];
  }
  ~LivingProcess() { end(); }
  pid_t pid() const { return pid_; }
  void end() {
    if (release_ < 0) return;
    close(release_);
    release_ = -1;
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

class PortLockTest : public ::testing::Test {
 protected:
  PortLockTest() {
    char pattern[] = "/tmp/korvex-locks-XXXXXX";
    directory = mkdtemp(pattern);
    lockPath = directory + "/" + lockFileName(pty.slavePath());
  }
  ~PortLockTest() override { std::filesystem::remove_all(directory); }

  PortTable table() const {
    PortTable ports;
    ports.devices[kLine] = pty.slavePath();
    ports.lockDirectory = directory;
    return ports;
  }
  void writeLock(const std::string& text) { std::ofstream(lockPath) << text; }
  std::string lockContent() const {
    std::ifstream file(lockPath);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  bool opens(PosixFossil& fossil) {
    return fossilCall(fossil, fossil::initialise, kLine).ax == fossil::signature;
  }

  FossilPtyPair pty;
  std::string directory;
  std::string lockPath;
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

TEST_F(PortLockTest, AnAncestorsLockIsPermissionAndIsLeftAlone) {
  writeLock(lockText(getppid()));
  {
    PosixFossil fossil(signals, table(), diagnostics);
    ASSERT_TRUE(opens(fossil));
  }
  EXPECT_EQ(lockContent(), lockText(getppid()));
}

TEST_F(PortLockTest, ALockWithoutAProcessIdIsBusy) {
  writeLock("garbage\n");
  PosixFossil fossil(signals, table(), diagnostics);
  EXPECT_FALSE(opens(fossil));
  ASSERT_EQ(diagnostics.lines().size(), 1u);
  EXPECT_NE(diagnostics.lines()[0].find("holds no process id"), std::string::npos);
}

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

}  // namespace
}  // namespace korvex
