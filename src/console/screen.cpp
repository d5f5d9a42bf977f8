/*
 * Keeps the text screen in memory and passes each change on to a renderer. ScreenConsole changes
 * the model first and then tells the renderer, so the renderer gets places already clamped and
 * text already split into rows. A colour change is not sent by itself; it travels with the next
 * clear or piece of text.
 */
#include "console/screen.h"

#include <algorithm>

namespace korvex {

ScreenModel::ScreenModel(int startRow, int startColumn)
    : row_(std::clamp(startRow, 1, textRows)), column_(std::clamp(startColumn, 1, columns)) {}

std::string ScreenModel::rowText(int row) const {
  std::string text;
  for (const Cell& cell : rowCells(row)) text.push_back(static_cast<char>(cell.character));
  // In a blank row nothing is found, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void ScreenModel::clear() {
  for (int row = 1; row <= textRows; ++row) rowCells(row).fill(Cell{' ', colour_});
  row_ = 1;
  column_ = 1;
}

void ScreenModel::moveCursor(int row, int column) {
  row_ = std::clamp(row, 1, textRows);
  column_ = std::clamp(column, 1, columns);
}

void ScreenModel::newLine() {
  column_ = 1;
  if (row_ < textRows) {
    ++row_;
    return;
  }
  // With top_ going from 0 to 1, row 24 falls on ring index 0, the old row 1, which must be
  // blanked before reuse.
  top_ = (top_ + 1) % textRows;
  rowCells(textRows).fill(Cell{' ', colour_});
}

ScreenConsole::ScreenConsole(Renderer& renderer)
    : renderer_(renderer), model_(1, 1), located_(false) {}

ScreenConsole::ScreenConsole(Renderer& renderer, int startRow, int startColumn)
    : renderer_(renderer), model_(startRow, startColumn), located_(true) {}

ScreenConsole::~ScreenConsole() {
  finish();
}

void ScreenConsole::clear() {
  model_.clear();
  located_ = true;
  renderer_.clear(model_.colour());
}

void ScreenConsole::setColour(int foreground, int background) {
  model_.setColour(Colour{foreground, background});
}

void ScreenConsole::moveCursor(int row, int column) {
  model_.moveCursor(row, column);
  located_ = true;
  renderer_.moveCursor(model_.cursorRow(), model_.cursorColumn());
}

void ScreenConsole::bell() {
  ++bells_;
  renderer_.bell();
}

void ScreenConsole::finish() {
  if (finished_) return;
  // Set first, so that the destructor does nothing after an explicit finish().
  finished_ = true;
  renderer_.finish(model_.cursorRow(), model_.cursorColumn());
}

void ScreenConsole::place(std::string_view text, bool lineEnd) {
  // Asked at most once, and not at all after a clear or cursor move, which fix the place
  // themselves.
  if (!located_) {
    CursorPlace start = renderer_.locate();
    model_.moveCursor(start.row, start.column);
    located_ = true;
  }
  model_.write(
      text, lineEnd,
      [this](std::string_view piece, Colour colour) { renderer_.put(piece, colour); },
      [this](bool wrapped) { renderer_.lineEnd(wrapped); });
}

}  // namespace korvex
