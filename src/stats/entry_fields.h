#pragma once

// Reads the fields of a report entry from the texts of its stamped lines, whatever modem wrote
// the report: the disconnect reason, the last speed and protocol, and the link counters, which a
// ZyXEL link status report (ATI2) and a USRobotics Courier's link diagnostics (ATI6) set in two
// columns ("Blocks Resent   2   Max Outstanding   8"). A Courier gives its speed, protocol and
// call duration on lines of their own ("Speed", "Protocol", "Last Call") and its reason as
// "Disconnect Reason is ...".
// Labels are matched without regard to letter case; the first value of each field counts.

#include <cstdint>
#include <string_view>

#include "stats/read_entry.h"

namespace korvex::stats {

class EntryFields {
 public:
  explicit EntryFields(LogEntry& entry) : entry_(entry) {}

  // Takes the text of one stamped line (after the stamp and its two blanks).
  void take(std::string_view text);

 private:
  void takeReason(std::string_view text);
  void takeSpeed(std::string_view text);
  void takeSpeedLine(std::string_view text);
  void takeProtocolLine(std::string_view text);
  void takeLastCall(std::string_view text);
  bool isTimeOfDayNearStamp(std::uint64_t seconds) const;
  void takeCounters(std::string_view text);
  // `rest` begins with what may be a counter's label.
  void takeCounter(std::string_view rest);

  LogEntry& entry_;
  bool reasonSeen_ = false;
  bool speedSeen_ = false;
  bool protocolSeen_ = false;
  std::size_t countersFound_ = 0;  // all found: nothing left to look for in the lines after
};

}  // namespace korvex::stats
