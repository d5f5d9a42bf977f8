/*
 * Raises real signals and checks what a SignalWatch makes of them: which ones end the run, which
 * are ignored and which stop it for a while. Dispositions belong to the whole process, so the
 * tests rely on each watch putting the earlier ones back when its scope ends. Ending signals are
 * raised in the test process itself and read back through check(). Stops are tried in a child,
 * which reports over a pipe while the test waits for the stop, continues it and reads its exit
 * code.
 */
#include "host/process/signal_watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>

#include "support/child_process.h"
#include "support/pipes.h"
#include "text/run_error.h"

namespace korvex {
namespace {

// Turns the exception of check() into a value that can be compared; nullopt means that check()
// returned normally.
std::optional<int> raisedBy(SignalWatch& signals) {
  try {
    signals.check();
  } catch (const RunInterrupted& interruption) {
    return interruption.signal;
  }
  return std::nullopt;
}

// A null new action makes sigaction() a mere query, so looking at the handler doesn't change it.
void (*handlerOf(int signal))(int) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

struct EndingCase {
  std::string name;
  int signal;
};

class EndingSignalTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingSignalTest, EndsTheRun) {
  SignalWatch signals;
  EXPECT_FALSE(signals.pending());
  // raise() returns only after the handler has run in this thread, so the next line can already
  // expect the signal to be noted.
  std::raise(GetParam().signal);
  EXPECT_EQ(raisedBy(signals), GetParam().signal);
  EXPECT_EQ(raisedBy(signals), GetParam().signal) << "a signal stays caught";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest,
                         ::testing::Values(EndingCase{"Term", SIGTERM}, EndingCase{"Int", SIGINT},
                                           EndingCase{"Hup", SIGHUP}, EndingCase{"Quit", SIGQUIT},
                                           EndingCase{"Usr1", SIGUSR1}, EndingCase{"Usr2", SIGUSR2},
                                           EndingCase{"Alrm", SIGALRM}, EndingCase{"Xcpu", SIGXCPU},
                                           EndingCase{"Vtalrm", SIGVTALRM},
                                           EndingCase{"Prof", SIGPROF}),
                         [](const auto& tested) { return tested.param.name; });

// Both signals arrive before the first check(), so the watch itself has to remember which came
// first.
TEST(SignalWatchTest, TheFirstOfSeveralSignalsIsTheOneThatEndsTheRun) {
  SignalWatch signals;
  std::raise(SIGQUIT);
  std::raise(SIGTERM);
  EXPECT_EQ(raisedBy(signals), SIGQUIT);
}

TEST(SignalWatchTest, ASignalTheCallerLeftIgnoredStaysIgnored) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  // The disposition must be set before the watch is constructed, for that is what the watch finds
  // as the caller's choice. The earlier one is kept for the tests that follow.
  sigaction(SIGHUP, &ignore, &before);
  {
    SignalWatch signals;
    EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
    std::raise(SIGHUP);
    EXPECT_FALSE(signals.pending());
  }
  EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
  sigaction(SIGHUP, &before, nullptr);
}

TEST(SignalWatchTest, AFileSizeLimitAndAClosedPipeAreNoSignalsAndEverythingIsPutBack) {
  const auto xfszBefore = handlerOf(SIGXFSZ);
  const auto termBefore = handlerOf(SIGTERM);
  {
    SignalWatch signals;
    EXPECT_EQ(handlerOf(SIGXFSZ), SIG_IGN);
    EXPECT_EQ(handlerOf(SIGPIPE), SIG_IGN);
    std::raise(SIGXFSZ);
    std::raise(SIGPIPE);
    EXPECT_FALSE(signals.pending());
  }
  EXPECT_EQ(handlerOf(SIGXFSZ), xfszBefore);
  EXPECT_EQ(handlerOf(SIGTERM), termBefore);
}

// Writes what it is asked to do to a descriptor, in order.
class RecordingParticipant : public StopParticipant {
 public:
  // The participant doesn't own the descriptor; the pipe must outlive it.
  RecordingParticipant(int fd, char giveBack, char takeAgain)
      : fd_(fd), giveBack_(giveBack), takeAgain_(takeAgain) {}
  void giveBack() override { (void)!write(fd_, &giveBack_, 1); }
  void takeAgain() override { (void)!write(fd_, &takeAgain_, 1); }

 private:
  int fd_;
  char giveBack_;
  char takeAgain_;
};

struct StopCase {
  std::string name;
  int signal;
};

class StopSignalTest : public ::testing::TestWithParam<StopCase> {};

// The stop happens in a child of its own process group, which the test continues.
TEST_P(StopSignalTest, GivesBackBeforeTheStopAndTakesAgainAfterIt) {
  support::Pipe record;
  support::ChildProcess child([&record] {
    record.closeRead();
    alarm(20);
    setpgid(0, 0);
    SignalWatch signals;
    RecordingParticipant line(record.writeEnd.get(), 'l', 'L');
    RecordingParticipant terminal(record.writeEnd.get(), 't', 'T');
    // The order of enlisting is what the record shows: line then terminal gives "tl" before the
    // stop and "LT" after it.
    signals.enlist(line);
    signals.enlist(terminal);
    std::raise(GetParam().signal);
    const bool ending = signals.pending();
    // Both leave the watch while they still exist; as later locals they are destroyed before it.
    signals.withdraw(terminal);
    signals.withdraw(line);
    return ending ? 3 : 0;
  });
  record.closeWrite();
  int status = 0;
  // A stop is seen by waitpid() alone; the child's end by its owner.
  ASSERT_EQ(waitpid(child.pid(), &status, WUNTRACED), child.pid());
  if (!WIFSTOPPED(status))
    GTEST_SKIP() << "the host discards stops here (an orphaned process group)";
  EXPECT_EQ(WSTOPSIG(status), GetParam().signal);
  char given[2] = {};
  ASSERT_EQ(read(record.readEnd.get(), given, 2), 2);
  EXPECT_EQ(std::string(given, 2), "tl") << "given back in the reverse order";
  ASSERT_EQ(kill(child.pid(), SIGCONT), 0);
  const std::optional<int> ended = child.waitStatus(std::chrono::seconds(60));
  ASSERT_TRUE(ended);
  status = *ended;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a stop does not end the run";
  char taken[3] = {};
  // Three bytes are asked for and two expected, so a participant called once too often would show.
  EXPECT_EQ(read(record.readEnd.get(), taken, 3), 2);
  EXPECT_EQ(std::string(taken, 2), "LT");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest,
                         ::testing::Values(StopCase{"Tstp", SIGTSTP}, StopCase{"Ttin", SIGTTIN},
                                           StopCase{"Ttou", SIGTTOU}),
                         [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace korvex
