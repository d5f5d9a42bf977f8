#pragma once

// The text console of a run: 80 columns by 25 rows in the 16 PC colours. Colours are
// foreground 0..31 (16 and up blink) on background 0..7; rows and columns count from 1.

#include <string_view>

namespace korvex {

class Console {
 public:
  virtual ~Console() = default;
  virtual void clear() = 0;
  virtual void setColour(int foreground, int background) = 0;
  virtual void moveCursor(int row, int column) = 0;
  virtual void write(std::string_view text) = 0;
  virtual void writeLine(std::string_view text) = 0;
  virtual void bell() = 0;
};

}  // namespace korvex
