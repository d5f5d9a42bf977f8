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
#include "stats/stats_command.h"
#include "stats/stats_run.h"

namespace {

constexpr int standardOutput = 1;
constexpr int standardError = 2;

void writeText(int fd, std::string_view text) {
  korvex::stats::DescriptorOutput out(fd, {});
  out.write(text);
}

int runOnHost(const korvex::stats::StatsOptions& options) {
  korvex::stats::PosixLogInputs inputs;
  korvex::stats::DescriptorOutput output(standardOutput);
  korvex::stats::PosixWholeFiles files;
  korvex::stats::StatsHost host{inputs, output, files,
                                korvex::stats::hostPresentation(standardOutput)};
  const korvex::stats::StatsOutcome outcome = korvex::stats::runStats(options, host);
  std::string errors;
  for (const std::string& line : outcome.diagnostics) errors += line + '\n';
  writeText(standardError, errors);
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
      writeText(standardError, "korvex-stats: " + command.problem +
                                   "\nTry 'korvex-stats --help' for more information.\n");
      return korvex::stats::exitBadUsage;
    case StatsCommand::Action::run:
      break;
  }
  // A failure of the host itself (memory exhausted) ends the run with a line, never a crash.
  try {
    return runOnHost(command.options);
  } catch (const std::bad_alloc&) {
    writeText(standardError, "korvex-stats: out of memory\n");
  } catch (const std::exception& failure) {
    writeText(standardError, std::string("korvex-stats: ") + failure.what() + "\n");
  }
  return korvex::stats::exitUnreadable;
}
