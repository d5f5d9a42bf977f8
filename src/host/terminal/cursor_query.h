#pragma once

// Asking the terminal where its cursor stands, without holding up the run and without taking
// the caller's keys. The question goes out as soon as the console is made; the answer is read
// whenever the console looks for it (at each flush, and when text must be placed at the cursor),
// for at most half a second after the question. Until then the terminal's input is
// non-canonical and without echo, so that the answer is neither shown nor left for the shell;
// afterwards its settings are as they were. Where input is already waiting (keys typed ahead),
// the question is not asked. Keys that arrive before the answer are put back into the
// terminal's input.

#include <optional>

#include "clock/clock.h"
#include "console/renderers.h"
#include "host/process/signal_watch.h"
#include "host/terminal/cursor_report.h"
#include "host/terminal/terminal_settings.h"

namespace korvex {

class CursorQuery : public TerminalStartSource {
 public:
  static constexpr Millis answerBound{500};

  // `tty` is a descriptor of the terminal, open for reading and writing without blocking; its
  // settings are claimed through `terminals`. A signal that ends the run ends every wait for the
  // answer.
  CursorQuery(int tty, SignalWatch& signals, TerminalSettingsRegistry& terminals);
  ~CursorQuery() override { end(false); }
  CursorQuery(const CursorQuery&) = delete;
  CursorQuery& operator=(const CursorQuery&) = delete;

  std::optional<TerminalStart> start(bool wait) override;
  // Takes what has arrived, without waiting.
  void look() { readAnswer(Millis{0}); }
  // No more looking: with `wait`, for the rest of the bound; the terminal's settings are then
  // put back.
  void end(bool wait);
  bool asked() const { return asked_; }
  bool pending() const { return pending_; }

 private:
  void ask();
  void readAnswer(Millis wait);
  void stopAsking();

  int tty_;
  SignalWatch& signals_;
  TerminalSettingsRegistry& terminals_;
  std::optional<TerminalClaim> settings_;
  bool asked_ = false;
  bool pending_ = false;
  Millis askedAt_{0};
  CursorReportReader reader_;
};

}  // namespace korvex
