#include "host/stats/presentation.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string_view>

namespace korvex::stats {

namespace {

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool namesUtf8(std::string_view name) {
  std::string folded;
  for (const char c : name) {
    if (c != '-' && c != '_')
      folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  return folded.find("utf8") != std::string::npos;
}

// The character set of the locale the environment names.
bool localeIsUtf8() {
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    utf8 = namesUtf8(nl_langinfo(CODESET));
  } else {
    // A locale that is named but not installed: its name still says what the terminal shows.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      if (set(name)) {
        utf8 = namesUtf8(std::getenv(name));
        break;
      }
    }
  }
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}

}  // namespace

Presentation hostPresentation(int fd) {
  Presentation how;
  how.utf8 = localeIsUtf8();
  const char* term = std::getenv("TERM");
  how.colour = isatty(fd) == 1 && term != nullptr && *term != '\0' &&
               std::string_view(term) != "dumb" && !set("NO_COLOR");
  return how;
}

}  // namespace korvex::stats
