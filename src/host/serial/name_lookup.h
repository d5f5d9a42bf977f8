#pragma once

// Finding the addresses of a network serial server within the bound of its connection, and
// ending the search at once when a signal asks the run to end. getaddrinfo() can neither be
// bounded nor interrupted, so a host name (an address in figures needs no search) is looked up
// in a helper thread whose answer comes through a pipe that the wait watches. A search given up
// goes on in its thread to its own end and drops its answer; it never holds the run.

#include <netdb.h>

#include <memory>

#include "clock/clock.h"
#include "host/process/signal_watch.h"
#include "host/serial/port_address.h"
#include "text/run_error.h"

namespace korvex {

using AddressList = std::unique_ptr<addrinfo, void (*)(addrinfo*)>;

// The addresses for the host and port (a port number, see portNumber()), for a stream socket; an
// empty list when there are none by the deadline, with `why` telling why. Raises RunInterrupted for
// a signal, HostFailure when the host has no pipe or thread to spare.
AddressList lookUpAddresses(const NetworkAddress& address, SignalWatch& signals, Millis deadline,
                            HostReason& why);

}  // namespace korvex
