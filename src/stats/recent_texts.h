#pragma once

// Remembers what the last texts looked up in a map (reasons, protocols) were found as, so that a
// log's few such texts are found again without hashing each into the map and dividing by its
// size. A text's place is a mix of its size and its first and last eight bytes, in a table of a
// power of two places; a text whose place another text took is looked up in the map again.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "stats/byte_bits.h"

namespace korvex::stats {

template <typename Value>
class RecentTexts {
 public:
  // What `text` was remembered as; nullptr when it was not, or another text took its place.
  const Value* find(std::string_view text) const {
    const Place& place = places_[placeOf(text)];
    return place.used && place.text == text ? &place.value : nullptr;
  }

  void remember(std::string_view text, const Value& value) {
    Place& place = places_[placeOf(text)];
    place.text.assign(text);
    place.value = value;
    place.used = true;
  }

 private:
  static constexpr unsigned placeBits = 6;

  struct Place {
    std::string text;
    Value value{};
    bool used = false;
  };

  static std::size_t placeOf(std::string_view text) {
    std::uint64_t mix = text.size();
    if (text.size() >= wordbits::block) {
      mix ^= wordbits::load(text.data()) ^
             std::rotl(wordbits::load(text.data() + text.size() - wordbits::block), 29);
    } else {
      for (const char c : text) mix = mix * 131 + static_cast<unsigned char>(c);
    }
    return static_cast<std::size_t>((mix * 0x9E3779B97F4A7C15ULL) >> (64 - placeBits));
  }

  std::array<Place, std::size_t{1} << placeBits> places_{};
};

}  // namespace korvex::stats
