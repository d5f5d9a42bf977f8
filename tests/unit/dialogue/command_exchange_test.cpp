/*
 * Checks how a command is sent to a modem and its reply collected, on a fake clock and a fake
 * driver, so that waits of many seconds cost no real time. An exchange writes the command through
 * the port, settles for just over 1.2 seconds and then reads blocks until a final code stands in
 * the collected text. Without a code it ends empty, at the time-out or once the line is gone.
 * Tests script the arrivals first, then run the exchange and compare the text, the driver calls or
 * the time slept.
 */
#include "dialogue/command_exchange.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/error_of.h"
#include "support/fakes.h"
#include "text/run_error.h"

namespace korvex {
namespace {

using support::FakeClock;
using support::FakeFossil;
using support::hundredths;

// The members are built in the order they are declared, and each later one holds on to an earlier
// one, so the clock has to stay before the modem and the modem before the port.
class CommandExchangeTest : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeFossil modem{clock};
  FossilPort port{modem, clock, 0};
  const Text command{"ATI2\r\n"};

  // The modem answers each command after `after`, in the given pieces, one per `gap`.
  void answerWith(std::vector<std::string> pieces, Millis after = Millis(300),
                  Millis gap = Millis(50)) {
    // The pieces and times are captured by copy because the callback runs later, inside the
    // exchange, when the parameters of answerWith are gone.
    modem.onWrite = [this, pieces, after, gap](const std::string&) {
      // Times count from the moment of the write. With the defaults the first piece arrives 300 ms
      // after it, the second at 350 ms and the third at 400 ms.
      Millis at = clock.elapsed() + after;
      for (const std::string& piece : pieces) {
        modem.arrive(at, piece);
        at += gap;
      }
    };
  }
  std::optional<Text> exchange() { return exchangeCommand(port, command, clock); }
};

TEST_F(CommandExchangeTest, SendsTheCommandAndCollectsUpToTheFinalCode) {
  answerWith({"ATI2\r\r\nLine one\r\n", "Disconnect Reason   Local Hang Up\r\n", "\r\nOK\r\n"});
  std::optional<Text> reply = exchange();
  ASSERT_TRUE(reply);
  EXPECT_EQ(modem.received, "ATI2\r\n");
  EXPECT_EQ(reply->str(), "ATI2\r\r\nLine one\r\nDisconnect Reason   Local Hang Up\r\n\r\nOK\r\n");
}

// The reply is there at the instant of the write, so only the settle wait can hold back the first
// read. The clock counts in hundredths, so more than 1.2 seconds means at least 121 of them, or
// 1210 ms.
TEST_F(CommandExchangeTest, NothingIsReadBeforeMoreThan1Point2SecondsHavePassed) {
  answerWith({"\r\nOK\r\n"}, Millis(0));
  clock.setTimeOfDay(hundredths(12, 0, 0, 0));
  ASSERT_TRUE(exchange());
  const std::vector<std::uint8_t> functions = modem.functions();
  // Stops the test here if there are too few calls, since the next lines index the first three.
  ASSERT_GE(functions.size(), 3u);
  EXPECT_EQ(functions[0], fossil::status);
  EXPECT_EQ(functions[1], fossil::writeBlock);
  EXPECT_EQ(functions[2], fossil::readBlock);
  EXPECT_GE(clock.totalSlept, Millis(1210));
  EXPECT_LT(clock.totalSlept, Millis(1300));
}

// The time of day falls back to zero half a second into this wait. A plain difference of readings
// would turn negative there, so the wait has to allow for the wrap.
TEST_F(CommandExchangeTest, ASettleWaitThatBeginsJustBeforeMidnightEnds) {
  clock.setTimeOfDay(hundredths(23, 59, 59, 50));
  settle(clock);
  EXPECT_GE(clock.totalSlept, Millis(1210));
  EXPECT_LT(clock.totalSlept, Millis(1300));
}

// The first reading, 1000, is the start. Both readings of 1120 give a difference of exactly 120
// and keep the wait going; 1121 gives 121 and ends it, which uses up the script.
TEST_F(CommandExchangeTest, TheSettleWaitNeedsMoreThanExactly1Point2Seconds) {
  clock.scriptedReadings = {1000, 1120, 1120, 1121};
  settle(clock);
  EXPECT_TRUE(clock.scriptedReadings.empty());
}

// The pieces arrive 1500 and 1550 ms after the write, past the settle wait, so they come in
// separate reads. Had they come earlier, one block could have held the whole code and the seam
// would go untested.
TEST_F(CommandExchangeTest, AFinalCodeSplitAcrossTwoBlocksIsFound) {
  answerWith({"ATI2\r\r\nreport\r\n\r\nO", "K\r\n"}, Millis(1500));
  std::optional<Text> reply = exchange();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->str(), "ATI2\r\r\nreport\r\n\r\nOK\r\n");
}

TEST_F(CommandExchangeTest, CharactersAfterTheCodeInTheSameBlockStay) {
  answerWith({"x\r\nOK\r\nRING\r\n"});
  std::optional<Text> reply = exchange();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->str(), "x\r\nOK\r\nRING\r\n");
}

// Collection cannot tell a code line in the middle of a report from the real end. The rest, due
// three seconds later, is therefore left out, while "more" stays because it came along with the
// code.
TEST_F(CommandExchangeTest, ACodeLineInsideTheInformationTextEndsTheCollection) {
  for (std::string code : {"OK", "0", "ERROR", "4"}) {
    FakeClock freshClock;
    FakeFossil freshModem{freshClock};
    FossilPort freshPort{freshModem, freshClock, 0};
    freshModem.onWrite = [&](const std::string&) {
      freshModem.arrive(freshClock.elapsed(), "info\r\n" + code + "\r\nmore");
      freshModem.arrive(freshClock.elapsed() + Millis(3000), " later\r\nOK\r\n");
    };
    std::optional<Text> reply = exchangeCommand(freshPort, command, freshClock);
    ASSERT_TRUE(reply) << code;
    EXPECT_EQ(reply->str(), "info\r\n" + code + "\r\nmore");
  }
}

TEST_F(CommandExchangeTest, NoFinalCodeMeansTheTimeOut) {
  // A code counts only in exact capitals or digits with CR LF on both sides. Each text misses by a
  // little: a missing line feed or carriage return, a lower-case letter or a leading blank.
  const std::string neverFinal[] = {"\r\n0\r",    "\r\n4\rmore",   "\r\nok\r\n",
                                    "\r\nOk\r\n", "\r\nError\r\n", "OK\r\n",
                                    "\r\nOK\r",   "\nOK\r\n",      "\r\n OK\r\n"};
  for (const std::string& text : neverFinal) {
    FakeClock freshClock;
    FakeFossil freshModem{freshClock};
    FossilPort freshPort{freshModem, freshClock, 0};
    // The text arrives with no echo before it. An echo ending in CR LF would complete the "OK\r\n"
    // case and make it a final code.
    freshModem.arrive(Millis(0), text);
    EXPECT_FALSE(exchangeCommand(freshPort, command, freshClock)) << text;
  }
}

// Input already waiting is not thrown away before the command goes out, so it heads the reply.
TEST_F(CommandExchangeTest, CharactersWaitingBeforeTheCommandComeFirst) {
  modem.arrive(Millis(0), "\r\nNO CARRIER\r\n");
  answerWith({"ATI2\r\r\nOK\r\n"}, Millis(100));
  std::optional<Text> reply = exchange();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->str(), "\r\nNO CARRIER\r\nATI2\r\r\nOK\r\n");
}

// The old code is found in the first read, after the settle wait, and ends the exchange. The
// answer to the command itself comes only 2000 ms after the write and is not part of the result.
TEST_F(CommandExchangeTest, WaitingCharactersThatHoldAFinalCodeEndAfterTheFirstRead) {
  modem.arrive(Millis(0), "\r\nOK\r\n");
  answerWith({"ATI2\r\r\nlate\r\n"}, Millis(2000));
  std::optional<Text> reply = exchange();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->str(), "\r\nOK\r\n");
}

TEST_F(CommandExchangeTest, ASilentModemEndsByTheTimeOutTwentySecondsAfterArming) {
  EXPECT_FALSE(exchange());
  Millis armed = Millis(1210);
  EXPECT_GE(clock.elapsed(), armed + replyTimeout);
  EXPECT_LT(clock.elapsed(), armed + replyTimeout + Millis(100));
  // It slept through the wait instead of polling: a handful of reads, not thousands.
  EXPECT_LT(modem.calls.size(), 10u);
}

// A driver whose device goes away (unplugged, hung up) at a given moment.
class VanishingModem : public FakeFossil {
 public:
  VanishingModem(FakeClock& clock, Millis goneAt)
      : FakeFossil(clock), clock_(clock), goneAt_(goneAt) {}
  // The news of the end wakes a wait, as it does on the host.
  void waitForInput(std::int16_t port, Millis deadline) override {
    // The wait ends at the deadline or at the moment of loss, whichever is first. Once that moment
    // has passed, the maximum makes it the present, so the wait never aims at a time gone by.
    FakeFossil::waitForInput(port, std::min(deadline, std::max(goneAt_, clock_.elapsed())));
  }
  bool lineGone(std::int16_t) override {
    // The line counts as gone only when the waiting input has been read, so the last characters
    // are not lost.
    return clock_.elapsed() >= goneAt_ && inputWaiting() == 0;
  }

 private:
  FakeClock& clock_;
  Millis goneAt_;
};

TEST(VanishingLineTest, ADeviceThatGoesAwayEndsTheCollectionAtOnceAsTheTimeOutWould) {
  FakeClock clock;
  VanishingModem modem(clock, Millis(2000));
  FossilPort port(modem, clock, 0);
  modem.arrive(Millis(1500), "ATI2\r\r\nTX Data Characters  48");
  EXPECT_FALSE(exchangeCommand(port, Text("ATI2\r\n"), clock));
  EXPECT_LT(clock.elapsed(), Millis(2100)) << "the collection waited for the time-out";
}

// The device is gone from the start, yet the text that arrives during the settle wait is still
// unread at the first read, which keeps lineGone false until it is taken.
TEST(VanishingLineTest, WhatCameBeforeTheDeviceWentAwayIsStillRead) {
  FakeClock clock;
  VanishingModem modem(clock, Millis(0));
  FossilPort port(modem, clock, 0);
  modem.arrive(Millis(1000), "ATI2\r\r\nOK\r\n");
  const std::optional<Text> reply = exchangeCommand(port, Text("ATI2\r\n"), clock);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->str(), "ATI2\r\r\nOK\r\n");
}

TEST_F(CommandExchangeTest, AReplyPast32767CharactersIsError5) {
  modem.arrive(Millis(0), std::string(40000, 'x'));
  EXPECT_EQ(support::errorOf([&] { exchange(); }), 5);
}

TEST_F(CommandExchangeTest, AReplyOfExactly32767CharactersIsStillTaken) {
  // The final code with its line ends takes 6 characters, so 32761 fillers bring the reply to
  // exactly 32767, the longest length that is accepted.
  std::string text = std::string(32767 - 6, 'x') + "\r\nOK\r\n";
  modem.arrive(Millis(0), text);
  std::optional<Text> reply = exchange();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->length(), 32767);
}

// The search that looks only at the end of the reply finds exactly what a search of the whole
// reply after every block finds.
TEST(FinalCodeSearchTest, LookingAtTheEndMatchesSearchingTheWholeReply) {
  // The fixed seed gives the same trials on every run, so a failing trial number can be
  // reproduced.
  std::mt19937 random(7);
  const std::string alphabet = "\r\nOK0ERR4x";
  for (int trial = 0; trial < 3000; ++trial) {
    std::string reply;
    std::size_t searched = 0;
    for (int block = 0; block < 12; ++block) {
      // Blocks hold 0 to 5 characters. The ERROR code takes 9 with its line ends, so it always
      // spans blocks, and empty blocks are tried too.
      std::size_t size = random() % 6;
      for (std::size_t i = 0; i < size; ++i) reply.push_back(alphabet[random() % alphabet.size()]);
      bool whole = false;
      for (std::string_view code : {"\r\nOK\r\n", "\r\n0\r\n", "\r\nERROR\r\n", "\r\n4\r\n"}) {
        whole = whole || reply.find(code) != std::string::npos;
      }
      ASSERT_EQ(completesFinalCode(reply, searched), whole) << trial;
      if (whole) break;
      // The part marked as searched is known to hold no complete code, which is why the trial
      // stops at the first hit. A code may still begin in that part and end in the next block.
      searched = reply.size();
    }
  }
}

}  // namespace
}  // namespace korvex
