#pragma once

// One run of korvex-stats: each log read from start to end in the order given (a rotation set
// oldest first), its entries numbered, dated by the mailer's lines around them, chosen by the
// period asked for and handed to the output the command asked for; the alarms that hold end the
// run with exit code 3. A file that cannot be read is named on standard error and the others are
// still read. The host's parts come in through the interfaces below.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/byte_source.h"
#include "stats/stats_command.h"
#include "stats/summary_text.h"
#include "stats/text_out.h"
#include "text/run_error.h"

namespace korvex::stats {

class LogInputs {
 public:
  virtual ~LogInputs() = default;
  // Opens a log by its name as given ("-": standard input); raises a RunError on failure.
  // Its source tells the file's modification date, which gives the year of its dates.
  virtual std::unique_ptr<ByteSource> open(const std::string& name) = 0;
};

// Standard output. A failed write loses the output and is kept for the end of the run.
class StatsOutput : public TextOut {
 public:
  virtual void flush() = 0;
  virtual const std::optional<HostReason>& failure() const = 0;
};

// Puts a file in place whole or not at all; raises a RunError with the host's reason.
class WholeFiles {
 public:
  virtual ~WholeFiles() = default;
  // Raises a RunError (exitBadUsage) with the reason unless `path` is a name that does not exist
  // yet, in a directory that takes a new file, or a regular file that holds `marker` in its first
  // bytes (a page written before), and none of `inputs` (the same file by device and inode).
  virtual void checkReplaceable(const std::string& path, const std::vector<std::string>& inputs,
                                std::string_view marker) = 0;
  virtual void writeWhole(const std::string& path, std::string_view bytes) = 0;
};

struct StatsHost {
  LogInputs& inputs;
  StatsOutput& output;
  WholeFiles& files;
  Presentation presentation;
};

struct StatsOutcome {
  int exitCode = exitRead;
  // Lines for standard error, "korvex-stats: " and what failed.
  std::vector<std::string> diagnostics;
};

StatsOutcome runStats(const StatsOptions& options, StatsHost& host);

}  // namespace korvex::stats
