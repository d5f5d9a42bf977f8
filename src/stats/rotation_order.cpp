/*
 * Splits each given name into a base and an age, gathers the names by base, and puts out a base's
 * files by falling age where the first of them was given. Each index of the list comes out exactly
 * once. The bases are views into the caller's names, so the parsed table is used only while that
 * list stands unchanged.
 */
#include "stats/rotation_order.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace korvex::stats {

namespace {

struct RotationName {
  std::string_view base;
  unsigned age = 0;  // 0 for NAME itself, 1 for NAME.0 (as savelog numbers), 2 for NAME.1 ...
};

// At most one suffix comes off, and a name that is nothing but a suffix stays whole.
std::string_view withoutCompression(std::string_view name) {
  static constexpr std::array<std::string_view, 4> suffixes{".gz", ".xz", ".bz2", ".zst"};
  for (const std::string_view suffix : suffixes)
    if (name.size() > suffix.size() && name.ends_with(suffix))
      return name.substr(0, name.size() - suffix.size());
  return name;
}

// "NAME.7.gz" is NAME's seventh; anything else is a NAME of its own.
RotationName rotationName(std::string_view name) {
  const std::string_view plain = withoutCompression(name);
  const std::size_t dot = plain.rfind('.');
  // A number needs a file name before its dot: "app.", ".5" and "logs/.5" each stand alone. The
  // untouched name is returned, so "app.log.gz" is not put with "app.log".
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == plain.size() || plain[dot - 1] == '/')
    return {name, 0};
  const std::string_view digits = plain.substr(dot + 1);
  // Six digits at most keep the sum below within range and leave "app.20240131" a name of its own.
  // "app.0" passes, "app.01" does not.
  if (digits.size() > 6 || (digits.front() == '0' && digits.size() > 1) ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {name, 0};
  unsigned number = 0;
  for (const char c : digits) number = number * 10 + static_cast<unsigned>(c - '0');
  // "app.log.2.gz" gives the base "app.log" and the age 3.
  return {plain.substr(0, dot), number + 1};
}

}  // namespace

std::vector<FileToRead> readingOrder(const std::vector<std::string>& names) {
  // Standard input is never part of a set.
  std::vector<RotationName> parsed;
  parsed.reserve(names.size());
  for (const std::string& name : names)
    parsed.push_back(name == "-" ? RotationName{"", 0} : rotationName(name));

  std::unordered_map<std::string_view, std::vector<std::size_t>> sets;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] != "-") sets[parsed[i].base].push_back(i);

  std::vector<FileToRead> order;
  order.reserve(names.size());
  std::vector<bool> placed(names.size(), false);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (placed[i]) continue;
    if (names[i] == "-") {
      order.push_back({i, false});
      placed[i] = true;
      continue;
    }
    // The whole set is placed at once; its later names are then skipped by the check on `placed`.
    std::vector<std::size_t> members = sets[parsed[i].base];
    // Oldest first; files of one number keep the order given.
    std::stable_sort(members.begin(), members.end(),
                     [&](std::size_t a, std::size_t b) { return parsed[a].age > parsed[b].age; });
    bool first = true;
    for (const std::size_t member : members) {
      order.push_back({member, !first});
      placed[member] = true;
      first = false;
    }
  }
  return order;
}

}  // namespace korvex::stats
