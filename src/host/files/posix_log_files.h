#pragma once

// The mailer's log on the host. The DOS sharing modes become flock(2) locks taken without
// waiting: deny-none a shared lock, deny-write an exclusive one, so KORVEX and a mailer that
// flocks its log keep out of each other's way. An entry reaches the end of the file in a single
// write(2) made with O_APPEND, so it lands whole after whatever the other writers appended.

#include <memory>
#include <string>

#include "report/log_files.h"

namespace korvex {

class PosixLogFiles : public LogFiles {
 public:
  std::unique_ptr<LogFile> open(const std::string& path, Sharing sharing) override;
  void create(const std::string& path) override;
};

// The error number for an open or a create that the host refused with `hostError` (an errno).
int openRefusal(int hostError);
// The error number for a sharing lock that the host refused with `hostError`.
int lockRefusal(int hostError);

}  // namespace korvex
