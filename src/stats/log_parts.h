#pragma once

// Where a plain log may be cut so that its parts can be read at once, each by a reader of its
// own. A cut lies at the start of a header line: a header line starts an entry whatever came
// before it and ends the entry before it, so readers that start there find exactly the entries
// that one reader going through the whole log finds.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace korvex::stats {

// How far past a nominal cut a header line is looked for; where none is found so near, the
// part before it goes on to the next cut.
inline constexpr std::uint64_t cutSearchBytes = 1 << 20;

// The parts of a log whose entries are handed on in order are at most this long, so that the
// entries of the parts in hand at once stay few.
inline constexpr std::uint64_t largestOrderedPart = 1 << 20;

struct PartPlan {
  unsigned readers = 1;
  // The smallest part worth a reader of its own.
  std::uint64_t smallestPart = 16 << 20;
};

// The offset in `window` of the first header line (report or short header) that begins right
// after a LF of `window` and whose own line end (LF, or CR LF) is in `window` as well.
std::optional<std::size_t> firstHeaderLine(std::string_view window);

// Where the readers of a log of `size` bytes start, the first at 0, ascending: at most
// `plan.readers`, each nominal part at least `plan.smallestPart` long. Each later start is first
// a nominal cut; `findCut` gives the header line at or after it (nothing: none near enough) and
// the part then starts there.
template <typename FindCut>
std::vector<std::uint64_t> partStarts(std::uint64_t size, const PartPlan& plan, FindCut findCut) {
  std::vector<std::uint64_t> starts{0};
  const std::uint64_t parts =
      std::min<std::uint64_t>(plan.readers, size / std::max<std::uint64_t>(plan.smallestPart, 1));
  for (std::uint64_t i = 1; i < parts; ++i) {
    const std::uint64_t nominal = size / parts * i;
    if (nominal <= starts.back()) continue;
    const std::optional<std::uint64_t> cut = findCut(nominal);
    if (cut && *cut > starts.back() && *cut < size) starts.push_back(*cut);
  }
  return starts;
}

}  // namespace korvex::stats
