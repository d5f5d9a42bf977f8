#include "stats/entry_fields.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "stats/byte_bits.h"

namespace korvex::stats {

namespace {

constexpr std::uint64_t maxValue = 999'999'999'999'999'999ULL;

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

inline std::string_view skipBlanks(std::string_view text) {
  if (text.empty() || text.front() != ' ') return text;
  std::size_t at = 0;
  for (; at + blankBlock <= text.size(); at += blankBlock) {
    const std::uint32_t others = ~blankBits(text.data() + at) & blankBlockMask;
    if (others != 0) return text.substr(at + static_cast<std::size_t>(std::countr_zero(others)));
  }
  while (at < text.size() && text[at] == ' ') ++at;
  return text.substr(at);
}

// The text without blanks (20h) at either end.
std::string_view trimBlanks(std::string_view text) {
  text = skipBlanks(text);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// True when `text` begins with `prefix` (lower case), in any letter case.
bool startsWithWord(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  std::size_t i = 0;
  // Eight bytes at a time: bit 5 set in the text's byte where the prefix has a letter a-z turns
  // A-Z into a-z there, and nothing else into a letter.
  for (; i + 8 <= prefix.size(); i += 8) {
    const std::uint64_t bytes = wordbits::load(text.data() + i);
    const std::uint64_t want = wordbits::load(prefix.data() + i);
    const std::uint64_t letters = ((want + 0x1F1F1F1F1F1F1F1FULL) &
                                   ~(want + 0x0505050505050505ULL) & 0x8080808080808080ULL) >>
                                  2;
    if ((bytes | letters) != want) return false;
  }
  for (; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// Skips `prefix` (lower case) at the front of `text`, in any letter case.
bool skipWord(std::string_view& text, std::string_view prefix) {
  if (!startsWithWord(text, prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// One or more blanks.
bool skipGap(std::string_view& text) {
  if (text.empty() || text.front() != ' ') return false;
  text = skipBlanks(text);
  return true;
}

// The decimal number at the front of `text`, read a byte at a time, moving past it; nothing when
// there is none or it is too large to be a counter.
std::optional<std::uint64_t> readNumberByBytes(std::string_view& text) {
  constexpr std::size_t mostDigits = 18;  // every such number is at most maxValue
  std::size_t digits = 0;
  std::uint64_t value = 0;
  while (digits < text.size() && isDigit(text[digits])) {
    if (digits < mostDigits) value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
    ++digits;
  }
  text.remove_prefix(digits);
  if (digits == 0 || digits > mostDigits) return std::nullopt;
  return value;
}

// The decimal number at the front of `text`, moving past it; nothing when there is none or it
// is too large to be a counter. Inline, as the blank skips beside it: g++ hands an optional
// back from a call through memory, a store and a wider load that stalls the processor.
inline std::optional<std::uint64_t> readNumber(std::string_view& text) {
  if (text.size() >= wordbits::block) {
    // A counter has few digits: up to seven of them, and the byte after, are read at once, with
    // no branch on each digit.
    const std::uint64_t eight = wordbits::load(text.data());
    const std::uint64_t less = eight - 0x3030303030303030ULL;  // bytes below '0' borrow
    const std::uint64_t more = eight + 0x4646464646464646ULL;  // bytes above '9' carry
    const std::uint64_t others = ((less | more | eight) & 0x8080808080808080ULL);
    if (others == 0) return readNumberByBytes(text);
    const auto digits = static_cast<std::size_t>(std::countr_zero(others)) / 8;
    if (digits == 0) return std::nullopt;
    // The digits moved to the top bytes behind zeros: eight decimal places, the first highest.
    std::uint64_t places = (eight & 0x0F0F0F0F0F0F0F0FULL) << (8 * (sizeof eight - digits));
    places = (places * 10 + (places >> 8)) & 0x00FF00FF00FF00FFULL;
    places = (places * 100 + (places >> 16)) & 0x0000FFFF0000FFFFULL;
    places = (places * 10000 + (places >> 32)) & 0xFFFFFFFFULL;
    text.remove_prefix(digits);
    return places;
  }
  return readNumberByBytes(text);
}

// The value after a label: blanks, an optional colon or equals sign, blanks.
inline std::string_view valueAfterLabel(std::string_view text) {
  text = skipBlanks(text);
  if (!text.empty() && (text.front() == ':' || text.front() == '=')) text.remove_prefix(1);
  return skipBlanks(text);
}

// "hh:mm:ss" (any number of hour digits) in seconds.
std::optional<std::uint64_t> readClockSpan(std::string_view text) {
  const std::optional<std::uint64_t> hours = readNumber(text);
  if (!hours || text.empty() || text.front() != ':') return std::nullopt;
  text.remove_prefix(1);
  const std::optional<std::uint64_t> minutes = readNumber(text);
  if (!minutes || text.empty() || text.front() != ':') return std::nullopt;
  text.remove_prefix(1);
  const std::optional<std::uint64_t> seconds = readNumber(text);
  if (!seconds || *hours > maxValue / 3600) return std::nullopt;
  return *hours * 3600 + *minutes * 60 + *seconds;
}

// Moves past `label` at the front of `text`: its letters (lower case) in any case, each blank
// of it one or more blanks.
bool skipLabelByBytes(std::string_view& text, std::string_view label) {
  std::size_t at = 0;
  for (const char c : label) {
    if (at == text.size()) return false;
    if (c == ' ') {
      if (text[at] != ' ') return false;
      while (at < text.size() && text[at] == ' ') ++at;
    } else {
      if (lower(text[at]) != c) return false;
      ++at;
    }
  }
  text.remove_prefix(at);
  return true;
}

// True when `text` begins with the words `label` (lower case, single blanks), in any letter
// case and with any run of blanks between its words, followed by a blank, ':', '=' or the end.
bool startsWithLabel(std::string_view text, std::string_view label) {
  if (!skipLabelByBytes(text, label)) return false;
  return text.empty() || text.front() == ' ' || text.front() == ':' || text.front() == '=';
}

// A label of at most 16 bytes, also laid out as two words of eight bytes (its first eight and its
// last eight, which overlap in a label shorter than 16), each with bit 5 set where the label has
// a letter, so that the text's letters are lowered in place and the label compared in two steps.
struct Label {
  std::string_view text;
  std::uint64_t head = 0;
  std::uint64_t headLetters = 0;
  std::uint64_t headMask = 0;  // the bytes of the label in `head`
  std::uint64_t tail = 0;      // for a label longer than eight bytes
  std::uint64_t tailLetters = 0;
};

constexpr Label label(std::string_view text) {
  Label label{text};
  const auto byteOf = [](char c) {
    return static_cast<std::uint64_t>(static_cast<unsigned char>(c));
  };
  const auto letterOf = [](char c) { return std::uint64_t{c >= 'a' && c <= 'z' ? 0x20U : 0U}; };
  for (std::size_t i = 0; i < text.size() && i < 8; ++i) {
    label.head |= byteOf(text[i]) << (8 * i);
    label.headLetters |= letterOf(text[i]) << (8 * i);
    label.headMask |= std::uint64_t{0xFF} << (8 * i);
  }
  if (text.size() > 8) {
    const std::size_t from = text.size() - 8;
    for (std::size_t i = 0; i < 8; ++i) {
      label.tail |= byteOf(text[from + i]) << (8 * i);
      label.tailLetters |= letterOf(text[from + i]) << (8 * i);
    }
  }
  return label;
}

constexpr Label retrainLabel = label("retrain");
constexpr Label retrainsLabel = label("(s)");
constexpr Label pluralLabel = label("s");
constexpr Label requestedLabel = label(" requested");
constexpr Label grantedLabel = label(" granted");
constexpr Label blocksResentLabel = label("blocks resent");
constexpr Label fcsErrorsLabel = label("fcs errors");
constexpr Label linkDurationLabel = label("link duration");
constexpr Label connectionTimeLabel = label("connection time");

// As skipLabelByBytes; a label written with single blanks, as reports write them, is compared
// in at most two steps of eight bytes.
inline bool skipLabel(std::string_view& text, const Label& label) {
  const std::size_t size = label.text.size();
  // Every byte of the label takes at least one byte of the text.
  if (text.size() < size) return false;
  if (text.size() >= sizeof(std::uint64_t)) {
    std::uint64_t differ =
        ((wordbits::load(text.data()) | label.headLetters) ^ label.head) & label.headMask;
    std::size_t base = 0;
    if (differ == 0 && size > 8) {
      base = size - 8;
      differ = (wordbits::load(text.data() + base) | label.tailLetters) ^ label.tail;
    }
    if (differ == 0) {
      text.remove_prefix(size);
      return true;
    }
    // Only a longer run of blanks where the label has one blank can still match.
    const std::size_t first = base + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
    if (first == 0 || label.text[first - 1] != ' ' || text[first] != ' ') return false;
  }
  return skipLabelByBytes(text, label.text);
}

// "retrain", "retrains" or "retrain(s)", blanks, then "requested" or "granted"; `text` moves
// past what matched, also when that is no whole label.
std::optional<Counter> skipRetrainLabel(std::string_view& text) {
  if (!skipLabel(text, retrainLabel)) return std::nullopt;
  if (!skipLabel(text, retrainsLabel)) skipLabel(text, pluralLabel);
  if (skipLabel(text, requestedLabel)) return Counter::retrainsRequested;
  if (skipLabel(text, grantedLabel)) return Counter::retrainsGranted;
  return std::nullopt;
}

// The first four bytes of every counter label, in lower case, as one word in memory order.
constexpr std::uint32_t fourBytes(const char (&text)[5]) {
  std::uint32_t word = 0;
  for (int i = 3; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(text[i]);
  return word;
}

// True when the four bytes at `at` may begin a counter's label. Tested without a branch, since
// most words of a report are no label and any guess on them would often be wrong.
inline bool maybeCounterLabel(const char* at) {
  std::uint32_t word = 0;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  // Setting bit 5 of each byte turns A-Z into a-z and no other byte into a letter.
  word |= 0x20202020U;
  const auto is = [word](const char(&label)[5]) {
    return static_cast<unsigned>(word == fourBytes(label));
  };
  return (is("retr") | is("bloc") | is("fcs ") | is("link") | is("conn")) != 0;
}

// Calls `visit` with the position of every word's first byte (a byte other than a blank at the
// start or after a blank) that has at least `fewest` bytes from it to the end and may begin a
// counter's label (by its first and third bytes), and with a few others. A report line is mostly
// blanks and short words, so a block of bytes is looked at together.
template <typename Visit>
inline void forEachLabelStart(std::string_view text, std::size_t fewest, Visit visit) {
  const char* data = text.data();
  const std::size_t size = text.size();
  if (size < fewest) return;
  const std::size_t last = size - fewest;
  constexpr std::size_t span = blankBlock + 2;  // the bytes the look at a block reads
  if (size < span) {
    bool blank = true;  // the start counts as after a blank
    for (std::size_t at = 0; at <= last; ++at) {
      if (data[at] != ' ' && blank) visit(at);
      blank = data[at] == ' ';
    }
    return;
  }
  // The last block ends two bytes before the text's end and overlaps the one before it: the
  // positions of the overlap were looked at already. Positions past `last` may be visited.
  for (std::size_t at = 0; at <= last;) {
    const std::size_t from = std::min(at, size - span);
    const std::uint32_t blankBefore = from == 0 || data[from - 1] == ' ' ? 1 : 0;
    // A label begins with a letter, no blank.
    std::uint32_t starts = (blankBits(data + from) << 1 | blankBefore) &
                           labelHeadBits(data + from) & (blankBlockMask << (at - from)) &
                           blankBlockMask;
    while (starts != 0) {
      visit(from + static_cast<std::size_t>(std::countr_zero(starts)));
      starts &= starts - 1;
    }
    at = from + blankBlock;
  }
}

}  // namespace

void EntryFields::take(std::string_view text) {
  if (text.empty()) return;
  const char first = lower(text.front());
  if (first == 'd' && !reasonSeen_ && startsWithWord(text, "disconnect")) takeReason(text);
  if (first == 'l') {
    if (!speedSeen_ && startsWithWord(text, "last speed/protocol")) takeSpeed(text);
    if (startsWithLabel(text, "last call")) takeLastCall(text);
  }
  if (first == 's' && !speedSeen_ && startsWithLabel(text, "speed")) takeSpeedLine(text);
  if (first == 'p' && !protocolSeen_ && startsWithLabel(text, "protocol")) takeProtocolLine(text);
  if (countersFound_ < counterCount) takeCounters(text);
}

// The first line that begins with "Disconnect" holds the reason: the text after "Disconnect
// Reason" or "Disconnect:", or else the whole line.
void EntryFields::takeReason(std::string_view text) {
  reasonSeen_ = true;
  const std::string_view rest = text.substr(std::string_view("disconnect").size());
  std::string_view label = rest;
  std::string_view reason;
  if (skipGap(label) && skipWord(label, "reason") &&
      (label.empty() || label.front() == ' ' || label.front() == ':' || label.front() == '=')) {
    // A Courier writes "Disconnect Reason is DTR dropped".
    std::string_view courier = label;
    const bool courierForm = skipGap(courier) && skipWord(courier, "is") && skipGap(courier);
    reason = courierForm ? courier : valueAfterLabel(label);
    if (courierForm) entry_.family = ModemFamily::usRoboticsCourier;
  } else if (!rest.empty() && rest.front() == ':') {
    reason = rest.substr(1);
  } else {
    reason = text;
  }
  reason = trimBlanks(reason);
  if (!reason.empty()) entry_.reason.emplace(reason);
}

// "Last Speed/Protocol [Connect ]14400/ARQ/V42b": the first number is the speed, the text after
// the first "/" behind it the protocol.
void EntryFields::takeSpeed(std::string_view text) {
  speedSeen_ = true;
  protocolSeen_ = true;
  std::string_view value =
      valueAfterLabel(text.substr(std::string_view("last speed/protocol").size()));
  if (skipWord(value, "connect ")) value = skipBlanks(value);
  std::size_t digit = 0;
  while (digit < value.size() && !isDigit(value[digit])) ++digit;
  std::string_view rest = value.substr(digit);
  // Each field is stored as a value alone, not copied whole from an optional just built: that
  // copy would load the optional whole from its parts just stored, which stalls the processor.
  const std::optional<std::uint64_t> speed = readNumber(rest);
  if (!speed) return;
  entry_.speed = *speed;
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return;
  const std::string_view protocol = trimBlanks(rest.substr(slash + 1));
  if (!protocol.empty()) entry_.protocol.emplace(protocol);
}

// A Courier's "Speed  26400/28800": the rates of its receiver and transmitter; the first is the
// speed.
void EntryFields::takeSpeedLine(std::string_view text) {
  speedSeen_ = true;
  std::string_view value = valueAfterLabel(text.substr(std::string_view("speed").size()));
  if (const std::optional<std::uint64_t> speed = readNumber(value)) entry_.speed = *speed;
}

// A Courier's "Protocol  LAPM": the error control of the call; NONE is a call without one.
void EntryFields::takeProtocolLine(std::string_view text) {
  protocolSeen_ = true;
  const std::string_view protocol =
      trimBlanks(valueAfterLabel(text.substr(std::string_view("protocol").size())));
  if (!protocol.empty() && !(protocol.size() == 4 && startsWithWord(protocol, "none"))) {
    entry_.protocol.emplace(protocol);
  }
}

// A Courier's "Last Call  00:12:34" is the call's duration, unless the modem is set to show its
// clock there (K1): then the value is the time of day at which the report was asked for, which
// is the entry's own time stamp give or take the modems' clocks, and no duration.
void EntryFields::takeLastCall(std::string_view text) {
  std::optional<std::uint64_t>& seconds = entry_.counter(Counter::linkDurationSeconds);
  if (seconds) return;
  const std::optional<std::uint64_t> value =
      readClockSpan(valueAfterLabel(text.substr(std::string_view("last call").size())));
  if (!value || isTimeOfDayNearStamp(*value)) return;
  seconds = value;
  ++countersFound_;
}

bool EntryFields::isTimeOfDayNearStamp(std::uint64_t seconds) const {
  constexpr std::uint64_t day = std::uint64_t{24} * 3600;
  constexpr std::uint64_t clockSlack = 60;
  if (seconds >= day || !entry_.stamp) return false;
  const std::optional<std::uint64_t> stamp = readClockSpan(*entry_.stamp);
  if (!stamp) return false;
  const std::uint64_t apart = seconds > *stamp ? seconds - *stamp : *stamp - seconds;
  return std::min(apart, day - apart) <= clockSlack;
}

void EntryFields::takeCounters(std::string_view text) {
  // The shortest label that counts, "FCS Errors", and a digit.
  constexpr std::size_t fewest = fcsErrorsLabel.text.size() + 1;
  forEachLabelStart(text, fewest, [&](std::size_t at) {
    if (text.size() - at >= fewest && maybeCounterLabel(text.data() + at)) {
      takeCounter(text.substr(at));
    }
  });
}

void EntryFields::takeCounter(std::string_view rest) {
  std::optional<Counter> which;
  switch (lower(rest.front())) {
    case 'r':
      which = skipRetrainLabel(rest);
      break;
    case 'b':
      if (skipLabel(rest, blocksResentLabel)) which = Counter::blocksResent;
      break;
    case 'f':
      if (skipLabel(rest, fcsErrorsLabel)) which = Counter::fcsErrors;
      break;
    case 'l':
      if (skipLabel(rest, linkDurationLabel)) which = Counter::linkDurationSeconds;
      break;
    default:
      if (skipLabel(rest, connectionTimeLabel)) {
        std::optional<std::uint64_t>& seconds = entry_.counter(Counter::linkDurationSeconds);
        if (!seconds) {
          seconds = readClockSpan(valueAfterLabel(rest));
          if (seconds) ++countersFound_;
        }
      }
      break;
  }
  if (which) {
    std::string_view value = valueAfterLabel(rest);
    std::optional<std::uint64_t> number = readNumber(value);
    if (number && *which == Counter::linkDurationSeconds) {
      number = *number <= maxValue / 60 ? std::optional(*number * 60) : std::nullopt;
    }
    std::optional<std::uint64_t>& field = entry_.counter(*which);
    if (!field && number) {
      field = *number;  // as the speed
      ++countersFound_;
    }
  }
}

}  // namespace korvex::stats
