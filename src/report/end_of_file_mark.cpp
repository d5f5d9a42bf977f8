/*
 * Finds where the trailing marks begin by searching backwards for the last other byte.
 */
#include "report/end_of_file_mark.h"

#include <algorithm>

namespace korvex {

std::size_t markInTail(std::string_view tail) {
  std::size_t lastText = tail.find_last_not_of(endOfFileMark);
  std::size_t run = lastText == std::string_view::npos ? 0 : lastText + 1;
  if (run == tail.size()) return std::string_view::npos;
  std::size_t windowStart = tail.size() > markWindow ? tail.size() - markWindow : 0;
  // For 200 bytes, all marks, run is 0 and the result is 72.
  return std::max(run, windowStart);
}

}  // namespace korvex
