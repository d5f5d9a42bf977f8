/*
 * Answers the driver's register calls and the log's file calls from memory, with time that passes
 * only in the simulated clock. A loaded reply leaves through TrickleFossil::call one byte at a
 * time. Once it is used up, waitForInput moves the shared clock straight to the deadline, so
 * waiting for more input costs no real time.
 */
#include "bench_fakes.h"

namespace korvex::bench {

namespace {

constexpr std::int32_t kHundredthsPerDay = 24 * 60 * 60 * 100;
constexpr std::int32_t kTenInTheMorning = 10 * 60 * 60 * 100;

constexpr std::uint8_t kStatus = 0x03;
constexpr std::uint8_t kInitialise = 0x04;
constexpr std::uint8_t kReadBlock = 0x18;
constexpr std::uint8_t kWriteBlock = 0x19;
constexpr std::uint16_t kOutputEmptyWithRoom = 0x6008;
constexpr std::uint16_t kSignature = 0x1954;

// Edits the string held in MemoryLogFiles::files in place, so a handle must not outlive its map
// entry.
class MemoryLogFile : public LogFile {
 public:
  explicit MemoryLogFile(std::string& bytes) : bytes_(bytes) {}

  std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }
  std::string read(std::int64_t offset, std::size_t count) override {
    return bytes_.substr(static_cast<std::size_t>(offset), count);
  }
  void writeAt(std::int64_t offset, std::string_view data) override {
    const std::size_t at = static_cast<std::size_t>(offset);
    // Grows the string first, because replace throws when its start lies past the end. Writing 2
    // bytes at offset 5 of a 3-byte file gives 7 bytes, with zeros at 3 and 4.
    if (bytes_.size() < at + data.size()) bytes_.resize(at + data.size());
    bytes_.replace(at, data.size(), data);
  }
  void append(std::string_view data) override { bytes_.append(data); }

 private:
  std::string& bytes_;
};

}  // namespace

std::int32_t SteppingClock::timeOfDay() {
  // Milliseconds become hundredths of a second; after 14 simulated hours the sum reaches a full
  // day and wraps to 0.
  return static_cast<std::int32_t>((kTenInTheMorning + now_.count() / 10) % kHundredthsPerDay);
}

void TrickleFossil::call(Registers& regs, std::span<std::uint8_t> segment) {
  switch (regs.ah()) {
    case kInitialise:
      regs.ax = kSignature;
      break;
    case kStatus:
      regs.ax = kOutputEmptyWithRoom;
      break;
    case kReadBlock: {
      // Without room in the caller's buffer the read reports 0 bytes and next_ stays put, so no
      // byte of the reply is lost.
      const bool room = regs.cx > 0 && regs.di < segment.size();
      const bool waiting = next_ < reply_.size();
      regs.ax = room && waiting ? 1 : 0;
      if (regs.ax == 1) segment[regs.di] = static_cast<std::uint8_t>(reply_[next_++]);
      break;
    }
    case kWriteBlock:
      regs.ax = regs.cx;
      break;
    default:
      break;
  }
}

void TrickleFossil::waitForInput(std::int16_t, Millis deadline) {
  if (next_ >= reply_.size()) clock_.advanceTo(deadline);
}

std::unique_ptr<LogFile> MemoryLogFiles::open(const std::string& path, Sharing) {
  auto found = files.find(path);
  if (found == files.end()) return nullptr;
  return std::make_unique<MemoryLogFile>(found->second);
}

}  // namespace korvex::bench
