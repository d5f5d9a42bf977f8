#pragma once

// The figures of a log's periods as charts on a time axis, for the HTML page: the calls as bars,
// the share of bad endings (0-100 %), the mean FCS errors, the mean retrains requested and the
// median speed as lines, each on a dated axis with labels. A period without entries, or without
// a value for a figure, is a gap: the line is broken there, never joined across it. Inline SVG,
// no script; under the charts the periods as a table. The part is headed at `headingLevel`
// (<h2> on a page of its own), each chart one level below.

#include <string>

#include "stats/period_figures.h"

namespace korvex::stats {

std::string trendCharts(const PeriodTable& table, int headingLevel = 2);

}  // namespace korvex::stats
