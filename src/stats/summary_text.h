#pragma once

// The summary for a person: how many entries, then the reasons, speeds and protocols with their
// count and share, each with a bar, in the order of their tables, and for the link counters the
// share of calls with any, their mean and their maximum; then the figures period by period.

#include <array>
#include <string>
#include <string_view>

#include "stats/tally.h"
#include "stats/time_figures.h"

namespace korvex::stats {

struct Presentation {
  bool utf8 = false;    // bars of block characters, the log's bytes as code page 437 glyphs
  bool colour = false;  // ANSI colours for headings and bars
};

// With `time`, the period covered, the share of dated entries and those left out, and the table
// of periods where they were asked for.
std::string summaryText(const Tally& tally, const Presentation& how,
                        const TimeFigures* time = nullptr);

// A bar `width` cells long at most, for `count` of `largest`: eighth blocks under UTF-8, "#"
// otherwise.
std::string bar(std::uint64_t count, std::uint64_t largest, bool utf8, int width = 30);
// "12.5%"
std::string share(std::uint64_t count, std::uint64_t total);
// "1 report", "2 reports".
std::string counted(std::uint64_t count, std::string_view one, std::string_view many);
// What the summary and the page say where the logs held no entry.
inline constexpr std::string_view noEntriesFound = "no KORVEX entries found";
// Seconds as h:mm:ss.
std::string clockSpan(std::uint64_t seconds);

inline constexpr std::array<std::string_view, counterCount> counterLabels = {
    "Retrains requested", "Retrains granted", "Blocks resent", "FCS errors", "Link duration"};

}  // namespace korvex::stats
