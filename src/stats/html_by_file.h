#pragma once

// The page split by file, for a node that keeps a log per line: under the names of the files
// read, what the whole input covers (the period chosen, the period covered, the share of dated
// entries) and a table of the rotation sets with their counts, each name a link to its section;
// then, per set in the order the sets were read, a section headed by the set's name with the
// tables and charts a page of its own would hold. Each section is drawn when its set has been
// read, so the memory is that of the page's text, not of the sets' figures.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stats/tally.h"
#include "stats/time_figures.h"

namespace korvex::stats {

class PageByFile {
 public:
  explicit PageByFile(const std::vector<std::string>& files) : files_(files) {}

  // The next set read: its name as given, its figures, and the entries numbered before its
  // first.
  void add(std::string_view name, const Tally& tally, const TimeFigures& time,
           std::uint64_t entriesBefore);

  std::string page() const;

 private:
  struct SetRow {
    std::string name;
    std::string id;
    std::uint64_t entries = 0;
    std::uint64_t reports = 0;
    std::uint64_t notListening = 0;
    std::string covered;
  };

  const std::vector<std::string>& files_;
  TimeFigures whole_;
  std::uint64_t entries_ = 0;
  std::uint64_t reports_ = 0;
  std::uint64_t notListening_ = 0;
  std::vector<SetRow> rows_;
  std::string sections_;
};

}  // namespace korvex::stats
