/*
 * Turns error numbers into messages and failures into exceptions. A numbered error may carry the
 * host's reason beside its number, while a host failure has a reason and no number;
 * HostReason::text() words the reason for both.
 */
#include "text/run_error.h"

#include <cstring>

namespace korvex {

namespace {

struct ErrorText {
  int number;
  std::string_view text;
};

constexpr ErrorText errorTexts[] = {
    {error::illegalFunctionCall, "Illegal function call"},
    {error::overflow, "Overflow"},
    {error::deviceTimeout, "Device timeout"},
    {error::badFileName, "Bad file name or number"},
    {error::diskFull, "Disk full"},
    {error::tooManyFiles, "Too many files"},
    {error::permissionDenied, "Permission denied"},
    {error::featureUnavailable, "Feature unavailable"},
    {error::pathFileAccess, "Path/File access error"},
    {error::pathNotFound, "Path not found"},
    // The program's own ends, beyond the interpreter's numbers.
    {error::emptyReply, "No response from modem."},
    {error::helpRequest, "Help requested"},
};

}  // namespace

std::string_view errorText(int number) {
  for (const auto& [known, text] : errorTexts) {
    if (known == number) return text;
  }
  return "Unprintable error";
}

const char* RunError::what() const noexcept {
  // data() serves as a C string only because every view that errorText() returns covers a whole
  // literal, with its terminating NUL right behind. A view cut from a longer string would run on
  // past its end.
  return errorText(number_).data();
}

std::string HostReason::text() const {
  // A nonzero systemError hides any detail given with it.
  std::string reason = systemError != 0 ? std::string(std::strerror(systemError)) : detail;
  return subject.empty() ? reason : subject + ": " + reason;
}

void raiseError(int number) {
  throw RunError(number);
}

void raiseHostError(int number, HostReason reason) {
  throw RunError(number, std::move(reason));
}

void raiseHostFailure(HostReason reason) {
  throw HostFailure(std::move(reason));
}

}  // namespace korvex
