#pragma once

// The signals of a run. Those that ask it to end (SIGTERM, SIGINT, SIGHUP, SIGQUIT, and the other
// catchable ones whose default ends the process: SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM,
// SIGPROF) end it as the fatal end does; SIGTSTP, SIGTTIN and SIGTTOU stop it only after what
// was changed for the run has been given back. No handler does any work: each writes the
// signal's number into a pipe. Every wait of the host layer (host/wait.h) watches that pipe:
// pending() takes what came, stops the process where a stop was asked for, and tells the wait
// that the run is to end; check() raises RunInterrupted, so the run unwinds, restores the line
// and the terminal and ends.
//
// A signal that the caller left ignored (nohup) stays ignored. SIGPIPE is ignored: a closed pipe
// on standard output or a reset TCP peer is an error of the write. SIGXFSZ is ignored: a file
// size limit is a short write.

#include <vector>

#include "host/process/stop_participant.h"
#include "host/unique_fd.h"
#include "text/run_error.h"

namespace korvex {

class SignalWatch {
 public:
  // Installs the handlers; only one watch may exist at a time. Raises HostFailure when the
  // host cannot give it its pipe.
  SignalWatch();
  // Puts the previous handlers back.
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Readable once a signal has come; for poll() beside a device.
  int fd() const { return readEnd_.get(); }
  // Takes what the pipe holds, stopping the process for a stop signal; true once a signal that
  // ends the run has come (now or before).
  bool pending();
  // Raises RunInterrupted when a signal that ends the run has come (now or before).
  void check();
  // The signal that ends the run, 0 while none has come.
  int caught() const { return caught_; }

  // What must be given back before a stop and taken again after it. Participants are given back
  // in the reverse order of enlisting; each withdraws before it goes away.
  void enlist(StopParticipant& participant);
  void withdraw(StopParticipant& participant);

 private:
  // Gives everything back, stops by `signal` as its default would, and takes everything again
  // once continued.
  void stopFor(int signal);

  UniqueFd readEnd_;
  UniqueFd writeEnd_;
  int caught_ = 0;
  std::vector<StopParticipant*> participants_;
};

// The run's look for a signal outside any wait, answered by the watch.
class SignalEndRequests : public EndRequests {
 public:
  explicit SignalEndRequests(SignalWatch& signals) : signals_(signals) {}
  void check() override { signals_.check(); }

 private:
  SignalWatch& signals_;
};

}  // namespace korvex
