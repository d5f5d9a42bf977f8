#pragma once

// The order in which to read the files given: a rotation set as logrotate numbers it (NAME,
// NAME.1, NAME.2.gz ... NAME.10.gz, and savelog's NAME.0; compressed with .gz, .xz, .bz2 or .zst or
// not) is read oldest first, the highest number first and NAME last, whatever order the shell gave;
// the set takes the place of its first file given. Other files keep the order given.

#include <cstddef>
#include <string>
#include <vector>

namespace korvex::stats {

struct FileToRead {
  std::size_t given;    // the file's index in the list given
  bool continuesOlder;  // the newer file of the rotation set read just before it
};

std::vector<FileToRead> readingOrder(const std::vector<std::string>& names);

}  // namespace korvex::stats
