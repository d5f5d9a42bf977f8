/*
 * Simulates a clock, a FOSSIL driver and a set of log files in memory, so that tests control time,
 * input and failures. The driver reads the clock: scheduled bytes become readable once the elapsed
 * time reaches theirs, and its waits move the clock forward instead of sleeping. Opened log files
 * hold a reference to the FakeLogFiles that made them and work on its map, so contents outlast a
 * handle, handles on one path share them, and the FakeLogFiles must outlive its handles.
 */
#include "support/fakes.h"

#include <algorithm>

#include "text/run_error.h"

namespace korvex::support {

// Scripted readings are used up first and leave the clock alone. After that the reading is the
// start value plus elapsed hundredths: 100 at zero and 250 ms elapsed give 125. The step is added
// afterwards, so it shows from the next reading on.
std::int32_t FakeClock::timeOfDay() {
  if (!scriptedReadings.empty()) {
    std::int32_t reading = scriptedReadings.front();
    scriptedReadings.pop_front();
    return reading;
  }
  auto reading = static_cast<std::int32_t>((dayAtZero_ + now_.count() / 10) % kHundredthsPerDay);
  dayAtZero_ = (dayAtZero_ + stepPerReading) % kHundredthsPerDay;
  return reading;
}

void FakeClock::sleepFor(Millis span) {
  now_ += span;
  totalSlept += span;
}

// Works back to the value at elapsed time zero. The remainder can be negative, hence the added
// day: value 5 after 100 ms gives -5, stored as five hundredths before midnight, and the next
// unscripted reading is 5 again.
void FakeClock::setTimeOfDay(std::int32_t value) {
  dayAtZero_ = static_cast<std::int32_t>(
      ((value - now_.count() / 10) % kHundredthsPerDay + kHundredthsPerDay) % kHundredthsPerDay);
}

void FakeFossil::arrive(Millis at, std::string bytes) {
  pending_.emplace(at, std::move(bytes));
}

std::size_t FakeFossil::inputWaiting() const {
  std::size_t waiting = input_.size();
  for (auto it = pending_.begin(); it != pending_.end() && it->first <= clock_.elapsed(); ++it) {
    waiting += it->second.size();
  }
  return waiting;
}

void FakeFossil::call(Registers& regs, std::span<std::uint8_t> segment) {
  while (!pending_.empty() && pending_.begin()->first <= clock_.elapsed()) {
    input_ += pending_.begin()->second;
    pending_.erase(pending_.begin());
  }
  // Each queued number fails one call of that function. The error leaves before the call is
  // recorded, so `calls` lacks it, but input that was due has already been moved to input_.
  if (auto failing = failures.find(regs.ah());
      failing != failures.end() && !failing->second.empty()) {
    int number = failing->second.front();
    failing->second.pop_front();
    raiseError(number);
  }
  // Copies the registers before the switch overwrites ax; the function number is read from
  // record.in later.
  FossilCall record{regs, regs, {}};
  switch (regs.ah()) {
    case fossil::initialise:
      regs.ax = initialiseAnswer;
      break;
    case fossil::deinitialise:
      break;
    case fossil::status: {
      bool empty = !outputEmpty || outputEmpty();
      regs.ax = static_cast<std::uint16_t>((empty ? fossil::outputEmpty : 0) | fossil::roomToWrite |
                                           fossil::alwaysSet);
      break;
    }
    case fossil::readBlock: {
      // Limited by the waiting bytes, the size asked for and the room behind di, which must lie
      // within the segment. With 10 waiting and cx 4, 4 are copied and 6 stay for the next read.
      std::size_t count = std::min<std::size_t>({input_.size(), regs.cx, segment.size() - regs.di});
      std::copy_n(input_.begin(), count, segment.begin() + regs.di);
      input_.erase(0, count);
      regs.ax = static_cast<std::uint16_t>(count);
      break;
    }
    case fossil::writeBlock: {
      std::size_t offered = std::min<std::size_t>(regs.cx, segment.size() - regs.di);
      std::size_t count = take ? std::min(take(offered), offered) : offered;
      record.taken.assign(reinterpret_cast<const char*>(segment.data()) + regs.di, count);
      received += record.taken;
      regs.ax = static_cast<std::uint16_t>(count);
      break;
    }
    default:
      break;
  }
  record.out = regs;
  calls.push_back(record);
  // Comes last, so that the callback finds this write already in `calls` and `received`.
  if (record.in.ah() == fossil::writeBlock && onWrite && !record.taken.empty())
    onWrite(record.taken);
}

// Returns at once when input is due; otherwise jumps to the next arrival or the deadline,
// whichever is earlier.
void FakeFossil::waitForInput(std::int16_t, Millis deadline) {
  ++waitsForInput;
  if (inputWaiting() > 0) return;
  Millis next = pending_.empty() ? deadline : std::min(deadline, pending_.begin()->first);
  clock_.advanceTo(next);
}

// Moves on by at most 10 ms, so a caller that polls the output status sees time pass between its
// polls.
void FakeFossil::waitForOutput(std::int16_t, Millis deadline) {
  ++waitsForOutput;
  clock_.advanceTo(std::min(deadline, clock_.elapsed() + Millis(10)));
}

std::vector<std::uint8_t> FakeFossil::functions() const {
  std::vector<std::uint8_t> list;
  for (const FossilCall& call : calls) list.push_back(call.in.ah());
  return list;
}

class FakeLogFile : public LogFile {
 public:
  FakeLogFile(FakeLogFiles& files, std::string path) : files_(files), path_(std::move(path)) {
    ++files_.openNow;
  }
  ~FakeLogFile() override { --files_.openNow; }

  std::int64_t size() override { return static_cast<std::int64_t>(bytes().size()); }
  std::string read(std::int64_t offset, std::size_t count) override {
    return bytes().substr(static_cast<std::size_t>(offset), count);
  }
  void lockForEntry() override { ++files_.entryLocks; }
  bool appendOnly() override { return files_.appendOnly.contains(path_); }
  bool writeOverEnd(std::int64_t from, std::int64_t end, std::string_view data) override {
    if (appendOnly() || from < 0 || end < from || end > size()) {
      raiseError(error::illegalFunctionCall);
    }
    // Runs before the size is compared, so a hook that changes the file's length makes this write
    // return false.
    if (files_.beforeWrite) files_.beforeWrite(bytes());
    // Like the host: nothing written where the end moved since the caller saw it.
    if (size() != end) return false;
    std::size_t inPlace = std::min(data.size(), static_cast<std::size_t>(end - from));
    // The overhang goes first: if the disk is full, the error leaves the old bytes untouched. With
    // from 90, end 100 and 15 bytes, 5 are appended and 10 replaced.
    if (inPlace < data.size()) grow(data.substr(inPlace));
    bytes().replace(static_cast<std::size_t>(from), inPlace, data.substr(0, inPlace));
    return true;
  }
  void append(std::string_view data) override {
    if (files_.beforeWrite) files_.beforeWrite(bytes());
    grow(data);
  }

 private:
  void grow(std::string_view data) {
    if (files_.diskRoom) {
      if (*files_.diskRoom < data.size()) raiseError(error::diskFull);
      *files_.diskRoom -= data.size();
    }
    bytes().append(data);
  }

  std::string& bytes() { return files_.files[path_]; }

  FakeLogFiles& files_;
  std::string path_;
};

// The attempt is recorded even if it fails. A scripted failure comes before the check for
// existence, and a missing file gives null, not an error.
std::unique_ptr<LogFile> FakeLogFiles::open(const std::string& path, Sharing sharing) {
  opens.emplace_back(path, sharing);
  if (auto failure = openFailures.find(path);
      failure != openFailures.end() && !failure->second.empty()) {
    int number = failure->second.front();
    failure->second.pop_front();
    raiseError(number);
  }
  if (!files.contains(path)) return nullptr;
  if (auto held = heldByOthers.find(path); held != heldByOthers.end()) {
    if (held->second == Sharing::denyWrite || sharing == Sharing::denyWrite) {
      raiseError(error::permissionDenied);
    }
  }
  return std::make_unique<FakeLogFile>(*this, path);
}

// Unlike the queued open failures, a create failure is not used up and strikes each time. An
// existing file keeps its content.
void FakeLogFiles::create(const std::string& path) {
  if (auto failure = createFailures.find(path); failure != createFailures.end()) {
    raiseError(failure->second);
  }
  files.try_emplace(path);
}

}  // namespace korvex::support
