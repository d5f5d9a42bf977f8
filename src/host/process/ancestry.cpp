#include "host/process/ancestry.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

namespace korvex {

namespace {

// The parent of `pid` from /proc/PID/stat (its fourth field, after the name in parentheses,
// which may itself hold blanks and parentheses); 0 when the host does not tell.
pid_t parentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return 0;
  const std::size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) return 0;
  std::istringstream fields(text.substr(nameEnd + 1));
  std::string state;
  long parent = 0;
  if (!(fields >> state >> parent)) return 0;
  return static_cast<pid_t>(parent);
}

}  // namespace

bool isSelfOrAncestor(pid_t pid) {
  if (pid <= 0) return false;
  if (pid == getpid()) return true;
  const pid_t parent = getppid();
  if (pid == parent) return true;
  // PID 1 is every process's ancestor: it counts only as the parent itself. A chain of
  // processes is short; the bound only guards against a host that reports a loop.
  pid_t ancestor = parent;
  for (int step = 0; step < 1024 && ancestor > 1; ++step) {
    if (ancestor == pid) return true;
    ancestor = parentOf(ancestor);
  }
  return false;
}

bool processLives(pid_t pid) {
  return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace korvex
