#include "host/process/signal_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "text/run_error.h"

namespace korvex {

namespace {

constexpr int kWatched[] = {SIGTERM, SIGINT, SIGHUP};

// The handler's only state: where to write the signal number.
volatile sig_atomic_t gWriteEnd = -1;

struct sigaction gPrevious[3];
struct sigaction gPreviousPipe;

extern "C" void onSignal(int signal) {
  int saved = errno;
  unsigned char number = static_cast<unsigned char>(signal);
  if (gWriteEnd >= 0) (void)!write(gWriteEnd, &number, 1);
  errno = saved;
}

}  // namespace

SignalWatch::SignalWatch() {
  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("cannot create the signal pipe");
  readEnd_.reset(ends[0]);
  writeEnd_.reset(ends[1]);
  for (int fd : ends) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  gWriteEnd = writeEnd_.get();
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kWatched[i], &action, &gPrevious[i]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &gPreviousPipe);
}

SignalWatch::~SignalWatch() {
  for (int i = 0; i < 3; ++i) sigaction(kWatched[i], &gPrevious[i], nullptr);
  sigaction(SIGPIPE, &gPreviousPipe, nullptr);
  gWriteEnd = -1;
}

bool SignalWatch::pending() {
  unsigned char number = 0;
  if (caught_ == 0 && read(readEnd_.get(), &number, 1) == 1) caught_ = number;
  return caught_ != 0;
}

void SignalWatch::check() {
  if (pending()) throw RunInterrupted{caught_};
}

}  // namespace korvex
