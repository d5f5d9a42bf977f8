#pragma once

// Finds KORVEX's entries among the lines of a mailer's log. A report entry starts at the report
// header line and holds the stamped lines after it ("+ hh:mm:ss  text" first, "  hh:mm:ss  text"
// after); the first other line ends it, so an entry cut short ends where its lines end. A
// not-listening entry is the short header line followed by a line that begins "hh:mm:ss  ".
// Every other line is the mailer's. The blank line KORVEX writes before each header is not
// required: after a not-listening entry, which leaves its last line open, that blank line is
// glued to the time stamp.

#include <cstdint>
#include <optional>
#include <string_view>

#include "stats/entry_fields.h"
#include "stats/line_splitter.h"
#include "stats/read_entry.h"

namespace korvex::stats {

class EntrySink {
 public:
  virtual ~EntrySink() = default;
  virtual void entry(const LogEntry& entry) = 0;
};

// True for the text "hh:mm:ss" followed by two blanks at the front of `text` (digits where the
// stamp has digits).
bool beginsWithStamp(std::string_view text);

class EntryReader {
 public:
  explicit EntryReader(EntrySink& sink) : sink_(sink) {}

  void line(std::string_view text, std::uint64_t number);
  // Between entries only a header line matters, and both hold an "X" (KORVEX, ZyXEL), a
  // letter that mailers' lines seldom have.
  int onlyLinesWith() const { return state_ == State::mailer ? 'X' : everyLine; }
  // Ends the entry that the last lines belong to; call at the end of each file.
  void finish();

 private:
  enum class State { mailer, afterShortHeader, inReport };

  void startReport(std::uint64_t number);
  void endReport();

  EntrySink& sink_;
  State state_ = State::mailer;
  std::uint64_t headerLine_ = 0;
  LogEntry entry_;
  std::optional<EntryFields> fields_;
};

// A splitter and a reader together: the bytes of one file in, its entries out.
class LogReader {
 public:
  explicit LogReader(EntrySink& sink) : reader_(sink), splitter_(reader_) {}
  void feed(std::string_view bytes) { splitter_.feed(bytes); }
  void finish() {
    splitter_.finish();
    reader_.finish();
  }
  // The lines read so far, a last line without an end included once finished.
  std::uint64_t lineCount() const { return splitter_.lineCount(); }

 private:
  EntryReader reader_;
  LineSplitter<EntryReader> splitter_;
};

}  // namespace korvex::stats
