/*
 * Checks whether a path may be replaced, and writes it through a temporary file that is renamed
 * into place. checkReplaceable changes nothing on disk and raises with exitBadUsage; writeWhole
 * raises with exitUnreadable and does no such check itself, so checkReplaceable has to come first.
 * Both work on the directory directoryOf gives, because rename needs the temporary file on the
 * same file system as the target.
 */
#include "host/stats/whole_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/unique_fd.h"
#include "host/write_all.h"

namespace korvex::stats {

namespace {

[[noreturn]] void raiseWriteError(const std::string& path, int systemError) {
  raiseHostError(exitUnreadable, HostReason{path, systemError, {}});
}

// "page.html" gives ".", "/page.html" gives "/" and "out/page.html" gives "out".
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The permissions a newly created file gets: 0666 less the process's umask.
mode_t newFileMode() {
  // umask can be read only by setting it, so the old value is put back at once. A mask of 022
  // gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Removes the new file unless it has taken the final name.
class TemporaryName {
 public:
  explicit TemporaryName(std::string name) : name_(std::move(name)) {}
  ~TemporaryName() {
    if (!kept_) unlink(name_.c_str());
  }
  const std::string& name() const { return name_; }
  void keep() { kept_ = true; }

 private:
  std::string name_;
  bool kept_ = false;
};

constexpr std::size_t markerRoom = 4096;  // the marker stands in the page's head

[[noreturn]] void refuse(const std::string& path, int systemError) {
  raiseHostError(exitBadUsage, HostReason{path, systemError, {}});
}

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  raiseHostError(exitBadUsage, HostReason{path, 0, why});
}

std::string_view kindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The directory must be there and take a new file (the page's temporary file beside it).
void checkDirectory(const std::string& path) {
  const std::string directory = directoryOf(path);
  struct stat info {};
  // stat follows links, so a symbolic link to a directory will do here, unlike one in the place of
  // the page itself.
  if (stat(directory.c_str(), &info) != 0) refuse(path, errno);
  if (!S_ISDIR(info.st_mode)) refuse(path, ENOTDIR);
  // AT_EACCESS asks for the effective ids, the ones that count when the file is created; a new
  // name needs both write and search permission.
  if (faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) refuse(path, errno);
}

// Device and inode together identify a file, whichever path or hard link leads to it.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the regular file `target` (found by lstat) holds `marker` in its first bytes. It is
// opened without following a link and without waiting, and must still be the file found.
bool holdsMarker(const std::string& path, const struct stat& target, std::string_view marker) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) refuse(path, errno);
  struct stat opened {};
  if (fstat(fd.get(), &opened) != 0) refuse(path, errno);
  if (!S_ISREG(opened.st_mode) || !sameFile(opened, target)) refuse(path, "changed while read");
  std::vector<char> head(markerRoom);
  std::size_t filled = 0;
  // One read may give less than asked, so this goes on to 4096 bytes or the end of the file. A
  // marker that runs past that point is not found.
  while (filled < head.size()) {
    const ssize_t got = ::read(fd.get(), head.data() + filled, head.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) refuse(path, errno);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return std::string_view(head.data(), filled).find(marker) != std::string_view::npos;
}

}  // namespace

void PosixWholeFiles::checkReplaceable(const std::string& path,
                                       const std::vector<std::string>& inputs,
                                       std::string_view marker) {
  struct stat target {};
  if (lstat(path.c_str(), &target) != 0) {
    // With nothing under the name, only the directory matters. A dangling symbolic link does not
    // come this way, since lstat finds the link itself.
    if (errno != ENOENT) refuse(path, errno);
    checkDirectory(path);
    return;
  }
  for (const std::string& input : inputs) {
    struct stat read {};
    // Logs are looked up through their links, and "-" by its open descriptor, so a page redirected
    // into standard input is recognised too. An input that cannot be examined is passed over.
    const int got = input == "-" ? fstat(STDIN_FILENO, &read) : stat(input.c_str(), &read);
    if (got == 0 && sameFile(read, target)) refuse(path, "is one of the logs to read");
  }
  if (!S_ISREG(target.st_mode)) {
    refuse(path, "is " + std::string(kindOf(target.st_mode)) +
                     "; --html writes a new file or replaces a page korvex-stats wrote");
  }
  if (!holdsMarker(path, target, marker)) {
    refuse(path, "holds no page of korvex-stats; --html replaces nothing else");
  }
  checkDirectory(path);
}

void PosixWholeFiles::writeWhole(const std::string& path, std::string_view bytes) {
  const std::string directory = directoryOf(path);
  const std::size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // "out/page.html" gives "out/.page.html.XXXXXX". mkostemp writes the final letters over the X's,
  // so it needs a writable copy ending in a null.
  std::string pattern = directory + "/." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  UniqueFd fd(mkostemp(name.data(), O_CLOEXEC));
  if (!fd) raiseWriteError(path, errno);
  // From here on, a raise removes the temporary file through this object's destructor.
  TemporaryName temporary(name.data());
  // mkostemp creates the file with mode 0600, which the page would otherwise keep after the
  // rename.
  if (fchmod(fd.get(), newFileMode()) != 0) raiseWriteError(path, errno);
  if (const int error = writeAll(fd.get(), bytes); error != 0) raiseWriteError(path, error);
  // The bytes have to be on disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (fsync(fd.get()) != 0) raiseWriteError(path, errno);
  // release gives up ownership first, so that UniqueFd does not close the number a second time.
  const int closed = ::close(fd.release());
  if (closed != 0 && errno != EINTR) raiseWriteError(path, errno);
  if (rename(temporary.name().c_str(), path.c_str()) != 0) raiseWriteError(path, errno);
  temporary.keep();
  // The new name itself reaches the disk with its directory.
  UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The page already has its name, so a failure here is not raised.
  if (dir) fsync(dir.get());
}

}  // namespace korvex::stats
