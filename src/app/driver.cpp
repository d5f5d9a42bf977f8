/*
 * Carries one run from the command tail to its exit code and answers what goes wrong on the way.
 * run() calls runSteps() inside underErrorRoute(), which turns exceptions into exit codes: a
 * RunError goes to the path that route_ names at that moment, the others it catches to fatalEnd().
 * Since route_ decides the answer, the place of each switch between the steps matters.
 * errorNumber_ carries the raised number to the exit path and is cleared by switchRoute().
 */
#include "app/driver.h"

#include <cerrno>
#include <new>

#include "dialogue/command_exchange.h"
#include "report/log_writer.h"
#include "report/reply_cleanup.h"
#include "text/diagnostics.h"
#include "text/run_error.h"

namespace korvex {

namespace {

constexpr int bannerColour = 11;   // light cyan
constexpr int exchangeColour = 6;  // brown: what the run writes while it talks to the modem
constexpr int haveFunColour = 27;  // light cyan, blinking
constexpr int textColour = 7;      // grey, the console's own

constexpr std::string_view kUsageLines[] = {
    "",
    " gimme at least the COM_Port and the name of the logfile, please.",
    "",
    " examples:   KORVEX COM1: G:\\FD\\SYSTEM.LOG LONG",
    "             KORVEX COM1: G:\\FD\\SYSTEM.LOG",
    "",
    " you can send any AT-command to the modem by adding the command",
    " to the commandline, eg.:",
    "             KORVEX COM1: G:\\FD\\SYSTEM.LOG LONG AT&V",
    "",
};

}  // namespace

std::string consoleNumber(long value) {
  std::string text(1, value < 0 ? '-' : ' ');
  text.append(std::to_string(value < 0 ? -value : value));
  text.push_back(' ');
  return text;
}

// Port 0 only holds the place until runSteps() has read the tail and assigns the real port; a
// usage exit before that releases this one.
ProgramDriver::ProgramDriver(Platform& platform)
    : platform_(platform), port_(platform.fossil, platform.clock, 0) {}

int ProgramDriver::run(std::string_view commandTail) {
  const int exitCode = underErrorRoute([&] { return runSteps(commandTail); });
  // The fatal end has already written its line and fixed the code, so a pending signal must not
  // add a second one.
  if (endedFatally_) return exitCode;
  // A signal that came in a step that no wait followed (the log's write, the last screen lines)
  // ends the run all the same; what those steps did stays done.
  return underErrorRoute([&] {
    platform_.endRequests.check();
    return exitCode;
  });
}

// Exit paths run under this function again, nested in the handler that chose them. std::bad_alloc
// is itself a std::exception, so its handler has to stand before the general one.
template <typename Path>
int ProgramDriver::underErrorRoute(Path path) {
  try {
    return path();
  } catch (const RunError& failure) {
    if (failure.hostReason()) platform_.diagnostics.note(*failure.hostReason());
    return takeExitPathFor(failure.number());
  } catch (const RunInterrupted& interruption) {
    platform_.diagnostics.note(endedByReason(interruption.signal));
    return fatalEnd(" Fatal error: ended by " + signalName(interruption.signal));
  } catch (const HostFailure& failure) {
    platform_.diagnostics.note(failure.reason());
    return fatalEnd(" Fatal error: " + failure.reason().text());
  } catch (const std::bad_alloc&) {
    // The host's memory is exhausted: the fatal end needs little, and main stands behind it.
    platform_.diagnostics.note(HostReason{{}, ENOMEM, {}});
    return fatalEnd(" Fatal error: out of memory");
  } catch (const std::exception& failure) {
    platform_.diagnostics.note(HostReason{{}, 0, failure.what()});
    return fatalEnd(std::string(" Fatal error: ") + failure.what());
  }
}

int ProgramDriver::takeExitPathFor(int errorNumber) {
  // The flag is never cleared: a second RunError while an exit path runs gives the fatal end
  // instead of starting that path over again.
  if (answeringAnError_) {
    return fatalEnd(" Fatal error #" + consoleNumber(errorNumber) + " " +
                    std::string(errorText(errorNumber)));
  }
  errorNumber_ = errorNumber;
  switch (route_) {
    case Route::usage:
      answeringAnError_ = true;
      return underErrorRoute([&] { return usagePath(); });
    case Route::notListening:
      answeringAnError_ = true;
      return underErrorRoute([&] { return notListeningPath(); });
    case Route::endAtOnce:
      break;
  }
  return errorNumber;
}

// Clearing the number matters to paths entered without an error: notListeningPath() called
// straight from runSteps() returns 0, but returns the raised number when it answers a RunError.
void ProgramDriver::switchRoute(Route route) {
  route_ = route;
  errorNumber_ = 0;
}

int ProgramDriver::runSteps(std::string_view commandTail) {
  // In force while the tail is read, so a help request or an overlong tail is answered with the
  // usage text.
  route_ = Route::usage;
  reply_ = Text();
  CommandLine commandLine(commandTail);
  if (commandLine.isHelpRequest()) raiseError(error::helpRequest);
  commandLine.readWords(settings_);
  switchRoute(Route::notListening);
  commandLine.formModemCommand(settings_);
  port_ = FossilPort(platform_.fossil, platform_.clock, settings_.portNumber);
  if (!port_.open()) return noDriverPath();
  banner();
  std::optional<Text> raw = exchangeCommand(port_, settings_.modemCommand, platform_.clock);
  if (!raw) {
    noteNoReply();
    return notListeningPath();
  }
  reply_ = cleanReply(*raw, settings_.reportMode);
  // From here on a RunError, whether for the empty reply or from the log write, leads to the usage
  // text and no longer to a not-listening entry.
  switchRoute(Route::usage);
  if (reply_.empty()) raiseError(error::emptyReply);
  LogWriter(platform_.logs, platform_.console, platform_.clock)
      .writeReportEntry(reply_, settings_.logFileName);
  // The raw reply is tested once the entry is written: an error answer from the modem only adds a
  // diagnostic line, while the entry stays and the exit code remains 0.
  if (endsInError(raw->view())) {
    std::string_view command = settings_.modemCommand.view();
    if (command.ends_with("\r\n")) command.remove_suffix(2);
    platform_.diagnostics.note(answeredErrorReason(command));
  }
  normalEnd();
  return commonExit();
}

void ProgramDriver::noteNoReply() {
  // A line that went away has said so already.
  if (port_.lineGone()) return;
  platform_.diagnostics.note(noAnswerReason(settings_.portNumber,
                                            platform_.fossil.portDevice(settings_.portNumber),
                                            replyTimeout.count() / 1000));
}

void ProgramDriver::banner() {
  Console& console = platform_.console;
  console.clear();
  console.setColour(bannerColour, 0);
  console.writeLine(bannerLine);
  console.writeLine("");
  console.setColour(exchangeColour, 0);
}

void ProgramDriver::normalEnd() {
  Console& console = platform_.console;
  console.setColour(haveFunColour, 0);
  console.writeLine("");
  console.write("Have fun!");
  console.setColour(textColour, 0);
}

int ProgramDriver::usagePath() {
  Console& console = platform_.console;
  if (errorNumber_ == error::emptyReply) {
    console.writeLine("");
    console.writeLine(" Error #" + consoleNumber(errorNumber_) + " No response from modem.");
  }
  for (std::string_view line : kUsageLines) console.writeLine(line);
  console.setColour(haveFunColour, 0);
  console.writeLine("Have fun!");
  console.setColour(textColour, 0);
  return commonExit();
}

int ProgramDriver::commonExit() {
  // Taken before switchRoute() sets the number to 0. The switch in turn precedes the release, so
  // that an error raised there cannot start the usage path after a normal end.
  const int exitCode = errorNumber_;
  switchRoute(Route::endAtOnce);
  port_.release();
  return exitCode;
}

int ProgramDriver::notListeningPath() {
  const int savedErrorNumber = errorNumber_;
  LogWriter(platform_.logs, platform_.console, platform_.clock)
      .writeNotListeningEntry(settings_.logFileName);
  return savedErrorNumber;
}

// Writes no log entry, and its exit code 0 is the same as that of a normal run.
int ProgramDriver::noDriverPath() {
  Console& console = platform_.console;
  console.bell();
  console.moveCursor(24, 11);
  console.writeLine(noDriverMessage);
  return 0;
}

// Called from exception handlers, so what the console throws here is not caught by
// underErrorRoute() and leaves run().
int ProgramDriver::fatalEnd(std::string_view line) {
  endedFatally_ = true;
  Console& console = platform_.console;
  console.writeLine("");
  console.writeLine(line);
  return exitFatal;
}

}  // namespace korvex
