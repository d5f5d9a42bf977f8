#pragma once

// What the first bytes of a log say it is: text (any bytes a log may hold), one of the
// compressions korvex-stats reads, or another format that is no log (an archive, a program, a
// compression it cannot read), named for the message.

#include <cstddef>
#include <string_view>

namespace korvex::stats {

enum class LogFormat { text, gzip, xz, bzip2, zstd, other };

struct FormatFound {
  LogFormat format = LogFormat::text;
  std::string_view otherName;  // for LogFormat::other: "a tar archive", "an ELF binary" ...
};

// The bytes needed to tell every format apart (a tar archive's mark stands at offset 257).
inline constexpr std::size_t formatSniffBytes = 262;

// `start` is the file's first formatSniffBytes bytes, or the whole file when it is shorter.
FormatFound formatOf(std::string_view start);

// True when `bytes` begin another stream of `format` (a concatenated member or frame); bytes
// that might still become one are taken as one.
bool beginsStreamOf(LogFormat format, std::string_view bytes);

}  // namespace korvex::stats
