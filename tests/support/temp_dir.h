#pragma once

// Temporary directories and whole-file reads and writes for tests and benchmarks.

#include <string>
#include <string_view>

namespace korvex::support {

// A fresh directory (mkdtemp below $TMPDIR or /tmp), removed with everything in it at the end.
class TempDir {
 public:
  // Throws std::system_error when no directory can be made.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of a file named `name` inside the directory.
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

// The whole content of a file; empty when it does not exist.
std::string readFileBytes(const std::string& path);
// Creates or empties the file and writes `bytes`; throws std::runtime_error when it cannot.
void writeFileBytes(const std::string& path, std::string_view bytes);

// Makes a Unix socket's file at `path` (bound, then closed: the file stays), as an odd file in the
// place of a regular one. Throws std::system_error when it cannot.
void createSocketFile(const std::string& path);

}  // namespace korvex::support
