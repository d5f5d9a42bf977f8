#include "stats/entry_rows.h"

#include <array>
#include <charconv>
#include <cstring>

#include "stats/text_forms.h"

namespace korvex::stats {

namespace {

constexpr std::array<std::string_view, counterCount> counterNames = {
    "retrains_requested", "retrains_granted", "blocks_resent", "fcs_errors", "link_duration_s"};

}  // namespace

std::string_view kindName(EntryKind kind) {
  return kind == EntryKind::report ? "report" : "not-listening";
}

std::string csvHeaderLine() {
  return std::string(csvHeader) + '\n';
}

std::string csvRow(const NumberedEntry& row) {
  std::string out;
  appendCsvRow(out, row);
  return out;
}

std::string jsonRow(const NumberedEntry& row) {
  std::string out;
  appendJsonRow(out, row);
  return out;
}

namespace {

// A row's bytes gathered in a small buffer and handed to the string in a few appends: each
// append to a string is a call into the library, and a row has some thirty pieces.
class RowBuffer {
 public:
  explicit RowBuffer(std::string& out) : out_(out) {}
  RowBuffer(const RowBuffer&) = delete;
  RowBuffer& operator=(const RowBuffer&) = delete;
  ~RowBuffer() { flush(); }

  // Room for `size` more bytes at at(); `size` is at most roomy.
  static constexpr std::size_t roomy = 64;
  char* room(std::size_t size) {
    if (bytes_.size() - used_ < size) flush();
    return bytes_.data() + used_;
  }
  void advance(std::size_t size) { used_ += size; }

  void put(char c) {
    *room(1) = c;
    ++used_;
  }
  void put(std::string_view text) {
    if (text.size() > roomy) {
      flush();
      out_.append(text);
      return;
    }
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
  }
  void number(std::uint64_t value) {
    constexpr std::size_t mostDigits = 20;
    char* const at = room(mostDigits);
    used_ += static_cast<std::size_t>(std::to_chars(at, at + mostDigits, value).ptr - at);
  }
  // "YYYY-MM-DD", and with `seconds` "THH:MM:SS" after it, as dateText and dateTimeText write
  // them; those write the dates beyond four digits of year.
  void date(CalendarDate date, std::optional<std::uint32_t> seconds) {
    constexpr std::size_t mostBytes = 19;
    if (date.year < 0 || date.year > 9999 || date.month > 99 || date.day > 99 ||
        (seconds && *seconds >= 100 * 3600)) {
      put(seconds ? dateTimeText(date, *seconds) : dateText(date));
      return;
    }
    char* const start = room(mostBytes);
    char* at = start;
    const auto two = [&at](unsigned value) {
      *at++ = static_cast<char>('0' + value / 10);
      *at++ = static_cast<char>('0' + value % 10);
    };
    const auto year = static_cast<unsigned>(date.year);
    two(year / 100);
    two(year % 100);
    *at++ = '-';
    two(date.month);
    *at++ = '-';
    two(date.day);
    if (seconds) {
      *at++ = 'T';
      two(*seconds / 3600);
      *at++ = ':';
      two(*seconds / 60 % 60);
      *at++ = ':';
      two(*seconds % 60);
    }
    used_ += static_cast<std::size_t>(at - start);
  }
  // The string with every byte put so far, for a writer that appends to it itself.
  std::string& flushed() {
    flush();
    return out_;
  }

 private:
  void flush() {
    out_.append(bytes_.data(), used_);
    used_ = 0;
  }

  std::string& out_;
  std::array<char, 512> bytes_;
  std::size_t used_ = 0;
};

// Texts up to this size that need no escaping nor quoting go through the row's buffer.
constexpr std::size_t bufferedText = RowBuffer::roomy - 2;

// The columns of a row in their order.
enum class Column : std::size_t {
  file,
  entry,
  line,
  stamp,
  kind,
  reason,
  speed,
  protocol,
  counters,
  date = counters + counterCount,
  datetime,
  end
};
constexpr std::size_t columnCount = static_cast<std::size_t>(Column::end);

constexpr std::array<std::string_view, columnCount> columnNames = {
    "file",          "entry",         "line",          "stamp",         "kind",
    "reason",        "speed",         "protocol",      counterNames[0], counterNames[1],
    counterNames[2], counterNames[3], counterNames[4], "date",          "datetime"};

// What goes before a JSON object's value: '{' or ',', the key in quotes and ':', in a block of
// fixed size that is copied whole.
struct KeyBytes {
  std::array<char, 24> bytes{};
  std::size_t size = 0;
};

constexpr std::array<KeyBytes, columnCount> jsonKeys = [] {
  std::array<KeyBytes, columnCount> keys{};
  for (std::size_t i = 0; i < columnCount; ++i) {
    KeyBytes& key = keys[i];
    key.bytes[key.size++] = i == 0 ? '{' : ',';
    key.bytes[key.size++] = '"';
    for (const char c : columnNames[i]) key.bytes[key.size++] = c;
    key.bytes[key.size++] = '"';
    key.bytes[key.size++] = ':';
  }
  return keys;
}();

// The fields of a row in their order, each handed to `form` with its column.
template <typename Form>
void writeFields(Form& form, const NumberedEntry& row) {
  const LogEntry& entry = row.entry;
  form.name(Column::file, row.file);
  form.number(Column::entry, row.number);
  form.number(Column::line, entry.line);
  form.text(Column::stamp, entry.stamp);
  form.word(Column::kind, kindName(entry.kind));
  form.text(Column::reason, entry.reason);
  form.number(Column::speed, entry.speed);
  form.text(Column::protocol, entry.protocol);
  for (std::size_t i = 0; i < counterCount; ++i) {
    form.number(static_cast<Column>(static_cast<std::size_t>(Column::counters) + i),
                entry.counters[i]);
  }
  if (row.date) {
    form.date(Column::date, *row.date, std::nullopt);
    if (row.seconds) {
      form.date(Column::datetime, *row.date, row.seconds);
    } else {
      form.none(Column::datetime);
    }
  } else {
    form.none(Column::date);
    form.none(Column::datetime);
  }
}

// RFC 4180 fields, a missing one empty.
class CsvForm {
 public:
  explicit CsvForm(std::string& out) : row_(out) {}
  void name(Column column, const std::string& value) {
    next(column);
    if (value.size() <= bufferedText && standsAsCsvField(value)) {
      row_.put(value);
    } else {
      appendCsvName(row_.flushed(), value);
    }
  }
  void number(Column column, std::uint64_t value) {
    next(column);
    row_.number(value);
  }
  void number(Column column, const std::optional<std::uint64_t>& value) {
    next(column);
    if (value) row_.number(*value);
  }
  void text(Column column, const std::optional<std::string>& value) {
    next(column);
    if (!value) return;
    if (value->size() <= bufferedText && standsAsCsvField(*value)) {
      row_.put(*value);
    } else {
      appendCsvField(row_.flushed(), *value);
    }
  }
  // A text of the program's own that needs no quoting.
  void word(Column column, std::string_view value) {
    next(column);
    row_.put(value);
  }
  void date(Column column, CalendarDate date, std::optional<std::uint32_t> seconds) {
    next(column);
    row_.date(date, seconds);
  }
  void none(Column column) { next(column); }
  void end() { row_.put('\n'); }

 private:
  void next(Column column) {
    if (column != Column::file) row_.put(',');
  }
  RowBuffer row_;
};

// One JSON object, a missing field null.
class JsonForm {
 public:
  explicit JsonForm(std::string& out) : row_(out) {}
  void name(Column column, const std::string& value) {
    next(column);
    if (value.size() <= bufferedText && standsAsJsonText(value)) {
      quoted(value);
    } else {
      appendJsonName(row_.flushed(), value);
    }
  }
  void number(Column column, std::uint64_t value) {
    next(column);
    row_.number(value);
  }
  void number(Column column, const std::optional<std::uint64_t>& value) {
    next(column);
    if (value) {
      row_.number(*value);
    } else {
      null();
    }
  }
  void text(Column column, const std::optional<std::string>& value) {
    next(column);
    if (!value) {
      null();
    } else if (value->size() <= bufferedText && standsAsJsonText(*value)) {
      quoted(*value);
    } else {
      appendJsonText(row_.flushed(), *value);
    }
  }
  // A text of the program's own that needs no escaping.
  void word(Column column, std::string_view value) {
    next(column);
    quoted(value);
  }
  void date(Column column, CalendarDate date, std::optional<std::uint32_t> seconds) {
    next(column);
    row_.put('"');
    row_.date(date, seconds);
    row_.put('"');
  }
  void none(Column column) {
    next(column);
    null();
  }
  void end() {
    std::memcpy(row_.room(2), "}\n", 2);
    row_.advance(2);
  }

 private:
  void next(Column column) {
    const KeyBytes& key = jsonKeys[static_cast<std::size_t>(column)];
    std::memcpy(row_.room(key.bytes.size()), key.bytes.data(), key.bytes.size());
    row_.advance(key.size);
  }
  void null() {
    std::memcpy(row_.room(4), "null", 4);
    row_.advance(4);
  }
  void quoted(std::string_view value) {
    char* const at = row_.room(value.size() + 2);
    at[0] = '"';
    std::memcpy(at + 1, value.data(), value.size());
    at[value.size() + 1] = '"';
    row_.advance(value.size() + 2);
  }
  RowBuffer row_;
};

}  // namespace

void appendCsvRow(std::string& out, const NumberedEntry& row) {
  CsvForm form(out);
  writeFields(form, row);
  form.end();
}

void appendJsonRow(std::string& out, const NumberedEntry& row) {
  JsonForm form(out);
  writeFields(form, row);
  form.end();
}

}  // namespace korvex::stats
