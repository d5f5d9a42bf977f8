/*
 * Resolves a host and port, first as figures on the calling thread and then, for a name, in a
 * helper thread. The two threads share a Search: the helper fills it in and then signals through
 * the pipe, and the waiting side reads it only after joining. When the wait ends without an answer
 * the helper is detached, and its shared pointer keeps the Search alive until it finishes.
 */
#include "host/serial/name_lookup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "host/unique_fd.h"
#include "host/wait.h"
#include "text/diagnostics.h"

namespace korvex {

namespace {

// The list's deleter is a function pointer, so even an empty list has to be given one.
void noAddresses(addrinfo*) {}

AddressList emptyList() {
  return AddressList(nullptr, noAddresses);
}

addrinfo streamHints(int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  return hints;
}

void explain(int status, int systemError, HostReason& why) {
  if (status == EAI_SYSTEM) {
    why.systemError = systemError;
  } else {
    why.detail = gai_strerror(status);
  }
}

// What the helper thread and the waiting run share; whichever lets go last frees it.
struct Search {
  std::string host;
  std::string port;
  UniqueFd doneWriter;
  addrinfo* found = nullptr;
  int status = 0;
  int systemError = 0;

  ~Search() {
    if (found != nullptr) freeaddrinfo(found);
  }
};

void search(const std::shared_ptr<Search>& state) {
  const addrinfo hints = streamHints(AI_NUMERICSERV);
  state->status = getaddrinfo(state->host.c_str(), state->port.c_str(), &hints, &state->found);
  // errno belongs to each thread, so the helper's value is copied for the thread that reports it.
  state->systemError = errno;
  const char done = 1;
  (void)!::write(state->doneWriter.get(), &done, 1);
  // Closing the writer also ends the wait, as a hang-up, should the byte not have been written.
  state->doneWriter.reset();
}

// Starts the helper with every signal blocked, so that the run's own thread takes them all.
std::thread startSearch(const std::shared_ptr<Search>& state) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  // A new thread inherits the mask of its creator, so the signals are blocked before the start and
  // restored on both ways out.
  pthread_sigmask(SIG_BLOCK, &all, &before);
  try {
    std::thread helper(search, state);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return helper;
  } catch (const std::system_error& failure) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    raiseHostFailure(HostReason{"a thread for the name lookup", failure.code().value(), {}});
  }
}

}  // namespace

AddressList lookUpAddresses(const NetworkAddress& address, SignalWatch& signals, Millis deadline,
                            HostReason& why) {
  // An address in figures is read at once, without a search.
  addrinfo* found = nullptr;
  const addrinfo numeric = streamHints(AI_NUMERICHOST | AI_NUMERICSERV);
  const int status = getaddrinfo(address.host.c_str(), address.port.c_str(), &numeric, &found);
  if (status == 0) return AddressList(found, freeaddrinfo);
  // EAI_NONAME only says that the host is not in figures, so the search goes on; any other failure
  // is final.
  if (status != EAI_NONAME) {
    explain(status, errno, why);
    return emptyList();
  }

  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0)
    raiseHostFailure(HostReason{"a pipe for the name lookup", errno, {}});
  UniqueFd doneReader(ends[0]);
  auto state = std::make_shared<Search>();
  state->host = address.host;
  state->port = address.port;
  state->doneWriter.reset(ends[1]);
  std::thread helper = startSearch(state);

  const WaitEnd end = waitFor(doneReader.get(), Awaited::input, signals, deadline);
  if (end != WaitEnd::ready && end != WaitEnd::hungUp) {
    // Detached before check() can throw, because destroying a thread that is still joinable
    // terminates the process.
    helper.detach();
    signals.check();
    why.detail = diagnostic::nameServiceSilent;
    return emptyList();
  }
  // The helper has answered and is about to return, so the join is short; after it the fields of
  // the Search can be read without a lock.
  helper.join();
  if (state->status != 0) {
    explain(state->status, state->systemError, why);
    return emptyList();
  }
  // Taken out of the Search, whose destructor would otherwise free the same list a second time.
  return AddressList(std::exchange(state->found, nullptr), freeaddrinfo);
}

}  // namespace korvex
