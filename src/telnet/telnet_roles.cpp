/*
 * Builds the option tables with which each end enters a telnet negotiation: what it would accept
 * for its own side, what it would accept for the peer's, and the requests it makes at the start.
 * Echo appears in the server's table alone, for its own side.
 */
#include "telnet/telnet_roles.h"

namespace korvex::telnet {

Policy clientPolicy(ComPortUse comPort) {
  Policy policy;
  for (Byte option : {binaryOption, suppressGoAheadOption, comPortOption}) {
    policy.acceptLocal.set(option);
    policy.acceptRemote.set(option);
  }
  policy.requests = {{Side::remote, binaryOption},
                     {Side::local, binaryOption},
                     {Side::remote, suppressGoAheadOption},
                     {Side::local, suppressGoAheadOption}};
  // A client offers to send COM port commands; the server agrees to take them.
  if (comPort == ComPortUse::request) policy.requests.push_back({Side::local, comPortOption});
  return policy;
}

Policy serverPolicy(bool comPort) {
  Policy policy;
  for (Byte option : {binaryOption, suppressGoAheadOption, echoOption}) {
    policy.acceptLocal.set(option);
  }
  for (Byte option : {binaryOption, suppressGoAheadOption}) policy.acceptRemote.set(option);
  policy.requests = {{Side::local, suppressGoAheadOption},
                     {Side::remote, suppressGoAheadOption},
                     {Side::local, echoOption},
                     {Side::remote, binaryOption}};
  // Side::remote here is the counterpart of Side::local in the client's request: both name the
  // client as the end that sends the commands.
  if (comPort) policy.requests.push_back({Side::remote, comPortOption});
  return policy;
}

}  // namespace korvex::telnet
