// korvex-stats: reads the entries KORVEX wrote into mailer logs and tells why the calls ended
// and how the lines performed. The arguments are read, the host's inputs and outputs are built,
// and the run's exit code ends the process.

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "host/stats/descriptor_output.h"
#include "host/stats/local_date.h"
#include "host/stats/log_inputs.h"
#include "host/stats/presentation.h"
#include "host/stats/whole_files.h"
#include "host/terminal/console_environment.h"
#include "stats/stats_command.h"
#include "stats/stats_run.h"
#include "text/inert_text.h"

namespace {

constexpr int standardOutput = 1;
constexpr int standardError = 2;

void writeText(int fd, std::string_view text) {
  korvex::stats::DescriptorOutput out(fd, {});
  out.write(text);
}

// The one way to standard error: names and texts from outside (file names, arguments) are
// shown inert, each line ended by LF.
void writeErrorLines(const std::vector<std::string>& lines) {
  writeText(standardError, korvex::inertLines(lines, korvex::charsetOfLocale()));
}

int runOnHost(const korvex::stats::StatsOptions& options) {
  korvex::stats::PosixLogInputs inputs;
  korvex::stats::DescriptorOutput output(standardOutput);
  korvex::stats::PosixWholeFiles files;
  korvex::stats::StatsHost host{inputs, output, files,
                                korvex::stats::hostPresentation(standardOutput)};
  const korvex::stats::StatsOutcome outcome = korvex::stats::runStats(options, host);
  writeErrorLines(outcome.diagnostics);
  return outcome.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  using korvex::stats::StatsCommand;
  const StatsCommand command = korvex::stats::readStatsCommand(
      std::vector<std::string>(argv + 1, argv + argc), korvex::stats::localToday());
  switch (command.action) {
    case StatsCommand::Action::help:
      writeText(standardOutput, korvex::stats::statsUsage());
      return 0;
    case StatsCommand::Action::version:
      writeText(standardOutput, "korvex-stats " KORVEX_VERSION "\n");
      return 0;
    case StatsCommand::Action::badUsage:
      writeErrorLines(
          {"korvex-stats: " + command.problem, "Try 'korvex-stats --help' for more information."});
      return korvex::stats::exitBadUsage;
    case StatsCommand::Action::run:
      break;
  }
  // A failure of the host itself (memory exhausted) ends the run with a line, never a crash.
  try {
    return runOnHost(command.options);
  } catch (const std::bad_alloc&) {
    writeErrorLines({"korvex-stats: out of memory"});
  } catch (const std::exception& failure) {
    writeErrorLines({std::string("korvex-stats: ") + failure.what()});
  }
  return korvex::stats::exitUnreadable;
}
