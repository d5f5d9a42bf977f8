/*
 * Decides whether a modem's disconnect reason was a hang-up on purpose by searching a small
 * constant table, and hands out that table and the families' names. A reason is compared only with
 * the rows of its own family, by a comparison that skips separators as it goes and so needs no
 * normalised copies.
 */
#include "stats/good_endings.h"

#include <array>

namespace korvex::stats {

namespace {

constexpr std::array<GoodEnding, 7> table{{
    {ModemFamily::zyxel, "Local Hang Up", "this side hung up"},
    {ModemFamily::zyxel, "Remote Hang Up", "the other side hung up"},
    {ModemFamily::usRoboticsCourier, "DTR dropped", "this side's computer dropped DTR"},
    {ModemFamily::usRoboticsCourier, "Escape code", "this side sent the +++ escape code"},
    {ModemFamily::usRoboticsCourier, "LD received",
     "the other modem sent an MNP Link Disconnect request"},
    {ModemFamily::usRoboticsCourier, "DISC", "the other modem sent a V.42 Disconnect frame"},
    {ModemFamily::usRoboticsCourier, "GSTN Clear Down",
     "a call without error control ended by DTR dropped at one side"},
}};

char folded(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool ignored(char c) {
  return c == ' ' || c == '-';
}

// Equal but for letter case, blanks and hyphens.
bool sameReason(std::string_view a, std::string_view b) {
  // The two cursors move independently: for "local hang-up" and "Local Hang Up" the hyphen and the
  // blank are both skipped before the u, and the cursors run out together.
  std::size_t i = 0;
  std::size_t j = 0;
  while (true) {
    while (i < a.size() && ignored(a[i])) ++i;
    while (j < b.size() && ignored(b[j])) ++j;
    // A mere prefix is no match: "DISC" against "DISCO" leaves a letter on one side and gives
    // false.
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (folded(a[i]) != folded(b[j])) return false;
    ++i;
    ++j;
  }
}

}  // namespace

std::span<const GoodEnding> goodEndings() {
  return table;
}

std::string_view familyName(ModemFamily family) {
  switch (family) {
    case ModemFamily::zyxel:
      return "ZyXEL";
    case ModemFamily::usRoboticsCourier:
      return "USRobotics Courier";
  }
  return "";
}

bool isGoodEnding(ModemFamily family, std::string_view reason) {
  for (const GoodEnding& good : table)
    if (good.family == family && sameReason(good.reason, reason)) return true;
  return false;
}

}  // namespace korvex::stats
