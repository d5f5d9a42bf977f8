#pragma once

// The console of a run as a model of the PC text screen: 80 columns by 25 rows, a colour per
// cell and a cursor. Text uses rows 1 to 24, which scroll; row 25 is never touched. A renderer
// turns what the model does into bytes for the host's terminal or for a plain file.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"

namespace korvex {

struct Colour {
  int foreground = 7;
  int background = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

struct Cell {
  unsigned char character = ' ';
  Colour colour;
};

struct CursorPlace {
  int row = 1;
  int column = 1;
  friend bool operator==(const CursorPlace&, const CursorPlace&) = default;
};

// Receives the model's changes, already resolved to rows: `put` never passes column 80.
class Renderer {
 public:
  virtual ~Renderer() = default;
  // Where text lands that is written before any clear or cursor move: the host's cursor, as
  // far as it is known, within rows 1..24 and columns 1..80.
  virtual CursorPlace locate() { return {}; }
  virtual void clear(Colour colour) = 0;
  virtual void moveCursor(int row, int column) = 0;
  virtual void put(std::string_view bytes, Colour colour) = 0;
  // Column 1 of the next row; on row 24 rows 1 to 24 scroll up. `wrapped` is true when the row
  // was full or the next text did not fit, false for a line end the program wrote.
  virtual void lineEnd(bool wrapped) = 0;
  virtual void bell() = 0;
  // The run is over: give the host's terminal back with the cursor where the output ended, and
  // end a line left open there.
  virtual void finish(int row, int column) = 0;
  // Job control: the terminal as it was before the run, while the process is stopped; and taken
  // again for the run, the cursor back at the model's.
  virtual void giveBack() {}
  virtual void takeAgain(int /*row*/, int /*column*/) {}
};

class ScreenModel {
 public:
  static constexpr int columns = 80;
  static constexpr int rows = 25;
  static constexpr int textRows = 24;

  // The cursor starts where the host's cursor stood, kept within rows 1..24 and columns 1..80.
  explicit ScreenModel(int startRow = 1, int startColumn = 1);

  const Cell& cell(int row, int column) const {
    return rowCells(row)[static_cast<std::size_t>(column - 1)];
  }
  // The characters of a row, without the blanks at its end.
  std::string rowText(int row) const;
  int cursorRow() const { return row_; }
  // 81 when the last write filled column 80: the next character goes to the next row.
  int cursorColumn() const { return column_; }
  Colour colour() const { return colour_; }

  void clear();
  void setColour(Colour colour) { colour_ = colour; }
  void moveCursor(int row, int column);
  // Places text at the cursor. Calls `onRow` for each piece that lands on one row and
  // `onLineEnd(wrapped)` for each move to the next row.
  template <typename OnRow, typename OnLineEnd>
  void write(std::string_view text, bool lineEnd, OnRow onRow, OnLineEnd onLineEnd);

 private:
  using Row = std::array<Cell, columns>;
  // Rows 1..24 are a ring: scrolling moves where row 1 starts, not the rows themselves.
  Row& rowCells(int row) { return cells_[ringIndex(row)]; }
  const Row& rowCells(int row) const { return cells_[ringIndex(row)]; }
  std::size_t ringIndex(int row) const {
    return row > textRows ? textRows : static_cast<std::size_t>((top_ + row - 1) % textRows);
  }
  void newLine();

  std::array<Row, rows> cells_{};
  int top_ = 0;
  int row_;
  int column_;
  Colour colour_;
};

// The Console of a run: keeps the model and hands every change to the renderer.
class ScreenConsole : public Console {
 public:
  // The model's cursor starts where the renderer locates the host's cursor, when text is first
  // written at it.
  explicit ScreenConsole(Renderer& renderer);
  // The model's cursor starts at the place given.
  ScreenConsole(Renderer& renderer, int startRow, int startColumn);
  ~ScreenConsole() override;

  void clear() override;
  void setColour(int foreground, int background) override;
  void moveCursor(int row, int column) override;
  void write(std::string_view text) override { place(text, false); }
  void writeLine(std::string_view text) override { place(text, true); }
  void bell() override;
  // Hands the terminal back; also done when the console goes away.
  void finish();
  void giveBack() { renderer_.giveBack(); }
  void takeAgain() { renderer_.takeAgain(model_.cursorRow(), model_.cursorColumn()); }

  const ScreenModel& model() const { return model_; }
  int bells() const { return bells_; }

 private:
  void place(std::string_view text, bool lineEnd);

  Renderer& renderer_;
  ScreenModel model_;
  bool located_;
  int bells_ = 0;
  bool finished_ = false;
};

template <typename OnRow, typename OnLineEnd>
void ScreenModel::write(std::string_view text, bool lineEnd, OnRow onRow, OnLineEnd onLineEnd) {
  int room = columns - column_ + 1;
  if (static_cast<int>(text.size()) > room && column_ != 1) {
    newLine();
    onLineEnd(true);
  }
  while (!text.empty()) {
    if (column_ > columns) {
      newLine();
      onLineEnd(true);
    }
    std::size_t piece = std::min(text.size(), static_cast<std::size_t>(columns - column_ + 1));
    Row& cells = rowCells(row_);
    for (std::size_t i = 0; i < piece; ++i) {
      cells[static_cast<std::size_t>(column_ - 1) + i] =
          Cell{static_cast<unsigned char>(text[i]), colour_};
    }
    onRow(text.substr(0, piece), colour_);
    column_ += static_cast<int>(piece);
    text.remove_prefix(piece);
  }
  if (lineEnd) {
    newLine();
    onLineEnd(false);
  }
}

}  // namespace korvex
