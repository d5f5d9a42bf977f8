#pragma once

// The simulator's line as a TCP server on the loopback interface, one client at a time.

#include <chrono>

#include "modem/host/line_io.h"

namespace korvex::modem {

class TcpListener {
 public:
  // Port 0 takes any free port.
  explicit TcpListener(int port);

  int fd() const { return socket_.get(); }
  int port() const { return port_; }
  // Takes the waiting client, non-blocking and without Nagle delay.
  UniqueFd accept();

 private:
  UniqueFd socket_;
  int port_ = 0;
};

// Drops a connection with a reset, the way a line cut in mid-reply looks to the client.
void resetConnection(UniqueFd connection);

// Closes a connection in order: ends the sending side after what was written, then drops what
// the peer sends until it closes too, `bound` passes or a signal arrives, so that the peer
// reads every byte before the end (a close with unread input would reset the connection).
void closeAfterPeer(UniqueFd connection, SignalWatch& signals, std::chrono::milliseconds bound);

// Bytes sent on a connection that its peer has not yet acknowledged.
int unacknowledged(int fd);

}  // namespace korvex::modem
