#pragma once

// One client's time on the line: reads what it sends, records it, answers each command line
// and writes the answers out, until the client goes, the line is dropped, the simulator has
// answered its last command, or a signal ends it.

#include <functional>
#include <optional>

#include "host/process/signal_watch.h"
#include "modem/host/recorder.h"
#include "modem/line_codec.h"
#include "modem/options.h"
#include "modem/output_queue.h"
#include "modem/responder.h"

namespace korvex::modem {

enum class SessionEnd { clientGone, hungUp, finished, interrupted };

// The commands left before the simulator exits (--exit-after), over all sessions.
class CommandBudget {
 public:
  explicit CommandBudget(std::optional<long> limit) : left_(limit) {}
  // Counts one command line; true when it was the last.
  bool spend() { return left_ && --*left_ == 0; }

 private:
  std::optional<long> left_;
};

struct SessionContext {
  const Options& options;
  // What the modem receives, and everything that arrives on the line.
  Recorder& recorder;
  Recorder& rawRecorder;
  LineCodec& codec;
  CommandBudget& budget;
  SignalWatch& signals;
  // True once the client has taken every byte written, so that the line may be dropped.
  std::function<bool()> drained;
};

class Session {
 public:
  Session(int fd, SessionContext context);

  SessionEnd run();

 private:
  // False when the client has gone.
  bool receive();
  void answer(const CommandLine& line);
  void push(std::string bytes, std::chrono::milliseconds gapBefore, AfterPiece after);

  int fd_;
  SessionContext context_;
  Responder responder_;
  CommandReader reader_;
  OutputQueue output_;
  ReplyShape shape_;
  std::optional<SessionEnd> ending_;
};

// Reads the --answer file; empty optional when no file was named.
std::optional<std::string> answerFileBytes(const Options& options);

}  // namespace korvex::modem
