// The tmux driver: a server on a socket of its own, a pane of 80 x 25, typing, capturing and
// waiting; and a shell prepared in such a pane.

#include "support/e2e_tmux.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "support/program_path.h"

namespace korvex::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Between two looks at the pane: it changes by events outside the test's control.
constexpr Millis pollPause{50};
constexpr Millis tmuxCallTimeout{20000};
// A Unix socket path must fit into sockaddr_un.
constexpr std::size_t socketPathLimit = 100;

// The status line is off before the session is made, so the pane gets all its rows. With
// scroll-on-clear off an erase of the display keeps nothing, as xterm does: what a program's
// clear leaves in the scrollback is what it scrolled there itself.
constexpr std::string_view tmuxConfig =
    "set -g status off\n"
    "set -g default-size 80x25\n"
    "set -g escape-time 0\n"
    "set -g exit-empty on\n"
    "set -wg scroll-on-clear off\n";

// mark() reports the status of the command before it by setting the pane title, for example to
// "exit 3", so nothing appears on the screen. stay() calls it first, while $? is still that
// command's, and then waits for a line so that no prompt disturbs the screen.
constexpr std::string_view shellFunctions =
    "mark() { printf '\\033]2;exit %s\\033\\\\' \"$?\"; }\n"
    "stay() { mark; read x; }\n";

constexpr std::string_view exitTitle = "exit ";

std::string tmuxBinary() {
  std::optional<std::string> found = support::findOnPath("tmux");
  if (!found) throw std::runtime_error("tmux is not installed (not found on PATH)");
  return *found;
}

// A word for sh, in single quotes.
std::string shellWord(std::string_view word) {
  // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
  // added and the word reopened: it's becomes 'it'\''s'.
  std::string text = "'";
  for (char byte : word) {
    if (byte == '\'') {
      text += "'\\''";
    } else {
      text += byte;
    }
  }
  return text + "'";
}

void waitAMoment() {
  ::poll(nullptr, 0, static_cast<int>(pollPause.count()));
}

std::string withoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

TmuxPane::TmuxPane(const std::string& command, const std::string& directory, PaneSize size)
    : socket_(dir_.file("tmux.socket")), config_(dir_.file("tmux.conf")), size_(size) {
  if (socket_.size() > socketPathLimit) {
    throw std::runtime_error("the tmux socket path is too long: " + socket_);
  }
  // The server reads its configuration when it starts, so the file must be there before the first
  // tmux call.
  writeFileBytes(config_, tmuxConfig);
  tmux({"new-session", "-d", "-s", "korvex", "-x", std::to_string(size_.columns), "-y",
        std::to_string(size_.rows), "-c", directory, command});
  // The size is asked back from tmux, because row and column checks elsewhere rely on it; the
  // expected answer for the usual pane is "80x25, status off".
  std::string shown = format("#{pane_width}x#{pane_height}, status #{status}");
  std::string wanted =
      std::to_string(size_.columns) + "x" + std::to_string(size_.rows) + ", status off";
  if (shown != wanted) {
    // A constructor that throws gets no destructor call, so the server has to be stopped here.
    run({"kill-server"});
    throw std::runtime_error("the tmux pane is " + shown + ", not " + wanted);
  }
}

TmuxPane::~TmuxPane() {
  // The server is gone already when the pane's command has ended.
  run({"kill-server"});
}

RunResult TmuxPane::run(std::vector<std::string> arguments) const {
  // These are options of tmux itself and must stand before the subcommand. They go with every
  // call, so each one reaches this pane's server and not the user's.
  arguments.insert(arguments.begin(), {"-u", "-S", socket_, "-f", config_});
  RunOptions options;
  options.timeout = tmuxCallTimeout;
  // The client finds its server by -S alone, also when the test itself runs inside tmux.
  return runProgram(tmuxBinary(), arguments, {{"TMUX", ""}, {"LC_ALL", "C.UTF-8"}},
                    OutputMode::plain, options);
}

std::string TmuxPane::tmux(std::vector<std::string> arguments) const {
  // The name is copied for the message because the arguments are moved away in the next line.
  std::string command = arguments.front();
  RunResult result = run(std::move(arguments));
  // A failing call marks the test as failed but does not throw; callers go on with whatever output
  // there was.
  if (result.exitCode != 0) {
    ADD_FAILURE() << "tmux " << command << " failed (exit code " << result.exitCode
                  << "): " << result.errorOutput;
  }
  return result.output;
}

void TmuxPane::type(std::string_view text) const {
  // With -l the text is typed letter by letter, even where it spells a key name. That is why Enter
  // needs a call of its own.
  tmux({"send-keys", "-t", "korvex", "-l", std::string(text)});
  press("Enter");
}

void TmuxPane::press(std::string_view key) const {
  tmux({"send-keys", "-t", "korvex", std::string(key)});
}

void TmuxPane::pressTogether(const std::vector<std::string>& keys) const {
  // All keys go in one send-keys call, so no start of another tmux process separates them.
  std::vector<std::string> arguments{"send-keys", "-t", "korvex"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  tmux(arguments);
}

PaneScreen TmuxPane::capture() const {
  // -e keeps colours and attributes as escape sequences, which the parser needs to tell the cells'
  // look.
  return PaneScreen::parse(tmux({"capture-pane", "-p", "-e", "-t", "korvex"}), size_.rows,
                           size_.columns);
}

std::vector<std::string> TmuxPane::history() const {
  // "-S -" starts at the oldest line of the scrollback, and -J joins wrapped rows into one line
  // but keeps trailing blanks, which are removed below.
  std::string text = tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", "korvex"});
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // For a line of blanks the search gives npos, and npos + 1 is 0, so the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

CursorPosition TmuxPane::cursor() const {
  std::string position = format("#{cursor_x} #{cursor_y}");
  std::size_t blank = position.find(' ');
  // tmux gives the column first and counts from 0; the result has the row first and counts from 1.
  // "2 0" becomes row 1, column 3.
  return {std::stoi(position.substr(blank + 1)) + 1, std::stoi(position.substr(0, blank)) + 1};
}

std::string TmuxPane::format(std::string_view format) const {
  return withoutLineEnd(tmux({"display-message", "-p", "-t", "korvex", std::string(format)}));
}

void TmuxPane::setTitle(std::string_view title) const {
  tmux({"select-pane", "-t", "korvex", "-T", std::string(title)});
}

std::optional<PaneScreen> TmuxPane::waitForScreen(
    const std::function<bool(const PaneScreen&)>& ready, Millis timeout) const {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    PaneScreen screen = capture();
    // The screen is judged before the clock, so even a zero time-out gets one look. The time taken
    // by the tmux calls counts towards the time-out.
    if (ready(screen)) return screen;
    if (Clock::now() >= deadline) return std::nullopt;
    waitAMoment();
  }
}

std::optional<std::string> TmuxPane::waitForFormat(
    std::string_view format, const std::function<bool(const std::string&)>& ready,
    Millis timeout) const {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // The parameter hides the method of the same name, hence this->.
    std::string value = this->format(format);
    if (ready(value)) return value;
    if (Clock::now() >= deadline) return std::nullopt;
    waitAMoment();
  }
}

ShellPane::ShellPane(const std::vector<std::pair<std::string, std::string>>& programs,
                     PaneSize size) {
  const std::string bin = dir_.file("bin");
  std::filesystem::create_directory(bin);
  for (const auto& [name, binary] : programs) {
    std::filesystem::create_symlink(binary, bin + "/" + name);
  }
  const std::string functions = dir_.file("shell-functions");
  writeFileBytes(functions, shellFunctions);
  const std::string work = workFile("");
  std::filesystem::create_directory(work);

  // env -i drops the test's environment, so the shell behaves alike on every machine. An
  // interactive sh reads the file named by ENV, which brings in mark and stay. The prompt is two
  // characters wide, which waitForPrompt() relies on.
  std::string command = "env -i PATH=" + shellWord(bin + ":/usr/bin:/bin") +
                        " ENV=" + shellWord(functions) + " HOME=" + shellWord(work) +
                        " TERM=screen LANG=C.UTF-8 PS1='$ '";
  // The sanitizer build's settings still reach the programs.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      command += " " + std::string(name) + "=" + shellWord(value);
  }
  command += " /bin/sh";
  // The pane is made only now because its command needs the links, the functions file and the
  // directory above.
  pane_.emplace(command, work, size);
  // Keys typed before the shell is ready could be echoed in the wrong place, so construction ends
  // at the first prompt.
  waitForPrompt();
}

int ShellPane::runAndStay(std::string_view command, Millis timeout) const {
  // The shell is left waiting in read, so the screen stays as the command left it; a line must be
  // entered before the next command can run.
  return runThen(command, "; stay", timeout);
}

int ShellPane::runAndMark(std::string_view command, Millis timeout) const {
  // Here the shell goes straight back to its prompt, which may be drawn after this returns.
  return runThen(command, "; mark", timeout);
}

int ShellPane::runThen(std::string_view command, std::string_view then, Millis timeout) const {
  // The old title must go first: an "exit 0" left by the previous command would end the wait at
  // once with the wrong status.
  pane_->setTitle("");
  pane_->type(std::string(command) + std::string(then));
  auto title = pane_->waitForFormat(
      "#{pane_title}", [](const std::string& value) { return value.starts_with(exitTitle); },
      timeout);
  if (!title) {
    ADD_FAILURE() << "`" << command << "` did not end within " << timeout.count()
                  << " ms; the pane shows:\n"
                  << pane_->capture().text();
    // No exit status is negative, so -1 tells a time-out apart. The command may still be running
    // then.
    return -1;
  }
  // The number follows the prefix: "exit 3" gives 3.
  return std::stoi(title->substr(exitTitle.size()));
}

void ShellPane::clearWithLastRow(std::string_view text) const {
  // Clears the screen, writes the text on the bottom row and brings the cursor home, so the next
  // prompt stands on row 1. The text is an argument for %s, so percent signs and backslashes in it
  // are printed as they are.
  runAndMark("printf '\\033[H\\033[2J\\033[" + std::to_string(pane_->size().rows) + "H%s\\033[H' " +
             shellWord(text));
  waitForPrompt();
}

PaneScreen ShellPane::waitForPrompt(Millis timeout) const {
  std::optional<PaneScreen> last;
  auto ready = pane_->waitForScreen(
      [&](const PaneScreen& screen) {
        // The latest screen is kept for the failure message and as the result after a time-out.
        last = screen;
        CursorPosition at = pane_->cursor();
        // What the prompt did not overwrite of the row may still stand after it.
        std::string row = screen.rowText(at.row);
        // After "$ " the cursor stands in column 3. An empty prompt row reads "$", while leftover
        // text makes it "$ old text"; both count.
        return at.column == 3 && (row == "$" || row.starts_with("$ "));
      },
      timeout);
  if (!ready) {
    ADD_FAILURE() << "no shell prompt within " << timeout.count() << " ms; the pane shows:\n"
                  << (last ? last->text() : std::string());
    return last.value_or(PaneScreen::parse(""));
  }
  return *ready;
}

void ShellPane::expectOnlyPlainOutput(std::string_view command, const PaneScreen& screen,
                                      const std::string& expected) const {
  // The command is expected to have sent its output to out.txt in the working directory, and to
  // have been run by runAndMark() from a prompt on row 1.
  const std::string written = readFileBytes(workFile("out.txt"));
  EXPECT_EQ(written, expected);
  EXPECT_EQ(written.find('\x1b'), std::string::npos);
  EXPECT_EQ(screen.rowText(1), "$ " + std::string(command) + "; mark");
  // The next prompt directly below the command line shows that nothing was printed between them.
  EXPECT_EQ(screen.rowText(2), "$") << "KORVEX wrote nothing to the terminal";
  EXPECT_EQ(pane().format("#{window_bell_flag}"), "0");
}

testing::AssertionResult ShellPane::scrollsWholeInDefaultColours(Millis timeout) const {
  constexpr int numbers = 30;
  // 85 characters are five more than a row holds, so the line splits into 80 and 5 only if
  // autowrap is on again.
  const std::string wide(85, '0');
  waitForPrompt();
  // From a cleared screen, so that no row keeps text of its own; the clear itself keeps the
  // scrolling region and the colours as they are.
  pane_->type("printf '\\033[H\\033[2J'; seq 1 " + std::to_string(numbers) +
              "; printf '%085d\\n' 0");
  // The last lines: the 85 characters in two rows, then the prompt on row 25.
  auto screen = pane_->waitForScreen(
      [&](const PaneScreen& shown) {
        // The bottom rows are checked together: the prompt on 25, the five zeros on 24 and the 80
        // zeros on 23. A scrolling region left smaller than the screen would not bring them there.
        return shown.rowText(paneRows) == "$" && shown.rowText(paneRows - 1) == wide.substr(80) &&
               shown.rowText(paneRows - 2) == wide.substr(0, 80);
      },
      timeout);
  if (!screen) {
    return testing::AssertionFailure()
           << "the lines printed after the run did not fill the screen as a whole; it shows:\n"
           << pane_->capture().text();
  }
  for (int row = 1; row <= paneRows - 3; ++row) {
    // Of the numbers 1 to 30 the last 22 remain above the wide line: row 1 holds 30 - 22 + 1 = 9
    // and row 22 holds 30.
    std::string expected = std::to_string(numbers - (paneRows - 3) + row);
    if (screen->rowText(row) != expected) {
      return testing::AssertionFailure()
             << "row " << row << " is not \"" << expected << "\"; the screen shows:\n"
             << screen->text();
    }
  }
  for (int row = 1; row <= paneRows; ++row) {
    for (int column = 1; column <= paneColumns; ++column) {
      // Blank cells are checked as well, since a colour left on by the run would show in them too.
      if (!screen->cell(row, column).plain()) {
        return testing::AssertionFailure()
               << "row " << row << ", column " << column << " is not in the default colours";
      }
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace korvex::e2e
