#pragma once

// Everything a run touches, handed to the driver as one bundle. Each door has a real
// implementation under src/host and an in-memory fake for the tests.

#include "clock/clock.h"
#include "console/console.h"
#include "fossil/fossil_interrupt.h"
#include "report/log_files.h"
#include "text/diagnostics.h"
#include "text/run_error.h"

namespace korvex {

struct Platform {
  FossilInterrupt& fossil;
  Console& console;
  Clock& clock;
  LogFiles& logs;
  Diagnostics& diagnostics;
  EndRequests& endRequests;
};

}  // namespace korvex
