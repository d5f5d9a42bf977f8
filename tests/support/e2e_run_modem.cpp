// The reference reply: one command line to a simulator that ends once it has answered it.

#include "support/e2e_run_modem.h"

#include <stdexcept>

#include "support/e2e_harness.h"

namespace korvex::e2e {

std::string referenceReply(const std::string& modemBinary, std::vector<std::string> options,
                           std::string_view command) {
  // The caller's list stays as it was, because `options` is a copy.
  options.insert(options.end(), {"--exit-after", "1"});
  ModemSimulator modem(modemBinary, options);
  ModemConnection line(modem.device());
  line.send(command);
  // The hang-up marks the end of the reply, so no final text has to be known.
  std::string reply = line.readToHangUp();
  // Without a hang-up the text may be cut short and is no use as a reference.
  if (!line.hungUp()) throw std::runtime_error("the reference modem did not finish its reply");
  return reply;
}

LogRun runLongReport(const std::string& korvexBinary, const std::string& device, const TempDir& dir,
                     const std::string& logName) {
  // The log name is relative: the run starts in `dir`, where the file is read below.
  RunResult result = runProgram(korvexBinary, {"COM1:", logName, "LONG"}, {{"KORVEX_COM1", device}},
                                OutputMode::plain, inDirectory(dir));
  return {result, readFileBytes(dir.file(logName))};
}

}  // namespace korvex::e2e
