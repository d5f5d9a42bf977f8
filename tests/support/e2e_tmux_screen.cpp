// Decoding tmux's `capture-pane -p -e` output into cells with PC colours.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/e2e_tmux.h"

namespace korvex::e2e {
namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to PC colour order.
constexpr std::array<int, 8> pcColourOf = {0, 4, 2, 6, 1, 5, 3, 7};

// Takes 0 to 15 and nothing else, since the table has eight entries and the index is not checked.
// Bright colours use the same entry plus 8: 9, bright red, gives 4 + 8 = 12.
int basicColour(int ansi) {
  return ansi < 8 ? pcColourOf[static_cast<std::size_t>(ansi)]
                  : pcColourOf[static_cast<std::size_t>(ansi - 8)] + 8;
}

// Empty parameters are kept: "1;;31" gives "1", "" and "31", and an empty text gives one empty
// string, so the result has at least one entry.
std::vector<std::string> splitParameters(std::string_view text) {
  std::vector<std::string> parameters;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(';', start);
    parameters.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parameters;
}

// An extended colour (38/48 with 5;n or 2;r;g;b): one of the basic 16, or nothing. `next` is
// moved past the parameters it takes.
std::optional<int> extendedColour(const std::vector<std::string>& parameters, std::size_t& next) {
  if (next >= parameters.size()) return std::nullopt;
  const std::string kind = parameters[next++];
  if (kind == "5" && next < parameters.size()) {
    int index = std::stoi(parameters[next++]);
    if (index < 16) return basicColour(index);
    return std::nullopt;
  }
  // Steps over r, g and b so that they are not read as codes of their own; a 5 among them would
  // switch on blinking. `next` may land past the end, which ends the loop in applySgr.
  if (kind == "2") next += 3;
  return std::nullopt;
}

// Applies the codes from left to right to the pen that later glyphs are copied from. "0;5;31"
// clears it, turns blinking on and sets foreground 4, which pcForeground() gives as 20.
void applySgr(std::string_view body, PaneCell& pen) {
  std::vector<std::string> parameters = splitParameters(body);
  for (std::size_t next = 0; next < parameters.size();) {
    const std::string& parameter = parameters[next++];
    // std::stoi would stop at the colon and read "38:5:1" as 38, which would then swallow the
    // parameters after it.
    if (parameter.find(':') != std::string::npos) {
      pen.otherAttributes = true;
      continue;
    }
    // An empty parameter means 0, so a bare ESC [ m resets the pen.
    int code = parameter.empty() ? 0 : std::stoi(parameter);
    if (code == 0) {
      pen = PaneCell{};
    } else if (code == 5 || code == 6) {
      pen.blink = true;
    } else if (code == 25) {
      pen.blink = false;
    } else if (code >= 30 && code <= 37) {
      pen.foreground = basicColour(code - 30);
    } else if (code >= 90 && code <= 97) {
      pen.foreground = basicColour(code - 90 + 8);
    } else if (code == 39) {
      pen.foreground = defaultColour;
    } else if (code >= 40 && code <= 47) {
      pen.background = basicColour(code - 40);
    } else if (code >= 100 && code <= 107) {
      pen.background = basicColour(code - 100 + 8);
    } else if (code == 49) {
      pen.background = defaultColour;
    } else if (code == 38 || code == 48) {
      std::optional<int> colour = extendedColour(parameters, next);
      int& target = code == 38 ? pen.foreground : pen.background;
      target = colour.value_or(defaultColour);
      // Keeps a colour outside the basic 16 from passing as the terminal's default, which the
      // target holds by now.
      if (!colour) pen.otherAttributes = true;
    } else {
      pen.otherAttributes = true;
    }
  }
}

// The length follows from the first byte: 0xC3 starts two bytes, 0xE2 three. A stray continuation
// byte counts as one, so a caller's loop still moves on.
std::size_t utf8Length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Skips an escape sequence starting at `at` (an ESC), applying it when it is SGR; the position
// after it.
std::size_t escapeSequence(std::string_view capture, std::size_t at, PaneCell& pen) {
  if (at + 1 >= capture.size()) return capture.size();
  char kind = capture[at + 1];
  if (kind == '[') {
    std::size_t end = at + 2;
    while (end < capture.size() && (capture[end] < 0x40 || capture[end] > 0x7E)) ++end;
    if (end < capture.size() && capture[end] == 'm') {
      applySgr(capture.substr(at + 2, end - at - 2), pen);
    }
    // For a sequence cut off before its final byte this is one past the size; parse compares with
    // <, so it simply stops.
    return end + 1;
  }
  if (kind == ']') {
    // An operating system command (a hyperlink), ended by BEL or ESC backslash.
    std::size_t end = capture.find_first_of("\a\x1b", at + 2);
    if (end == std::string_view::npos) return capture.size();
    return capture[end] == '\a' ? end + 1 : end + 2;
  }
  return at + 2;
}

}  // namespace

// The pen is set up once and LF changes only the row and column, which is how colours last across
// rows. Decoding stops at the end of the capture or after the last row, whichever comes first.
PaneScreen PaneScreen::parse(std::string_view capture, int rows, int columns) {
  PaneScreen screen;
  screen.cells_.assign(static_cast<std::size_t>(rows),
                       std::vector<PaneCell>(static_cast<std::size_t>(columns)));
  PaneCell pen;
  std::size_t row = 0;
  std::size_t column = 0;
  std::size_t at = 0;
  while (at < capture.size() && row < screen.cells_.size()) {
    unsigned char byte = static_cast<unsigned char>(capture[at]);
    if (byte == '\x1b') {
      at = escapeSequence(capture, at, pen);
      continue;
    }
    if (byte == '\n') {
      ++row;
      column = 0;
      ++at;
      continue;
    }
    std::size_t length = utf8Length(byte);
    // Glyphs beyond the last column are dropped, not wrapped onto the next row.
    if (column < screen.cells_[row].size()) {
      PaneCell& cell = screen.cells_[row][column];
      cell = pen;
      cell.glyph = std::string(capture.substr(at, length));
    }
    ++column;
    at += length;
  }
  return screen;
}

// `kept` is the length in bytes, not columns, up to the last glyph that is not a space, because a
// glyph may take several bytes. A space with a coloured background is trimmed too. A row outside
// the grid makes at() throw.
std::string PaneScreen::rowText(int row) const {
  std::string text;
  std::size_t kept = 0;
  for (const PaneCell& cell : cells_.at(static_cast<std::size_t>(row - 1))) {
    text += cell.glyph;
    if (cell.glyph != " ") kept = text.size();
  }
  text.resize(kept);
  return text;
}

std::string PaneScreen::text() const {
  std::string text;
  for (int row = 1; row <= rows(); ++row) text += rowText(row) + "\n";
  return text;
}

testing::AssertionResult rowShows(const PaneScreen& screen, int row, std::string_view text,
                                  int pcForeground, int background) {
  return rowShows(screen, row, 1, text, pcForeground, background);
}

testing::AssertionResult rowShows(const PaneScreen& screen, int row, int column,
                                  std::string_view text, int pcForeground, int background) {
  // Column 3 and "ab" give "  ab". As rowText drops blanks at the end, a `text` that ends in a
  // space cannot match.
  std::string expected = std::string(static_cast<std::size_t>(column - 1), ' ') + std::string(text);
  if (screen.rowText(row) != expected) {
    return testing::AssertionFailure() << "row " << row << " reads \"" << screen.rowText(row)
                                       << "\", not \"" << expected << "\"; the pane shows:\n"
                                       << screen.text();
  }
  // `at` counts bytes and `column` counts cells: after a two-byte glyph they move on by 2 and 1.
  for (std::size_t at = 0; at < text.size();
       at += utf8Length(static_cast<unsigned char>(text[at])), ++column) {
    const PaneCell& cell = screen.cell(row, column);
    if (cell.pcForeground() != pcForeground || cell.background != background ||
        cell.otherAttributes) {
      return testing::AssertionFailure()
             << "row " << row << ", column " << column << " (\"" << cell.glyph << "\") is "
             << cell.pcForeground() << " on " << cell.background
             << (cell.otherAttributes ? " with other attributes" : "") << ", not " << pcForeground
             << " on " << background;
    }
  }
  return testing::AssertionSuccess();
}

// Only glyphs count, so blanks with a coloured background pass, and so does an empty range where
// `first` is above `last`.
testing::AssertionResult rowsBlank(const PaneScreen& screen, int first, int last) {
  for (int row = first; row <= last; ++row) {
    if (!screen.rowText(row).empty()) {
      return testing::AssertionFailure() << "row " << row << " is not blank; the pane shows:\n"
                                         << screen.text();
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace korvex::e2e
