/*
 * Runs the log files against the real file system: which paths open and create accept, what reads
 * and writes do to the bytes, and which error number each host failure becomes. The outcome
 * helpers reduce a call to one number so that tables of cases can be compared, while tests of the
 * contents get an open log from openExisting and check it through a separate read of the path.
 * Changes of user, resource limits and signal handling are made in forked processes, because they
 * would otherwise stay in force for the tests that follow.
 */
#include "host/files/posix_log_files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "posix_log_files_fixture.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using logtest::ChildProcess;
using logtest::errorOf;
using logtest::kUnexpected;
using logtest::readFile;
using logtest::TempDirectory;
using logtest::writeFile;

// Negative, so that it cannot be taken for 0 or for one of the positive error numbers.
constexpr int kNoFile = -1;

// kNoFile when open finds no file, 0 when it opens one, else the error number it raises.
int openOutcome(const std::string& path, Sharing sharing = Sharing::denyNone) {
  PosixLogFiles files;
  int outcome = 0;
  // When open raises an error the assignment never happens and `outcome` is still 0, so the error
  // number has to be looked at first. The file itself is closed again within the expression.
  int number = errorOf([&] { outcome = files.open(path, sharing) ? 0 : kNoFile; });
  return number != 0 ? number : outcome;
}

// Gives 0 both for a file newly made and for one that was already there, since create accepts an
// existing file.
int createOutcome(const std::string& path) {
  PosixLogFiles files;
  return errorOf([&] { files.create(path); });
}

// Turns the null result for a missing file into an exception, so callers may use the pointer
// unchecked. The PosixLogFiles here is a temporary, so the returned file has to work after the
// object that opened it is gone.
std::unique_ptr<LogFile> openExisting(const std::string& path) {
  auto file = PosixLogFiles().open(path, Sharing::denyNone);
  if (!file) throw std::runtime_error("no file at " + path);
  return file;
}

// Steps through the alphabet by 7: A, H, O, V, C and so on. As 7 and 26 have no common factor, the
// letters repeat only after 26 bytes, and a read from a slightly wrong offset gives different
// text.
std::string pattern(std::size_t length) {
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>('A' + (i * 7) % 26));
  return bytes;
}

TEST(PosixLogFilesTest, AMissingFileIsNoFileUntilCreatedThenEmpty) {
  TempDirectory dir;
  std::string path = dir.file("BINK.LOG");
  EXPECT_EQ(openOutcome(path), kNoFile);
  PosixLogFiles().create(path);
  auto file = openExisting(path);
  EXPECT_EQ(file->size(), 0);
  EXPECT_EQ(file->read(0, 16), "");
}

// The file appears between the open that missed it and the create. Create must then neither fail
// nor truncate, or the other program's entry would be lost.
TEST(PosixLogFilesTest, CreateKeepsAFileThatAnotherProgramWroteMeanwhile) {
  TempDirectory dir;
  std::string path = dir.file("BINK.LOG");
  ASSERT_EQ(openOutcome(path), kNoFile);
  writeFile(path, "+ 01 Jan 10:00:00 BINK Begin\r\n");
  PosixLogFiles().create(path);
  EXPECT_EQ(readFile(path), "+ 01 Jan 10:00:00 BINK Begin\r\n");
}

// The umask belongs to the whole process, and umask() hands back the old value only while setting
// a new one. The guard keeps that value and restores it even when the guarded code throws.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : previous_(umask(mask)) {}
  ~UmaskGuard() { umask(previous_); }

 private:
  mode_t previous_;
};

TEST(PosixLogFilesTest, CreateGivesNormalPermissionsLessTheUmask) {
  struct Case {
    mode_t mask, expected;
  };
  // The expected modes are 0666 with the mask's bits taken out: 0666 without 022 is 0644, and
  // without 027 it is 0640.
  for (auto [mask, expected] : {Case{0, 0666}, Case{022, 0644}, Case{027, 0640}}) {
    TempDirectory dir;
    std::string path = dir.file("LOG");
    {
      UmaskGuard guard(mask);
      PosixLogFiles().create(path);
    }
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, expected) << "umask " << mask;
  }
}

// One path and the numbers it must give. `path` also puts in place whatever the path is to name,
// inside the fresh directory it is handed, and onOpen holds for both sharing modes.
struct RefusalCase {
  const char* what;
  std::function<std::string(const TempDirectory&)> path;
  int onOpen;
  int onCreate;
};

TEST(PosixLogFilesTest, RefusalsOfThePathAreNumbered) {
  const RefusalCase cases[] = {
      {"empty path", [](const TempDirectory&) { return std::string(); }, 52, 52},
      {"NUL inside the name",
       [](const TempDirectory& d) { return d.file("LOG") + std::string(1, '\0') + "X"; }, 52, 52},
      {"name too long", [](const TempDirectory& d) { return d.file(std::string(300, 'n')); }, 52,
       52},
      {"path too long",
       [](const TempDirectory& d) {
         // 3000 times "d/" makes 6000 characters, over the 4096 that Linux allows a path, while
         // each name in it is short. This keeps the limit on the path apart from the limit of 255
         // on a single name in the case before.
         std::string deep;
         for (int i = 0; i < 3000; ++i) deep += "d/";
         return d.file(deep + "LOG");
       },
       52, 52},
      {"missing directory", [](const TempDirectory& d) { return d.file("NODIR/LOG"); }, kNoFile,
       76},
      {"regular file as a directory",
       [](const TempDirectory& d) {
         // A name below a regular file fails with ENOTDIR. Unlike a missing directory, which open
         // reports as no file, this is an error for open too.
         writeFile(d.file("PLAIN"), "x");
         return d.file("PLAIN/LOG");
       },
       76, 76},
      {"directory as the log",
       [](const TempDirectory& d) {
         std::filesystem::create_directory(d.file("SUB"));
         return d.file("SUB");
       },
       75, 75},
      {"symbolic link loop",
       [](const TempDirectory& d) {
         std::filesystem::create_symlink(d.file("LOOP"), d.file("LOOP"));
         return d.file("LOOP");
       },
       75, 75},
      {"symbolic link that points nowhere",
       [](const TempDirectory& d) {
         // The link exists though its target does not, so open must not report it as a missing
         // file; a caller would answer that by creating one.
         std::filesystem::create_symlink(d.file("MISSING.LOG"), d.file("LINK"));
         return d.file("LINK");
       },
       75, 75},
      {"FIFO as the log",
       [](const TempDirectory& d) {
         if (mkfifo(d.file("FIFO").c_str(), 0666) != 0) throw std::runtime_error("mkfifo");
         return d.file("FIFO");
       },
       75, 75},
      {"socket as the log",
       [](const TempDirectory& d) {
         support::createSocketFile(d.file("SOCKET"));
         return d.file("SOCKET");
       },
       75, 75},
      {"symbolic link to a regular file",
       [](const TempDirectory& d) {
         // Links as such are not refused. What counts is that the target exists and can serve as a
         // log.
         writeFile(d.file("REAL.LOG"), "kept\r\n");
         std::filesystem::create_symlink(d.file("REAL.LOG"), d.file("LINK"));
         return d.file("LINK");
       },
       0, 0},
      {"the null device", [](const TempDirectory&) { return std::string("/dev/null"); }, 0, 0},
  };
  for (const auto& c : cases) {
    TempDirectory dir;
    std::string path = c.path(dir);
    // Both opens come before the create, which could otherwise make the very file that open is
    // expected to miss.
    EXPECT_EQ(openOutcome(path, Sharing::denyNone), c.onOpen) << c.what;
    EXPECT_EQ(openOutcome(path, Sharing::denyWrite), c.onOpen) << c.what;
    EXPECT_EQ(createOutcome(path), c.onCreate) << c.what;
  }
}

// Runs `outcome` in a forked process that, when started as root, first becomes the unprivileged
// user nobody, for whom file permissions hold. Gives the outcome, or kUnprivilegedFailed when the
// process could not give up its privileges.
constexpr int kUnprivilegedFailed = -1000;
constexpr uid_t kNobody = 65534;

// The value travels through a pipe because an exit status keeps only 8 bits and could not carry
// kNoFile or kUnprivilegedFailed. The exit status says only whether the child managed to write it.
int asUnprivileged(const std::function<int()>& outcome) {
  logtest::Pipe result;
  ChildProcess child([&] {
    result.closeRead();
    int value = kUnprivilegedFailed;
    // The order matters: groups are given up before the user, since after setuid the process may
    // no longer change them. The last geteuid confirms that root is really gone. A process not
    // started as root skips all of this.
    bool unprivileged = geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 &&
                                           setuid(kNobody) == 0 && geteuid() != 0);
    if (unprivileged) value = outcome();
    return ::write(result.writeEnd.get(), &value, sizeof value) == sizeof value ? 0 : kUnexpected;
  });
  // The parent's copy of the write end must be closed before the read. Otherwise a child that dies
  // without writing would leave the read waiting for ever instead of giving end of file.
  result.closeWrite();
  int value = kUnprivilegedFailed;
  if (::read(result.readEnd.get(), &value, sizeof value) != sizeof value)
    value = kUnprivilegedFailed;
  return child.wait() == 0 ? value : kUnprivilegedFailed;
}

TEST(PosixLogFilesTest, ADanglingLinkIsNeverFollowedToCreateAFile) {
  TempDirectory dir;
  std::string target = dir.file("ELSEWHERE.LOG");
  std::filesystem::create_symlink(target, dir.file("LINK"));
  EXPECT_EQ(createOutcome(dir.file("LINK")), 75);
  EXPECT_EQ(openOutcome(dir.file("LINK")), 75);
  // A plain open with O_CREAT follows the link and makes its target, so the error number alone is
  // not enough: nothing may have appeared at the other end.
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("LINK")));
}

TEST(PosixLogFilesTest, AFifoIsRefusedWithoutWaitingForAReaderAndGetsNothing) {
  TempDirectory dir;
  std::string fifo = dir.file("FIFO");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  // With a reader present, opening the FIFO for writing would succeed and bytes could get through.
  // O_NONBLOCK lets this open return without a writer.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(openOutcome(fifo), 75);
  char byte = 0;
  // 0 means end of file: no bytes and no writer left. A byte would give 1, and a write end still
  // open would give -1.
  EXPECT_EQ(::read(reader, &byte, 1), 0) << "the FIFO got bytes";
  ::close(reader);
}

TEST(PosixLogFilesTest, FailuresNameTheFileAndTheReason) {
  TempDirectory dir;
  std::filesystem::create_symlink(dir.file("MISSING.LOG"), dir.file("LINK"));
  ASSERT_EQ(mkfifo(dir.file("FIFO").c_str(), 0666), 0);
  const std::pair<std::string, std::string> cases[] = {
      {"", "no log file named"},
      {dir.file("LINK"), dir.file("LINK") + ": a symbolic link to a file that does not exist"},
      {dir.file("FIFO"), dir.file("FIFO") + ": a FIFO, not a file"},
      {dir.path(), dir.path() + ": Is a directory"},
      {dir.file("NODIR/LOG"), dir.file("NODIR/LOG") + ": No such file or directory"},
  };
  for (const auto& [path, reason] : cases) {
    std::string noted = "no error";
    try {
      PosixLogFiles files;
      // Create is reached only when open finds no file, which here is the NODIR case: open gives
      // null and create then raises the error. The other reasons come from open itself.
      if (!files.open(path, Sharing::denyNone)) files.create(path);
    } catch (const RunError& failure) {
      noted = failure.hostReason() ? failure.hostReason()->text() : "no reason";
    }
    EXPECT_EQ(noted, reason) << path;
  }
}

TEST(PosixLogFilesTest, AFileOrDirectoryWithoutWritePermissionIs75) {
  TempDirectory dir;
  // Open to others, so that an unprivileged process reaches what lies inside.
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  std::string readOnly = dir.file("READONLY.LOG");
  writeFile(readOnly, "kept\r\n");
  // No class of user has a write bit, so the refusal holds for nobody and also for the file's
  // owner when the tests do not run as root.
  std::filesystem::permissions(readOnly, std::filesystem::perms(0444));
  int readOnlyOpen = asUnprivileged([&] { return openOutcome(readOnly); });
  if (readOnlyOpen == kUnprivilegedFailed) GTEST_SKIP() << "cannot become an unprivileged user";
  EXPECT_EQ(readOnlyOpen, 75);
  EXPECT_EQ(readFile(readOnly), "kept\r\n");

  std::string locked = dir.file("LOCKED");
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(locked, std::filesystem::perms(0555));
  // Mode 0555 still lets a process search the directory, so open can tell that LOG is not there.
  // Only create needs to write to the directory, and that is what is refused.
  EXPECT_EQ(asUnprivileged([&] { return openOutcome(locked + "/LOG"); }), kNoFile);
  EXPECT_EQ(asUnprivileged([&] { return createOutcome(locked + "/LOG"); }), 75);
}

TEST(PosixLogFilesTest, NoFreeFileHandleIs67) {
  TempDirectory dir;
  std::string existing = dir.file("LOG");
  writeFile(existing, "x");
  PosixLogFiles files;
  // Calls made before the limit is lowered let the sanitizers' type checks, which need a free
  // descriptor of their own, know the object already.
  files.open(existing, Sharing::denyNone);
  files.create(dir.file("WARM"));
  errorOf([] { raiseError(error::tooManyFiles); });
  const std::function<void()> attempts[] = {
      [&] { files.open(existing, Sharing::denyNone); },
      [&] { files.create(dir.file("NEW")); },
  };
  for (const auto& attempt : attempts) {
    ChildProcess child([&] {
      // open gives the lowest free descriptor, so every number below it is in use. RLIMIT_NOFILE
      // is one more than the highest number allowed: if 5 is free and the limit becomes 5, only 0
      // to 4 remain, and none of them is free.
      int lowestFree = ::open("/dev/null", O_RDONLY);
      if (lowestFree < 0) return kUnexpected;
      ::close(lowestFree);
      struct rlimit limit {};
      if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return kUnexpected;
      limit.rlim_cur = static_cast<rlim_t>(lowestFree);
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return kUnexpected;
      // The attempt is expected to raise its error out of the child's function, and the child then
      // ends with that number. The 0 after it is reached only if the attempt succeeded.
      attempt();
      return 0;
    });
    EXPECT_EQ(child.wait(), 67);
  }
}

// Asks the mapping directly, which also covers errors that a test can hardly bring about, such as
// ENFILE, EROFS or EIO.
TEST(PosixLogFilesTest, HostErrorsOfOpenAndCreateMapToTheirNumbers) {
  const std::pair<int, int> cases[] = {
      {ENAMETOOLONG, 52}, {ENOENT, 76}, {ENOTDIR, 76}, {EMFILE, 67}, {ENFILE, 67},
      {ENOSPC, 67},       {EDQUOT, 67}, {EACCES, 75},  {EPERM, 75},  {EROFS, 75},
      {EISDIR, 75},       {ELOOP, 75},  {ETXTBSY, 75}, {ENXIO, 75},  {EIO, 75},
  };
  for (auto [hostError, number] : cases) EXPECT_EQ(openRefusal(hostError), number) << hostError;
}

// A lock that someone else holds, 70, is kept apart from a file that cannot be locked at all, 73,
// because only the first can pass by waiting.
TEST(PosixLogFilesTest, HostErrorsOfTheLockMapToTheirNumbers) {
  const std::pair<int, int> cases[] = {
      {EWOULDBLOCK, 70}, {ENOLCK, 73}, {EOPNOTSUPP, 73}, {EINVAL, 73}, {EBADF, 75},
  };
  for (auto [hostError, number] : cases) EXPECT_EQ(lockRefusal(hostError), number) << hostError;
}

TEST(PosixLogFilesTest, WriteOverEndCoversTheEndInPlaceAndAppendsTheRest) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "0123456789");
  auto file = openExisting(path);
  // The file has 10 bytes: X and Y replace those at 8 and 9, and Z goes on behind, for a size of
  // 11.
  file->writeOverEnd(8, 10, "XYZ");
  EXPECT_EQ(readFile(path), "01234567XYZ");
  file->writeOverEnd(11, 11, "");
  // A text shorter than what follows the offset replaces only its own length. The Z at 10 stays,
  // so nothing is truncated.
  file->writeOverEnd(9, 11, "q");
  EXPECT_EQ(readFile(path), "01234567XqZ");
  file->writeOverEnd(11, 11, "!");
  EXPECT_EQ(readFile(path), "01234567XqZ!");
  EXPECT_EQ(file->size(), 12);
}

// The second argument is the end that the caller last saw, and the write goes ahead only if the
// file still ends there. Otherwise it would cover an entry that another program has added since.
TEST(PosixLogFilesTest, WriteOverEndWritesNothingWhereOthersAppendedAfterTheEndItSaw) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "head\x1a");
  auto file = openExisting(path);
  int other = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::write(other, "other\r\n", 7), 7);
  ::close(other);
  EXPECT_FALSE(file->writeOverEnd(4, 5, "ENTRY\r\n"));
  // One byte would fit over the mark at 4 without touching the other entry, yet it is refused too:
  // the end decides, not the length.
  EXPECT_FALSE(file->writeOverEnd(4, 5, "E"));
  EXPECT_EQ(readFile(path), "head\x1aother\r\n");
  // With the present end, 12, the same offset is accepted. The 8 new bytes cover 4 to 11 exactly,
  // the mark and the other entry included.
  EXPECT_TRUE(file->writeOverEnd(4, 12, "ENTRY!\r\n"));
  EXPECT_EQ(readFile(path), "headENTRY!\r\n");
}

TEST(PosixLogFilesTest, ReadGivesTheWholeCountOrUpToTheEnd) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "line one\r\nline two\r\n\x1a");
  auto file = openExisting(path);
  struct Case {
    std::int64_t offset;
    std::size_t count;
    std::string expected;
  };
  // The content is 21 bytes long, two lines of 10 and the mark at 20. Reading at 17 for 100 gives
  // the 4 bytes that are left; an offset at or beyond the end gives an empty string and no error.
  const Case cases[] = {
      {0, 4, "line"}, {18, 3, "\r\n\x1a"}, {20, 1, "\x1a"}, {17, 100, "o\r\n\x1a"},
      {21, 5, ""},    {500, 5, ""},        {3, 0, ""},      {0, 21, "line one\r\nline two\r\n\x1a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file->read(c.offset, c.count), c.expected) << c.offset << "+" << c.count;
  }
  EXPECT_EQ(file->read(file->size() - 3, 3), "\r\n\x1a");
}

TEST(PosixLogFilesTest, ReadsFileLargerThanOneReadCall) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  std::string content = pattern(300'001);
  writeFile(path, content);
  auto file = openExisting(path);
  EXPECT_EQ(file->read(0, 1 << 20), content);
  // The range asked for would end at 323457, beyond the 300001 bytes there are, so 176544 come
  // back. substr cuts its count in the same way.
  EXPECT_EQ(file->read(123'457, 200'000), content.substr(123'457, 200'000));
}

TEST(PosixLogFilesTest, AppendLandsAfterWhatOtherWritersAddedMeanwhile) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "head\r\n");
  auto file = openExisting(path);
  ASSERT_EQ(file->size(), 6);
  int other = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::write(other, "other\r\n", 7), 7);
  // The size was 6 when last asked for and is 13 now. Append has to find the end as it writes,
  // since going by the earlier size would overwrite the other entry.
  file->append("mine\r\n");
  ASSERT_EQ(::write(other, "later\r\n", 7), 7);
  ::close(other);
  EXPECT_EQ(readFile(path), "head\r\nother\r\nmine\r\nlater\r\n");
  EXPECT_EQ(file->size(), 26);
}

// Mixes the two kinds of write on one descriptor: "abc" and the mark, then d over the mark, e
// behind it, and A over the first byte. Each write must go by its own position and not by where
// the one before stopped.
TEST(PosixLogFilesTest, WriteOverEndAfterAppendStillWritesAtItsPosition) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  PosixLogFiles().create(path);
  auto file = openExisting(path);
  file->append("abc\x1a");
  file->writeOverEnd(3, 4, "d");
  file->append("e");
  file->writeOverEnd(0, 5, "A");
  EXPECT_EQ(readFile(path), "Abcde");
}

// Covers a negative offset, an end of 4 for a file of 3 bytes, and an offset behind the given end.
// These are errors, unlike an end that the file has merely outgrown, for which writeOverEnd gives
// false.
TEST(PosixLogFilesTest, AnOffsetOutsideTheFileIs5) {
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "abc");
  auto file = openExisting(path);
  EXPECT_EQ(errorOf([&] { file->read(-1, 1); }), 5);
  EXPECT_EQ(errorOf([&] { file->writeOverEnd(-1, 3, "x"); }), 5);
  EXPECT_EQ(errorOf([&] { file->writeOverEnd(2, 4, "x"); }), 5);
  EXPECT_EQ(errorOf([&] { file->writeOverEnd(3, 2, "x"); }), 5);
  EXPECT_EQ(readFile(path), "abc");
}

// The descriptor of the open log, found through /proc; -1 when there is none.
int descriptorOf(const std::string& path) {
  std::error_code failed;
  // The links under /proc/self/fd show resolved paths, so the path is resolved too before the two
  // are compared.
  auto target = std::filesystem::canonical(path, failed);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", failed)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path(), unreadable) == target) {
      return std::stoi(entry.path().filename().string());
    }
  }
  return -1;
}

TEST(PosixLogFilesTest, TheLogIsOpenForReadingAndWritingAndClosedOnExec) {
  if (!std::filesystem::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc";
  TempDirectory dir;
  std::string path = dir.file("LOG");
  writeFile(path, "x");
  auto file = openExisting(path);
  int fd = descriptorOf(path);
  ASSERT_GE(fd, 0);
  // O_APPEND is in the mask so that it must be off. On Linux a descriptor with that flag puts even
  // a positioned write at the end, and writeOverEnd could not replace anything.
  EXPECT_EQ(fcntl(fd, F_GETFL) & (O_ACCMODE | O_APPEND), O_RDWR);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  file.reset();
  EXPECT_EQ(descriptorOf(path), -1);
}

// Every write to /dev/full fails with ENOSPC. During a write that is 61, while the same host error
// from open or create is 67.
TEST(PosixLogFilesTest, AFullDeviceIs61) {
  if (access("/dev/full", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  auto file = openExisting("/dev/full");
  EXPECT_EQ(errorOf([&] { file->append("+ entry\r\n"); }), 61);
  EXPECT_EQ(errorOf([&] { file->writeOverEnd(0, 0, "\x1a"); }), 61);
}

TEST(PosixLogFilesTest, TheNullDeviceTakesEveryWrite) {
  auto file = openExisting("/dev/null");
  file->lockForEntry();
  file->append("+ entry\r\n");
  // The device's size stays 0 after the append, so 0 is still the right end to name here.
  file->writeOverEnd(0, 0, "more\r\n");
  EXPECT_EQ(file->size(), 0);
}

// One write to try under the limit. `before` is both the content at the start and the content that
// must be left, as a refused write changes nothing.
struct LimitCase {
  const char* what;
  std::string before;
  std::function<void(LogFile&)> write;
};

// Under a file size limit of 10 bytes, in a child that either ignores SIGXFSZ or leaves it as it
// is: a write that would pass the limit is error 61, and the file is left as it was.
TEST(PosixLogFilesTest, AWriteThatAFileSizeLimitWouldCutIs61AndWritesNothing) {
  constexpr rlim_t kLimit = 10;
  // Exactly 20 bytes. Appended to an empty file under the limit of 10, a plain write would store
  // the first 10 and report a short count, which is the cut entry that must not appear.
  const std::string twenty = "twenty bytes entry\r\n";
  const LimitCase cases[] = {
      {"append across the limit", "", [&](LogFile& f) { f.append(twenty); }},
      {"append to a file at the limit", "0123456789", [&](LogFile& f) { f.append("x"); }},
      {"write over a mark across the limit", "abcd\x1a",
       [&](LogFile& f) { f.writeOverEnd(4, 5, twenty); }},
  };
  for (bool ignoreSignal : {true, false}) {
    for (const auto& c : cases) {
      TempDirectory dir;
      std::string path = dir.file("LOG");
      writeFile(path, c.before);
      ChildProcess child([&] {
        // Passing the limit raises SIGXFSZ, whose default action ends the process. Ignored, it
        // leaves the write to fail with EFBIG. Both children must end with 61, so the signal may
        // not kill the one that leaves it alone.
        if (ignoreSignal) signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return kUnexpected;
        // Only the soft limit is lowered, and only in the child. The parent has written the
        // starting content already and reads the file back without a limit.
        limit.rlim_cur = kLimit;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return kUnexpected;
        c.write(*openExisting(path));
        return 0;
      });
      EXPECT_EQ(child.wait(), 61) << c.what << (ignoreSignal ? ", SIGXFSZ ignored" : "");
      EXPECT_EQ(readFile(path), c.before) << c.what;
    }
  }
}

}  // namespace
}  // namespace korvex
