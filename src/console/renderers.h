#pragma once

// The two ways the screen model reaches standard output: ANSI sequences for a terminal, plain
// LF-ended lines for a file or a pipe. Both show outside bytes only as glyphs (cp437.h).

#include <string>
#include <string_view>

#include "console/screen.h"

namespace korvex {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void send(std::string_view bytes) = 0;
};

// Where the terminal's cursor stood when the run began, and the terminal's height; 0 for what is
// not known.
struct TerminalStart {
  int row = 0;
  int column = 0;
  int rows = 0;
};

// The model's 80 x 25 screen is the top-left corner of the terminal. Rows 1 to 24 scroll in a
// scrolling region, autowrap is off (the model wraps at column 80 itself), and colours are sent
// only when they change. A cursor below row 24 is first brought up to row 24 by scrolling the
// whole terminal, so the output still starts right below what was there. finish() restores the
// full scrolling region, default colours and autowrap, and leaves the cursor where the output
// ended.
class AnsiRenderer : public Renderer {
 public:
  AnsiRenderer(ByteSink& out, TerminalStart start);
  // Where the model's cursor starts for a terminal start.
  static int modelRow(TerminalStart start);
  static int modelColumn(TerminalStart start);

  void clear(Colour colour) override;
  void moveCursor(int row, int column) override;
  void put(std::string_view bytes, Colour colour) override;
  void lineEnd(bool wrapped) override;
  void bell() override;
  void finish(int row, int column) override;

  // The SGR sequence for a colour of the PC text screen.
  static std::string sgr(Colour colour);

 private:
  void use(Colour colour);

  ByteSink& out_;
  bool colourKnown_ = false;
  Colour colour_;
};

// Lines as the program writes them, each ended by LF: no escape sequences, no bell, no cursor
// moves, no breaks at column 80. A line left open is ended before a clear, a cursor move and
// at the finish.
class PlainRenderer : public Renderer {
 public:
  explicit PlainRenderer(ByteSink& out) : out_(out) {}

  void clear(Colour) override { endOpenLine(); }
  void moveCursor(int, int) override { endOpenLine(); }
  void put(std::string_view bytes, Colour colour) override;
  void lineEnd(bool wrapped) override;
  void bell() override {}
  void finish(int, int) override { endOpenLine(); }

 private:
  void endOpenLine();

  ByteSink& out_;
  bool lineOpen_ = false;
};

}  // namespace korvex
