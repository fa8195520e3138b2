// The RAR 2.0 method as the encoder needs it beyond the shared format
// constants of archive/format.h (alphabets, symbols, slot tables, coded
// ranges and length bonuses): the farthest distance it uses and the slot of
// a value.
#pragma once

#include <bit>
#include <cstdint>

#include "archive/format.h"

namespace pack {

// The farthest distance we use. The format reaches 0x100000, but one byte
// less keeps the source strictly inside the window for every decoder.
constexpr uint32_t kMaxDistance = kWindowSize - 1;

// Slot of a length value v (the length minus its class's base, 0..255).
// Above the first eight, lengths come four slots per power of two.
inline uint32_t LengthSlot(uint32_t v) {
    if (v < 8) return v;
    uint32_t k = static_cast<uint32_t>(std::bit_width(v)) - 1;
    return 4 * (k - 1) + ((v >> (k - 2)) & 3);
}

// Slot of a distance minus one (0..0xFFFFF): two slots per power of two up
// to 0x40000, then one per 0x10000.
inline uint32_t DistanceSlot(uint32_t d) {
    if (d < 4) return d;
    if (d >= 0x40000) return 36 + ((d - 0x40000) >> 16);
    uint32_t k = static_cast<uint32_t>(std::bit_width(d)) - 1;
    return 2 * k + ((d >> (k - 1)) & 1);
}
// Slot of a short-match distance minus one (0..255).
uint32_t ShortSlot(uint32_t d);

// The longest length up to `length` that a new match can code at distance;
// recent-distance matches reach no further. Both parsers cap their matches
// with it.
inline uint32_t CodableLength(uint32_t length, uint32_t distance) {
    uint32_t most = NewMatchBonus(distance) + kMaxNewMatchCoded;
    return length > most ? most : length;
}

}  // namespace pack
