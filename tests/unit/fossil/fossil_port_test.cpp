/*
 * Checks the driver calls that a FOSSIL port makes, by looking at the registers the fake driver
 * recorded and at the text it took. Opening, reading, writing and releasing each load the function
 * number into AH and the port number into DX. Writing repeats a drain wait and a block write until
 * the whole text is taken, and both the waits and a write without progress are bounded in time on
 * the fake clock.
 */
#include "fossil/fossil_port.h"

#include <gtest/gtest.h>

#include "support/error_of.h"
#include "support/fakes.h"
#include "text/run_error.h"

namespace korvex {
namespace {

using support::FakeClock;
using support::FakeFossil;

class FossilPortTest : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeFossil driver{clock};
  // Port 2 rather than 0, so that a call which forgets to set DX shows up in the comparison.
  FossilPort port{driver, clock, 2};

  // The registers of a plain call on port 2: the function number is the high byte of ax, and both
  // segments point at the data segment. Tests of block calls change what differs.
  Registers expected(std::uint16_t ax) const {
    Registers regs;
    regs.ax = ax;
    regs.dx = 2;
    regs.ds = kDataSegment;
    regs.es = kDataSegment;
    return regs;
  }
};

TEST_F(FossilPortTest, OpenPassesThePortAndFindsNoDriverWithoutTheSignature) {
  EXPECT_TRUE(port.open());
  ASSERT_EQ(driver.calls.size(), 1u);
  EXPECT_EQ(driver.calls[0].in, expected(0x0400));

  // The signature is 0x1954. The wrong answers include the request left unchanged, as when no
  // driver handles the call, a value one too high and the signature with its bytes swapped.
  for (const std::uint16_t answer :
       std::initializer_list<std::uint16_t>{0x0400, 0x0000, 0x1955, 0x5419, 0xFFFF}) {
    driver.initialiseAnswer = answer;
    EXPECT_FALSE(port.open()) << std::hex << answer;
  }
}

TEST_F(FossilPortTest, OutputEmptyLooksAtBit6OfAhAlone) {
  EXPECT_TRUE(port.outputEmpty());
  EXPECT_EQ(driver.calls.back().in, expected(0x0300));
  driver.outputEmpty = [] { return false; };
  EXPECT_FALSE(port.outputEmpty());
}

TEST_F(FossilPortTest, ReadBlockAsksFor1024IntoItsBuffer) {
  EXPECT_EQ(port.readBlock().str(), "");
  // A block read differs from a plain call in two registers: CX holds the size asked for, and DS
  // is zero.
  Registers regs = expected(0x1800);
  regs.cx = 1024;
  regs.ds = 0;
  EXPECT_EQ(driver.calls.back().in, regs);

  driver.arrive(Millis(0), std::string(1024, 'a'));
  EXPECT_EQ(port.readBlock().str(), std::string(1024, 'a'));

  // Of the 1028 characters waiting, one call takes 1024 and the other four stay with the driver
  // for the next call. An empty text means that nothing was waiting.
  driver.arrive(Millis(0), std::string(1024, 'b') + "rest");
  EXPECT_EQ(port.readBlock().str(), std::string(1024, 'b'));
  EXPECT_EQ(port.readBlock().str(), "rest");
  EXPECT_EQ(port.readBlock().str(), "");
}

TEST_F(FossilPortTest, WriteOffersTheRestAgainFromTheFirstCharacterNotTaken) {
  // Of six characters the driver takes 3, then none, then 2, then the last one, so the offers
  // start at offsets 0, 3, 3 and 5. A round that takes nothing repeats the same offer.
  std::vector<std::size_t> takes = {3, 0, 2, 100};
  std::size_t round = 0;
  driver.take = [&](std::size_t) { return takes[round++]; };
  port.writeText(Text("ATI2\r\n"));
  EXPECT_EQ(driver.received, "ATI2\r\n");

  std::vector<std::pair<int, int>> offers;  // DI and CX of each write call
  for (const auto& call : driver.calls) {
    if (call.in.ah() == fossil::writeBlock) offers.emplace_back(call.in.di, call.in.cx);
    if (call.in.ah() == fossil::writeBlock) {
      EXPECT_EQ(call.in.dx, 2);
      EXPECT_EQ(call.in.ds, 0);
      EXPECT_EQ(call.in.es, kDataSegment);
    }
  }
  EXPECT_EQ(offers, (std::vector<std::pair<int, int>>{{0, 6}, {3, 3}, {3, 3}, {5, 1}}));
  // A drain wait (status call) comes before every write call.
  std::vector<std::uint8_t> functions = driver.functions();
  EXPECT_EQ(functions,
            (std::vector<std::uint8_t>{fossil::status, fossil::writeBlock, fossil::status,
                                       fossil::writeBlock, fossil::status, fossil::writeBlock,
                                       fossil::status, fossil::writeBlock}));
}

TEST_F(FossilPortTest, AnEmptyTextMakesNoCall) {
  port.writeText(Text());
  EXPECT_TRUE(driver.calls.empty());
}

TEST_F(FossilPortTest, WriteWaitsForTheOutputToDrainFirst) {
  // Three status calls find the output busy and the fourth finds it empty, hence four status
  // calls, three waits and then the write.
  int busy = 3;
  driver.outputEmpty = [&] { return busy-- <= 0; };
  port.writeText(Text("AT\r\n"));
  EXPECT_EQ(driver.functions(),
            (std::vector<std::uint8_t>{fossil::status, fossil::status, fossil::status,
                                       fossil::status, fossil::writeBlock}));
  EXPECT_EQ(driver.waitsForOutput, 3);
}

TEST_F(FossilPortTest, ReleaseOfANeverOpenedPortStillDrainsAndDeinitialises) {
  FossilPort first(driver, clock, 0);
  first.release();
  std::vector<std::uint8_t> functions = driver.functions();
  EXPECT_EQ(functions, (std::vector<std::uint8_t>{fossil::status, fossil::deinitialise}));
  EXPECT_EQ(driver.calls[1].in.dx, 0);
}

// Release gives up on the drain after its bound but still deinitialises, so a stuck line does not
// keep the port taken.
TEST_F(FossilPortTest, TheDrainBoundEndsAWaitOnADriverThatNeverReportsEmpty) {
  driver.outputEmpty = [] { return false; };
  port.release();
  EXPECT_EQ(driver.functions().back(), fossil::deinitialise);
  EXPECT_GE(clock.elapsed(), FossilPort::drainBound);
  EXPECT_LT(clock.elapsed(), FossilPort::drainBound + Millis(100));
}

TEST_F(FossilPortTest, ALineThatNeverTakesAnythingEndsTheWriteWithError24) {
  driver.outputEmpty = [] { return false; };
  driver.take = [](std::size_t) { return std::size_t{0}; };
  EXPECT_EQ(support::errorOf([&] { port.writeText(Text("ATI2\r\n")); }), 24);
}

// The drain wait returns at once here, so it cannot provide the limit. The time without a
// character taken has to be bounded as well.
TEST_F(FossilPortTest, ADriverThatReportsEmptyButTakesNothingCannotHoldTheRunEither) {
  driver.take = [](std::size_t) { return std::size_t{0}; };
  EXPECT_THROW(port.writeText(Text("ATI2\r\n")), RunError);
  EXPECT_GE(clock.elapsed(), FossilPort::drainBound);
}

// One character per write means six writes, each after a full drain wait. Together they last
// longer than the bound, so the limit has to start again whenever a character is taken.
TEST_F(FossilPortTest, ASlowLineThatKeepsTakingIsNeverCutOff) {
  driver.take = [](std::size_t) { return std::size_t{1}; };
  int calls = 0;
  driver.outputEmpty = [&] { return ++calls % 1000 == 0; };  // each drain wait runs its bound
  port.writeText(Text("ATI2\r\n"));
  EXPECT_EQ(driver.received, "ATI2\r\n");
}

}  // namespace
}  // namespace korvex
