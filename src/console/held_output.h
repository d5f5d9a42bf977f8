#pragma once

// The console's output held back and sent in few writes: everything the renderer produces is
// gathered and goes out when the run is about to wait, and at the end. A standard output that
// takes nothing (a pipe nobody reads, a terminal stopped by Ctrl-S) holds the run for at most
// five seconds in all, after which the rest of the screen is dropped; once a signal is ending the
// run, nothing waits for it any more. A flush may be entered again from inside its own wait
// (a stop gives the terminal back there): it goes on where the outer one stood.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "clock/clock.h"
#include "console/renderers.h"

namespace korvex {

// Where the held bytes go.
class OutputChannel {
 public:
  enum class Readiness { writable, timedOut, interrupted, closed };

  virtual ~OutputChannel() = default;
  // Writes what the channel takes without waiting: the count (0 when it takes nothing now), or
  // nothing when it failed for good.
  virtual std::optional<std::size_t> writeSome(std::string_view bytes) = 0;
  // Waits until the channel can take more, a signal comes (or has come) or `limit` has passed.
  virtual Readiness waitWritable(Millis limit) = 0;
};

class HeldOutput : public ByteSink {
 public:
  static constexpr Millis blockedBound{5000};

  // `clock` measures the time spent waiting for the channel.
  HeldOutput(OutputChannel& channel, Clock& clock) : channel_(channel), clock_(clock) {}

  void send(std::string_view bytes) override;
  // Sends everything held, waiting for the channel while the bound allows. After a signal, what
  // the channel takes at once still goes out; nothing waits.
  void flush();
  // Sends what the channel takes at once and keeps the rest for the next flush: for a terminal
  // given back before a stop, which must not wait (and may be inside a flush's own wait).
  void sendWhatGoes();

  bool dropping() const { return dropping_; }
  bool interrupted() const { return interrupted_; }
  std::size_t held() const { return held_.size() - sent_; }
  Millis waited() const { return waited_; }

 private:
  OutputChannel& channel_;
  Clock& clock_;
  std::string held_;
  std::size_t sent_ = 0;
  Millis waited_{0};
  bool dropping_ = false;
  bool interrupted_ = false;
};

}  // namespace korvex
