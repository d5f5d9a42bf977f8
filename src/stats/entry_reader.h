#pragma once

// Finds KORVEX's entries among the lines of a mailer's log, read once from start to end in pieces
// of any size, with memory bounded by the longest line it keeps.
//
// A line ends at LF; a CR right before the LF belongs to the line end, so CR LF and LF logs read
// alike, and a last line without an end is a line too. Of a line longer than keptLineBytes only
// the first keptLineBytes count (KORVEX never writes such a line).
//
// A report entry is the report header line, its first line "+ hh:mm:ss  text" and the lines
// "  hh:mm:ss  text" after it, closed by a blank line. KORVEX writes an entry's lines in one
// go, so a stamped line more than entryStampSpread seconds away from the first line's stamp
// (over midnight too) is no longer the entry's. A not-listening entry is the short header line
// followed by a line that begins "hh:mm:ss  " (left open by KORVEX, so the next writer's text
// may follow on it). Header lines may carry trailing blanks. The blank line KORVEX writes before
// each header is not required.
//
// What looks like an entry but is damaged is counted, never dropped in silence: a header without
// its lines (no entry), and a report entry cut short by another line or the end of the file
// before its closing blank line (an entry with what it holds, and counted).
//
// Every line that is not part of an entry (the mailer's lines, the blank line before a header)
// is handed to the LineObserver, in order and with its line number, in blocks of whole lines, so
// that a step that reads the mailer's lines (their dates) needs no second pass. A not-listening
// entry's stamp line is the entry's, with whatever the next writer appended to it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "stats/dated_line.h"
#include "stats/entry_fields.h"
#include "stats/read_entry.h"

namespace korvex::stats {

inline constexpr std::size_t keptLineBytes = 65536;
inline constexpr unsigned entryStampSpread = 10;

class EntrySink {
 public:
  virtual ~EntrySink() = default;
  virtual void entry(const LogEntry& entry) = 0;
  // A damaged entry whose header is line `line`: a header without its lines, or (after its
  // entry() call) a report entry cut short. Ignored unless a sink counts them.
  virtual void damaged(std::uint64_t /*line*/) {}
};

class LineObserver {
 public:
  virtual ~LineObserver() = default;
  // One or more whole lines, `firstLine` the number of the first: each ends in LF except the
  // file's last line without an end; CRs are as in the file (forEachLine takes them off). The
  // blocks come in the log's order and together hold every line no entry took; each is a whole
  // run of them between two entries, wherever the pieces of the file end, so that what the
  // observer makes of them does not depend on the size of the reads (a run of more than a MiB
  // comes in parts of about a MiB, which memory bounds). `mayBeDated` is
  // false when every line of the block is one that barredFromDate() bars from holding a date.
  virtual void lines(std::string_view block, std::uint64_t firstLine, bool mayBeDated) = 0;
};

// Calls `each(text, number)` for every line of an observer's block, its line end taken off and
// its text cut to keptLineBytes, as the entry reader sees lines.
template <typename Each>
void forEachLine(std::string_view block, std::uint64_t firstLine, Each&& each) {
  while (!block.empty()) {
    const auto* lf = static_cast<const char*>(std::memchr(block.data(), '\n', block.size()));
    std::size_t size = lf != nullptr ? static_cast<std::size_t>(lf - block.data()) : block.size();
    const std::size_t next = lf != nullptr ? size + 1 : size;
    if (size > keptLineBytes) {
      size = keptLineBytes;
    } else if (size > 0 && block[size - 1] == '\r') {
      --size;
    }
    each(block.substr(0, size), firstLine++);
    block.remove_prefix(next);
  }
}

// True for the text "hh:mm:ss" followed by two blanks at the front of `text` (digits where the
// stamp has digits).
bool beginsWithStamp(std::string_view text);

class LogReader {
 public:
  explicit LogReader(EntrySink& sink, LineObserver* observer = nullptr)
      : sink_(sink), observer_(observer) {}

  // The next bytes of the file.
  void feed(std::string_view bytes);
  // The end of the file: its last line without an end is read and its last entry ended.
  void finish();
  // The lines read so far, a last line without an end included once finished.
  std::uint64_t lineCount() const { return number_; }

 private:
  enum class State { mailer, afterReportHeader, inReport, afterShortHeader };

  // Reads one line; true when it belongs to an entry.
  bool take(std::string_view text, std::uint64_t number);
  // take() for the most common line, the next stamped line of a report: true when it is one.
  bool continuesReport(std::string_view text);
  // True for a report's next line with the first line's very stamp, tested as two words.
  bool carriesFirstStamp(std::string_view text) const;
  bool takeHeader(std::string_view text, std::uint64_t number);
  // True when the stamp at `stamp` is close enough to the entry's first one.
  bool withinEntry(const char* stamp) const;
  void endReport(bool cut);
  // The lines from `from` to `to` end a run of mailer lines: the run goes to the observer whole,
  // with what an earlier piece of the file held of it.
  void observe(const char* from, const char* to, std::uint64_t firstLine, bool mayBeDated);
  // The lines from `from` to `to` may be followed by more of their run in the next piece: they
  // are held, so that the observer is handed each run whole wherever the pieces end (a run longer
  // than heldRunBytes in parts of about that size).
  void holdRun(const char* from, const char* to, std::uint64_t firstLine, bool mayBeDated);
  void handOnHeldRun();
  void carry(const char* from, const char* to);
  // The carried line, its CR taken off unless it was cut.
  std::string_view carriedText() const;

  EntrySink& sink_;
  LineObserver* observer_;
  State state_ = State::mailer;
  std::uint64_t headerLine_ = 0;
  unsigned firstStamp_ = 0;            // seconds of the day of the entry's first line
  std::uint64_t firstStampBytes_ = 0;  // its eight bytes "hh:mm:ss" as one word
  std::uint64_t firstLineHead_ = 0;    // "  hh:mm:" of a next line with that stamp, as one word
  std::uint64_t firstLineTail_ = 0;    // and its ":mm:ss  "
  LogEntry entry_;
  std::optional<EntryFields> fields_;

  static constexpr std::size_t heldRunBytes = std::size_t{1} << 20;
  std::string heldRun_;  // the start of a run of mailer lines that began in an earlier piece
  std::uint64_t heldRunLine_ = 0;
  bool heldRunMayBeDated_ = false;

  std::string carry_;  // the start of a line that began in an earlier piece, as in the file
  bool carrying_ = false;
  bool cut_ = false;  // the carried line was longer than keptLineBytes
  std::uint64_t number_ = 0;
};

}  // namespace korvex::stats
