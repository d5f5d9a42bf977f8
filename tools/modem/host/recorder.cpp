#include "modem/host/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace korvex::modem {

Recorder::Recorder(const std::string& path) {
  if (path.empty()) return;
  file_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file_) raiseSystemFailure("cannot create " + path);
}

void Recorder::record(std::string_view bytes) {
  while (file_ && !bytes.empty()) {
    ssize_t written = ::write(file_.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) raiseSystemFailure("cannot record");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace korvex::modem
