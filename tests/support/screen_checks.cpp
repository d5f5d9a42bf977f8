/*
 * Reads a screen model for the tests, as rows of text or as the colour of the cell where a text
 * begins.
 */
#include "support/screen_checks.h"

#include <gtest/gtest.h>

namespace korvex::support {

std::vector<std::string> screenRows(const ScreenModel& screen, int first, int last) {
  std::vector<std::string> rows;
  for (int row = first; row <= last; ++row) rows.push_back(screen.rowText(row));
  return rows;
}

Colour colourOf(const ScreenModel& screen, int row, std::string_view text) {
  std::string line = screen.rowText(row);
  std::size_t at = line.find(text);
  // EXPECT_NE notes the failure and goes on, so the return below keeps a missing text from being
  // used as a column.
  EXPECT_NE(at, std::string::npos) << "row " << row << " is \"" << line << "\"";
  if (at == std::string::npos) return Colour{-1, -1};
  // Columns count from 1 and string positions from 0.
  return screen.cell(row, static_cast<int>(at) + 1).colour;
}

}  // namespace korvex::support
