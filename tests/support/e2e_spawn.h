#pragma once

// What the harness's runs share for starting a child: its standard streams (pipes, a file or a
// pseudo-terminal of its own) and the answers to its cursor position queries.

#include <cstddef>
#include <string>

#include "host/unique_fd.h"
#include "support/child_process.h"
#include "support/e2e_harness.h"
#include "support/system_failure.h"

namespace korvex::e2e {

using support::fail;

// The size of the pseudo-terminal a terminal run gets.
inline constexpr unsigned short terminalRows = 25;
inline constexpr unsigned short terminalColumns = 80;

// Both sides of a run's standard output and standard error. The test reads `output` (the
// terminal's master or a pipe; none when the child writes to a file) and `errors` (a pipe; none
// on a terminal); `childOutput` and `childErrors` hold what `setup` names until the fork.
struct ChildStreams {
  UniqueFd output;
  UniqueFd errors;
  UniqueFd childOutput;
  UniqueFd childErrors;
  support::ChildSetup setup;
};
// In file mode the child's standard output is `outputFile`, created or emptied. The child starts
// in `workingDirectory` (empty: the test's own).
ChildStreams openChildStreams(OutputMode mode, const std::string& outputFile,
                              const std::string& workingDirectory);

// Counts the cursor position queries in `result.output` from `scanned` on and, unless `options`
// say not to, answers each on `terminal`; false when an answer could not be written. `scanned`
// moves past what was looked at, short of a query that may be only partly there.
bool answerCursorQueries(RunResult& result, std::size_t& scanned, int terminal,
                         const RunOptions& options);

}  // namespace korvex::e2e
