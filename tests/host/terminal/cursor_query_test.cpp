/*
 * Checks how a program asks a terminal for its cursor position and what becomes of the keys typed
 * around the answer. The test plays the terminal's user and screen, while a body passed to
 * TerminalSession builds a CursorQuery on the terminal and returns its findings as one string,
 * compared after finish. waitForTest and proceed put the two sides in step. Where an answer is
 * typed, the test first reads the question from the screen, because input already waiting keeps
 * the query from asking.
 */
#include "host/terminal/cursor_query.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "host/process/signal_watch.h"
#include "support/child_process.h"
#include "terminal_session.h"

namespace korvex {
namespace {

using terminal_test::TerminalSession;

// The standard request for a cursor position report. The terminal answers with ESC [ row ; column
// R, so ESC [7;42R becomes "7;42" in startText.
const std::string question = "\x1b[6n";

std::string startText(const std::optional<TerminalStart>& start) {
  return start ? std::to_string(start->row) + ";" + std::to_string(start->column) : "none";
}

// Whether the terminal's input is canonical with echo, as a shell expects it.
std::string inputMode(int terminal) {
  // Zeroed first, so that a failed tcgetattr leaves both flags clear and reads as "raw", never as
  // "cooked".
  termios now{};
  tcgetattr(terminal, &now);
  return (now.c_lflag & ICANON) != 0 && (now.c_lflag & ECHO) != 0 ? "cooked" : "raw";
}

// Everything the terminal's input holds for a reader now (the test typed it before).
std::string inputLeft(int terminal) {
  std::string input;
  for (;;) {
    pollfd watch{terminal, POLLIN, 0};
    // A timeout of zero looks without waiting. In canonical mode the terminal reports input only
    // once a line is complete, so a half-typed line is not returned.
    if (poll(&watch, 1, 0) != 1) return input;
    char line[256];
    // A canonical read gives one line at most, which is why the loop goes round until nothing is
    // left.
    const ssize_t got = read(terminal, line, sizeof line);
    if (got <= 0) return input;
    input.append(line, static_cast<std::size_t>(got));
  }
}

TEST(CursorQueryTest, AsksAtOnceAndTakesTheAnswerWhenItIsLookedFor) {
  TerminalSession session;
  session.start([](int terminal, const auto& waitForTest) {
    SignalWatch signals;
    TerminalSettingsRegistry terminals;
    CursorQuery query(terminal, signals, terminals);
    const std::string asked = query.asked() ? "asked" : "not asked";
    // Taken while the question is open. The answer ends without a newline, so canonical mode would
    // hold it back, and echo would print it on the screen.
    const std::string during = inputMode(terminal);
    waitForTest();
    const std::string start = startText(query.start(true));
    query.end(true);
    return asked + " " + during + " " + start + " " + inputMode(terminal);
  });
  EXPECT_EQ(session.readUntil(question), question);
  session.type("\x1b[7;42R");
  session.proceed();
  EXPECT_EQ(session.finish(), "asked raw 7;42 cooked");
  // readUntil has already consumed the question, so anything still here would be the echoed
  // answer.
  EXPECT_EQ(session.rest(), "") << "the answer is not echoed";
}

struct TypedAheadCase {
  std::string before;  // typed before the program starts
  std::string echo;    // how the terminal echoes it
  std::string after;   // typed once the program has looked
  std::string input;   // what the shell reads after the program
};

TEST(CursorQueryTest, KeysTypedAheadMeanNoQuestionAndStayForTheShell) {
  // A complete line and an unfinished one. In the second case "ech" is typed before the program
  // and "o x" after it, and the shell must still read a single line, "echo x". The echo shows \r\n
  // because the terminal puts a CR before each newline it prints.
  const TypedAheadCase cases[] = {
      {"echo typed\n", "echo typed\r\n", "", "echo typed\n"},
      {"ech", "ech", "o x\n", "echo x\n"},
  };
  for (const TypedAheadCase& test : cases) {
    TerminalSession session;
    session.type(test.before);
    // Seeing the echo proves that the terminal holds the keys before the program starts; otherwise
    // the query could look too early and ask.
    EXPECT_EQ(session.readUntil(test.echo), test.echo);
    session.start([](int terminal, const auto& waitForTest) {
      std::string report;
      {
        SignalWatch signals;
        TerminalSettingsRegistry terminals;
        CursorQuery query(terminal, signals, terminals);
        report = (query.asked() ? "asked " : "not asked ") + startText(query.start(false));
      }
      report += " " + inputMode(terminal);
      (void)!write(terminal, "ready\n", 6);
      waitForTest();
      return report + " [" + inputLeft(terminal) + "]";
    });
    session.readUntil("ready\r\n");
    session.type(test.after);
    // Waits for the echo of the closing newline, so the line is complete before inputLeft looks
    // for it.
    session.readUntil(test.after.empty() ? "" : "x\r\n");
    session.proceed();
    EXPECT_EQ(session.finish(), "not asked none cooked [" + test.input + "]") << test.before;
    EXPECT_EQ(session.rest().find(question), std::string::npos) << test.before;
  }
}

TEST(CursorQueryTest, KeysThatComeBeforeTheAnswerGoBackIntoTheInput) {
  TerminalSession session;
  session.start([](int terminal, const auto& waitForTest) {
    SignalWatch signals;
    TerminalSettingsRegistry terminals;
    CursorQuery query(terminal, signals, terminals);
    waitForTest();
    // Must come before inputLeft: the query has to take the answer from behind "ls" and give the
    // keys back first. No byte of the answer may remain in the input.
    const std::string start = startText(query.start(true));
    return start + " [" + inputLeft(terminal) + "]";
  });
  EXPECT_EQ(session.readUntil(question), question);
  session.type("ls\n\x1b[3;1R");
  session.proceed();
  EXPECT_EQ(session.finish(), "3;1 [ls\n]");
}

TEST(CursorQueryTest, ATerminalThatNeverAnswersGetsItsSettingsBackAfterTheBound) {
  TerminalSession session;
  session.start([](int terminal, const auto&) {
    SignalWatch signals;
    TerminalSettingsRegistry terminals;
    CursorQuery query(terminal, signals, terminals);
    // Nothing is ever typed, so this returns only when the query's own time limit has passed, with
    // no position.
    const std::string start = startText(query.start(true));
    const std::string pending = query.pending() ? "pending" : "done";
    return start + " " + pending + " " + inputMode(terminal);
  });
  EXPECT_EQ(session.readUntil(question), question);
  EXPECT_EQ(session.finish(), "none done cooked");
}

TEST(CursorQueryTest, AskingNeverWaitsWhereTheCallerNeedsNoAnswer) {
  TerminalSession session;
  session.start([](int terminal, const auto& waitForTest) {
    SignalWatch signals;
    TerminalSettingsRegistry terminals;
    CursorQuery query(terminal, signals, terminals);
    const std::string first = startText(query.start(false));
    (void)!write(terminal, "looked", 6);
    waitForTest();
    // The answer was typed before proceed, so it is waiting by now; look takes it in, and
    // start(false) then gives 12;5 without waiting.
    query.look();
    return first + " " + startText(query.start(false)) + " " + inputMode(terminal);
  });
  EXPECT_EQ(session.readUntil(question), question);
  EXPECT_EQ(session.readUntil("looked"), "looked");
  session.type("\x1b[12;5R");
  session.proceed();
  EXPECT_EQ(session.finish(), "none 12;5 cooked");
}

TEST(CursorQueryTest, NoQuestionWhereTheProcessIsNotInTheTerminalsForeground) {
  TerminalSession session;
  session.start([](int terminal, const auto&) {
    // A process group of its own, in the background of the terminal.
    support::ChildProcess background([terminal] {
      // Has to come before the query is built. The child moves to a new group while the terminal's
      // foreground group stays as it was, which puts the child in the background.
      setpgid(0, 0);
      SignalWatch signals;
      TerminalSettingsRegistry terminals;
      CursorQuery query(terminal, signals, terminals);
      return query.asked() ? 1 : 0;
    });
    // Any result but 0 counts as "asked", so a child that fails in some other way fails the test
    // as well.
    return std::string(background.wait() == 0 ? "not asked" : "asked");
  });
  EXPECT_EQ(session.finish(), "not asked");
  EXPECT_EQ(session.rest(), "");
}

}  // namespace
}  // namespace korvex
