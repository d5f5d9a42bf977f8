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

#include "text/run_error.h"

namespace korvex {
namespace {

using Readiness = OutputChannel::Readiness;

struct Pipe {
  Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    read = ends[0];
    write = ends[1];
  }
  ~Pipe() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
  int read = -1;
  int write = -1;
};

bool blocking(int fd) {
  return (fcntl(fd, F_GETFL) & O_NONBLOCK) == 0;
}

// SIGPIPE off while a test writes to a pipe without a reader, as the program has it.
struct NoSigpipe {
  NoSigpipe() { previous = signal(SIGPIPE, SIG_IGN); }
  ~NoSigpipe() { signal(SIGPIPE, previous); }
  void (*previous)(int);
};

TEST(DescriptorChannelTest, APipeNobodyReadsTakesWhatFitsAndNeverBlocksTheCallersDescriptor) {
  SignalWatch signals;
  Pipe pipe;
  fcntl(pipe.read, F_SETPIPE_SZ, 4096);
  DescriptorChannel channel(pipe.write, signals);
  const std::string screen(100000, 'x');
  const std::optional<std::size_t> first = channel.writeSome(screen);
  ASSERT_TRUE(first.has_value());
  EXPECT_GT(*first, 0u);
  EXPECT_LT(*first, screen.size());
  EXPECT_EQ(channel.writeSome(screen), std::optional<std::size_t>(0)) << "full: nothing, at once";
  EXPECT_EQ(channel.waitWritable(Millis(0)), Readiness::timedOut);
  EXPECT_TRUE(blocking(pipe.write)) << "the caller's descriptor keeps its flags";

  char drained[8192];
  EXPECT_GT(read(pipe.read, drained, sizeof drained), 0);
  EXPECT_EQ(channel.waitWritable(Millis(20000)), Readiness::writable);
}

TEST(DescriptorChannelTest, ASignalEndsTheWaitForRoomAndEveryWaitAfterIt) {
  SignalWatch signals;
  Pipe pipe;
  fcntl(pipe.read, F_SETPIPE_SZ, 4096);
  DescriptorChannel channel(pipe.write, signals);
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
  DescriptorChannel channel(pipe.write, signals);
  close(pipe.read);
  pipe.read = -1;
  EXPECT_EQ(channel.writeSome("lost"), std::nullopt);
}

TEST(DescriptorChannelTest, AFileTakesEverythingInOneWrite) {
  char pattern[] = "/tmp/korvex-channel-XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  {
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
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  {
    SignalWatch signals;
    DescriptorChannel channel(slave, signals);
    EXPECT_EQ(channel.writeSome("shown"), std::optional<std::size_t>(5));
    EXPECT_TRUE(blocking(slave));
  }
  char shown[16];
  EXPECT_EQ(read(master, shown, sizeof shown), 5);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace korvex
