// The report entry on the shapes that cost it the most: every line stamped into the log's
// buffer and echoed on the screen model, which scrolls once per line.

#include <benchmark/benchmark.h>

#include "report/log_writer.h"
#include "shape_registration.h"
#include "support/fakes.h"

namespace korvex::bench {
namespace {

void writeEntry(benchmark::State& state, ReplyShape shape) {
  const Text report(replyOfShape(shape, state.range(0)));
  const std::string logPath = "MAILER.LOG";
  support::FakeClock clock;
  support::FakeLogFiles logs;
  support::NullRenderer renderer;
  ScreenConsole console(renderer);
  LogWriter writer(logs, console, clock);
  for (auto _ : state) {
    logs.files.clear();
    writer.writeReportEntry(report, logPath);
    benchmark::DoNotOptimize(logs.files);
  }
  state.SetComplexityN(report.length());
}

const int registered = registerForEveryShape("writeReportEntry", writeEntry, benchmark::oN);

}  // namespace
}  // namespace korvex::bench
