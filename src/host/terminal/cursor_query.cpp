#include "host/terminal/cursor_query.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "host/process/posix_clock.h"
#include "host/wait.h"

namespace korvex {

namespace {

constexpr std::string_view kQuestion = "\x1b[6n";

}  // namespace

CursorQuery::CursorQuery(int tty, SignalWatch& signals, TerminalSettingsRegistry& terminals)
    : tty_(tty), signals_(signals), terminals_(terminals) {
  ask();
}

void CursorQuery::ask() {
  // Only the terminal's foreground may change its settings and read from it.
  if (tty_ < 0 || tcgetpgrp(tty_) != getpgrp()) return;
  // A line typed ahead is seen without touching the settings at all.
  int waiting = 0;
  if (ioctl(tty_, FIONREAD, &waiting) != 0 || waiting > 0) return;
  settings_ = terminals_.claim(tty_);
  if (!settings_) return;
  termios quiet = settings_->current();
  quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  const std::optional<termios> set = settings_->set(quiet);
  if (!set || (set->c_lflag & (ICANON | ECHO)) != 0) {
    settings_.reset();
    return;
  }
  // Without canonical input every byte typed ahead counts, a line not yet ended too.
  if (ioctl(tty_, FIONREAD, &waiting) != 0 || waiting > 0 ||
      write(tty_, kQuestion.data(), kQuestion.size()) != static_cast<ssize_t>(kQuestion.size())) {
    settings_.reset();
    return;
  }
  asked_ = true;
  pending_ = true;
  askedAt_ = monotonicNow();
}

std::optional<TerminalStart> CursorQuery::start(bool wait) {
  readAnswer(wait ? answerBound : Millis{0});
  return reader_.answer();
}

void CursorQuery::end(bool wait) {
  readAnswer(wait ? answerBound : Millis{0});
  if (pending_) stopAsking();
}

void CursorQuery::readAnswer(Millis wait) {
  if (!pending_) return;
  const Millis waitEnd = monotonicNow() + wait;
  while (pending_) {
    char byte = 0;
    const ssize_t got = read(tty_, &byte, 1);
    if (got == 1) {
      // One byte at a time: keys typed after the answer stay in the terminal's input.
      if (reader_.take(byte)) stopAsking();
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    const Millis now = monotonicNow();
    if ((got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || now >= askedAt_ + answerBound) {
      stopAsking();
      break;
    }
    const Millis until = std::min(waitEnd, askedAt_ + answerBound);
    if (until <= now) break;
    if (waitFor(tty_, Awaited::input, signals_, until) == WaitEnd::signal) break;
  }
}

void CursorQuery::stopAsking() {
  pending_ = false;
  settings_.reset();
  // Keys that came before the answer go back where the shell reads them; a kernel that refuses
  // this (no TIOCSTI) loses them, as any program reading the terminal would.
  for (char key : reader_.keys()) {
    if (ioctl(tty_, TIOCSTI, &key) != 0) break;
  }
}

}  // namespace korvex
