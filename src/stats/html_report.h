#pragma once

// The report as one self-contained HTML page: no script, no style sheet, font or picture from
// elsewhere. It holds the summary as tables and three charts drawn as inline SVG: the reasons as
// bars, the speeds as a histogram, and the reasons of the entries in log order as a strip in
// which a run of bad calls stands out.

#include <string>
#include <vector>

#include "stats/tally.h"

namespace korvex::stats {

std::string htmlReport(const Tally& tally, const std::vector<std::string>& files);

}  // namespace korvex::stats
