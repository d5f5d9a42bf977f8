#pragma once

// The summary for a person: how many entries, then the reasons, speeds and protocols with their
// count and share, largest first, each with a bar, and for the link counters the share of calls
// with any, their mean and their maximum.

#include <array>
#include <string>
#include <string_view>

#include "stats/tally.h"

namespace korvex::stats {

struct Presentation {
  bool utf8 = false;    // bars of block characters, the log's bytes as code page 437 glyphs
  bool colour = false;  // ANSI colours for headings and bars
};

std::string summaryText(const Tally& tally, const Presentation& how);

// A bar `width` cells long at most, for `count` of `largest`: eighth blocks under UTF-8, "#"
// otherwise.
std::string bar(std::uint64_t count, std::uint64_t largest, bool utf8, int width = 30);
// "12.5%"
std::string share(std::uint64_t count, std::uint64_t total);
// Seconds as h:mm:ss.
std::string clockSpan(std::uint64_t seconds);

inline constexpr std::array<std::string_view, counterCount> counterLabels = {
    "Retrains requested", "Retrains granted", "Blocks resent", "FCS errors", "Link duration"};

}  // namespace korvex::stats
