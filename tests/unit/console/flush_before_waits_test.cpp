/*
 * Checks that screen output is flushed before the program blocks in a sleep, a driver call or a
 * wait. FlushingClock and FlushingFossil wrap fakes that share one Journal, which is also the
 * output they flush, so a single list shows the order across both wrappers. The fakes record an
 * event before they act or throw, so an interrupted wait still appears in it.
 */
#include "console/flush_before_waits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"
#include "text/run_error.h"

namespace korvex {
namespace {

// Records the console's side and the waits in one list, in their order.
struct Journal : ScreenOutput {
  void flush() override { events.push_back("flush"); }
  std::vector<std::string> events;
};

// A non-zero signal makes the sleep throw before FakeClock counts it; with 0 the sleep is passed
// on and totalSlept grows. The journal is held by reference and must outlive the clock.
struct JournalClock : support::FakeClock {
  explicit JournalClock(Journal& into) : journal(into) {}
  void sleepFor(Millis span) override {
    journal.events.push_back("sleep");
    if (signal != 0) throw RunInterrupted{signal};
    FakeClock::sleepFor(span);
  }
  Journal& journal;
  int signal = 0;
};

struct JournalFossil : support::FakeFossil {
  JournalFossil(support::FakeClock& clock, Journal& into) : FakeFossil(clock), journal(into) {}
  void call(Registers& regs, std::span<std::uint8_t> segment) override {
    journal.events.push_back("call");
    FakeFossil::call(regs, segment);
  }
  // The entry comes before the throw, so the list proves that the wait was reached even when a
  // signal ends it.
  void waitForInput(std::int16_t port, Millis deadline) override {
    journal.events.push_back("wait for input");
    if (signal != 0) throw RunInterrupted{signal};
    FakeFossil::waitForInput(port, deadline);
  }
  void waitForOutput(std::int16_t port, Millis deadline) override {
    journal.events.push_back("wait for output");
    FakeFossil::waitForOutput(port, deadline);
  }
  Journal& journal;
  int signal = 0;
};

TEST(FlushBeforeWaitsTest, TheScreenIsFlushedBeforeEveryWaitAndEveryDriverCall) {
  Journal journal;
  JournalClock clock(journal);
  JournalFossil fossil(clock, journal);
  FlushingClock waitingClock(clock, journal);
  FlushingFossil waitingFossil(fossil, journal);

  // Nothing is sent between these four calls, yet each one must bring its own flush: the wrapper
  // does not skip a flush because the last one was recent.
  waitingClock.sleepFor(Millis(1210));
  Registers regs;
  regs.ax = 0x0300;
  waitingFossil.call(regs, {});
  waitingFossil.waitForInput(0, Millis(20000));
  waitingFossil.waitForOutput(0, Millis(5000));

  EXPECT_EQ(journal.events,
            (std::vector<std::string>{"flush", "sleep", "flush", "call", "flush", "wait for input",
                                      "flush", "wait for output"}));
  // The wrapper must pass the span on unchanged and report the wrapped clock's times, otherwise
  // code using one clock would disagree with code using the other.
  EXPECT_EQ(clock.totalSlept, Millis(1210));
  EXPECT_EQ(waitingClock.timeOfDay(), clock.timeOfDay());
  EXPECT_EQ(waitingClock.elapsed(), clock.elapsed());
}

TEST(FlushBeforeWaitsTest, ASignalThatEndsAWaitReachesTheRun) {
  Journal journal;
  JournalClock clock(journal);
  JournalFossil fossil(clock, journal);
  FlushingClock waitingClock(clock, journal);
  FlushingFossil waitingFossil(fossil, journal);

  fossil.signal = 15;
  try {
    waitingFossil.waitForInput(0, Millis(20000));
    // Reached only when the wait returns normally, since the throw would leave the block first.
    ADD_FAILURE() << "the interruption was swallowed";
  } catch (const RunInterrupted& interruption) {
    EXPECT_EQ(interruption.signal, 15);
  }
  clock.signal = 2;
  EXPECT_THROW(waitingClock.sleepFor(Millis(10)), RunInterrupted);
  // Both waits end in an exception, and the flush still stands before each of them.
  EXPECT_EQ(journal.events,
            (std::vector<std::string>{"flush", "wait for input", "flush", "sleep"}));
}

}  // namespace
}  // namespace korvex
