#include "host/serial/posix_fossil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/process/posix_clock.h"
#include "host/serial/raw_mode.h"
#include "host/unique_fd.h"
#include "support/child_process.h"
#include "support/fossil_host_calls.h"
#include "support/fossil_pty_pair.h"
#include "text/run_error.h"

namespace korvex {
namespace {

constexpr std::uint16_t kLine = 0;
// No test initialises this port, so calls on it take the path for a port that is not open.
constexpr std::uint16_t kUnopened = 1;
constexpr Millis kGenerous{10'000};

PortTable tableWith(const std::string& device) {
  PortTable table;
  table.devices[kLine] = device;
  return table;
}

// Compares field by field because a termios may hold padding bytes that a memory comparison would
// read. The speeds go through their accessors, as their place in the structure differs between
// platforms.
void expectSameSettings(const termios& expected, const termios& actual) {
  EXPECT_EQ(expected.c_iflag, actual.c_iflag);
  EXPECT_EQ(expected.c_oflag, actual.c_oflag);
  EXPECT_EQ(expected.c_cflag, actual.c_cflag);
  EXPECT_EQ(expected.c_lflag, actual.c_lflag);
  EXPECT_EQ(expected.c_line, actual.c_line);
  EXPECT_TRUE(
      std::equal(std::begin(expected.c_cc), std::end(expected.c_cc), std::begin(actual.c_cc)))
      << "control characters differ";
  EXPECT_EQ(cfgetispeed(&expected), cfgetispeed(&actual));
  EXPECT_EQ(cfgetospeed(&expected), cfgetospeed(&actual));
}

void expectRaw(const termios& settings) {
  for (tcflag_t bit : std::initializer_list<tcflag_t>{IGNBRK, BRKINT, PARMRK, ISTRIP, INLCR, IGNCR,
                                                      ICRNL, IXON, IXOFF, IXANY, INPCK}) {
    EXPECT_EQ(settings.c_iflag & bit, 0u) << "input flag " << bit;
  }
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
  for (tcflag_t bit : std::initializer_list<tcflag_t>{ECHO, ECHONL, ICANON, ISIG, IEXTEN}) {
    EXPECT_EQ(settings.c_lflag & bit, 0u) << "local flag " << bit;
  }
  // CSIZE is a mask over several bits, so the size is compared as a whole. Testing the CS8 bits
  // alone for being nonzero would also accept other sizes.
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & PARENB, 0u);
  // CLOCAL makes the terminal ignore the modem's carrier line, and CREAD enables the receiver.
  // Without the latter no input would arrive.
  EXPECT_NE(settings.c_cflag & CLOCAL, 0u);
  EXPECT_NE(settings.c_cflag & CREAD, 0u);
  // With both VMIN and VTIME at zero a read returns at once with what is there, or with 0 bytes,
  // which a block read that must not wait relies on.
  EXPECT_EQ(settings.c_cc[VMIN], 0);
  EXPECT_EQ(settings.c_cc[VTIME], 0);
}

class PosixFossilTest : public ::testing::Test {
 protected:
  void openLine() {
    ASSERT_EQ(fossilCall(fossil, fossil::initialise, kLine).ax, fossil::signature);
  }

  SignalWatch signals;
  FossilPtyPair pty;
  Diagnostics diagnostics;
  // Declared last because its initialiser uses the three members above. It is therefore also
  // destroyed first, while the pseudo-terminal still exists.
  PosixFossil fossil{signals, tableWith(pty.slavePath()), diagnostics};
};

TEST_F(PosixFossilTest, InitialiseAnswersTheSignatureOnEveryCall) {
  for (int call = 0; call < 2; ++call) {
    const Registers regs = fossilCall(fossil, fossil::initialise, kLine);
    EXPECT_EQ(regs.ax, fossil::signature);
    EXPECT_EQ(regs.bx, 0x051B);
  }
}

// Initialising an open port again must neither lose input nor let a second reader share it: the
// four bytes arrive whole and in order.
TEST_F(PosixFossilTest, EachByteOfAReplyIsSeenOnceAfterASecondInitialise) {
  openLine();
  openLine();
  pty.writeToSlave("OK\r\n");
  EXPECT_EQ(fossilReceive(fossil, kLine, 4, kGenerous), "OK\r\n");
}

class UnopenableDeviceTest : public ::testing::TestWithParam<std::string> {};

// A caller recognises a missing driver by ax not turning into the signature. Each register gets
// its own value, so that one overwritten or swapped with another shows in the comparison.
TEST_P(UnopenableDeviceTest, LeavesEveryRegisterAsItWas) {
  SignalWatch signals;
  Diagnostics diagnostics;
  PosixFossil fossil(signals, tableWith(GetParam()), diagnostics);
  Registers regs = fossilRegisters(fossil::initialise, kLine, 0x3333, 0x4444);
  regs.bx = 0x1111;
  regs.si = 0x5555;
  regs.bp = 0x6666;
  const Registers before = regs;
  fossil.call(regs, {});
  EXPECT_EQ(regs, before);
}

INSTANTIATE_TEST_SUITE_P(Devices, UnopenableDeviceTest,
                         ::testing::Values("/nonexistent/korvex-line", "", "/",
                                           "tcp:", "tcp:127.0.0.1", "tcp::23", "tcp:[]:23"),
                         [](const ::testing::TestParamInfo<std::string>& tested) -> std::string {
                           const std::string& device = tested.param;
                           if (device == "/nonexistent/korvex-line") return "MissingPath";
                           if (device.empty()) return "EmptyName";
                           if (device == "/") return "Directory";
                           if (device == "tcp:") return "TcpWithoutAddress";
                           if (device == "tcp:127.0.0.1") return "TcpWithoutPort";
                           if (device == "tcp::23") return "TcpWithoutHost";
                           if (device == "tcp:[]:23") return "TcpWithEmptyBrackets";
                           // Test names may hold only letters, digits and underscores, which rules
                           // out the device strings themselves. Each value in the list above has
                           // its own branch before this point, and a new one needs its own too.
                           return "";
                         });

struct ForeignCall {
  std::uint8_t function;
  std::uint16_t port;
};

class ForeignCallTest : public PosixFossilTest,
                        public ::testing::WithParamInterface<ForeignCall> {};

TEST_P(ForeignCallTest, ChangesNothing) {
  openLine();
  pty.writeToSlave("waiting");
  fossil.waitForInput(kLine, monotonicNow() + kGenerous);
  std::vector<std::uint8_t> segment(16, '.');
  const std::vector<std::uint8_t> segmentBefore = segment;
  // Count 8 and offset 2 make a wrongly answered call visible: a block read would put the 7
  // waiting bytes at offsets 2 to 8 of the segment, change ax and leave nothing for the last
  // check.
  Registers regs = fossilRegisters(GetParam().function, GetParam().port, 8, 2);
  regs.bx = 0x1111;
  const Registers before = regs;
  fossil.call(regs, segment);
  EXPECT_EQ(regs, before);
  EXPECT_EQ(segment, segmentBefore);
  EXPECT_EQ(fossilReadOnce(fossil, kLine, 100), "waiting") << "the open port was disturbed";
}

// The first seven are function numbers the driver leaves alone on an open port. The others are
// functions it does answer, on ports outside the table: its eight entries are numbered 0 to 7, so
// 8 is the first beyond the end, and 0xFFFF would be -1 if taken as a signed number.
INSTANTIATE_TEST_SUITE_P(
    Calls, ForeignCallTest,
    ::testing::Values(ForeignCall{0x00, kLine}, ForeignCall{0x01, kLine}, ForeignCall{0x02, kLine},
                      ForeignCall{0x06, kLine}, ForeignCall{0x0A, kLine}, ForeignCall{0x1B, kLine},
                      ForeignCall{0xFF, kLine}, ForeignCall{fossil::initialise, 8},
                      ForeignCall{fossil::status, 8}, ForeignCall{fossil::deinitialise, 8},
                      ForeignCall{fossil::readBlock, 8}, ForeignCall{fossil::writeBlock, 0xFFFF}),
    [](const ::testing::TestParamInfo<ForeignCall>& tested) {
      // The longest name, with two hex digits of function and four of port, is 20 characters and
      // fits with its terminator.
      char name[32];
      std::snprintf(name, sizeof name, "Function%02XOnPort%X", unsigned{tested.param.function},
                    unsigned{tested.param.port});
      return std::string(name);
    });

class BytePassageTest : public PosixFossilTest,
                        public ::testing::WithParamInterface<std::string> {};

TEST_P(BytePassageTest, PassesUnchangedFromTheLine) {
  openLine();
  pty.writeToSlave(GetParam());
  EXPECT_EQ(fossilReceive(fossil, kLine, GetParam().size(), kGenerous), GetParam());
}

// Output has a translation of its own, apart from the input flags: with OPOST and ONLCR still set,
// a \n would reach the other side as \r\n.
TEST_P(BytePassageTest, PassesUnchangedToTheLine) {
  openLine();
  EXPECT_EQ(fossilSend(fossil, kLine, GetParam(), kGenerous), GetParam().size());
  EXPECT_EQ(pty.readFromSlave(GetParam().size(), kGenerous), GetParam());
}

using namespace std::string_literals;

// Besides every value in order, the characters a cooked line would act on, side by side.
INSTANTIATE_TEST_SUITE_P(
    Bytes, BytePassageTest,
    ::testing::Values(
        everyByteValue(),
        "ATI2\r\n\r\r\n\x1a\0\x11\x13\xff\xff\0\x7f\x03\x04\x1c\x16\x0f\x12\x17\x15\n\r"s),
    [](const ::testing::TestParamInfo<std::string>& tested) {
      return tested.param == everyByteValue() ? "EveryByteValue" : "ControlBytesOfAReply";
    });

// Each read takes bytes from the front and leaves the rest queued, so 25 bytes read 10 at a time
// come as 10, 10, 5 and then none.
TEST_F(PosixFossilTest, ReadBlockGivesAtMostCxThenTheRest) {
  openLine();
  pty.writeToSlave("0123456789abcdefghijklmno");
  fossil.waitForInput(kLine, monotonicNow() + kGenerous);
  EXPECT_EQ(fossilReadOnce(fossil, kLine, 10), "0123456789");
  EXPECT_EQ(fossilReadOnce(fossil, kLine, 10), "abcdefghij");
  EXPECT_EQ(fossilReadOnce(fossil, kLine, 10), "klmno");
  EXPECT_EQ(fossilReadOnce(fossil, kLine, 10), "");
}

TEST_F(PosixFossilTest, BlockCallsUseTheSegmentFromDiOn) {
  openLine();
  pty.writeToSlave("xyz");
  fossil.waitForInput(kLine, monotonicNow() + kGenerous);
  std::string memory(16, '.');
  std::vector<std::uint8_t> segment(memory.begin(), memory.end());
  // Count 8 at offset 5 with three bytes waiting: they land at offsets 5 to 7, ax tells 3, and the
  // five further places the count would allow stay untouched.
  Registers read = fossilRegisters(fossil::readBlock, kLine, 8, 5);
  fossil.call(read, segment);
  EXPECT_EQ(read.ax, 3);
  EXPECT_EQ(std::string(segment.begin(), segment.end()), ".....xyz........");

  const std::string outgoing = "----HELLO----";
  segment.assign(outgoing.begin(), outgoing.end());
  // Count 5 at offset 4 picks the word out of the dashes, which must not reach the line on either
  // side.
  Registers write = fossilRegisters(fossil::writeBlock, kLine, 5, 4);
  fossil.call(write, segment);
  EXPECT_EQ(write.ax, 5);
  EXPECT_EQ(pty.readFromSlave(5, kGenerous), "HELLO");
}

TEST_F(PosixFossilTest, BlockCallsStopAtTheEndOfTheSegment) {
  openLine();
  pty.writeToSlave("abcdef");
  fossil.waitForInput(kLine, monotonicNow() + kGenerous);
  std::vector<std::uint8_t> segment(4, '.');
  // From offset 2 a segment of 4 bytes has room for 2, so the count of 100 is cut to 2. The cut
  // has to come before bytes are taken from the line, or the remaining four would be lost to the
  // next read.
  Registers read = fossilRegisters(fossil::readBlock, kLine, 100, 2);
  fossil.call(read, segment);
  EXPECT_EQ(read.ax, 2);
  EXPECT_EQ(std::string(segment.begin(), segment.end()), "..ab");
  EXPECT_EQ(fossilReadOnce(fossil, kLine, 100), "cdef");
}

// An idle line and a port never opened give the same answer, a count of zero in ax, so a polling
// caller needs no separate case.
TEST_F(PosixFossilTest, ReadBlockWithNothingWaitingGivesZero) {
  openLine();
  EXPECT_EQ(fossilReadOnce(fossil, kLine, 100), "");
  Registers regs = fossilRegisters(fossil::readBlock, kUnopened, 100);
  std::vector<std::uint8_t> segment(100);
  fossil.call(regs, segment);
  EXPECT_EQ(regs.ax, 0);
}

// Reporting the full count lets a caller that repeats the write until its block is gone come to an
// end, although there is no line to take the bytes.
TEST_F(PosixFossilTest, WriteBlockOnAPortNotOpenTakesEverything) {
  std::vector<std::uint8_t> segment(20, 'x');
  Registers regs = fossilRegisters(fossil::writeBlock, kUnopened, 20);
  fossil.call(regs, segment);
  EXPECT_EQ(regs.ax, 20);
}

TEST_F(PosixFossilTest, ReadBlockAfterDeinitialiseGivesNothing) {
  openLine();
  pty.writeToSlave("late");
  // Makes sure the bytes are already waiting when the port closes, so the empty read shows that
  // they do not survive it.
  fossil.waitForInput(kLine, monotonicNow() + kGenerous);
  fossilCall(fossil, fossil::deinitialise, kLine);
  EXPECT_EQ(fossilReadOnce(fossil, kLine, 100), "");
}

TEST_F(PosixFossilTest, InputWaitingBeforeTheFirstCommandIsDiscarded) {
  pty.writeToSlave("OK");
  // The echo of the cooked line shows that the bytes are in its input before the port opens.
  ASSERT_EQ(pty.readFromSlave(2, kGenerous), "OK");
  openLine();
  // Raw now: what comes between the open and the command is no answer to it either.
  pty.writeToSlave("tail of an old report");
  // Waits until the stale text has reached the line. Were the command sent sooner, the text could
  // arrive after the discard and be read as part of the answer.
  fossil.waitForInput(kLine, monotonicNow() + kGenerous);
  ASSERT_EQ(fossilSend(fossil, kLine, "ATI2\r\n", kGenerous), 6u);
  EXPECT_EQ(pty.readFromSlave(6, kGenerous), "ATI2\r\n");
  pty.writeToSlave("ATI2\r\r\nOK\r\n");
  // Exactly the 11 bytes of the answer come back, 4 of command echo, 3 of line ends and 4 of
  // result. Any stale byte would push them along and fail the comparison.
  EXPECT_EQ(fossilReceive(fossil, kLine, 11, kGenerous), "ATI2\r\r\nOK\r\n");
}

// The discard belongs to the first write after an open and must not happen again: of the six bytes
// in the answer three are read, a second write follows, and the other three must still be there.
TEST_F(PosixFossilTest, OnlyTheFirstCommandAfterAnOpenDiscards) {
  openLine();
  ASSERT_EQ(fossilSend(fossil, kLine, "AT", kGenerous), 2u);
  pty.writeToSlave("answer");
  fossil.waitForInput(kLine, monotonicNow() + kGenerous);
  ASSERT_EQ(fossilReadOnce(fossil, kLine, 3), "ans");
  ASSERT_EQ(fossilSend(fossil, kLine, "I2\r\n", kGenerous), 4u);
  EXPECT_EQ(fossilReceive(fossil, kLine, 3, kGenerous), "wer");
}

// The two ways a port can end: by the caller's own call, or with the object while the port is
// still open.
enum class PortEnd { deinitialise, destroy };

class SettingsRestoreTest : public ::testing::TestWithParam<PortEnd> {};

TEST_P(SettingsRestoreTest, LeavesTheDeviceAsFound) {
  SignalWatch signals;
  FossilPtyPair pty;
  const termios found = pty.slaveSettings();
  {
    Diagnostics diagnostics;
    PosixFossil fossil(signals, tableWith(pty.slavePath()), diagnostics);
    ASSERT_EQ(fossilCall(fossil, fossil::initialise, kLine).ax, fossil::signature);
    // Guards the comparisons below, which would also hold if the driver had never touched the
    // settings.
    ASSERT_NE(pty.slaveSettings().c_lflag, found.c_lflag) << "the line was never made raw";
    if (GetParam() == PortEnd::deinitialise) {
      fossilCall(fossil, fossil::deinitialise, kLine);
      expectSameSettings(found, pty.slaveSettings());
    }
  }
  // With PortEnd::destroy this is the check of the destructor, which has run at the end of the
  // block. With PortEnd::deinitialise it shows that the destructor left the settings restored
  // earlier alone.
  expectSameSettings(found, pty.slaveSettings());
}

INSTANTIATE_TEST_SUITE_P(Ends, SettingsRestoreTest,
                         ::testing::Values(PortEnd::deinitialise, PortEnd::destroy),
                         [](const ::testing::TestParamInfo<PortEnd>& tested) {
                           return tested.param == PortEnd::deinitialise ? "Deinitialised"
                                                                        : "Destroyed";
                         });

struct FoundLine {
  speed_t speed;
  bool rtsCts;
};

class RawLineTest : public PosixFossilTest, public ::testing::WithParamInterface<FoundLine> {};

TEST_P(RawLineTest, OpenLineIsRawWithSpeedAndFlowControlAsFound) {
  termios found = pty.slaveSettings();
  cfsetispeed(&found, GetParam().speed);
  cfsetospeed(&found, GetParam().speed);
  if (GetParam().rtsCts) {
    found.c_cflag |= CRTSCTS;
  } else {
    // Cleared outright, so the case does not depend on what a new pseudo-terminal starts with.
    found.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  }
  // Has to come before the open, since these are the settings the driver is expected to find and
  // carry over.
  pty.setSlaveSettings(found);
  openLine();
  const termios open = pty.slaveSettings();
  expectRaw(open);
  EXPECT_EQ(cfgetispeed(&open), GetParam().speed);
  EXPECT_EQ(cfgetospeed(&open), GetParam().speed);
  EXPECT_EQ((open.c_cflag & CRTSCTS) != 0, GetParam().rtsCts);
}

INSTANTIATE_TEST_SUITE_P(Lines, RawLineTest,
                         ::testing::Values(FoundLine{B9600, true}, FoundLine{B115200, false},
                                           FoundLine{B2400, false}, FoundLine{B38400, true}),
                         [](const ::testing::TestParamInfo<FoundLine>& tested) {
                           // The speed constants are codes that need not equal the number in their
                           // name, so the text is chosen by comparison instead of being printed
                           // from the value.
                           const char* speed = tested.param.speed == B9600     ? "9600"
                                               : tested.param.speed == B115200 ? "115200"
                                               : tested.param.speed == B2400   ? "2400"
                                               : tested.param.speed == B38400  ? "38400"
                                                                               : "";
                           return std::string("At") + speed +
                                  (tested.param.rtsCts ? "WithRtsCts" : "WithoutFlowControl");
                         });

// Works on a structure alone, with no device, so it can combine flags a pseudo-terminal might not
// keep. Everything expectRaw checks starts out with the opposite setting, down to 7 data bits and
// CLOCAL and CREAD left off.
TEST(RawLineSettingsTest, ClearsEveryTranslationAndKeepsTheLineAsFound) {
  termios found{};
  found.c_iflag = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY |
                  INPCK | IMAXBEL;
  found.c_oflag = OPOST | ONLCR;
  found.c_lflag = ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN;
  found.c_cflag = CS7 | PARENB | PARODD | CSTOPB | HUPCL | CRTSCTS;
  // Gives each control character its own nonzero value. The zeros expected for VMIN and VTIME must
  // then come from the conversion, and a kept character that moved to another slot would show.
  for (std::size_t i = 0; i < NCCS; ++i) found.c_cc[i] = static_cast<cc_t>(i + 1);
  cfsetispeed(&found, B57600);
  cfsetospeed(&found, B57600);

  const termios raw = rawLineSettings(found);
  expectRaw(raw);
  EXPECT_EQ(cfgetispeed(&raw), B57600);
  EXPECT_EQ(cfgetospeed(&raw), B57600);
  for (tcflag_t kept : std::initializer_list<tcflag_t>{CSTOPB, HUPCL, CRTSCTS})
    EXPECT_NE(raw.c_cflag & kept, 0u) << kept;
  EXPECT_EQ(raw.c_cc[VINTR], found.c_cc[VINTR]);
  EXPECT_EQ(raw.c_cc[VSTART], found.c_cc[VSTART]);
}

TEST_F(PosixFossilTest, OpeningNeitherBlocksNorTakesTheControllingTerminal) {
  // Runs in a child because setsid changes the whole process. The exit code names the step that
  // failed: 2 for the new session, 3 for the open, 4 for a terminal that was acquired.
  support::ChildProcess child([this] {
    // A watchdog: an open that blocked ends the child by SIGALRM.
    alarm(10);
    if (setsid() < 0) return 2;
    Registers regs = fossilRegisters(fossil::initialise, kLine);
    PosixFossil standIn(signals, tableWith(pty.slavePath()), diagnostics);
    standIn.call(regs, {});
    // A session leader without a terminal acquires one by opening a tty without O_NOCTTY.
    if (regs.ax != fossil::signature) return 3;
    // /dev/tty can be opened only by a process that has a controlling terminal, so success here
    // means the driver's open took one.
    if (open("/dev/tty", O_RDWR | O_NOCTTY) >= 0) return 4;
    return 0;
  });
  // Far longer than the child's alarm of 10 seconds, so a blocked open is reported as an end by
  // signal and not as a child that never finished.
  const std::optional<int> ended = child.waitStatus(Millis(60'000));
  ASSERT_TRUE(ended);
  const int status = *ended;
  // The exit code has a meaning only if the child exited by itself, so this is settled first.
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PosixFossilTest, StatusOfAnIdleLineReportsOutputEmptyAndRoom) {
  openLine();
  const Registers idle = fossilCall(fossil, fossil::status, kLine);
  EXPECT_EQ(idle.ax & kQueueStatus, kIdleQueues);
  EXPECT_NE(idle.ax & fossil::alwaysSet, 0);

  pty.writeToSlave("R");
  fossil.waitForInput(kLine, monotonicNow() + kGenerous);
  EXPECT_NE(fossilCall(fossil, fossil::status, kLine).ax & fossil::inputWaiting, 0);
}

// Never opened and opened then closed must give the same word. The whole of ax is compared here,
// without the mask, so a stray bit would fail too.
TEST_F(PosixFossilTest, StatusOfAPortNotOpenReportsOutputEmpty) {
  EXPECT_EQ(fossilCall(fossil, fossil::status, kUnopened).ax, kIdleQueues | fossil::alwaysSet);
  openLine();
  fossilCall(fossil, fossil::deinitialise, kLine);
  EXPECT_EQ(fossilCall(fossil, fossil::status, kLine).ax, kIdleQueues | fossil::alwaysSet);
}

// The call that first meets the hang-up. Each must cope with it alone, and whatever it leaves
// behind must suit the calls that follow.
enum class FirstToNotice { readBlock, waitForInput, status };

class HungUpLineTest : public PosixFossilTest,
                       public ::testing::WithParamInterface<FirstToNotice> {};

TEST_P(HungUpLineTest, ReadsNothingTakesEverythingAndWaitsWithoutSpinning) {
  openLine();
  pty.writeToSlave("CONNECT");
  ASSERT_EQ(fossilReceive(fossil, kLine, 7, kGenerous), "CONNECT");
  // Closing the master hangs up the slave. From then on a poll of the slave returns at once with
  // POLLHUP, whether or not there is anything to read.
  pty.closeMaster();
  switch (GetParam()) {
    case FirstToNotice::readBlock:
      EXPECT_EQ(fossilReadOnce(fossil, kLine, 100), "");
      break;
    case FirstToNotice::waitForInput:
      fossil.waitForInput(kLine, monotonicNow() + kGenerous);
      break;
    case FirstToNotice::status:
      EXPECT_EQ(fossilCall(fossil, fossil::status, kLine).ax & kQueueStatus, kIdleQueues);
      break;
  }

  const Millis cpuBefore = threadCpuTime();
  // Up to this deadline the wait must sleep. The limit of half its length in processor time leaves
  // room for a slow machine but not for a loop.
  const Millis deadline = monotonicNow() + Millis{300};
  fossil.waitForInput(kLine, deadline);
  EXPECT_GE(monotonicNow(), deadline);
  // Sleeping, not polling a descriptor that is always ready.
  EXPECT_LT(threadCpuTime() - cpuBefore, Millis{150});

  EXPECT_EQ(fossilReadOnce(fossil, kLine, 100), "");
  std::vector<std::uint8_t> segment(100, 'x');
  Registers write = fossilRegisters(fossil::writeBlock, kLine, 100);
  fossil.call(write, segment);
  EXPECT_EQ(write.ax, 100);
  EXPECT_EQ(fossilCall(fossil, fossil::status, kLine).ax & kQueueStatus, kIdleQueues);
  // Nothing can drain any more and there is no live line to restore, yet both calls must return.
  fossil.waitForOutput(kLine, monotonicNow() + kGenerous);
  fossilCall(fossil, fossil::deinitialise, kLine);
}

INSTANTIATE_TEST_SUITE_P(Notices, HungUpLineTest,
                         ::testing::Values(FirstToNotice::readBlock, FirstToNotice::waitForInput,
                                           FirstToNotice::status),
                         [](const ::testing::TestParamInfo<FirstToNotice>& tested) {
                           switch (tested.param) {
                             case FirstToNotice::readBlock:
                               return "ReadBlock";
                             case FirstToNotice::waitForInput:
                               return "WaitForInput";
                             case FirstToNotice::status:
                               return "Status";
                           }
                           return "";
                         });

// There is no descriptor to wait on, but returning early would turn a caller's polling loop into a
// busy one.
TEST_F(PosixFossilTest, WaitForInputOnAPortNotOpenSleepsToTheDeadline) {
  const Millis deadline = monotonicNow() + Millis{50};
  fossil.waitForInput(kUnopened, deadline);
  EXPECT_GE(monotonicNow(), deadline);
}

TEST_F(PosixFossilTest, WaitForInputWakesWhenInputArrives) {
  openLine();
  // The write may come before or during the wait. Both orders must pass, since input already
  // queued ends a wait as well.
  std::thread caller([this] { pty.writeToSlave("RING"); });
  fossil.waitForInput(kLine, monotonicNow() + Millis{30'000});
  // Joined before the test goes on, because the thread uses the fixture's pseudo-terminal and a
  // thread still joinable when destroyed would terminate the program.
  caller.join();
  EXPECT_EQ(fossilReadOnce(fossil, kLine, 100), "RING");
}

// Three situations a wait can start from: a live line to watch, no port at all, and a line already
// known to be dead. A signal has to end each of them.
enum class WaitingPort { open, notOpen, hungUp };

class SignalWhileWaitingTest : public PosixFossilTest,
                               public ::testing::WithParamInterface<WaitingPort> {};

TEST_P(SignalWhileWaitingTest, EndsTheWaitWithRunInterrupted) {
  std::uint16_t port = kUnopened;
  if (GetParam() != WaitingPort::notOpen) {
    openLine();
    port = kLine;
  }
  if (GetParam() == WaitingPort::hungUp) {
    pty.closeMaster();
    // Lets the driver notice the hang-up first, so that the wait below starts on a line known to
    // be gone.
    EXPECT_EQ(fossilReadOnce(fossil, kLine, 100), "");
  }
  // In a threaded program raise delivers the signal to the calling thread, so the waiting thread's
  // system call is not the one interrupted. The wait must learn of the signal another way, and
  // also when it came before the wait began.
  std::thread sender([] { std::raise(SIGTERM); });
  std::optional<int> interrupted;
  const Millis deadline = monotonicNow() + Millis{60'000};
  try {
    fossil.waitForInput(static_cast<std::int16_t>(port), deadline);
  } catch (const RunInterrupted& interruption) {
    interrupted = interruption.signal;
  }
  sender.join();
  EXPECT_EQ(interrupted, SIGTERM);
  // A wait that ran its full 60 seconds and threw only then would pass the check above, but not
  // this one.
  EXPECT_LT(monotonicNow(), deadline) << "the signal did not end the wait";
}

INSTANTIATE_TEST_SUITE_P(Ports, SignalWhileWaitingTest,
                         ::testing::Values(WaitingPort::open, WaitingPort::notOpen,
                                           WaitingPort::hungUp),
                         [](const ::testing::TestParamInfo<WaitingPort>& tested) {
                           switch (tested.param) {
                             case WaitingPort::open:
                               return "Open";
                             case WaitingPort::notOpen:
                               return "NotOpen";
                             case WaitingPort::hungUp:
                               return "HungUp";
                           }
                           return "";
                         });

// A name that is no character device: the stand-in answers as a missing driver, says why, and
// writes nothing to it.
enum class NotADevice { regularFile, directory, fifo, socket, missing };

// The name becomes the test's suffix, and the reason is the text expected at the end of the
// diagnostic line.
struct RefusedCase {
  std::string name;
  NotADevice kind;
  std::string reason;
};

class RefusedDeviceTest : public ::testing::TestWithParam<RefusedCase> {
 protected:
  RefusedDeviceTest() {
    // mkdtemp writes the chosen name over the six X characters, so it needs an array it may change
    // and not a string literal.
    char pattern[] = "/tmp/korvex-device-XXXXXX";
    directory = mkdtemp(pattern);
    path = directory + "/line";
  }
  ~RefusedDeviceTest() override { std::filesystem::remove_all(directory); }

  // Kept out of the constructor because the ASSERT macros return from the function they stand in,
  // which a constructor does not allow.
  void make() {
    switch (GetParam().kind) {
      case NotADevice::regularFile: {
        // The stream is a temporary that ends with the statement, so the text is flushed and the
        // file closed before the driver looks at it.
        std::ofstream(path) << "the first bytes of a file\n";
        break;
      }
      case NotADevice::directory:
        std::filesystem::create_directory(path);
        break;
      case NotADevice::fifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
        break;
      case NotADevice::socket: {
        // bind creates the name in the file system. The descriptor is a member so that the socket
        // stays open for the whole test.
        socketFd.reset(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(bind(socketFd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        break;
      }
      case NotADevice::missing:
        break;
    }
  }

  std::string directory;
  std::string path;
  UniqueFd socketFd;
};

TEST_P(RefusedDeviceTest, IsAMissingDriverWithTheReasonAndNothingWritten) {
  make();
  SignalWatch signals;
  Diagnostics diagnostics;
  PortTable table = tableWith(path);
  // Points lock files at the test's own directory, where the final check can look for one named
  // after the last part of the path.
  table.lockDirectory = directory;
  PosixFossil fossil(signals, table, diagnostics);
  const Registers regs = fossilCall(fossil, fossil::initialise, kLine);
  EXPECT_NE(regs.ax, fossil::signature);
  EXPECT_EQ(fossilSend(fossil, kLine, "ATI2\r\n", kGenerous), 6u) << "swallowed, as by no port";
  fossilCall(fossil, fossil::deinitialise, kLine);
  // Exactly one line is expected although a write and a deinitialise followed the refusal, so
  // those must add nothing. Port 0 is shown as COM1, numbered from one.
  EXPECT_EQ(diagnostics.lines(),
            std::vector<std::string>{"korvex: COM1 is " + path + ": " + GetParam().reason});
  // Read back to show that the command, though reported as taken, never reached the file.
  if (GetParam().kind == NotADevice::regularFile) {
    std::ifstream file(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "the first bytes of a file\n");
  }
  EXPECT_FALSE(std::filesystem::exists(directory + "/LCK..line")) << "no lock for a refused name";
}

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedDeviceTest,
    ::testing::Values(RefusedCase{"RegularFile", NotADevice::regularFile, "not a character device"},
                      RefusedCase{"Directory", NotADevice::directory, "not a character device"},
                      RefusedCase{"Fifo", NotADevice::fifo, "not a character device"},
                      RefusedCase{"Socket", NotADevice::socket, "not a character device"},
                      RefusedCase{"Missing", NotADevice::missing, "No such file or directory"}),
    [](const auto& tested) { return tested.param.name; });

// With no path to show, the message has a form of its own instead of an empty place before the
// reason.
TEST(UnnamedPortTest, SaysThatNoDeviceIsNamed) {
  SignalWatch signals;
  Diagnostics diagnostics;
  PosixFossil fossil(signals, tableWith(""), diagnostics);
  EXPECT_NE(fossilCall(fossil, fossil::initialise, kLine).ax, fossil::signature);
  EXPECT_EQ(diagnostics.lines(), std::vector<std::string>{"korvex: COM1: no device named"});
}

// Clears the eight variables for the test and puts them back afterwards, so the settings of the
// machine neither affect the result nor get lost.
class PortTableEnvironmentTest : public ::testing::Test {
 protected:
  PortTableEnvironmentTest() {
    for (std::size_t port = 0; port < saved.size(); ++port) {
      // Copied into a string before the variable is removed, as the pointer from getenv need not
      // stay valid after that.
      if (const char* value = getenv(name(port).c_str())) saved[port] = value;
      unsetenv(name(port).c_str());
    }
  }
  ~PortTableEnvironmentTest() override {
    for (std::size_t port = 0; port < saved.size(); ++port) {
      // The optional keeps a variable that was unset apart from one set to an empty value, and
      // each returns to the state it had.
      if (saved[port]) {
        setenv(name(port).c_str(), saved[port]->c_str(), 1);
      } else {
        unsetenv(name(port).c_str());
      }
    }
  }
  static std::string name(std::size_t port) { return "KORVEX_COM" + std::to_string(port + 1); }

  std::array<std::optional<std::string>, 8> saved;
};

TEST_F(PortTableEnvironmentTest, EachPortIsItsVariableOrTheSerialPortOfItsNumber) {
  setenv("KORVEX_COM2", "tcp:modem.example:2323", 1);
  setenv("KORVEX_COM4", "/dev/ttyUSB0", 1);
  // Set but empty is not the same as unset: the port keeps an empty name and does not fall back to
  // /dev/ttyS7.
  setenv("KORVEX_COM8", "", 1);
  const PortTable table = PortTable::fromEnvironment();
  // Entry n belongs to the variable numbered n + 1 and falls back to the device numbered n:
  // KORVEX_COM3 is unset, so entry 2 is /dev/ttyS2.
  const std::array<std::string, 8> expected = {"/dev/ttyS0", "tcp:modem.example:2323",
                                               "/dev/ttyS2", "/dev/ttyUSB0",
                                               "/dev/ttyS4", "/dev/ttyS5",
                                               "/dev/ttyS6", ""};
  EXPECT_EQ(table.devices, expected);
}

}  // namespace
}  // namespace korvex
