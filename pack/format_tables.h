// The RAR 2.0 method as the encoder needs it beyond the shared format
// constants of archive/format.h (alphabets, symbols, slot tables, coded
// ranges and length bonuses): the farthest distance it uses and the slot of
// a value.
#pragma once

#include <cstdint>

#include "archive/format.h"

namespace pack {

// The farthest distance we use. The format reaches 0x100000, but one byte
// less keeps the source strictly inside the window for every decoder.
constexpr uint32_t kMaxDistance = kWindowSize - 1;

// Slot of a length value v (the length minus its class's base, 0..255).
uint32_t LengthSlot(uint32_t v);
// Slot of a distance minus one (0..0xFFFFF).
uint32_t DistanceSlot(uint32_t d);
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
