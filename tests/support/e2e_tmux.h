#pragma once

// A small tmux driver for end-to-end tests that look at the screen as a real terminal shows it:
// a tmux server on a socket of its own, one pane (80 x 25 unless a test asks for another size)
// without a status line and with scroll-on-clear off, so that an erase of the display keeps
// nothing in the scrollback, as in xterm; keys typed into it, and its content captured cell by
// cell with colours. Every wait polls with a short pause up to a generous bound; nothing sleeps
// for a fixed time.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/e2e_harness.h"

namespace korvex::e2e {

inline constexpr int paneRows = 25;
inline constexpr int paneColumns = 80;
// A colour the program never set: the terminal's own default.
inline constexpr int defaultColour = -1;

// One cell of the pane. Colours are PC colour numbers (0 black, 1 blue, ... 7 light grey, 8 to
// 15 their bright forms); a colour outside the 16 basic ones counts as another attribute.
struct PaneCell {
  std::string glyph = " ";  // the character, UTF-8
  int foreground = defaultColour;
  int background = defaultColour;
  bool blink = false;
  bool otherAttributes = false;  // bold, underline, reverse, an extended colour, ...

  // No attribute at all: the terminal's default colours.
  bool plain() const {
    return foreground == defaultColour && background == defaultColour && !blink && !otherAttributes;
  }
  // The foreground as the PC text screen names it: plus 16 when the cell blinks.
  int pcForeground() const {
    return foreground == defaultColour ? defaultColour : foreground + (blink ? 16 : 0);
  }
};

struct CursorPosition {
  int row = 0;  // counted from 1
  int column = 0;
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

// The pane's content as `capture-pane -p -e` gives it, decoded into cells. Rows and columns are
// counted from 1; what the capture leaves out at a row's end is blank in default colours.
class PaneScreen {
 public:
  // Each row of the capture ends with LF; SGR sequences carry over from row to row.
  static PaneScreen parse(std::string_view capture, int rows = paneRows, int columns = paneColumns);

  int rows() const { return static_cast<int>(cells_.size()); }
  const PaneCell& cell(int row, int column) const {
    return cells_.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1));
  }
  // The glyphs of a row without the blanks at its end.
  std::string rowText(int row) const;
  // Every row's text, each ended by LF: for failure messages.
  std::string text() const;

 private:
  std::vector<std::vector<PaneCell>> cells_;
};

// Row `row` reads exactly `text`, and each of its cells from column 1 to the end of `text` has
// the PC foreground (plus 16 for blinking) and background given.
testing::AssertionResult rowShows(const PaneScreen& screen, int row, std::string_view text,
                                  int pcForeground, int background);
// The same for text that starts at `column`, with only blanks before it.
testing::AssertionResult rowShows(const PaneScreen& screen, int row, int column,
                                  std::string_view text, int pcForeground, int background);
// Rows `first` to `last` hold no text.
testing::AssertionResult rowsBlank(const PaneScreen& screen, int first, int last);

struct PaneSize {
  int rows = paneRows;
  int columns = paneColumns;
};

// A tmux server of its own with one session of one pane of `size` and no status line, running
// `command` in `directory`. The destructor kills the server.
class TmuxPane {
 public:
  TmuxPane(const std::string& command, const std::string& directory, PaneSize size = {});
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Types `text` literally, then Enter.
  void type(std::string_view text) const;
  // Presses one key by its tmux name, e.g. "Enter" or "C-c".
  void press(std::string_view key) const;
  // Sends keys in one go, so that they reach the pane's input together: each either a key name
  // ("Enter") or text sent as it is.
  void pressTogether(const std::vector<std::string>& keys) const;

  PaneSize size() const { return size_; }
  PaneScreen capture() const;
  // The scrollback and the screen as plain text, one line per row, wrapped rows joined.
  std::vector<std::string> history() const;
  CursorPosition cursor() const;
  // A tmux format expanded for the pane, e.g. "#{pane_title}".
  std::string format(std::string_view format) const;
  void setTitle(std::string_view title) const;

  // Polls the pane until `ready` holds for its screen; the last screen captured, or nothing when
  // the time-out passed first.
  std::optional<PaneScreen> waitForScreen(const std::function<bool(const PaneScreen&)>& ready,
                                          Millis timeout = generousTimeout) const;
  // Polls a format until `ready` holds for its value; the value, or nothing after the time-out.
  std::optional<std::string> waitForFormat(std::string_view format,
                                           const std::function<bool(const std::string&)>& ready,
                                           Millis timeout = generousTimeout) const;

 private:
  // Runs the tmux client on this server.
  RunResult run(std::vector<std::string> arguments) const;
  // The same, for a command that must succeed: its standard output; a failure fails the test.
  std::string tmux(std::vector<std::string> arguments) const;

  TempDir dir_;
  std::string socket_;
  std::string config_;
  PaneSize size_;
};

// A POSIX shell (dash) with prompt "$ " in a TmuxPane, started in a fresh directory with an
// environment of its own, so that nothing of the test's environment reaches the programs run in
// it. `programs` become commands on its PATH (name, binary). The shell knows two functions:
// `mark` sets the pane's title to "exit <status of the last command>", `stay` does the same and
// then waits for a line of input, so that the screen stays as the last command left it.
class ShellPane {
 public:
  explicit ShellPane(const std::vector<std::pair<std::string, std::string>>& programs,
                     PaneSize size = {});

  // The shell's working directory, where it starts and runs every command.
  std::string workFile(std::string_view name) const {
    return dir_.file("work/" + std::string(name));
  }
  const TmuxPane& pane() const { return *pane_; }

  // Types `command` followed by "; stay" and waits until it has ended; its exit status. The
  // shell then waits for a line: carryOn() gives it one.
  int runAndStay(std::string_view command, Millis timeout = generousTimeout) const;
  // Types `command` followed by "; mark" and waits until it has ended; its exit status. The
  // shell prints its prompt next.
  int runAndMark(std::string_view command, Millis timeout = generousTimeout) const;
  void carryOn() const { pane_->press("Enter"); }
  // Clears the screen, writes `text` on row 25 and waits for the prompt on row 1.
  void clearWithLastRow(std::string_view text) const;
  // Waits until the prompt stands at the start of the cursor's row with the cursor behind it, the
  // shell ready for a command; the screen then.
  PaneScreen waitForPrompt(Millis timeout = generousTimeout) const;
  // Clears the screen and prints 30 numbered lines and one of 85 characters at the prompt: they
  // must scroll the whole screen, row 25 included, wrap at column 80 and show in the terminal's
  // default colours.
  testing::AssertionResult scrollsWholeInDefaultColours(Millis timeout = generousTimeout) const;
  // For `command` (ending in "> out.txt"), already run with runAndMark and the prompt back on
  // `screen`: out.txt holds `expected` as plain lines without an ESC byte, and the terminal
  // shows only the command and the next prompt, with no bell.
  void expectOnlyPlainOutput(std::string_view command, const PaneScreen& screen,
                             const std::string& expected) const;

 private:
  int runThen(std::string_view command, std::string_view then, Millis timeout) const;

  TempDir dir_;
  std::optional<TmuxPane> pane_;
};

}  // namespace korvex::e2e
