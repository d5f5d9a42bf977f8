/*
 * Gathers bytes in one string and moves an offset through it as the channel takes them. flush()
 * may wait and leaves nothing held, while sendWhatGoes() tries once more only after progress and
 * may leave a rest. Once dropping_ is set, later output is discarded.
 */
#include "console/held_output.h"

namespace korvex {

void HeldOutput::send(std::string_view bytes) {
  if (!dropping_) held_.append(bytes);
}

void HeldOutput::sendWhatGoes() {
  while (sent_ < held_.size() && !dropping_) {
    const std::optional<std::size_t> taken =
        channel_.writeSome(std::string_view(held_).substr(sent_));
    if (!taken) dropping_ = true;
    if (!taken || *taken == 0) return;
    sent_ += *taken;
  }
  if (sent_ == held_.size() || dropping_) {
    held_.clear();
    sent_ = 0;
  }
}

void HeldOutput::flush() {
  while (sent_ < held_.size() && !dropping_) {
    const std::optional<std::size_t> taken =
        channel_.writeSome(std::string_view(held_).substr(sent_));
    if (!taken) {
      dropping_ = true;
      break;
    }
    sent_ += *taken;
    if (sent_ == held_.size() || *taken > 0) continue;
    // The bound covers all flushes together: after 3000 ms spent waiting earlier, 2000 ms are
    // left.
    const Millis left = blockedBound - waited_;
    if (interrupted_ || left.count() <= 0) {
      // After a signal dropping_ stays false, so later output is still offered to the channel.
      dropping_ = !interrupted_;
      break;
    }
    const Millis before = clock_.elapsed();
    const OutputChannel::Readiness readiness = channel_.waitWritable(left);
    waited_ += clock_.elapsed() - before;
    if (readiness == OutputChannel::Readiness::interrupted) interrupted_ = true;
    if (readiness == OutputChannel::Readiness::closed) dropping_ = true;
  }
  // What is not sent now never will be: after a signal the rest of this flush is dropped.
  held_.clear();
  sent_ = 0;
}

}  // namespace korvex
