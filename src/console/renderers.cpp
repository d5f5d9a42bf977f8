#include "console/renderers.h"

#include <algorithm>
#include <array>

#include "console/cp437.h"

namespace korvex {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI colour order.
constexpr std::array<int, 8> kAnsiOrder = {0, 4, 2, 6, 1, 5, 3, 7};

std::string cup(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

constexpr const char* kSaveCursor = "\x1b\x37";     // ESC 7
constexpr const char* kRestoreCursor = "\x1b\x38";  // ESC 8

}  // namespace

AnsiRenderer::AnsiRenderer(ByteSink& out, TerminalStart start) : out_(out) {
  constexpr int last = ScreenModel::textRows;
  std::string setup = "\x1b[?7l";
  // Where the cursor is not known it may stand below row 24, where line ends inside a scrolling
  // region would write over each other: then the whole terminal scrolls instead.
  if (start.row > 0) {
    if (start.row > last && start.rows >= start.row) {
      setup += cup(start.rows, 1) + std::string(static_cast<std::size_t>(start.row - last), '\n');
    }
    setup += "\x1b[1;" + std::to_string(last) + "r" + cup(modelRow(start), modelColumn(start));
  }
  out_.send(setup);
}

int AnsiRenderer::modelRow(TerminalStart start) {
  return start.row == 0 ? ScreenModel::textRows : std::min(start.row, ScreenModel::textRows);
}

int AnsiRenderer::modelColumn(TerminalStart start) {
  return std::clamp(start.column, 1, ScreenModel::columns);
}

std::string AnsiRenderer::sgr(Colour colour) {
  int foreground = colour.foreground & 15;
  int ansi = kAnsiOrder[foreground & 7] + (foreground >= 8 ? 90 : 30);
  std::string code = "\x1b[0;";
  code.append(std::to_string(ansi)).append(";");
  code.append(std::to_string(40 + kAnsiOrder[colour.background & 7]));
  if (colour.foreground & 16) code.append(";5");
  return code.append("m");
}

void AnsiRenderer::use(Colour colour) {
  if (colourKnown_ && colour == colour_) return;
  out_.send(sgr(colour));
  colour_ = colour;
  colourKnown_ = true;
}

void AnsiRenderer::clear(Colour colour) {
  use(colour);
  std::string bytes;
  for (int row = 1; row <= ScreenModel::textRows; ++row) bytes += cup(row, 1) + "\x1b[2K";
  out_.send(bytes + cup(1, 1));
}

void AnsiRenderer::moveCursor(int row, int column) {
  out_.send(cup(row, column));
}

void AnsiRenderer::put(std::string_view bytes, Colour colour) {
  use(colour);
  out_.send(glyphs(bytes));
}

void AnsiRenderer::lineEnd(bool) {
  out_.send("\r\n");
}

void AnsiRenderer::bell() {
  out_.send("\a");
}

void AnsiRenderer::finish(int, int) {
  // Resetting the region homes the cursor, so it is saved and restored around it.
  out_.send(std::string("\x1b[0m") + kSaveCursor + "\x1b[r" + kRestoreCursor + "\x1b[?7h");
}

void PlainRenderer::put(std::string_view bytes, Colour) {
  if (bytes.empty()) return;
  out_.send(glyphs(bytes));
  lineOpen_ = true;
}

void PlainRenderer::lineEnd(bool wrapped) {
  if (wrapped) return;
  out_.send("\n");
  lineOpen_ = false;
}

void PlainRenderer::endOpenLine() {
  if (!lineOpen_) return;
  out_.send("\n");
  lineOpen_ = false;
}

}  // namespace korvex
