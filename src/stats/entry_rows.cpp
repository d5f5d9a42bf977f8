#include "stats/entry_rows.h"

#include <array>

#include "stats/text_forms.h"

namespace korvex::stats {

namespace {

constexpr std::array<std::string_view, counterCount> counterNames = {
    "retrains_requested", "retrains_granted", "blocks_resent", "fcs_errors", "link_duration_s"};

void appendCsvNumber(std::string& out, const std::optional<std::uint64_t>& value) {
  if (value) out += std::to_string(*value);
}

void appendCsvText(std::string& out, const std::optional<std::string>& value) {
  if (value) appendCsvField(out, *value);
}

void appendJsonNumber(std::string& out, const std::optional<std::uint64_t>& value) {
  out += value ? std::to_string(*value) : "null";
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
  const LogEntry& entry = row.entry;
  std::string out;
  appendCsvField(out, row.file);
  out += ',' + std::to_string(row.number) + ',' + std::to_string(entry.line) + ',';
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
  out += '\n';
  return out;
}

std::string jsonRow(const NumberedEntry& row) {
  const LogEntry& entry = row.entry;
  std::string out = "{\"file\":";
  appendJsonName(out, row.file);
  out += ",\"entry\":" + std::to_string(row.number) + ",\"line\":" + std::to_string(entry.line);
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
  out += "}\n";
  return out;
}

}  // namespace korvex::stats
