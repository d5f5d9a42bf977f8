#include "console/screen.h"

#include <algorithm>

namespace korvex {

ScreenModel::ScreenModel(int startRow, int startColumn)
    : row_(std::clamp(startRow, 1, textRows)), column_(std::clamp(startColumn, 1, columns)) {}

std::string ScreenModel::rowText(int row) const {
  std::string text;
  for (const Cell& cell : cells_[row - 1]) text.push_back(static_cast<char>(cell.character));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void ScreenModel::clear() {
  for (int row = 0; row < textRows; ++row) cells_[row].fill(Cell{' ', colour_});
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
  std::move(cells_.begin() + 1, cells_.begin() + textRows, cells_.begin());
  cells_[textRows - 1].fill(Cell{' ', colour_});
}

ScreenConsole::ScreenConsole(Renderer& renderer, int startRow, int startColumn)
    : renderer_(renderer), model_(startRow, startColumn) {}

ScreenConsole::~ScreenConsole() {
  finish();
}

void ScreenConsole::clear() {
  model_.clear();
  renderer_.clear(model_.colour());
}

void ScreenConsole::setColour(int foreground, int background) {
  model_.setColour(Colour{foreground, background});
}

void ScreenConsole::moveCursor(int row, int column) {
  model_.moveCursor(row, column);
  renderer_.moveCursor(model_.cursorRow(), model_.cursorColumn());
}

void ScreenConsole::bell() {
  ++bells_;
  renderer_.bell();
}

void ScreenConsole::finish() {
  if (finished_) return;
  finished_ = true;
  renderer_.finish(model_.cursorRow(), model_.cursorColumn());
}

void ScreenConsole::place(std::string_view text, bool lineEnd) {
  model_.write(
      text, lineEnd,
      [this](std::string_view piece, Colour colour) { renderer_.put(piece, colour); },
      [this](bool wrapped) { renderer_.lineEnd(wrapped); });
}

}  // namespace korvex
