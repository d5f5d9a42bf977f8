// Starting a child for the harness's runs.

#include "support/e2e_spawn.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "support/e2e_run_texts.h"
#include "support/pipes.h"
#include "support/pseudo_terminal.h"

namespace korvex::e2e {

Environment withConsoleDefaults(Environment extra) {
  const Environment defaults = {
      {"TERM", "xterm"}, {"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"LC_CTYPE", ""}, {"NO_COLOR", ""}};
  for (const auto& variable : defaults) {
    const bool given = std::any_of(extra.begin(), extra.end(),
                                   [&](const auto& set) { return set.first == variable.first; });
    // A variable that the caller set is kept, even if its value is empty; the default is added
    // only for a missing name.
    if (!given) extra.push_back(variable);
  }
  return extra;
}

ChildStreams openChildStreams(OutputMode mode, const std::string& outputFile,
                              const std::string& workingDirectory) {
  ChildStreams streams;
  streams.setup.workingDirectory = workingDirectory;
  if (mode == OutputMode::terminal) {
    support::PseudoTerminal terminal;
    terminal.setWindowSize(terminalRows, terminalColumns);
    streams.childOutput = terminal.takeSlave();
    streams.output = terminal.takeMaster();
    // One slave serves as output, errors and controlling terminal, so both streams arrive mixed on
    // the master and `errors` stays empty.
    int slave = streams.childOutput.get();
    streams.setup.output = slave;
    streams.setup.errors = slave;
    streams.setup.controllingTerminal = slave;
    return streams;
  }
  support::Pipe errors;
  streams.errors = std::move(errors.readEnd);
  streams.childErrors = std::move(errors.writeEnd);
  if (mode == OutputMode::plain) {
    support::Pipe output;
    streams.output = std::move(output.readEnd);
    streams.childOutput = std::move(output.writeEnd);
  } else {
    streams.childOutput =
        UniqueFd(::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!streams.childOutput) fail("create " + outputFile);
  }
  // The setup holds bare descriptor numbers; the owners in `streams` must stay open until the
  // child has been started.
  streams.setup.output = streams.childOutput.get();
  streams.setup.errors = streams.childErrors.get();
  return streams;
}

bool answerCursorQueries(RunResult& result, std::size_t& scanned, int terminal,
                         const RunOptions& options) {
  bool answered = true;
  std::size_t found;
  while ((found = result.output.find(cursorQuery, scanned)) != std::string::npos) {
    // Moving on before the answer means a query is counted once, even if answering is switched off
    // or fails.
    scanned = found + cursorQuery.size();
    ++result.cursorQueries;
    if (!options.answerCursorQueries) continue;
    char answer[32];
    int length = std::snprintf(answer, sizeof answer, "\x1b[%d;%dR", options.cursorRow,
                               options.cursorColumn);
    // A partial write counts as a failure as well, but the remaining queries are still handled.
    if (::write(terminal, answer, static_cast<std::size_t>(length)) != length) answered = false;
  }
  // The last three bytes are looked at again, since the four-byte query may have begun there. With
  // 10 bytes and no query, `scanned` becomes 7; with a query ending at byte 10, it stays at 10.
  // The inner min() keeps outputs under three bytes from wrapping below zero.
  scanned = std::max(scanned,
                     result.output.size() - std::min(result.output.size(), cursorQuery.size() - 1));
  return answered;
}

}  // namespace korvex::e2e
