#include "text/run_error.h"

#include <cstring>

namespace korvex {

std::string_view errorText(int number) {
  switch (number) {
    case error::illegalFunctionCall:
      return "Illegal function call";
    case error::overflow:
      return "Overflow";
    case error::deviceTimeout:
      return "Device timeout";
    case error::badFileName:
      return "Bad file name or number";
    case error::diskFull:
      return "Disk full";
    case error::tooManyFiles:
      return "Too many files";
    case error::permissionDenied:
      return "Permission denied";
    case error::featureUnavailable:
      return "Feature unavailable";
    case error::pathFileAccess:
      return "Path/File access error";
    case error::pathNotFound:
      return "Path not found";
    case error::emptyReply:
      return "No response from modem.";
    case error::helpRequest:
      return "Help requested";
    default:
      return "Unprintable error";
  }
}

const char* RunError::what() const noexcept {
  return errorText(number_).data();
}

std::string HostReason::text() const {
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
