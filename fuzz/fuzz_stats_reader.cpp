// The log reader over any bytes. The first byte picks the size of the pieces the rest arrives
// in and a compression (none, gzip, xz, bzip2, zstd). Every entry found starts at a header line
// of the input, in order; pieces of any size give the same entries as the whole; the input,
// compressed with the chosen library and read back through the decompression, gives the same
// entries again; the mailer's lines handed to an observer are every line no entry took; the
// input as it is, read as a file of any format, never crashes the reader; the rows and the page
// are written for every input; dated by the mailer's lines around them, in pieces or whole, the
// entries get the same real dates, and the period tables, the summary and the page over them are
// written too.

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "host/stats/decompressed_source.h"
#include "report/log_entry.h"
#include "stats/entry_dating.h"
#include "stats/entry_reader.h"
#include "stats/entry_rows.h"
#include "stats/html_by_file.h"
#include "stats/html_report.h"
#include "stats/summary_text.h"
#include "stats/tally.h"
#include "stats/text_forms.h"
#include "stats/time_figures.h"
#include "text/run_error.h"

using korvex::fuzz::require;
using namespace korvex::stats;

namespace {

class Collected : public EntrySink {
 public:
  void entry(const LogEntry& entry) override {
    entries.push_back(entry);
    tally.add(entry);
  }
  void damaged(std::uint64_t line) override { damagedAt.push_back(line); }
  std::vector<LogEntry> entries;
  std::vector<std::uint64_t> damagedAt;
  Tally tally;
};

// The numbers of the lines it was given, in order.
class MailerLines : public LineObserver {
 public:
  void lines(std::string_view block, std::uint64_t firstLine, bool /*mayBeDated*/) override {
    forEachLine(block, firstLine,
                [&](std::string_view, std::uint64_t number) { numbers.push_back(number); });
  }
  std::vector<std::uint64_t> numbers;
};

// The entries dated by the lines between them, as a run dates them, and their periods.
class Dated : public EntrySink, public LineObserver {
 public:
  Dated() {
    dating.startFile({CalendarDate{2026, 12, 21}, std::nullopt}, false);
    time.periods.emplace(PeriodKind::week);
  }
  // A block said to hold no date has no line that a date form reads, so it is passed by.
  void lines(std::string_view block, std::uint64_t firstLine, bool mayBeDated) override {
    if (!mayBeDated) {
      forEachLine(block, firstLine, [](std::string_view line, std::uint64_t) {
        require(!dateOfLine(line), "a dated line in a block said to hold none");
      });
      return;
    }
    dating.block(block);
  }
  void entry(const LogEntry& entry) override {
    const auto date =
        dating.entry(entry.stamp ? std::optional<std::string_view>(*entry.stamp) : std::nullopt);
    if (date) {
      require(isValidDate(date->date.year, date->date.month, date->date.day), "an unreal date");
      dates.push_back(dateText(date->date) +
                      (date->seconds ? dateTimeText(date->date, *date->seconds) : ""));
      time.periods->add(date->date, entry, ModemFamily::zyxel);
    } else {
      dates.emplace_back();
    }
    time.count(date ? std::optional<CalendarDate>(date->date) : std::nullopt);
    tally.add(entry);
  }
  EntryDating dating;
  std::vector<std::string> dates;
  TimeFigures time;
  Tally tally;
};

// Bytes in memory in pieces of a fixed size (0: at once).
class MemorySource : public ByteSource {
 public:
  MemorySource(std::string_view bytes, std::size_t piece)
      : bytes_(bytes), piece_(piece == 0 ? bytes.size() : piece) {}
  std::string_view read() override {
    const std::string_view out = bytes_.substr(0, piece_);
    bytes_.remove_prefix(out.size());
    return out;
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

// Reads `source` to its end or its first failure; false on a failure.
bool readAll(ByteSource& source, LogReader& reader) {
  bool whole = true;
  try {
    for (std::string_view bytes = source.read(); !bytes.empty(); bytes = source.read()) {
      reader.feed(bytes);
    }
  } catch (const korvex::RunError&) {
    whole = false;
  }
  reader.finish();
  return whole;
}

std::vector<LogEntry> read(std::string_view log, std::size_t piece, Collected& into,
                           LineObserver* observer = nullptr) {
  LogReader reader(into, observer);
  MemorySource source(log, piece);
  readAll(source, reader);
  return into.entries;
}

std::string compressed(unsigned which, std::string_view text) {
  std::string out;
  switch (which) {
    case 1: {
      uLongf size = compressBound(static_cast<uLong>(text.size())) + 32;
      out.resize(size);
      z_stream z{};
      deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
      z.avail_in = static_cast<uInt>(text.size());
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, Z_FINISH);
      out.resize(z.total_out);
      deflateEnd(&z);
      break;
    }
    case 2: {
      out.resize(lzma_stream_buffer_bound(text.size()));
      std::size_t size = 0;
      lzma_easy_buffer_encode(0, LZMA_CHECK_CRC32, nullptr,
                              reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                              reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size());
      out.resize(size);
      break;
    }
    case 3: {
      unsigned size = static_cast<unsigned>(text.size() + text.size() / 100 + 600);
      out.resize(size);
      BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                               static_cast<unsigned>(text.size()), 1, 0, 0);
      out.resize(size);
      break;
    }
    default:
      out.resize(ZSTD_compressBound(text.size()));
      out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 1));
      break;
  }
  return out;
}

bool sameEntries(const std::vector<LogEntry>& a, const std::vector<LogEntry>& b) {
  if (a.size() != b.size()) return false;
  const std::string file = "f";
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (csvRow({file, i + 1, a[i]}) != csvRow({file, i + 1, b[i]})) return false;
  }
  return true;
}

// The lines of the input, counted from 1, without LF and a CR right before it.
std::vector<std::string_view> linesOf(std::string_view log) {
  std::vector<std::string_view> lines;
  forEachLine(log, 1, [&](std::string_view line, std::uint64_t) { lines.push_back(line); });
  return lines;
}

// A header line with nothing but blanks after it.
bool isHeader(std::string_view line, std::string_view header) {
  return line.starts_with(header) &&
         line.find_first_not_of(" \t", header.size()) == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 17;  // 0: the whole input at once
  const unsigned compression = data[0] / 17 % 5;
  const std::string_view log(reinterpret_cast<const char*>(data) + 1, size - 1);

  Collected whole;
  MailerLines mailer;
  const std::vector<LogEntry> entries = read(log, 0, whole, &mailer);
  Collected pieces;
  MailerLines mailerInPieces;
  require(sameEntries(read(log, piece, pieces, &mailerInPieces), entries),
          "pieces give other entries");
  require(pieces.damagedAt == whole.damagedAt, "pieces give other damaged entries");
  require(mailerInPieces.numbers == mailer.numbers, "pieces give other mailer lines");

  const std::vector<std::string_view> lines = linesOf(log);
  require(
      std::is_sorted(mailer.numbers.begin(), mailer.numbers.end()) &&
          std::adjacent_find(mailer.numbers.begin(), mailer.numbers.end()) == mailer.numbers.end(),
      "mailer lines out of order");
  require(mailer.numbers.empty() || mailer.numbers.back() <= lines.size(),
          "mailer line past the end");
  std::uint64_t previous = 0;
  const std::string file = "system.log";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LogEntry& entry = entries[i];
    require(entry.line > previous, "entries out of order");
    previous = entry.line;
    require(entry.line <= lines.size(), "entry past the last line");
    require(!std::binary_search(mailer.numbers.begin(), mailer.numbers.end(), entry.line),
            "an entry's header handed on as a mailer line");
    const std::string_view header = lines[entry.line - 1];
    if (entry.kind == EntryKind::report) {
      require(isHeader(header, korvex::reportHeaderLine), "report entry not at a report header");
    } else {
      require(isHeader(header, korvex::shortHeaderLine), "not-listening entry not at a header");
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

  if (compression != 0) {
    const std::string packed = compressed(compression, log);
    Collected unpacked;
    LogReader reader(unpacked);
    DecompressedSource source(std::make_unique<MemorySource>(packed, piece), file);
    require(readAll(source, reader), "a compressed log does not read back");
    require(sameEntries(unpacked.entries, entries), "the compressed log gives other entries");
  }
  {
    // The input as a file of any format: read as far as it goes, or refused.
    Collected any;
    LogReader reader(any);
    DecompressedSource source(std::make_unique<MemorySource>(log, piece), file);
    readAll(source, reader);
  }

  {
    Dated datedWhole;
    Dated datedInPieces;
    for (const auto& [into, pieceSize] :
         {std::pair{&datedWhole, std::size_t{0}}, {&datedInPieces, piece}}) {
      LogReader reader(*into, into);
      MemorySource source(log, pieceSize);
      readAll(source, reader);
    }
    // Each run of mailer lines reaches the dating whole, wherever the reads of the log end.
    require(datedInPieces.dates == datedWhole.dates, "pieces give other dates");
    require(datedWhole.dates.size() == entries.size(), "an entry without its date");
    require(isValidUtf8(summaryText(datedWhole.tally, Presentation{true, true}, &datedWhole.time)),
            "dated summary not UTF-8");
    const std::string datedPage = htmlReport(datedWhole.tally, {file}, &datedWhole.time);
    require(isValidUtf8(datedPage) && datedPage.find("<script") == std::string::npos,
            "dated page not UTF-8 or with a script");
    // The same log read as two sets, the input's bytes for a name: the split page holds both.
    const std::vector<std::string> names = {
        file, std::string(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 40))};
    PageByFile split(names);
    split.add(names[0], datedWhole.tally, datedWhole.time, 0);
    split.add(names[1], datedWhole.tally, datedWhole.time, datedWhole.tally.entries());
    const std::string splitPage = split.page();
    require(isValidUtf8(splitPage) && splitPage.find("<script") == std::string::npos,
            "split page not UTF-8 or with a script");
    require(splitPage.find("id=\"set-2\"") != std::string::npos,
            "split page without its second set");
  }

  const std::string summary = summaryText(whole.tally, Presentation{true, true});
  require(isValidUtf8(summary), "summary not UTF-8");
  const std::string page = htmlReport(whole.tally, {file});
  require(isValidUtf8(page), "page not UTF-8");
  require(page.find("<script") == std::string::npos, "script in the page");
  return 0;
}
