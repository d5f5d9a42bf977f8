// The log reader over any bytes: the first byte picks the size of the pieces the rest arrives
// in, and how the log is cut into parts read at once. Every entry found starts at a header line
// of the input, in order; pieces of any size give the same entries as the whole, and parts the
// same summary and the same rows; the rows and the page are written for every input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "report/log_entry.h"
#include "stats/entries_in_parts.h"
#include "stats/entry_reader.h"
#include "stats/entry_rows.h"
#include "stats/html_report.h"
#include "stats/summary_text.h"
#include "stats/tally.h"
#include "stats/tally_in_parts.h"
#include "stats/text_forms.h"

using korvex::fuzz::require;
using namespace korvex::stats;

namespace {

class Collected : public EntrySink {
 public:
  void entry(const LogEntry& entry) override {
    entries.push_back(entry);
    tally.add(entry);
  }
  std::vector<LogEntry> entries;
  Tally tally;
};

std::vector<LogEntry> read(std::string_view log, std::size_t piece, Collected& into) {
  LogReader reader(into);
  if (piece == 0) {
    reader.feed(log);
  } else {
    for (std::size_t at = 0; at < log.size(); at += piece) reader.feed(log.substr(at, piece));
  }
  reader.finish();
  return into.entries;
}

// The lines of the input, counted from 1, without LF and a CR right before it; a CR that ends
// the input is the start of a line end cut off.
std::vector<std::string_view> linesOf(std::string_view log) {
  std::vector<std::string_view> lines;
  while (!log.empty()) {
    const std::size_t lf = log.find('\n');
    std::string_view line = log.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    log.remove_prefix(lf + 1);
  }
  return lines;
}

// The input as a plain file that can be read in parts.
class MemoryLog : public ByteSource {
 public:
  MemoryLog(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}

  std::string_view read() override {
    const std::string_view out = bytes_.substr(0, piece_);
    bytes_.remove_prefix(out.size());
    return out;
  }
  std::optional<std::uint64_t> partsSize() override { return bytes_.size(); }
  std::unique_ptr<ByteSource> part(std::uint64_t begin, std::optional<std::uint64_t> end) override {
    std::string_view part = bytes_.substr(std::min<std::size_t>(begin, bytes_.size()));
    if (end) part = part.substr(0, static_cast<std::size_t>(*end - begin));
    return std::make_unique<MemoryLog>(part, piece_);
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

bool sameEntries(const std::vector<LogEntry>& a, const std::vector<LogEntry>& b) {
  if (a.size() != b.size()) return false;
  const std::string file = "f";
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (csvRow({file, i + 1, a[i]}) != csvRow({file, i + 1, b[i]})) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 17;  // 0: the whole input at once
  const std::string_view log(reinterpret_cast<const char*>(data) + 1, size - 1);

  Collected whole;
  const std::vector<LogEntry> entries = read(log, 0, whole);
  Collected pieces;
  require(sameEntries(read(log, piece, pieces), entries), "pieces give other entries");

  const std::vector<std::string_view> lines = linesOf(log);
  std::uint64_t previous = 0;
  const std::string file = "system.log";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LogEntry& entry = entries[i];
    require(entry.line > previous, "entries out of order");
    previous = entry.line;
    require(entry.line <= lines.size(), "entry past the last line");
    const std::string_view header = lines[entry.line - 1];
    if (entry.kind == EntryKind::report) {
      require(header == korvex::reportHeaderLine, "report entry not at a report header line");
    } else {
      require(header == korvex::shortHeaderLine, "not-listening entry not at a short header line");
      require(entry.line < lines.size() && entry.stamp &&
                  lines[entry.line].substr(0, 8) == *entry.stamp,
              "not-listening entry without its stamp line");
    }
    const std::string json = jsonRow({file, i + 1, entry});
    require(isValidUtf8(json), "JSON row not UTF-8");
    for (std::size_t c = 0; c + 1 < json.size(); ++c) {
      require(static_cast<unsigned char>(json[c]) >= 0x20, "raw control byte in a JSON row");
    }
    require(csvRow({file, i + 1, entry}).back() == '\n', "CSV row without its end");
  }

  const std::string summary = summaryText(whole.tally, Presentation{true, true});
  require(isValidUtf8(summary), "summary not UTF-8");
  MemoryLog memory(log, piece == 0 ? 4096 : piece);
  Tally parted;
  tallyInParts(memory, log.size(), PartPlan{2 + data[0] % 7u, 1 + data[0] % 61u}, parted);
  require(summaryText(parted, Presentation{true, true}) == summary, "parts give another summary");
  Collected inOrder;
  // From one part to thirteen.
  const std::uint64_t partBytes = std::max<std::uint64_t>(1, log.size() / (1 + data[0] % 13u));
  entriesInParts(memory, log.size(), PartPlan{2 + data[0] % 5u, partBytes}, inOrder,
                 [] { return false; });
  require(sameEntries(inOrder.entries, entries), "parts give other rows");
  const std::string page = htmlReport(whole.tally, {file});
  require(isValidUtf8(page), "page not UTF-8");
  require(page.find("<script") == std::string::npos, "script in the page");
  return 0;
}
