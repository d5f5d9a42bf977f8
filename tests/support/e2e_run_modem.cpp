// The reference reply: one command line to a simulator that ends once it has answered it.

#include "support/e2e_run_modem.h"

#include <stdexcept>

#include "support/e2e_harness.h"

namespace korvex::e2e {

std::string referenceReply(const std::string& modemBinary, std::vector<std::string> options,
                           std::string_view command) {
  options.insert(options.end(), {"--exit-after", "1"});
  ModemSimulator modem(modemBinary, options);
  ModemConnection line(modem.device());
  line.send(command);
  std::string reply = line.readToHangUp();
  if (!line.hungUp()) throw std::runtime_error("the reference modem did not finish its reply");
  return reply;
}

}  // namespace korvex::e2e
