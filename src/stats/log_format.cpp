/*
 * Tells a log's format from its first bytes by trying a table of fixed marks, then the two marks
 * with a variable part, bzip2's and the zstd skippable frame's; bytes that match none are taken as
 * text. beginsStreamOf() tests against one known format instead, and accepts bytes still too few
 * to decide.
 */
#include "stats/log_format.h"

#include <array>

namespace korvex::stats {

namespace {

using namespace std::string_view_literals;

struct Magic {
  std::size_t offset;
  // The sv suffix counts a NUL inside a mark, as xz's has. A literal is split after a hex escape
  // where the next character is a hex digit too, or the escape would take it in.
  std::string_view bytes;
  LogFormat format;
  std::string_view name;
};

// Marks that no text log begins with. "BZh" and its block size digit, and the four bytes of a
// zstd frame or a skippable frame (the low nibble of its first byte free).
constexpr std::array magics = {
    Magic{0, "\x1f\x8b"sv, LogFormat::gzip, {}},
    Magic{0,
          "\xfd"
          "7zXZ\x00"sv,
          LogFormat::xz,
          {}},
    Magic{0, "\x28\xb5\x2f\xfd"sv, LogFormat::zstd, {}},
    Magic{257, "ustar"sv, LogFormat::other, "a tar archive"},
    Magic{0, "PK\x03\x04"sv, LogFormat::other, "a zip archive"},
    Magic{0, "PK\x05\x06"sv, LogFormat::other, "a zip archive"},
    Magic{0,
          "\x7f"
          "ELF"sv,
          LogFormat::other, "an ELF binary"},
    Magic{0, "7z\xbc\xaf\x27\x1c"sv, LogFormat::other, "a 7-Zip archive"},
    Magic{0, "Rar!\x1a\x07"sv, LogFormat::other, "a RAR archive"},
    Magic{0, "!<arch>\n"sv, LogFormat::other, "an ar archive"},
    Magic{0, "LZIP"sv, LogFormat::other, "lzip-compressed data, which korvex-stats cannot read"},
    Magic{0, "\x04\x22\x4d\x18"sv, LogFormat::other,
          "lz4-compressed data, which korvex-stats cannot read"},
    Magic{0, "\x89LZO\x00\x0d\x0a\x1a\x0a"sv, LogFormat::other,
          "lzop-compressed data, which korvex-stats cannot read"},
    Magic{0, "\x1f\x9d"sv, LogFormat::other,
          "compress(1) data (.Z), which korvex-stats cannot read"},
};

bool isBzip2(std::string_view start) {
  return start.size() >= 4 && start.starts_with("BZh") && start[3] >= '1' && start[3] <= '9';
}

bool isZstdSkippable(std::string_view start) {
  return start.size() >= 4 && (static_cast<unsigned char>(start[0]) & 0xF0) == 0x50 &&
         start.substr(1, 3) == "\x2a\x4d\x18"sv;
}

}  // namespace

FormatFound formatOf(std::string_view start) {
  for (const Magic& magic : magics) {
    // The size goes first, since substr() throws for an offset past the end. The tar mark needs
    // 257 + 5 = 262 bytes.
    if (start.size() >= magic.offset + magic.bytes.size() &&
        start.substr(magic.offset, magic.bytes.size()) == magic.bytes) {
      return {magic.format, magic.name};
    }
  }
  if (isBzip2(start)) return {LogFormat::bzip2, {}};
  if (isZstdSkippable(start)) return {LogFormat::zstd, {}};
  return {};
}

bool beginsStreamOf(LogFormat format, std::string_view bytes) {
  const auto prefixOf = [bytes](std::string_view magic) {
    // Only the bytes both have are compared: a lone 0x1F may still become gzip, and no bytes at
    // all match every mark.
    const std::size_t n = std::min(bytes.size(), magic.size());
    return bytes.substr(0, n) == magic.substr(0, n);
  };
  switch (format) {
    case LogFormat::gzip:
      return prefixOf("\x1f\x8b"sv);
    case LogFormat::xz:
      return prefixOf(
          "\xfd"
          "7zXZ\x00"sv);
    case LogFormat::bzip2:
      // "BZ" passes as undecided, "BZh0" fails on its digit.
      return prefixOf("BZh"sv) && (bytes.size() < 4 || isBzip2(bytes));
    case LogFormat::zstd:
      // Empty `bytes` already pass prefixOf(), so bytes[0] is read only when there is one.
      return prefixOf("\x28\xb5\x2f\xfd"sv) ||
             ((static_cast<unsigned char>(bytes[0]) & 0xF0) == 0x50 &&
              (bytes.size() < 4 || isZstdSkippable(bytes)));
    case LogFormat::text:
    case LogFormat::other:
      break;
  }
  return false;
}

}  // namespace korvex::stats
