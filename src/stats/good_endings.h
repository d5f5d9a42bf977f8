#pragma once

// Which disconnect reasons are good endings: a hang-up on purpose by either side, as each modem
// family's manual names them. Every other reason is a bad ending. Reasons match whatever their
// letter case, blanks and hyphens ("local hang-up" is "Local Hang Up").

#include <span>
#include <string_view>

namespace korvex::stats {

enum class ModemFamily { zyxel, usRoboticsCourier };

struct GoodEnding {
  ModemFamily family;
  std::string_view reason;  // as the manual writes it
  std::string_view why;     // who hung up, for the man page
};

// The table, family by family.
std::span<const GoodEnding> goodEndings();

std::string_view familyName(ModemFamily family);

bool isGoodEnding(ModemFamily family, std::string_view reason);

}  // namespace korvex::stats
