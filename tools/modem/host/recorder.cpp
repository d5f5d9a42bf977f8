/*
 * Empties or creates the file on construction and adds each chunk as it comes; without an open
 * file, record() does nothing.
 */
#include "modem/host/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include "host/write_all.h"

namespace korvex::modem {

Recorder::Recorder(const std::string& path) {
  if (path.empty()) return;
  file_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file_) raiseSystemFailure("cannot create " + path);
}

void Recorder::record(std::string_view bytes) {
  if (!file_) return;
  // The error number comes back as the result, so errno isn't consulted here.
  if (const int error = writeAll(file_.get(), bytes); error != 0) {
    raiseHostFailure(HostReason{"cannot record", error, {}});
  }
}

}  // namespace korvex::modem
