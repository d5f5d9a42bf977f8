#include "console/renderers.h"

#include <algorithm>
#include <array>

namespace korvex {

namespace {

constexpr int kTextRows = ScreenModel::textRows;

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI colour order.
constexpr std::array<int, 8> kAnsiOrder = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kTextRegion = "\x1b[1;24r";
constexpr std::string_view kFullRegion = "\x1b[r";
constexpr std::string_view kSaveCursor = "\x1b\x37";     // ESC 7
constexpr std::string_view kRestoreCursor = "\x1b\x38";  // ESC 8
constexpr std::string_view kDefaultColours = "\x1b[0m";
constexpr std::string_view kEraseRow = "\x1b[2K";

std::string cup(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Line feeds on row 24 inside the scrolling region: each moves row 1 into the terminal's
// scrollback, as a terminal scrolls its lines away, and opens a blank row 24.
std::string scrollAway(int rows) {
  return cup(kTextRows, 1) + std::string(static_cast<std::size_t>(rows), '\n');
}

}  // namespace

AnsiRenderer::AnsiRenderer(ByteSink& out, TerminalStartSource& start, AnsiOptions options)
    : out_(out), start_(start), options_(options) {}

std::string AnsiRenderer::sgr(Colour colour) {
  return colourSgr(colour, true);
}

std::string AnsiRenderer::colourSgr(Colour colour, bool withBackground) {
  int foreground = colour.foreground & 15;
  int ansi = kAnsiOrder[foreground & 7] + (foreground >= 8 ? 90 : 30);
  std::string code = "\x1b[0;";
  code.append(std::to_string(ansi));
  if (withBackground)
    code.append(";").append(std::to_string(40 + kAnsiOrder[colour.background & 7]));
  if (colour.foreground & 16) code.append(";5");
  return code.append("m");
}

void AnsiRenderer::prepare() {
  if (prepared_) return;
  prepared_ = true;
  // Setting the region homes the cursor; it is saved and restored around it.
  std::string setup(kAutowrapOff);
  setup.append(kSaveCursor).append(kTextRegion).append(kRestoreCursor);
  out_.send(setup);
}

CursorPlace AnsiRenderer::locate() {
  const std::optional<TerminalStart> start = start_.start(true);
  std::string setup;
  if (!prepared_) setup.append(kAutowrapOff);
  CursorPlace place;
  if (start) {
    place = {std::clamp(start->row, 1, kTextRows), std::clamp(start->column, 1, 80)};
    if (start->row > kTextRows) {
      // A line end below the region would not scroll: the whole terminal scrolls instead, until
      // the cursor's row is row 24.
      if (prepared_) setup.append(kFullRegion);
      setup += cup(std::max(options_.terminalRows, start->row), 1);
      setup.append(static_cast<std::size_t>(start->row - kTextRows), '\n');
    }
    setup.append(kTextRegion).append(cup(place.row, place.column));
    rowsInUse_ = place.column > 1 ? place.row : place.row - 1;
  } else {
    // Nothing tells where the cursor is: the run starts on rows 1 to 24 made blank, what they
    // showed moved into the scrollback.
    if (!prepared_) setup.append(kTextRegion);
    setup += scrollAway(kTextRows) + cup(1, 1);
    rowsInUse_ = 0;
  }
  prepared_ = true;
  row_ = place.row;
  out_.send(setup);
  return place;
}

int AnsiRenderer::rowsInUse() {
  if (rowsInUse_ >= 0) return rowsInUse_;
  const std::optional<TerminalStart> start = start_.start(false);
  if (!start || start->row > kTextRows) return kTextRows;
  return start->column > 1 ? start->row : start->row - 1;
}

void AnsiRenderer::use(Colour colour) {
  if (!options_.colours || (colourKnown_ && colour == colour_)) return;
  out_.send(sgr(colour));
  colour_ = colour;
  colourKnown_ = true;
  colourSent_ = true;
}

void AnsiRenderer::clear(Colour colour) {
  prepare();
  // The rows that scroll in and the rows erased take the colour's background.
  use(colour);
  const int scrolled = std::clamp(rowsInUse(), 0, kTextRows);
  std::string bytes = scrolled > 0 ? scrollAway(scrolled) : std::string();
  for (int row = 1; row <= kTextRows - scrolled; ++row) bytes += cup(row, 1).append(kEraseRow);
  out_.send(bytes + cup(1, 1));
  row_ = 1;
  rowsInUse_ = 0;
}

void AnsiRenderer::moveCursor(int row, int column) {
  prepare();
  out_.send(cup(row, column));
  row_ = row;
}

void AnsiRenderer::put(std::string_view bytes, Colour colour) {
  use(colour);
  scratch_.clear();
  appendGlyphs(scratch_, bytes, options_.glyphs);
  out_.send(scratch_);
  if (row_ > 0) rowsInUse_ = std::max(rowsInUse_, row_);
}

void AnsiRenderer::lineEnd(bool) {
  out_.send("\r\n");
  if (row_ == 0) return;
  if (row_ < kTextRows) {
    ++row_;
  } else {
    rowsInUse_ = kTextRows;
  }
}

void AnsiRenderer::bell() {
  prepare();
  out_.send("\a");
}

std::string AnsiRenderer::restoringSequence() const {
  std::string bytes;
  if (colourSent_) bytes.append(kDefaultColours);
  // Resetting the region homes the cursor, so it is saved and restored around it.
  if (prepared_) {
    bytes.append(kSaveCursor).append(kFullRegion).append(kRestoreCursor).append(kAutowrapOn);
  }
  return bytes;
}

void AnsiRenderer::finish(int, int column) {
  std::string bytes = restoringSequence();
  // The caller's prompt starts on a line of its own.
  if (column > 1) bytes += "\r\n";
  out_.send(bytes);
}

void AnsiRenderer::giveBack() {
  out_.send(restoringSequence());
  colourKnown_ = false;
}

void AnsiRenderer::takeAgain(int row, int column) {
  if (!prepared_) return;
  std::string setup(kAutowrapOff);
  setup.append(kTextRegion).append(cup(row, std::min(column, ScreenModel::columns)));
  out_.send(setup);
}

void PlainRenderer::put(std::string_view bytes, Colour colour) {
  if (bytes.empty()) return;
  scratch_.clear();
  if (options_.colours && (!colourOn_ || colour != colour_)) {
    // A line on a light terminal shows no patches: its own background stays.
    scratch_ = AnsiRenderer::colourSgr(colour, false);
    colour_ = colour;
    colourOn_ = true;
  }
  appendGlyphs(scratch_, bytes, options_.glyphs);
  out_.send(scratch_);
  lineOpen_ = true;
}

void PlainRenderer::lineEnd(bool wrapped) {
  if (wrapped) return;
  endLine();
}

void PlainRenderer::endLine() {
  // The colour ends with the line, so that no row the terminal opens is filled with it.
  out_.send(colourOn_ ? "\x1b[0m\n" : "\n");
  colourOn_ = false;
  lineOpen_ = false;
}

void PlainRenderer::endOpenLine() {
  if (lineOpen_) endLine();
}

void PlainRenderer::giveBack() {
  if (!colourOn_) return;
  out_.send(kDefaultColours);
  colourOn_ = false;
}

}  // namespace korvex
