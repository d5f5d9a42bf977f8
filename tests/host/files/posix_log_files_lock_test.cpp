/*
 * Checks the locks a log is opened under, seen from the side of other programs. An open takes a
 * whole-file lock that stands for the sharing mode, and lockForEntry adds a second lock on one
 * byte; each test puts a rival holder in place, opens the log, and then looks at the error number,
 * the sleeps or the file's bytes. Waits run on SleepCountingClock, whose onSleep hook is where a
 * test lets a lock go or rotates the log, so the change falls between two attempts of the waiting
 * open. The probes ask for a lock without waiting and so show what is held at that moment.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/files/posix_log_files.h"
#include "posix_log_files_fixture.h"
#include "support/lock_holder.h"

namespace korvex {
namespace {

using logtest::ChildProcess;
using logtest::errorOf;
using logtest::kUnexpected;
using logtest::SleepCountingClock;
using logtest::TempDirectory;
using logtest::writeFile;
using support::LockHolder;
using support::LockMode;

// What another process gets when it tries the flock operation on the log without waiting:
// 0 when it has the lock, else errno.
int probeLock(const std::string& path, int operation) {
  // The child must open the path itself. An flock lock belongs to the open file description, and a
  // descriptor inherited through fork would share the parent's lock and meet no conflict. A lock
  // that the probe does get ends with the child, so probes do not disturb each other.
  ChildProcess child([&] {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return kUnexpected;
    return ::flock(fd, operation | LOCK_NB) == 0 ? 0 : errno;
  });
  return child.wait();
}

// The open's outcome (0 or the error number) with its lock waits on a clock whose time passes at
// once, so that the 5 seconds of a lock held too long cost nothing.
int openOutcome(const std::string& path, Sharing sharing) {
  // The opened file is a temporary that is gone before the result is given, so an outcome of 0
  // leaves no lock behind for the next call. A null file is made to throw, since it would
  // otherwise end the action just as a successful open does.
  SleepCountingClock clock;
  return errorOf([&] {
    if (!PosixLogFiles(clock).open(path, sharing)) throw std::runtime_error("no file");
  });
}

// The reason that `action` raises its error with, as the line on standard error gives it.
std::string reasonOf(const std::function<void()>& action) {
  // The two fixed texts keep apart an action that raised nothing and a RunError that carries no
  // host reason. Exceptions of other types pass through to the test.
  try {
    action();
  } catch (const RunError& failure) {
    return failure.hostReason() ? failure.hostReason()->text() : "no reason";
  }
  return "no error";
}

// Takes the byte of the entry lock on `fd` as another program may; 0 or errno.
int lockEntryByte(int fd) {
  // The braces zero the whole struct, which matters for l_pid: F_OFD_SETLK refuses a request in
  // which it is not 0.
  struct flock entry {};
  entry.l_type = F_WRLCK;
  entry.l_whence = SEEK_SET;
  entry.l_start = static_cast<off_t>(entryLockOffset);
  entry.l_len = 1;
  // An open file description lock conflicts with one taken through another open of the same file
  // even within one process, so the tests can play both programs without a fork. F_SETLK locks
  // belong to the process and would not conflict with each other here.
  return ::fcntl(fd, F_OFD_SETLK, &entry) == 0 ? 0 : errno;
}

Millis total(const std::vector<Millis>& spans) {
  Millis sum{0};
  for (Millis span : spans) sum += span;
  return sum;
}

// Deny-write needs the lock for itself and deny-none only a shared one, so of these pairs just
// shared against deny-none goes together. The second open, after the release, shows that the 70
// came from the lock and from nothing else about the file.
TEST(PosixLogFilesLockTest, ALockHeldByAnotherProgramDecidesTheOpen) {
  struct Case {
    const char* what;
    LockMode held;
    Sharing sharing;
    int expected;
  };
  const Case cases[] = {
      {"exclusive held, deny-none asked", LockMode::exclusive, Sharing::denyNone, 70},
      {"exclusive held, deny-write asked", LockMode::exclusive, Sharing::denyWrite, 70},
      {"shared held, deny-write asked", LockMode::shared, Sharing::denyWrite, 70},
      {"shared held, deny-none asked", LockMode::shared, Sharing::denyNone, 0},
  };
  for (const auto& c : cases) {
    TempDirectory dir;
    std::string path = dir.file("LOG");
    writeFile(path, "+ mailer entry\r\n");
    LockHolder holder(path, c.held);
    ASSERT_TRUE(holder.held()) << c.what;
    EXPECT_EQ(openOutcome(path, c.sharing), c.expected) << c.what;
    EXPECT_EQ(holder.release(), 0) << c.what;
    EXPECT_EQ(openOutcome(path, c.sharing), 0) << c.what << ", after the holder let go";
  }
}

// The pair of probes tells the lock modes apart: an exclusive lock refuses even LOCK_SH, while a
// shared one grants LOCK_SH and refuses LOCK_EX. After each reset LOCK_EX is asked for, because it
// succeeds only when no lock of either kind is left.
TEST(PosixLogFilesLockTest, TheLockIsTheSharingModeAndLastsUntilTheFileGoes) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "");

  auto denyWrite = PosixLogFiles().open(path, Sharing::denyWrite);
  ASSERT_TRUE(denyWrite);
  EXPECT_EQ(probeLock(path, LOCK_SH), EWOULDBLOCK);
  denyWrite.reset();
  EXPECT_EQ(probeLock(path, LOCK_EX), 0);

  auto denyNone = PosixLogFiles().open(path, Sharing::denyNone);
  ASSERT_TRUE(denyNone);
  EXPECT_EQ(probeLock(path, LOCK_SH), 0);
  EXPECT_EQ(probeLock(path, LOCK_EX), EWOULDBLOCK);
  denyNone.reset();
  EXPECT_EQ(probeLock(path, LOCK_EX), 0);
}

TEST(PosixLogFilesLockTest, TwoDenyNoneOpensShareTheLog) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "");
  auto first = PosixLogFiles().open(path, Sharing::denyNone);
  ASSERT_TRUE(first);
  // The child opens the log for itself while `first` is still open, and has ended before the
  // parent appends. That fixes the order of the two entries in the read below.
  ChildProcess second([&] {
    auto file = PosixLogFiles().open(path, Sharing::denyNone);
    if (!file) return kUnexpected;
    file->append("second\r\n");
    return 0;
  });
  EXPECT_EQ(second.wait(), 0);
  first->append("first\r\n");
  EXPECT_EQ(first->read(0, 100), "second\r\nfirst\r\n");
  // `first` still holds its shared lock, so a deny-write open is refused although it comes from
  // the same process.
  EXPECT_EQ(openOutcome(path, Sharing::denyWrite), 70);
}

TEST(PosixLogFilesLockTest, ALockHeldForAMomentIsWaitedFor) {
  for (Sharing sharing : {Sharing::denyNone, Sharing::denyWrite}) {
    TempDirectory dir;
    std::string path = dir.file("LOG");
    writeFile(path, "");
    LockHolder holder(path);
    ASSERT_TRUE(holder.held());
    SleepCountingClock clock;
    // The lock goes during the first sleep, so the attempt after it can succeed. A non-empty list
    // of sleeps proves that the first attempt really met the lock.
    clock.onSleep = [&] { holder.release(); };
    EXPECT_TRUE(PosixLogFiles(clock).open(path, sharing));
    EXPECT_FALSE(clock.sleeps.empty()) << "the lock was had at once";
  }
}

TEST(PosixLogFilesLockTest, ALockHeldFiveSecondsIs70AfterSleepsThatNeverSpin) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "kept\r\n");
  LockHolder holder(path);
  ASSERT_TRUE(holder.held());
  SleepCountingClock clock;
  EXPECT_EQ(reasonOf([&] { PosixLogFiles(clock).open(path, Sharing::denyNone); }),
            path + ": locked by another program for 5 seconds");
  // The sum must be exact: the last sleep may be cut to what is left, but the wait neither gives
  // up early nor runs past 5000 ms. At most 60 sleeps means an average of at least 83 ms.
  EXPECT_EQ(total(clock.sleeps), Millis(5000));
  EXPECT_LE(clock.sleeps.size(), 60u);
  // The last sleep is left out of the bounds because it may be only the short rest of the 5
  // seconds. Writing the condition as i + 1 < size also keeps an empty list from wrapping around.
  for (std::size_t i = 0; i + 1 < clock.sleeps.size(); ++i) {
    EXPECT_GE(clock.sleeps[i], Millis(2)) << i;
    EXPECT_LE(clock.sleeps[i], Millis(100)) << i;
  }
  EXPECT_EQ(logtest::readFile(path), "kept\r\n");
}

// A rotation done while the holder of the lock has it, as `flock -x LOG -c 'mv ...'` does: the
// entry goes to the file that the path names once the lock is had.
struct RotationCase {
  const char* what;
  // Rotates the log at `path` in the directory `dir`.
  std::function<void(const TempDirectory& dir, const std::string& path)> rotate;
  // What the log and the rotated file hold afterwards ("-" for a file that is not there).
  std::string log;
  std::string rotated;
};

// The waiting open may already have a descriptor of the old file when the path changes under it.
// Getting the lock is therefore not enough: the file locked must still be the one the path names,
// or the entry would land in LOG.1 or in a file without a name. Where the path names nothing after
// the rotation, the log is expected to be made anew.
TEST(PosixLogFilesLockTest, ALogRotatedWhileTheLockIsWaitedForGetsTheEntryInTheNewFile) {
  // ASSERT_EQ needs a function that returns void, and its failure leaves only this lambda, not the
  // test.
  const auto rename = [](const TempDirectory& dir, const std::string& path) {
    ASSERT_EQ(std::rename(path.c_str(), dir.file("LOG.1").c_str()), 0);
  };
  const RotationCase cases[] = {
      {"renamed, compressed, made anew",
       [&](const TempDirectory& dir, const std::string& path) {
         rename(dir, path);
         ASSERT_EQ(::unlink(dir.file("LOG.1").c_str()), 0);
         writeFile(path, "");
       },
       "ENTRY\r\n", "-"},
      {"renamed and made anew",
       [&](const TempDirectory& dir, const std::string& path) {
         rename(dir, path);
         writeFile(path, "new\r\n");
       },
       "new\r\nENTRY\r\n", "old\r\n"},
      {"renamed alone", rename, "ENTRY\r\n", "old\r\n"},
      {"removed alone",
       [](const TempDirectory&, const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); },
       "ENTRY\r\n", "-"},
      {"left in place", [](const TempDirectory&, const std::string&) {}, "old\r\nENTRY\r\n", "-"},
  };
  // The "-" keeps a missing file apart from one that exists and is empty, which reads as "".
  const auto contents = [](const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0 ? logtest::readFile(path) : std::string("-");
  };
  for (const RotationCase& c : cases) {
    for (Sharing sharing : {Sharing::denyNone, Sharing::denyWrite}) {
      TempDirectory dir;
      std::string path = dir.file("LOG");
      writeFile(path, "old\r\n");
      LockHolder holder(path);
      ASSERT_TRUE(holder.held()) << c.what;
      SleepCountingClock clock;
      // Release and rotation happen within one sleep, so the opener's next attempt finds the lock
      // free and the path already changed. A sleep at which release() does not give 0 rotates
      // nothing.
      clock.onSleep = [&] {
        if (holder.release() != 0) return;
        c.rotate(dir, path);
      };
      auto file = PosixLogFiles(clock).open(path, sharing);
      ASSERT_TRUE(file) << c.what;
      EXPECT_FALSE(clock.sleeps.empty()) << c.what << ": the lock was had at once";
      file->append("ENTRY\r\n");
      file.reset();
      EXPECT_EQ(contents(path), c.log) << c.what;
      EXPECT_EQ(contents(dir.file("LOG.1")), c.rotated) << c.what;
      // Turning to the new file must not start a fresh 5 seconds.
      EXPECT_LE(clock.elapsed(), Millis(5000)) << c.what;
    }
  }
}

TEST(PosixLogFilesLockTest, TheLockOfARotatedLogIsTheNewFilesLock) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "old\r\n");
  LockHolder holder(path);
  ASSERT_TRUE(holder.held());
  SleepCountingClock clock;
  clock.onSleep = [&] {
    holder.release();
    ::unlink(path.c_str());
    writeFile(path, "");
  };
  auto file = PosixLogFiles(clock).open(path, Sharing::denyWrite);
  ASSERT_TRUE(file);
  // The probe opens the path and so reaches the new file. If the lock had stayed on the unlinked
  // one, LOCK_SH would be granted here.
  EXPECT_EQ(probeLock(path, LOCK_SH), EWOULDBLOCK);
  file.reset();
  EXPECT_EQ(probeLock(path, LOCK_SH), 0);
}

TEST(PosixLogFilesLockTest, TheEntryLockKeepsOtherEntriesOutUntilTheFileCloses) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "");
  auto first = PosixLogFiles().open(path, Sharing::denyNone);
  ASSERT_TRUE(first);
  first->lockForEntry();

  SleepCountingClock clock;
  // Closing the first file is what frees its entry lock. The expected course is one failed
  // attempt, one sleep in which the file closes, and then success, hence exactly one sleep.
  clock.onSleep = [&] { first.reset(); };
  auto second = PosixLogFiles(clock).open(path, Sharing::denyNone);
  ASSERT_TRUE(second);
  EXPECT_TRUE(clock.sleeps.empty()) << "the sharing lock is shared";
  second->lockForEntry();
  EXPECT_EQ(clock.sleeps.size(), 1u);
}

TEST(PosixLogFilesLockTest, TheEntryLockHeldTooLongIs70) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "");
  auto first = PosixLogFiles().open(path, Sharing::denyNone);
  ASSERT_TRUE(first);
  first->lockForEntry();
  SleepCountingClock clock;
  auto second = PosixLogFiles(clock).open(path, Sharing::denyNone);
  ASSERT_TRUE(second);
  EXPECT_EQ(errorOf([&] { second->lockForEntry(); }), 70);
  // The second open met only a shared lock and did not have to sleep, so the whole 5000 ms belong
  // to the entry lock.
  EXPECT_EQ(total(clock.sleeps), Millis(5000));
}

// The limit covers the open and the entry lock of one file together. The sharing lock is let go
// once 3000 ms have passed, which leaves at most 2000 ms for the entry byte; the clock must stop
// at 5000 and not at 8000.
TEST(PosixLogFilesLockTest, BothLocksShareTheFiveSeconds) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "");
  // The descriptor has to be open for writing, since fcntl grants F_WRLCK on no other, and it
  // stays open to the end because closing it would drop the byte's lock.
  int entryHolder = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(entryHolder, 0);
  ASSERT_EQ(lockEntryByte(entryHolder), 0);
  LockHolder sharingHolder(path);
  ASSERT_TRUE(sharingHolder.held());

  SleepCountingClock clock;
  clock.onSleep = [&] {
    if (clock.elapsed() >= Millis(3000)) sharingHolder.release();
  };
  auto file = PosixLogFiles(clock).open(path, Sharing::denyNone);
  ASSERT_TRUE(file);
  EXPECT_GE(clock.elapsed(), Millis(3000));
  EXPECT_EQ(errorOf([&] { file->lockForEntry(); }), 70);
  EXPECT_EQ(clock.elapsed(), Millis(5000));
  ::close(entryHolder);
}

TEST(PosixLogFilesLockTest, TheEntryLockIsTheOneByteThatOtherProgramsMayLock) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "");
  auto file = PosixLogFiles().open(path, Sharing::denyNone);
  ASSERT_TRUE(file);
  file->lockForEntry();
  int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // On Linux a conflicting F_OFD_SETLK fails at once with EAGAIN, so this value says that the byte
  // is taken, not that the request was malformed.
  EXPECT_EQ(lockEntryByte(other), EAGAIN);
  file.reset();
  EXPECT_EQ(lockEntryByte(other), 0);
  ::close(other);
}

TEST(PosixLogFilesLockTest, TheEntryLockLeavesTheRecordsOfTheFileFree) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "records\r\n");
  auto file = PosixLogFiles().open(path, Sharing::denyNone);
  ASSERT_TRUE(file);
  file->lockForEntry();
  ChildProcess other([&] {
    int fd = ::open(path.c_str(), O_RDWR);
    struct flock records {};
    records.l_type = F_WRLCK;
    records.l_whence = SEEK_SET;
    // With l_start left at 0 the request covers bytes 0 to 1073741823, the first GiB. It is
    // granted only if the entry lock's byte lies beyond that range, where it cannot hinder
    // programs that lock records.
    records.l_len = 1 << 30;
    return fd >= 0 && ::fcntl(fd, F_SETLK, &records) == 0 ? 0 : kUnexpected;
  });
  EXPECT_EQ(other.wait(), 0);
}

TEST(PosixLogFilesLockTest, ALogHeldByFlockCommandIs70) {
  if (access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "no flock(1)";
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "");
  LockHolder holder(path);
  ASSERT_TRUE(holder.held());
  EXPECT_EQ(openOutcome(path, Sharing::denyNone), 70);
  EXPECT_EQ(holder.release(), 0);
  EXPECT_EQ(openOutcome(path, Sharing::denyNone), 0);
}

}  // namespace
}  // namespace korvex
