/*
 * Turns signals into bytes in a non-blocking pipe, so that the real work is done later in ordinary
 * code. The handler writes the number; pending() drains the pipe, keeps the first signal that ends
 * the run and passes stop signals to stopFor(). The write end and the table of previous actions
 * are globals shared by the handler, install() and the destructor, which is why a second watch
 * cannot live beside the first.
 */
#include "host/process/signal_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>

#include "text/run_error.h"

namespace korvex {

namespace {

constexpr std::array kEnding = {SIGTERM, SIGINT,  SIGHUP,  SIGQUIT,   SIGUSR1,
                                SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};
constexpr std::array kStopping = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr std::array kIgnored = {SIGPIPE, SIGXFSZ};

// The handler's only state: where to write the signal number.
volatile sig_atomic_t gWriteEnd = -1;

// What each signal did before the watch, to be put back; set for those the watch changed.
struct Previous {
  int signal = 0;
  struct sigaction action {};
};
std::array<Previous, kEnding.size() + kStopping.size() + kIgnored.size()> gPrevious;
std::size_t gChanged = 0;

extern "C" void onSignal(int signal) {
  // The interrupted code may be about to look at errno, so the error of the write below must not
  // show through.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // With the pipe full the write fails at once and the number is dropped; a blocking write would
  // hang the run inside its own handler.
  if (gWriteEnd >= 0) (void)!write(gWriteEnd, &number, 1);
  errno = saved;
}

struct sigaction actionOf(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  return action;
}

// Sets `handler` for `signal` unless the caller left it ignored; remembers what was there.
void install(int signal, void (*handler)(int), bool keepIgnored) {
  struct sigaction found {};
  if (sigaction(signal, nullptr, &found) != 0) return;
  if (keepIgnored && found.sa_handler == SIG_IGN) return;
  const struct sigaction action = actionOf(handler);
  if (sigaction(signal, &action, nullptr) != 0) return;
  // Recorded only once the change has succeeded, so the destructor restores nothing it did not
  // replace. The table holds 10 + 3 + 2 = 15 entries, one for each call the constructor makes.
  gPrevious[gChanged++] = Previous{signal, found};
}

bool isStopSignal(int signal) {
  return std::find(kStopping.begin(), kStopping.end(), signal) != kStopping.end();
}

bool isWatched(int signal) {
  for (std::size_t i = 0; i < gChanged; ++i) {
    if (gPrevious[i].signal == signal) return true;
  }
  return false;
}

}  // namespace

SignalWatch::SignalWatch() {
  int ends[2];
  if (pipe(ends) != 0) raiseHostFailure(HostReason{"the signal pipe", errno, {}});
  readEnd_.reset(ends[0]);
  writeEnd_.reset(ends[1]);
  for (int fd : ends) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // pending() reads until the pipe is empty, so a blocking read end would hold it there.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  // Published before the first handler is installed, or an early signal would find -1 and be lost.
  gWriteEnd = writeEnd_.get();
  gChanged = 0;
  for (int signal : kEnding) install(signal, onSignal, true);
  for (int signal : kStopping) install(signal, onSignal, true);
  for (int signal : kIgnored) install(signal, SIG_IGN, false);
}

SignalWatch::~SignalWatch() {
  // The old actions go back while the pipe is still open; its ends are members and close after
  // this body.
  for (std::size_t i = gChanged; i-- > 0;) {
    sigaction(gPrevious[i].signal, &gPrevious[i].action, nullptr);
  }
  gChanged = 0;
  gWriteEnd = -1;
}

bool SignalWatch::pending() {
  unsigned char number = 0;
  // The first ending signal wins: SIGINT followed by SIGTERM leaves caught_ at SIGINT. Stop
  // signals read after it are dropped, so a run that is ending is not stopped on its way out.
  while (read(readEnd_.get(), &number, 1) == 1) {
    if (isStopSignal(number)) {
      if (caught_ == 0) stopFor(number);
    } else if (caught_ == 0) {
      caught_ = number;
    }
  }
  return caught_ != 0;
}

void SignalWatch::check() {
  if (pending()) throw RunInterrupted{caught_};
}

void SignalWatch::enlist(StopParticipant& participant) {
  participants_.push_back(&participant);
}

void SignalWatch::withdraw(StopParticipant& participant) {
  participants_.erase(std::remove(participants_.begin(), participants_.end(), &participant),
                      participants_.end());
}

void SignalWatch::stopFor(int signal) {
  // A stop signal the caller left ignored was never installed and must not stop the process here
  // either.
  if (!isWatched(signal)) return;
  for (auto it = participants_.rbegin(); it != participants_.rend(); ++it) (*it)->giveBack();
  // The default action stops the process, unless the kernel discards the stop (a process group
  // that no shell can continue); either way the run goes on from here once continued.
  const struct sigaction byDefault = actionOf(SIG_DFL);
  const struct sigaction watched = actionOf(onSignal);
  sigaction(signal, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigset_t before;
  // If the signal were blocked, raise() would leave it pending and the stop would not happen while
  // the default action is in place.
  pthread_sigmask(SIG_UNBLOCK, &only, &before);
  raise(signal);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // The handler returns before the participants do, so a stop signal that arrives during
  // takeAgain() goes into the pipe instead of stopping the process halfway.
  sigaction(signal, &watched, nullptr);
  for (StopParticipant* participant : participants_) participant->takeAgain();
}

}  // namespace korvex
