// The RAR 2.0 method's symbol layout as the encoder needs it: the main
// alphabet's classes, the length and distance slot tables, and the length
// bonuses the decoder adds for long distances. The slot tables themselves are
// the decoder's (unpack/symbol_tables.h): one format, one set of tables.
#pragma once

#include <cstdint>

#include "unpack/symbol_tables.h"

namespace pack {

constexpr uint32_t kMainSymbols = 298;
constexpr uint32_t kDistanceSymbols = 48;
constexpr uint32_t kRecentLengthSymbols = 28;
constexpr uint32_t kLengthCodeSymbols = 19;
constexpr uint32_t kLzListSize = kMainSymbols + kDistanceSymbols + kRecentLengthSymbols;  // 374
constexpr uint32_t kMaxCodeLength = 15;

constexpr uint32_t kRepeatSymbol = 256;
constexpr uint32_t kFirstRecentSymbol = 257;   // 257..260: recent distance 1..4
constexpr uint32_t kFirstShortSymbol = 261;    // 261..268: two bytes at distance 1..256
constexpr uint32_t kNewTablesSymbol = 269;
constexpr uint32_t kFirstMatchSymbol = 270;    // 270..297: new match, by length slot

constexpr uint32_t kWindowSize = 0x100000;
// The farthest distance we use. The format reaches 0x100000, but one byte
// less keeps the source strictly inside the window for every decoder.
constexpr uint32_t kMaxDistance = kWindowSize - 1;
constexpr uint32_t kMaxMatchLength = 260;
constexpr uint32_t kMinNewMatchCoded = 3;     // coded length of a new match: 3..258
constexpr uint32_t kMaxNewMatchCoded = 258;
constexpr uint32_t kMinRecentCoded = 2;       // coded length of a recent match: 2..257
constexpr uint32_t kMaxRecentCoded = 257;
constexpr uint32_t kMaxShortDistance = 256;


// Length bonus of new matches: +1 from 0x2000, +1 more from 0x40000.
inline uint32_t NewMatchBonus(uint32_t distance) {
    return (distance >= 0x2000 ? 1u : 0u) + (distance >= 0x40000 ? 1u : 0u);
}

// Recent-distance matches get the same two and +1 from 0x101.
inline uint32_t RecentMatchBonus(uint32_t distance) {
    return NewMatchBonus(distance) + (distance >= 0x101 ? 1u : 0u);
}

// Slot of a length value v (the length minus its class's base, 0..255).
uint32_t LengthSlot(uint32_t v);
// Slot of a distance minus one (0..0xFFFFF).
uint32_t DistanceSlot(uint32_t d);
// Slot of a short-match distance minus one (0..255).
uint32_t ShortSlot(uint32_t d);

}  // namespace pack
