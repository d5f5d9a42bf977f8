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

void appendCsvRow(std::string& out, const NumberedEntry& row) {
  const LogEntry& entry = row.entry;
  appendCsvName(out, row.file);
  out += ',';
  appendNumber(out, row.number);
  out += ',';
  appendNumber(out, entry.line);
  out += ',';
  appendCsvText(out, entry.stamp);
  out += ',';
  out += kindName(entry.kind);
  out += ',';
  appendCsvText(out, entry.reason);
  out += ',';
  appendCsvNumber(out, entry.speed);
  out += ',';
  appendCsvText(out, entry.protocol);
  for (const auto& counter : entry.counters) {
    out += ',';
    appendCsvNumber(out, counter);
  }
  out += ',';
  if (row.date) out += dateText(*row.date);
  out += ',';
  if (row.date && row.seconds) out += dateTimeText(*row.date, *row.seconds);
  out += '\n';
}

void appendJsonRow(std::string& out, const NumberedEntry& row) {
  const LogEntry& entry = row.entry;
  out += "{\"file\":";
  appendJsonName(out, row.file);
  out += ",\"entry\":";
  appendNumber(out, row.number);
  out += ",\"line\":";
  appendNumber(out, entry.line);
  out += ",\"stamp\":";
  appendJsonOptionalText(out, entry.stamp);
  out += ",\"kind\":\"";
  out += kindName(entry.kind);
  out += "\",\"reason\":";
  appendJsonOptionalText(out, entry.reason);
  out += ",\"speed\":";
  appendJsonNumber(out, entry.speed);
  out += ",\"protocol\":";
  appendJsonOptionalText(out, entry.protocol);
  for (std::size_t i = 0; i < counterCount; ++i) {
    out += ",\"";
    out += counterNames[i];
    out += "\":";
    appendJsonNumber(out, entry.counters[i]);
  }
  out += ",\"date\":";
  if (row.date) {
    out += '"' + dateText(*row.date) + '"';
  } else {
    out += "null";
  }
  out += ",\"datetime\":";
  if (row.date && row.seconds) {
    out += '"' + dateTimeText(*row.date, *row.seconds) + '"';
  } else {
    out += "null";
  }
  out += "}\n";
}

}  // namespace korvex::stats
