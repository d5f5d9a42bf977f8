// korvex as the program is, except that its console output is gathered in memory and sent in
// one write when the run is over: the floor against which the console's own cost is measured.

#include <unistd.h>

#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/driver.h"
#include "console/console_mode.h"
#include "console/renderers.h"
#include "console/screen.h"
#include "host/files/posix_log_files.h"
#include "host/process/posix_clock.h"
#include "host/process/signal_watch.h"
#include "host/process/standard_descriptors.h"
#include "host/serial/posix_fossil.h"
#include "host/terminal/console_environment.h"

namespace {

struct GatheringSink : korvex::ByteSink {
  void send(std::string_view bytes) override { gathered.append(bytes); }
  std::string gathered;
};

}  // namespace

int main(int argc, char** argv) {
  korvex::keepStandardDescriptorsOpen();
  korvex::SignalWatch signals;
  korvex::PosixClock clock(signals);
  korvex::PosixLogFiles logs;
  korvex::Diagnostics diagnostics;
  korvex::PosixFossil fossil(signals, korvex::PortTable::fromEnvironment(), diagnostics);
  GatheringSink sink;
  // The program's own choice of screen or lines; the cursor taken as known at the top.
  const korvex::ConsoleMode mode = korvex::chooseConsoleMode(korvex::consoleEnvironmentOf(1));
  korvex::FixedTerminalStart start(korvex::TerminalStart{1, 1});
  std::unique_ptr<korvex::Renderer> renderer;
  if (mode.layout == korvex::ConsoleLayout::screen) {
    renderer = std::make_unique<korvex::AnsiRenderer>(
        sink, start, korvex::AnsiOptions{mode.glyphs, mode.colours, 25});
  } else {
    renderer = std::make_unique<korvex::PlainRenderer>(
        sink, korvex::PlainOptions{mode.glyphs, mode.colours});
  }
  korvex::ScreenConsole console(*renderer);
  korvex::SignalEndRequests endRequests(signals);
  korvex::Platform platform{fossil, console, clock, logs, diagnostics, endRequests};
  const int exitCode = korvex::ProgramDriver(platform).run(korvex::commandTailOf(argc, argv));
  console.finish();
  // One write call; a blocking descriptor takes it all.
  (void)!write(1, sink.gathered.data(), sink.gathered.size());
  return exitCode;
}
