#pragma once

// One row per entry for programs: CSV with a header line, or JSON Lines (one object per line,
// for jq), both in UTF-8 with the log's bytes read as code page 437. Both carry each entry's
// reason and protocol as written; a missing field is empty in CSV and null in JSON. The date
// and the local date-time ("2026-12-21", "2026-12-21T05:33:24") come last. Rows are
// written as the entries are found, so nothing is held back.

#include <string>

#include "stats/read_entry.h"
#include "stats/text_out.h"

namespace korvex::stats {

inline constexpr std::string_view csvHeader =
    "file,entry,line,stamp,kind,reason,speed,protocol,retrains_requested,retrains_granted,"
    "blocks_resent,fcs_errors,link_duration_s,date,datetime";

// The CSV header line with its line end.
std::string csvHeaderLine();
std::string csvRow(const NumberedEntry& row);
std::string jsonRow(const NumberedEntry& row);
// The same rows appended to `out`, which a caller can keep for the next row.
void appendCsvRow(std::string& out, const NumberedEntry& row);
void appendJsonRow(std::string& out, const NumberedEntry& row);

std::string_view kindName(EntryKind kind);

}  // namespace korvex::stats
