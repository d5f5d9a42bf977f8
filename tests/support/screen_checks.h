#pragma once

// Reading the screen model in tests.

#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace korvex::support {

// The rows of the screen model as text, from row `first` to row `last`.
std::vector<std::string> screenRows(const ScreenModel& screen, int first = 1, int last = 24);
// The colour of the cell where a text starts on a row; a test failure when the row lacks it.
Colour colourOf(const ScreenModel& screen, int row, std::string_view text);

}  // namespace korvex::support
