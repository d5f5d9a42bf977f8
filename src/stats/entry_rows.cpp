#include "stats/entry_rows.h"

#include <array>
#include <charconv>

#include "stats/text_forms.h"

namespace korvex::stats {

namespace {

constexpr std::array<std::string_view, counterCount> counterNames = {
    "retrains_requested", "retrains_granted", "blocks_resent", "fcs_errors", "link_duration_s"};

void appendNumber(std::string& out, std::uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

void appendCsvNumber(std::string& out, const std::optional<std::uint64_t>& value) {
  if (value) appendNumber(out, *value);
}

void appendCsvText(std::string& out, const std::optional<std::string>& value) {
  if (value) appendCsvField(out, *value);
}

void appendJsonNumber(std::string& out, const std::optional<std::uint64_t>& value) {
  if (value) {
    appendNumber(out, *value);
  } else {
    out += "null";
  }
}

void appendJsonOptionalText(std::string& out, const std::optional<std::string>& value) {
  if (value) {
    appendJsonText(out, *value);
  } else {
    out += "null";
  }
}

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

// The fields of a row in their order, each handed to `form` with its name.
template <typename Form>
void writeFields(Form& form, const NumberedEntry& row) {
  const LogEntry& entry = row.entry;
  form.name("file", row.file);
  form.number("entry", row.number);
  form.number("line", entry.line);
  form.text("stamp", entry.stamp);
  form.word("kind", kindName(entry.kind));
  form.text("reason", entry.reason);
  form.number("speed", entry.speed);
  form.text("protocol", entry.protocol);
  for (std::size_t i = 0; i < counterCount; ++i) form.number(counterNames[i], entry.counters[i]);
  form.word("date", row.date ? std::optional<std::string>(dateText(*row.date)) : std::nullopt);
  form.word("datetime", row.date && row.seconds
                            ? std::optional<std::string>(dateTimeText(*row.date, *row.seconds))
                            : std::nullopt);
}

// RFC 4180 fields, a missing one empty.
class CsvForm {
 public:
  explicit CsvForm(std::string& out) : out_(out) {}
  void name(std::string_view /*key*/, const std::string& value) {
    next();
    appendCsvName(out_, value);
  }
  void number(std::string_view /*key*/, std::uint64_t value) {
    next();
    appendNumber(out_, value);
  }
  void number(std::string_view /*key*/, const std::optional<std::uint64_t>& value) {
    next();
    appendCsvNumber(out_, value);
  }
  void text(std::string_view /*key*/, const std::optional<std::string>& value) {
    next();
    appendCsvText(out_, value);
  }
  // A text of the program's own that needs no quoting.
  void word(std::string_view /*key*/, std::string_view value) {
    next();
    out_ += value;
  }
  void word(std::string_view key, const std::optional<std::string>& value) {
    word(key, value ? std::string_view(*value) : std::string_view());
  }
  void end() { out_ += '\n'; }

 private:
  void next() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  std::string& out_;
  bool first_ = true;
};

// One JSON object, a missing field null.
class JsonForm {
 public:
  explicit JsonForm(std::string& out) : out_(out) {}
  void name(std::string_view key, const std::string& value) {
    next(key);
    appendJsonName(out_, value);
  }
  void number(std::string_view key, std::uint64_t value) {
    next(key);
    appendNumber(out_, value);
  }
  void number(std::string_view key, const std::optional<std::uint64_t>& value) {
    next(key);
    appendJsonNumber(out_, value);
  }
  void text(std::string_view key, const std::optional<std::string>& value) {
    next(key);
    appendJsonOptionalText(out_, value);
  }
  // A text of the program's own that needs no escaping.
  void word(std::string_view key, std::string_view value) {
    next(key);
    out_ += '"';
    out_ += value;
    out_ += '"';
  }
  void word(std::string_view key, const std::optional<std::string>& value) {
    if (value) {
      word(key, std::string_view(*value));
    } else {
      next(key);
      out_ += "null";
    }
  }
  void end() { out_ += "}\n"; }

 private:
  void next(std::string_view key) {
    out_ += first_ ? "{\"" : ",\"";
    first_ = false;
    out_ += key;
    out_ += "\":";
  }
  std::string& out_;
  bool first_ = true;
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
