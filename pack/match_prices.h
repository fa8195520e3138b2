// Prices of literals and matches under one set of symbol costs, laid out by
// length, so that the optimal parser prices each length of a match with a
// table lookup instead of working out its slot and class every time.
#pragma once

#include <cstdint>

#include "pack/format_tables.h"
#include "pack/symbol_costs.h"

namespace pack {

// The price of a length a class cannot code: large, yet safe to add to.
constexpr uint32_t kNoPrice = 1u << 28;

struct MatchPrices {
    uint32_t literal[256];
    uint32_t repeat;           // symbol 256
    uint32_t recentSymbol[5];  // symbols 257..260, by k = 1..4
    // Length symbol and extra bits, by length bonus and bytes produced.
    uint32_t recentLength[4][kMaxMatchLength + 1];
    uint32_t newLength[3][kMaxMatchLength + 1];
    uint32_t distanceSlot[kDistanceSymbols];     // slot code and extra bits
    uint32_t shortMatch[kMaxShortDistance + 1];  // by distance: symbol and extra bits
};

void PricesFromCosts(const SymbolCosts& c, MatchPrices* p);

// Distance part of a new match: its slot and the slot's extra bits.
inline uint32_t NewDistancePrice(const MatchPrices& p, uint32_t distance) {
    return p.distanceSlot[DistanceSlot(distance - 1)];
}

}  // namespace pack
