// A log that the system lets only grow (chattr +a) and one it lets nobody write (chattr +i), on
// a file system that keeps those flags: the first takes every entry at its end, an end-of-file
// mark staying as text; the second refuses the open.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "host/files/posix_log_files.h"
#include "posix_log_files_fixture.h"
#include "report/log_appender.h"

namespace korvex {
namespace {

using logtest::ChildProcess;
using logtest::errorOf;
using logtest::kUnexpected;
using logtest::readFile;
using logtest::TempDirectory;
using logtest::writeFile;

// An inode flag (FS_APPEND_FL, FS_IMMUTABLE_FL) set on a file until this object goes, so that
// the scratch directory can be removed. `why` tells where the file system or the user cannot.
class InodeFlag {
 public:
  InodeFlag(const std::string& path, int flag) : path_(path), flag_(flag) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
      why_ = std::string("reading the inode flags: ") + std::strerror(errno);
    } else {
      flags |= flag;
      if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
        why_ = std::string("setting the inode flag: ") + std::strerror(errno);
      }
    }
    if (fd >= 0) ::close(fd);
  }
  ~InodeFlag() {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~flag_;
      (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) ::close(fd);
  }
  InodeFlag(const InodeFlag&) = delete;
  InodeFlag& operator=(const InodeFlag&) = delete;

  bool set() const { return why_.empty(); }
  const std::string& why() const { return why_; }

 private:
  std::string path_;
  int flag_;
  std::string why_;
};

#define SKIP_WITHOUT(flag) \
  if (!(flag).set()) GTEST_SKIP() << "no inode flags on this file system here, " << (flag).why()

TEST(PosixLogFilesAppendOnlyTest, AnAppendOnlyLogOpensForAppendingAndTakesEachWriteAtItsEnd) {
  for (Sharing sharing : {Sharing::denyNone, Sharing::denyWrite}) {
    TempDirectory dir;
    std::string path = dir.file("LOG");
    writeFile(path, "mailer\r\n");
    InodeFlag appendOnly(path, FS_APPEND_FL);
    SKIP_WITHOUT(appendOnly);
    auto file = PosixLogFiles().open(path, sharing);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->appendOnly());
    file->lockForEntry();
    file->append("one\r\n");
    file->append("two\r\n");
    EXPECT_EQ(errorOf([&] { file->writeOverEnd(0, 18, "x"); }), 5);
    EXPECT_EQ(readFile(path), "mailer\r\none\r\ntwo\r\n");
  }
}

TEST(PosixLogFilesAppendOnlyTest, AFileThatMayBeWrittenAnywhereIsNoAppendOnlyLog) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "");
  auto file = PosixLogFiles().open(path, Sharing::denyNone);
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->appendOnly());
}

TEST(PosixLogFilesAppendOnlyTest, AnEndOfFileMarkOfAnAppendOnlyLogIsText) {
  const std::string cases[] = {"mailer\r\n\x1a", "\x1a\x1a", "mailer\r\n\x1amailer\r\n"};
  for (const std::string& before : cases) {
    TempDirectory dir;
    std::string path = dir.file("LOG");
    writeFile(path, before);
    InodeFlag appendOnly(path, FS_APPEND_FL);
    SKIP_WITHOUT(appendOnly);
    PosixLogFiles files;
    LogAppender log(files, path, Sharing::denyNone);
    log.append("ENTRY\r\n");
    log.close();
    EXPECT_EQ(readFile(path), before + "ENTRY\r\n");
  }
}

// Nothing can be taken back from a file that only grows: a write that the file size limit would
// cut is refused before any of it is written.
TEST(PosixLogFilesAppendOnlyTest, AnEntryPastTheFileSizeLimitIs61AndWritesNothing) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "abcd\x1a");
  InodeFlag appendOnly(path, FS_APPEND_FL);
  SKIP_WITHOUT(appendOnly);
  ChildProcess child([&] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return kUnexpected;
    limit.rlim_cur = 10;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return kUnexpected;
    PosixLogFiles files;
    LogAppender(files, path, Sharing::denyNone).append("twenty bytes entry\r\n");
    return 0;
  });
  EXPECT_EQ(child.wait(), 61);
  EXPECT_EQ(readFile(path), "abcd\x1a");
}

TEST(PosixLogFilesAppendOnlyTest, AnImmutableLogIs75) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "kept\r\n");
  InodeFlag immutable(path, FS_IMMUTABLE_FL);
  SKIP_WITHOUT(immutable);
  EXPECT_EQ(errorOf([&] { PosixLogFiles().open(path, Sharing::denyNone); }), 75);
  EXPECT_EQ(readFile(path), "kept\r\n");
}

}  // namespace
}  // namespace korvex
