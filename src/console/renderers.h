#pragma once

// The two ways the screen model reaches standard output: ANSI sequences for a terminal that can
// show the 80 x 25 screen, plain lines for anything else. Both show outside bytes only as glyphs
// (cp437.h), in the glyph set the host chose.

#include <optional>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "console/screen.h"

namespace korvex {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void send(std::string_view bytes) = 0;
};

// Where the terminal's cursor stood when the run began, rows and columns counted from 1.
struct TerminalStart {
  int row = 1;
  int column = 1;
};

class TerminalStartSource {
 public:
  virtual ~TerminalStartSource() = default;
  // The start, once the terminal has told it. `wait`: the caller cannot go on without it and may
  // wait for the terminal's answer, within the bound of the question.
  virtual std::optional<TerminalStart> start(bool wait) = 0;
};

// A start that is known from the outset, or known not to come.
class FixedTerminalStart : public TerminalStartSource {
 public:
  explicit FixedTerminalStart(std::optional<TerminalStart> start) : start_(start) {}
  std::optional<TerminalStart> start(bool) override { return start_; }

 private:
  std::optional<TerminalStart> start_;
};

struct AnsiOptions {
  GlyphSet glyphs = GlyphSet::utf8;
  bool colours = true;
  int terminalRows = 25;
};

// The model's 80 x 25 screen is the top-left corner of the terminal. From its first output on,
// rows 1 to 24 scroll in a scrolling region and autowrap is off (the model wraps at column 80
// itself); colours are sent only when they change. Text written before any clear or cursor move
// starts at the terminal's cursor: a cursor below row 24 is first brought up to row 24 by
// scrolling the whole terminal, and where the terminal never told its cursor, rows 1 to 24 are
// scrolled into its scrollback and the text starts at row 1. A clear, too, scrolls the rows in
// use into the scrollback before rows 1 to 24 are blank. finish() restores the full scrolling
// region, default colours and autowrap, leaves the cursor where the output ended and ends a line
// left open there.
class AnsiRenderer : public Renderer {
 public:
  AnsiRenderer(ByteSink& out, TerminalStartSource& start, AnsiOptions options = {});

  CursorPlace locate() override;
  void clear(Colour colour) override;
  void moveCursor(int row, int column) override;
  void put(std::string_view bytes, Colour colour) override;
  void lineEnd(bool wrapped) override;
  void bell() override;
  void finish(int row, int column) override;
  void giveBack() override;
  void takeAgain(int row, int column) override;

  // The SGR sequence for a colour of the PC text screen.
  static std::string sgr(Colour colour);
  // The same, or the foreground (and blinking) alone.
  static std::string colourSgr(Colour colour, bool withBackground);

 private:
  void prepare();
  void use(Colour colour);
  std::string restoringSequence() const;
  // How many rows from row 1 down may hold text that a clear must move into the scrollback.
  int rowsInUse();

  ByteSink& out_;
  TerminalStartSource& start_;
  AnsiOptions options_;
  bool prepared_ = false;
  bool colourSent_ = false;
  bool colourKnown_ = false;
  Colour colour_;
  int row_ = 0;         // the terminal's cursor row; 0 while not known
  int rowsInUse_ = -1;  // -1 while not known
  std::string scratch_;
};

struct PlainOptions {
  GlyphSet glyphs = GlyphSet::utf8;
  // SGR colours around the text of a line (a terminal too small for the screen).
  bool colours = false;
};

// Lines as the program writes them, each ended by LF: no cursor moves, no bell, no breaks at
// column 80, and no escape sequences but the colours where they are asked for (reset before each
// line end). A line left open is ended before a clear, a cursor move and at the finish.
class PlainRenderer : public Renderer {
 public:
  explicit PlainRenderer(ByteSink& out, PlainOptions options = {}) : out_(out), options_(options) {}

  void clear(Colour) override { endOpenLine(); }
  void moveCursor(int, int) override { endOpenLine(); }
  void put(std::string_view bytes, Colour colour) override;
  void lineEnd(bool wrapped) override;
  void bell() override {}
  void finish(int, int) override { endOpenLine(); }
  void giveBack() override;

 private:
  void endLine();
  void endOpenLine();

  ByteSink& out_;
  PlainOptions options_;
  bool lineOpen_ = false;
  bool colourOn_ = false;
  Colour colour_;
  std::string scratch_;
};

}  // namespace korvex
