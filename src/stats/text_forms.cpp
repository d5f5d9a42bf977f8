#include "stats/text_forms.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/cp437.h"
#include "stats/byte_bits.h"
#include "text/utf8.h"

namespace korvex::stats {

namespace {

constexpr std::array<char, 16> hexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                            '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

// One ASCII byte inside a JSON string that cannot stand as itself.
void appendJsonEscape(std::string& out, unsigned char byte) {
  switch (byte) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  const char escape[] = {'\\', 'u', '0', '0', hexDigits[byte >> 4], hexDigits[byte & 0x0F]};
  out.append(escape, sizeof escape);
}

// Which bytes stand as themselves inside a JSON string: printable ASCII but '"' and '\\'.
constexpr std::array<bool, 256> jsonPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (std::size_t byte = 0x20; byte < 0x7F; ++byte) plain[byte] = byte != '"' && byte != '\\';
  return plain;
}();

// The code page 437 characters of bytes 80h-FFh in UTF-8, looked up rather than worked out for
// each byte of a row.
const std::array<std::string, 128>& upperHalfGlyphs() {
  static const std::array<std::string, 128> table = [] {
    std::array<std::string, 128> glyphs;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const char byte = static_cast<char>(0x80 + i);
      appendGlyphs(glyphs[i], std::string_view(&byte, 1), GlyphSet::utf8);
    }
    return glyphs;
  }();
  return table;
}

// Which bytes stand as themselves in a CSV field: ASCII but ',', '"', CR and LF.
constexpr std::array<bool, 256> csvPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (std::size_t byte = 0; byte < 0x80; ++byte) {
    plain[byte] = byte != ',' && byte != '"' && byte != '\r' && byte != '\n';
  }
  return plain;
}();

// True when every byte of `bytes` is in `plain`; eight bytes at a time where `eightOthers`
// tells (a nonzero result: some byte is not plain).
template <typename EightOthers>
bool allIn(const std::array<bool, 256>& plain, std::string_view bytes, EightOthers eightOthers) {
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    if (eightOthers(wordbits::load(bytes.data() + at)) != 0) return false;
  }
  bool all = true;
  for (; at < bytes.size(); ++at) all = all && plain[static_cast<unsigned char>(bytes[at])];
  return all;
}

enum class CsvText { codePage437, name };

// A CSV field (RFC 4180) of `bytes`, in double quotes (doubled inside) when they hold a comma,
// a double quote, a CR or an LF; bytes 80h-FFh as their code page 437 characters in UTF-8, but
// for a name that is valid UTF-8, which stays as it is.
void appendCsvBytes(std::string& out, std::string_view bytes, CsvText kind) {
  bool plain = true;
  unsigned char high = 0;  // bit 7 set where any byte is 80h-FFh
  for (const char c : bytes) {
    plain = plain && c != ',' && c != '"' && c != '\r' && c != '\n';
    high |= static_cast<unsigned char>(c);
  }
  const bool codePage437 = high >= 0x80 && (kind == CsvText::codePage437 || !isValidUtf8(bytes));
  if (plain && !codePage437) {
    out.append(bytes);
    return;
  }
  if (!plain) out.push_back('"');
  const std::array<std::string, 128>& glyphs = upperHalfGlyphs();
  std::size_t run = 0;  // the start of the bytes not yet appended
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == '"') {
      out.append(bytes.substr(run, at + 1 - run));
      out.push_back('"');
      run = at + 1;
    } else if (byte >= 0x80 && codePage437) {
      out.append(bytes.substr(run, at - run));
      out += glyphs[byte - 0x80];
      run = at + 1;
    }
  }
  out.append(bytes.substr(run));
  if (!plain) out.push_back('"');
}

enum class JsonHighBytes { codePage437, utf8 };

// A JSON string of `bytes`, runs of bytes that stand as themselves appended at once; bytes
// 80h-FFh as their code page 437 characters, or kept where they are UTF-8 already.
void appendJsonString(std::string& out, std::string_view bytes, JsonHighBytes high) {
  const bool keepHigh = high == JsonHighBytes::utf8;
  const auto standsAsItself = [keepHigh](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return jsonPlainBytes[byte] || (byte >= 0x80 && keepHigh);
  };
  std::size_t at = 0;
  while (at < bytes.size() && standsAsItself(bytes[at])) ++at;
  const std::size_t start = out.size();
  if (at == bytes.size()) {
    // Most texts have nothing to escape: quotes and bytes in one step.
    out.resize(start + bytes.size() + 2);
    char* const to = out.data() + start;
    to[0] = '"';
    if (!bytes.empty()) std::memcpy(to + 1, bytes.data(), bytes.size());
    to[bytes.size() + 1] = '"';
    return;
  }
  const std::array<std::string, 128>& glyphs = upperHalfGlyphs();
  out.push_back('"');
  std::size_t run = 0;  // the start of the bytes not yet appended
  for (; at < bytes.size(); ++at) {
    if (standsAsItself(bytes[at])) continue;
    const auto byte = static_cast<unsigned char>(bytes[at]);
    out.append(bytes.data() + run, at - run);
    if (byte >= 0x80) {
      out += glyphs[byte - 0x80];
    } else {
      appendJsonEscape(out, byte);
    }
    run = at + 1;
  }
  out.append(bytes.data() + run, bytes.size() - run);
  out.push_back('"');
}

}  // namespace

void appendCsvField(std::string& out, std::string_view bytes) {
  appendCsvBytes(out, bytes, CsvText::codePage437);
}

void appendCsvName(std::string& out, std::string_view bytes) {
  appendCsvBytes(out, bytes, CsvText::name);
}

bool standsAsCsvField(std::string_view bytes) {
  return allIn(csvPlainBytes, bytes, [](std::uint64_t word) {
    return (word & 0x8080808080808080ULL) | wordbits::matching(word, ',') |
           wordbits::matching(word, '"') | wordbits::matching(word, '\r') |
           wordbits::matching(word, '\n');
  });
}

bool standsAsJsonText(std::string_view bytes) {
  return allIn(jsonPlainBytes, bytes, [](std::uint64_t word) {
    // 7Fh and above: bit 7 set, or all seven low bits set.
    return (word & 0x8080808080808080ULL) | wordbits::anyBelow(word, 0x20) |
           wordbits::matching(word | 0x8080808080808080ULL, '\xff') |
           wordbits::matching(word, '"') | wordbits::matching(word, '\\');
  });
}

void appendJsonText(std::string& out, std::string_view bytes) {
  appendJsonString(out, bytes, JsonHighBytes::codePage437);
}

bool isValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    // ASCII, the most of any name, eight bytes at a time.
    if (bytes.size() >= wordbits::block &&
        (wordbits::load(bytes.data()) & 0x8080808080808080ULL) == 0) {
      bytes.remove_prefix(wordbits::block);
      continue;
    }
    if (static_cast<unsigned char>(bytes.front()) < 0x80) {
      bytes.remove_prefix(1);
      continue;
    }
    const std::size_t length = utf8SequenceLength(bytes);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

void appendJsonName(std::string& out, std::string_view bytes) {
  appendJsonString(out, bytes,
                   isValidUtf8(bytes) ? JsonHighBytes::utf8 : JsonHighBytes::codePage437);
}

void appendHtmlHeading(std::string& out, int level, std::string_view markup) {
  const std::string tag = "h" + std::to_string(level);
  out += "<" + tag + ">";
  out += markup;
  out += "</" + tag + ">\n";
}

void appendHtmlText(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        appendGlyphs(out, std::string_view(&c, 1), GlyphSet::utf8);
        break;
    }
  }
}

void appendShownText(std::string& out, std::string_view bytes, bool utf8) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(c);
    } else if (utf8) {
      appendGlyphs(out, std::string_view(&c, 1), GlyphSet::utf8);
    } else {
      out.push_back('?');
    }
  }
}

}  // namespace korvex::stats
