#pragma once

// The lines a run leaves for standard error: what failed on the host and the system's reason,
// or why a run ended as it did, one line each ("korvex: /var/log/fido/system.log: No such file
// or directory", "korvex: ended by SIGTERM"). The screen, the log and the exit codes are the DOS
// program's; these lines are the host's addition, written by the program's entry once the
// screen has been given back. Every fixed wording of them stands in one table below, which the
// manual's list of diagnostics follows.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "text/run_error.h"

namespace korvex {

namespace diagnostic {
inline constexpr std::string_view noAnswer = "no answer from the modem on";
inline constexpr std::string_view answeredError = "the modem answered ERROR to";
inline constexpr std::string_view endedBy = "ended by";
inline constexpr std::string_view wentAway = "went away";
inline constexpr std::string_view notACharacterDevice = "not a character device";
inline constexpr std::string_view inUse = "in use by another program";
inline constexpr std::string_view lockedBy = "locked by process";
inline constexpr std::string_view holdsNoProcessId = "holds no process id";
inline constexpr std::string_view inUseExclusive = "in use by another program (exclusive mode)";
inline constexpr std::string_view lockCannotBeRead = "cannot be read";
inline constexpr std::string_view lockNotRegular = "is not a regular file";
inline constexpr std::string_view lockTakenOver = "is being taken over by another program";
inline constexpr std::string_view staleLockOfOtherUser = "of another user cannot be removed";
inline constexpr std::string_view lockKeepsChanging = "keeps changing";
inline constexpr std::string_view lockTakenMeanwhile = "was taken meanwhile";
inline constexpr std::string_view invalidPort = "invalid port";
inline constexpr std::string_view noConnectionWithin = "no connection within";
inline constexpr std::string_view nameServiceSilent = "no answer from the name service in time";
inline constexpr std::string_view closedByServer = "closed by the server";
inline constexpr std::string_view noDeviceNamed = "no device named";
inline constexpr std::string_view noPortWord = "not a device path or a network address";
inline constexpr std::string_view lineTakesNothing = "the line has taken nothing for";
inline constexpr std::string_view logLocked = "locked by another program for 5 seconds";
inline constexpr std::string_view noLogNamed = "no log file named";
inline constexpr std::string_view logNameHoldsNul = "the name holds a NUL byte";
inline constexpr std::string_view logIsFifo = "a FIFO, not a file";
inline constexpr std::string_view logIsSocket = "a socket, not a file";
inline constexpr std::string_view logIsDirectory = "a directory, not a file";
inline constexpr std::string_view logIsBlockDevice = "a block device, not a file";
inline constexpr std::string_view logNotRegular = "not a regular file";
inline constexpr std::string_view logDanglingLink = "a symbolic link to a file that does not exist";
inline constexpr std::string_view logEndHeld = "its end held by another KORVEX run for 5 seconds";
inline constexpr std::string_view logTookPart = "the disk took only part of the entry";
inline constexpr std::string_view logKeptReplaced = "replaced again and again for 5 seconds";
inline constexpr std::string_view logRemovedMeanwhile = "removed while it was created";
}  // namespace diagnostic

// Every fixed wording of the lines, as the manual lists them.
inline constexpr std::array diagnosticTexts = {
    diagnostic::noAnswer,
    diagnostic::answeredError,
    diagnostic::endedBy,
    diagnostic::wentAway,
    diagnostic::notACharacterDevice,
    diagnostic::inUse,
    diagnostic::lockedBy,
    diagnostic::holdsNoProcessId,
    diagnostic::inUseExclusive,
    diagnostic::lockCannotBeRead,
    diagnostic::lockNotRegular,
    diagnostic::lockTakenOver,
    diagnostic::staleLockOfOtherUser,
    diagnostic::lockKeepsChanging,
    diagnostic::lockTakenMeanwhile,
    diagnostic::closedByServer,
    diagnostic::invalidPort,
    diagnostic::noConnectionWithin,
    diagnostic::nameServiceSilent,
    diagnostic::noDeviceNamed,
    diagnostic::noPortWord,
    diagnostic::lineTakesNothing,
    diagnostic::logLocked,
    diagnostic::noLogNamed,
    diagnostic::logNameHoldsNul,
    diagnostic::logIsFifo,
    diagnostic::logIsSocket,
    diagnostic::logIsDirectory,
    diagnostic::logIsBlockDevice,
    diagnostic::logNotRegular,
    diagnostic::logDanglingLink,
    diagnostic::logEndHeld,
    diagnostic::logTookPart,
    diagnostic::logKeptReplaced,
    diagnostic::logRemovedMeanwhile,
};

// The name of a signal that ends a run ("SIGTERM"); "signal N" for one without a name here.
std::string signalName(int signal);

// "COM1 (/dev/ttyS1)": a port and its device as the host names it; the port alone where the
// device is not known.
std::string portAndDevice(int portNumber, std::string_view device);

// The reasons of the ends that the host does not report itself.
HostReason noAnswerReason(int portNumber, std::string_view device, long seconds);
HostReason answeredErrorReason(std::string_view command);
HostReason endedByReason(int signal);
HostReason wentAwayReason(int portNumber, std::string_view device);

class Diagnostics {
 public:
  // A reason already noted (the same failure met again on the way out) is not noted twice.
  void note(const HostReason& reason);
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace korvex
