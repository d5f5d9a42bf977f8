#pragma once

// The tally of a log read whole by the entry reader, for the tests of what is drawn from it.

#include <string>

#include "stats/entry_reader.h"
#include "stats/tally.h"

namespace korvex::stats::testlogs {

inline Tally tallyOf(const std::string& log) {
  class TallySink : public EntrySink {
   public:
    void entry(const LogEntry& entry) override { tally.add(entry); }
    Tally tally;
  };
  TallySink sink;
  LogReader reader(sink);
  reader.feed(log);
  reader.finish();
  return sink.tally;
}

}  // namespace korvex::stats::testlogs
