#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "host/files/posix_log_files.h"
#include "posix_log_files_fixture.h"

namespace korvex {
namespace {

using logtest::ChildProcess;
using logtest::errorOf;
using logtest::kUnexpected;
using logtest::Pipe;
using logtest::TempDirectory;
using logtest::writeFile;

// Another program holding a flock on the log in its own process until this object goes.
class LockHolder {
 public:
  LockHolder(const std::string& path, int operation)
      : child_([this, path, operation] {
          ready_.closeRead();
          release_.closeWrite();
          int fd = ::open(path.c_str(), O_RDWR);
          if (fd < 0 || ::flock(fd, operation) != 0) return kUnexpected;
          ready_.signal();
          release_.awaitClose();
          return 0;
        }) {
    ready_.closeWrite();
    release_.closeRead();
    held_ = ready_.awaitByte();
  }
  ~LockHolder() { release(); }

  bool held() const { return held_; }
  // Lets the holder go and gives its exit status.
  int release() {
    release_.closeWrite();
    if (status_ < 0) status_ = child_.wait();
    return status_;
  }

 private:
  Pipe ready_;
  Pipe release_;
  ChildProcess child_;
  bool held_ = false;
  int status_ = -1;
};

// What another process gets when it tries the flock operation on the log without waiting:
// 0 when it has the lock, else errno.
int probeLock(const std::string& path, int operation) {
  ChildProcess child([&] {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return kUnexpected;
    return ::flock(fd, operation | LOCK_NB) == 0 ? 0 : errno;
  });
  return child.wait();
}

int openOutcome(const std::string& path, Sharing sharing) {
  return errorOf([&] {
    if (!PosixLogFiles().open(path, sharing)) throw std::runtime_error("no file");
  });
}

TEST(PosixLogFilesLockTest, ALockHeldByAnotherProgramDecidesTheOpen) {
  struct Case {
    const char* what;
    int held;
    Sharing sharing;
    int expected;
  };
  const Case cases[] = {
      {"exclusive held, deny-none asked", LOCK_EX, Sharing::denyNone, 70},
      {"exclusive held, deny-write asked", LOCK_EX, Sharing::denyWrite, 70},
      {"shared held, deny-write asked", LOCK_SH, Sharing::denyWrite, 70},
      {"shared held, deny-none asked", LOCK_SH, Sharing::denyNone, 0},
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
  ChildProcess second([&] {
    auto file = PosixLogFiles().open(path, Sharing::denyNone);
    if (!file) return kUnexpected;
    file->append("second\r\n");
    return 0;
  });
  EXPECT_EQ(second.wait(), 0);
  first->append("first\r\n");
  EXPECT_EQ(first->read(0, 100), "second\r\nfirst\r\n");
  EXPECT_EQ(openOutcome(path, Sharing::denyWrite), 70);
}

TEST(PosixLogFilesLockTest, ALogHeldByFlockCommandIs70) {
  if (access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "no flock(1)";
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "");
  Pipe ready;
  Pipe release;
  ChildProcess holder([&] {
    ready.closeRead();
    release.closeWrite();
    dup2(release.readEnd(), STDIN_FILENO);
    dup2(ready.writeEnd(), STDOUT_FILENO);
    execl("/usr/bin/flock", "flock", "-x", path.c_str(), "-c", "echo held; cat",
          static_cast<char*>(nullptr));
    return kUnexpected;
  });
  ready.closeWrite();
  release.closeRead();
  ASSERT_TRUE(ready.awaitByte());
  EXPECT_EQ(openOutcome(path, Sharing::denyNone), 70);
  release.closeWrite();
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_EQ(openOutcome(path, Sharing::denyNone), 0);
}

}  // namespace
}  // namespace korvex
