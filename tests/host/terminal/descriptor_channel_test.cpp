/*
 * Runs a DescriptorChannel over a pipe, a file and a pseudo-terminal and checks what its writes
 * and waits report. writeSome gives the number of bytes taken, zero when there is no room and
 * nullopt when the reader is gone; waitWritable tells whether room, the time-out or a signal ended
 * the wait. The SignalWatch is made before the channel that refers to it, and the tests keep
 * ownership of the descriptors they pass in.
 */
#include "host/terminal/descriptor_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/pipes.h"
#include "support/pseudo_terminal.h"
#include "text/run_error.h"

namespace korvex {
namespace {

using Readiness = OutputChannel::Readiness;
using support::Pipe;

// O_NONBLOCK belongs to the open file description, which duplicated descriptors share, so setting
// it through a duplicate would show here too.
bool blocking(int fd) {
  return (fcntl(fd, F_GETFL) & O_NONBLOCK) == 0;
}

// SIGPIPE off while a test writes to a pipe without a reader, as the program has it.
struct NoSigpipe {
  // By default SIGPIPE would end the whole test process at the write, before writeSome could
  // return anything.
  NoSigpipe() { previous = signal(SIGPIPE, SIG_IGN); }
  ~NoSigpipe() { signal(SIGPIPE, previous); }
  void (*previous)(int);
};

TEST(DescriptorChannelTest, APipeNobodyReadsTakesWhatFitsAndNeverBlocksTheCallersDescriptor) {
  SignalWatch signals;
  Pipe pipe;
  // A small pipe, so that the 100000 bytes cannot fit at once and the single read below makes room
  // again.
  fcntl(pipe.readEnd.get(), F_SETPIPE_SZ, 4096);
  DescriptorChannel channel(pipe.writeEnd.get(), signals);
  const std::string screen(100000, 'x');
  const std::optional<std::size_t> first = channel.writeSome(screen);
  ASSERT_TRUE(first.has_value());
  EXPECT_GT(*first, 0u);
  EXPECT_LT(*first, screen.size());
  EXPECT_EQ(channel.writeSome(screen), std::optional<std::size_t>(0)) << "full: nothing, at once";
  EXPECT_EQ(channel.waitWritable(Millis(0)), Readiness::timedOut);
  EXPECT_TRUE(blocking(pipe.writeEnd.get())) << "the caller's descriptor keeps its flags";

  char drained[8192];
  EXPECT_GT(read(pipe.readEnd.get(), drained, sizeof drained), 0);
  EXPECT_EQ(channel.waitWritable(Millis(20000)), Readiness::writable);
}

TEST(DescriptorChannelTest, ASignalEndsTheWaitForRoomAndEveryWaitAfterIt) {
  SignalWatch signals;
  Pipe pipe;
  fcntl(pipe.readEnd.get(), F_SETPIPE_SZ, 4096);
  DescriptorChannel channel(pipe.writeEnd.get(), signals);
  // Fills the pipe until a write takes nothing; without this the wait below could end with
  // writable instead of the signal.
  while (channel.writeSome(std::string(4096, 'x')).value_or(0) > 0) {
  }
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(channel.waitWritable(Millis(60000)), Readiness::interrupted);
  EXPECT_THROW(signals.check(), RunInterrupted) << "the run learns of it as well";
  EXPECT_EQ(channel.waitWritable(Millis(60000)), Readiness::interrupted) << "the signal stays";
}

TEST(DescriptorChannelTest, AReaderThatWentAwayEndsTheOutput) {
  NoSigpipe quiet;
  SignalWatch signals;
  Pipe pipe;
  DescriptorChannel channel(pipe.writeEnd.get(), signals);
  pipe.closeRead();
  EXPECT_EQ(channel.writeSome("lost"), std::nullopt);
}

TEST(DescriptorChannelTest, AFileTakesEverythingInOneWrite) {
  char pattern[] = "/tmp/korvex-channel-XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  {
    // The scope ends the channel before the test closes fd itself and reads the file back.
    SignalWatch signals;
    DescriptorChannel channel(fd, signals);
    const std::string screen(300000, 'y');
    EXPECT_EQ(channel.writeSome(screen), std::optional<std::size_t>(screen.size()));
  }
  close(fd);
  std::ifstream file(pattern, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}).size(), 300000u);
  std::filesystem::remove(pattern);
}

TEST(DescriptorChannelTest, ATerminalIsWrittenThroughADescriptorOfItsOwn) {
  support::PseudoTerminal pty;
  const int slave = pty.slave();
  {
    SignalWatch signals;
    DescriptorChannel channel(slave, signals);
    EXPECT_EQ(channel.writeSome("shown"), std::optional<std::size_t>(5));
    EXPECT_TRUE(blocking(slave));
  }
  // The text read includes the marker, so a size of 5 means that nothing came before "shown".
  EXPECT_EQ(pty.readUntil("shown", Millis(20000)).size(), 5u);
}

}  // namespace
}  // namespace korvex
