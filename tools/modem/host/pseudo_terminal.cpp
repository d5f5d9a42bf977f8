#include "modem/host/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace korvex::modem {
namespace {

// Raw 8-bit mode from the settings a new pseudo-terminal starts with.
termios rawSettings(termios settings) {
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                             ICRNL | IXON | IXOFF | IXANY);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

}  // namespace

PseudoTerminal::PseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
  if (!master_) raiseSystemFailure("posix_openpt");
  if (::grantpt(master_.get()) < 0 || ::unlockpt(master_.get()) < 0) raiseSystemFailure("grantpt");
  const char* path = ::ptsname(master_.get());
  if (path == nullptr) raiseSystemFailure("ptsname");
  slavePath_ = path;
  makeNonBlocking(master_.get());
  ownSlave_.reset(::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!ownSlave_) raiseSystemFailure("cannot open " + slavePath_);
  settings_ = terminals_.claim(ownSlave_.get());
  if (!settings_) raiseSystemFailure("tcgetattr");
  if (!settings_->set(rawSettings(settings_->found()))) raiseSystemFailure("tcsetattr");
}

int PseudoTerminal::unread() const {
  if (!master_) return 0;
  // Polling the slave first moves bytes still on their way from the master into its input
  // queue, so that the count covers everything written.
  pollfd entry{ownSlave_.get(), POLLIN, 0};
  ::poll(&entry, 1, 0);
  int count = 0;
  if (::ioctl(ownSlave_.get(), FIONREAD, &count) < 0) return 0;
  return count;
}

void PseudoTerminal::hangUp() {
  master_.reset();
}

}  // namespace korvex::modem
