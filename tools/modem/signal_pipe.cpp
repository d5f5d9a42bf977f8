/*
 * Turns termination signals into a readable descriptor, so that a poll() loop can notice them. One
 * instance at a time can work, because the handler finds the pipe through a single global.
 */
#include "signal_pipe.h"

#include <signal.h>
#include <unistd.h>

namespace korvex::modem {
namespace {

// The one piece of state a signal handler needs.
volatile sig_atomic_t signalWriteEnd = -1;

extern "C" void onSignal(int) {
  char byte = 1;
  [[maybe_unused]] ssize_t ignored = ::write(signalWriteEnd, &byte, 1);
}

void install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

SignalPipe::SignalPipe() {
  int ends[2];
  if (::pipe(ends) < 0) throwErrno("pipe");
  readEnd_.reset(ends[0]);
  writeEnd_.reset(ends[1]);
  makeNonBlocking(readEnd_.get());
  // Keeps the handler from blocking if the pipe is full.
  makeNonBlocking(writeEnd_.get());
  // Must be set before the handlers that use it are installed.
  signalWriteEnd = writeEnd_.get();
  install(SIGTERM, onSignal);
  install(SIGINT, onSignal);
  install(SIGPIPE, SIG_IGN);
}

SignalPipe::~SignalPipe() {
  // Handlers go first, since the members close the pipe after this body.
  install(SIGTERM, SIG_DFL);
  install(SIGINT, SIG_DFL);
  signalWriteEnd = -1;
}

}  // namespace korvex::modem
