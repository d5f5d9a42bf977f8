/*
 * Drives one client from a single loop. Received bytes pass through the codec and the recorders to
 * the command reader, each finished line becomes timed pieces in the output queue, and run()
 * writes them when they fall due. A piece that ends the session sets ending_ once it is written;
 * from then on nothing more is sent, and the loop only waits for the client to take what is out.
 * The context holds references, so their objects must outlive the session.
 */
#include "modem/host/session.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <iterator>

#include "host/process/posix_clock.h"
#include "host/wait.h"
#include "modem/host/line_io.h"
#include "text/run_error.h"

namespace korvex::modem {
namespace {

// After the last byte of a dropped or final reply, how often to look whether the client has
// read it, and how long to wait for a client that never does.
constexpr Millis drainCheck{5};
constexpr std::chrono::seconds drainBound{10};

std::string localTimeOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

ModemTraits traitsFrom(const Options& options) {
  ModemTraits traits;
  traits.family = options.family;
  traits.reason = options.reason;
  traits.timeOfDay = localTimeOfDay;
  traits.lowercaseOk = options.lowercaseOk;
  traits.stored.echo = !options.noEcho;
  traits.stored.verbal = !options.numeric;
  return traits;
}

}  // namespace

// An empty file gives an empty string, which stays distinct from no file at all.
std::optional<std::string> answerFileBytes(const Options& options) {
  if (options.answerPath.empty()) return std::nullopt;
  std::ifstream file(options.answerPath, std::ios::binary);
  if (!file) raiseSystemFailure("cannot read " + options.answerPath);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The later initializers read context_, not the moved-from parameter. This works because context_
// is declared before the members built from it.
Session::Session(int fd, SessionContext context)
    : fd_(fd),
      context_(std::move(context)),
      responder_(traitsFrom(context_.options),
                 AnswerOverride{context_.options.floodLength, answerFileBytes(context_.options)}),
      output_(context_.options.baud),
      shape_{context_.options.splitOffsets, context_.options.delay, context_.options.hangupAfter} {}

SessionEnd Session::run() {
  // Set once the last piece is out; a value here means the session is draining.
  std::optional<TimePoint> drainDeadline;
  while (true) {
    auto now = SteadyClock::now();
    std::array<Watched, 2> watched{{{fd_, Awaited::input}, {-1, Awaited::output}}};
    // Room for output is watched only while a piece is due. Otherwise a line with free space would
    // end every wait at once and keep the loop spinning.
    if (!drainDeadline && output_.due(now)) watched[1].fd = fd_;
    // No event on the descriptor tells that the client has read everything, so draining looks
    // again at short intervals.
    Millis deadline = monotonicNow() + drainCheck;
    if (!drainDeadline) {
      const int msUntilDue = output_.msUntilDue(now);
      deadline = msUntilDue < 0 ? noDeadline : monotonicNow() + Millis{msUntilDue};
    }
    if (waitForAny(watched, context_.signals, deadline) == WaitEnd::signal) {
      return SessionEnd::interrupted;
    }
    // Input is read during draining too, so a client that leaves is noticed. The ending already
    // decided then wins over clientGone, and a finished simulator still exits.
    if ((watched[0].ready || watched[0].hungUp) && !receive()) {
      return ending_.value_or(SessionEnd::clientGone);
    }
    // Read again because the wait may have lasted long enough for further pieces to fall due.
    now = SteadyClock::now();
    if (drainDeadline) {
      if (context_.drained() || now >= *drainDeadline) return *ending_;
      continue;
    }
    auto progress =
        output_.writeDue([this](std::string_view bytes) { return writeSome(fd_, bytes); }, now);
    if (progress.peerGone) return SessionEnd::clientGone;
    if (progress.action == AfterPiece::hangUp) ending_ = SessionEnd::hungUp;
    if (progress.action == AfterPiece::finish) ending_ = SessionEnd::finished;
    if (ending_) drainDeadline = now + drainBound;
  }
}

bool Session::receive() {
  std::array<char, 4096> buffer;
  ssize_t count = ::read(fd_, buffer.data(), buffer.size());
  // Nothing to read right now is no sign that the client has gone; other errors are.
  if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  if (count == 0) return false;
  std::string_view wire(buffer.data(), static_cast<std::size_t>(count));
  context_.rawRecorder.record(wire);
  Incoming incoming = context_.codec.receive(wire);
  context_.recorder.record(incoming.data);
  // Queued ahead of the answers to command lines in the same read, so the codec's own reply goes
  // out before them.
  if (!incoming.reply.empty() && !ending_) push(std::move(incoming.reply), {}, AfterPiece::nothing);
  for (char byte : incoming.data) {
    // While draining, bytes are still recorded but no longer answered.
    if (ending_) break;
    if (auto line = reader_.take(byte)) answer(*line);
  }
  return true;
}

void Session::push(std::string bytes, std::chrono::milliseconds gapBefore, AfterPiece after) {
  output_.push({std::move(bytes), gapBefore, after}, SteadyClock::now());
}

// The pieces of a reply go out in the line's own form; a telnet port with the COM port control
// option reports the line's state before every later piece and after the reply.
void Session::answer(const CommandLine& line) {
  // Runs in silent mode as well; there only the sending is left out, and the line still counts
  // against the budget.
  std::string reply = responder_.respond(line);
  if (!context_.options.silent) {
    auto pieces = planReply(std::move(reply), shape_);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      std::string bytes = i == 0 ? std::string() : context_.codec.notifications();
      bytes += context_.codec.send(pieces[i].bytes);
      push(std::move(bytes), pieces[i].gapBefore, pieces[i].after);
    }
    // back() needs at least one piece from planReply(). A reply that ends in a hang-up gets no
    // closing report, as the line is about to drop.
    if (pieces.back().after == AfterPiece::nothing) {
      std::string state = context_.codec.notifications();
      if (!state.empty()) push(std::move(state), {}, AfterPiece::nothing);
    }
  }
  // An empty piece queued behind the reply, so the session finishes only after the whole reply has
  // been written.
  if (context_.budget.spend()) push({}, {}, AfterPiece::finish);
}

}  // namespace korvex::modem
