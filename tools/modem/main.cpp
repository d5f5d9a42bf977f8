// korvex-modem: a simulated Hayes modem for KORVEX's end-to-end tests. See usageText().

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "options.h"
#include "serve.h"
#include "signal_pipe.h"

// Turns the arguments into options, prints the help text or runs one of two servers, and returns
// the server's result as the exit status.
int main(int argc, char** argv) {
  using namespace korvex::modem;
  try {
    Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
      std::cout << usageText();
      return 0;
    }
    SignalPipe signals;
    return overTcp(options) ? serveTcp(options, signals) : servePseudoTerminal(options, signals);
  } catch (const OptionError& error) {
    // OptionError derives from std::exception, so its handler has to come first, or a bad option
    // would end with 1.
    std::cerr << "korvex-modem: " << error.what() << "\nTry 'korvex-modem --help'.\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "korvex-modem: " << error.what() << '\n';
    return 1;
  }
}
