#pragma once

// The report as one self-contained HTML page: no script, no style sheet, font or picture from
// elsewhere. It holds the summary as tables and three charts drawn as inline SVG: the reasons as
// bars, the speeds as a histogram over a count axis, and where the entries are dated their
// figures period by period on a time axis; where none is, the reasons of the entries in log
// order as a strip in which a run of bad calls stands out. The charts draw the most frequent
// recurring reasons apart and every other one as "other reasons"; a legend names only what its
// chart draws, and where there is nothing to draw the page says so.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stats/tally.h"
#include "stats/time_figures.h"

namespace korvex::stats {

// The line in the head of every page that tells it from any other file, so that a later run
// replaces a page and nothing else.
inline constexpr std::string_view pageMarker = R"(<meta name="generator" content="korvex-stats">)";

// With `time`, the period covered and the share of dated entries, and its periods as charts
// on a time axis in place of the strip.
std::string htmlReport(const Tally& tally, const std::vector<std::string>& files,
                       const TimeFigures* time = nullptr);

// The start of every page, up to its heading and the names of the files read; `moreStyle` adds
// rules to the page's style sheet.
std::string htmlPageStart(const std::vector<std::string>& files, std::string_view moreStyle = {});
inline constexpr std::string_view htmlPageEnd = "</body>\n</html>\n";

// One set of entries as a part of a larger page: a <section> with `id` (unique on the page),
// headed by `name` (<h2>), holding the tables and charts a page of its own would, one heading
// level down. The strip numbers the entries after `entriesBefore`, as they were numbered when
// read.
struct PageSection {
  std::string_view name;
  std::string_view id;
  std::uint64_t entriesBefore = 0;
};
std::string htmlSection(const Tally& tally, const TimeFigures& time, const PageSection& section);

}  // namespace korvex::stats
