/*
 * Derives the open port's settings from a copy of those found, clearing or setting only named
 * flags so that everything else carries over.
 */
#include "host/serial/raw_mode.h"

namespace korvex {

termios rawLineSettings(const termios& found) {
  termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | INPCK | IMAXBEL);
#ifdef IUCLC
  raw.c_iflag &= ~static_cast<tcflag_t>(IUCLC);
#endif
#ifdef IUTF8
  raw.c_iflag &= ~static_cast<tcflag_t>(IUTF8);
#endif
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  // CSIZE is a mask over several bits, so the size found must be cleared before CS8 is or-ed in
  // below.
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD);
#ifdef CMSPAR
  raw.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
  raw.c_cflag |= CS8 | CLOCAL | CREAD;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace korvex
