#pragma once

#include <termios.h>

namespace korvex {

// The settings a serial line runs with while a port is open: every byte value passes unchanged
// both ways and a read never waits. The speed, RTS/CTS flow control, stop bits and hang-up on
// close stay as the device was found; the modem lines are never touched.
termios rawLineSettings(const termios& found);

}  // namespace korvex
