#pragma once

// ser2net as the tests run it: started by the test in the foreground, listening on 127.0.0.1
// only, with a configuration file the test writes, one connection for each accepter in front of
// one serial device, and ended by its process id.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/unique_fd.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace korvex::support {

// What a ser2net accepter speaks, and how korvex names it.
enum class Accepter {
  raw,      // "tcp": korvex's tcp:HOST:PORT
  telnet,   // "telnet": telnet:HOST:PORT
  rfc2217,  // "telnet(rfc2217)": rfc2217:HOST:PORT
};

std::string nameOf(Accepter kind);

// The installed ser2net, or empty when there is none.
std::string ser2netBinary();

struct Ser2netPort {
  Accepter kind;
  std::string banner;  // ser2net's banner option, empty for none
};

class Ser2net {
 public:
  // Starts ser2net for `device` and returns once it answers on its ports. Throws
  // std::runtime_error, with what ser2net logged, when it does not come up.
  Ser2net(const std::string& device, const std::vector<Ser2netPort>& ports);
  ~Ser2net();
  Ser2net(const Ser2net&) = delete;
  Ser2net& operator=(const Ser2net&) = delete;

  // The value for KORVEX_COM<n> of the port at `index`: tcp:, telnet: or rfc2217:127.0.0.1:PORT.
  std::string address(std::size_t index) const;
  // tcp:127.0.0.1:PORT, whatever the port speaks: for a client of the harness.
  std::string rawAddress(std::size_t index) const;
  // SIGTERM, then waits for it to end: it closes its devices and gives them their settings
  // back. Once is enough; the destructor does it too.
  void stop();
  // Ends ser2net and starts it again with the same ports, as a sysop's restart of the service
  // does; returns once it answers again. Throws as the constructor does.
  void restart();
  // What ser2net has logged (its -d output).
  std::string log() const;

 private:
  // Starts ser2net on the configuration written and waits until it answers.
  void start();
  // Ends ser2net, keeping its ports reserved.
  void end();

  TempDir dir_;
  std::vector<Ser2netPort> ports_;
  std::vector<std::uint16_t> numbers_;
  std::vector<UniqueFd> reservations_;
  std::optional<ChildProcess> process_;
};

}  // namespace korvex::support
