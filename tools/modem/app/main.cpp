// korvex-modem: a simulated Hayes modem for KORVEX's end-to-end tests. See usageText().
// Its composition root: the command line, the signals, the transport, and the one place where
// every failure ends the simulator with its exit status.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "host/process/signal_watch.h"
#include "modem/host/command_line.h"
#include "modem/host/serve.h"
#include "text/run_error.h"

int main(int argc, char** argv) {
  using namespace korvex::modem;
  try {
    Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
      std::cout << usageText();
      return 0;
    }
    korvex::SignalWatch signals;
    return overTcp(options) ? serveTcp(options, signals) : servePseudoTerminal(options, signals);
  } catch (const OptionError& error) {
    std::cerr << "korvex-modem: " << error.what() << "\nTry 'korvex-modem --help'.\n";
    return 2;
  } catch (const korvex::RunInterrupted&) {
    return 0;
  } catch (const korvex::HostFailure& failure) {
    std::cerr << "korvex-modem: " << failure.reason().text() << '\n';
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "korvex-modem: " << error.what() << '\n';
    return 1;
  }
}
