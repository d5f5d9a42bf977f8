#include "stats/log_parts.h"

#include "report/log_entry.h"

namespace korvex::stats {

namespace {

// The short header line is the report header line without its first two hyphens.
constexpr std::string_view reportHeaderLead =
    reportHeaderLine.substr(0, reportHeaderLine.size() - shortHeaderLine.size());
static_assert(reportHeaderLine.ends_with(shortHeaderLine));

// True when a line end begins at `at` in `window`.
bool lineEndAt(std::string_view window, std::size_t at) {
  if (at < window.size() && window[at] == '\n') return true;
  return at + 1 < window.size() && window[at] == '\r' && window[at + 1] == '\n';
}

}  // namespace

std::optional<std::size_t> firstHeaderLine(std::string_view window) {
  for (std::size_t found = window.find(shortHeaderLine); found != std::string_view::npos;
       found = window.find(shortHeaderLine, found + 1)) {
    if (!lineEndAt(window, found + shortHeaderLine.size())) continue;
    if (found >= 1 && window[found - 1] == '\n') return found;
    const std::size_t lead = reportHeaderLead.size();
    if (found >= lead + 1 && window.substr(found - lead, lead) == reportHeaderLead &&
        window[found - lead - 1] == '\n') {
      return found - lead;
    }
  }
  return std::nullopt;
}

}  // namespace korvex::stats
