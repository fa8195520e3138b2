// Bit costs of the three LZ alphabets under a set of code lengths, symbol
// statistics of a token run, and the choice of the cheapest symbol class for
// a match given the decoder's match history.
#pragma once

#include <cstdint>

#include "pack/format_tables.h"
#include "pack/lz_token.h"

namespace pack {

struct SymbolStats {
    uint32_t main[kMainSymbols];
    uint32_t distance[kDistanceSymbols];
    uint32_t recent[kRecentLengthSymbols];
};

// Code lengths of one block: entries 0..297 main, 298..345 distance slots,
// 346..373 recent lengths, in the layout of the table header.
struct BlockLengths {
    uint8_t list[kLzListSize];
};

// Costs in bits for parsing; every symbol has a finite cost.
struct SymbolCosts {
    uint32_t main[kMainSymbols];
    uint32_t distance[kDistanceSymbols];
    uint32_t recent[kRecentLengthSymbols];
};

void ClearStats(SymbolStats* s);
void AddStats(SymbolStats* into, const SymbolStats& from);
void CountToken(SymbolStats* s, const LzToken& t);
// Takes back a CountToken of the same token.
void UncountToken(SymbolStats* s, const LzToken& t);

// Costs from code lengths; symbols without a code are priced as the longest
// code in their alphabet, so that a parse can still try them.
void CostsFromLengths(const BlockLengths& lengths, SymbolCosts* costs);
// A neutral start for a stream without statistics yet.
void DefaultCosts(SymbolCosts* costs);

// The block's code lengths for these statistics, limited to 15 bits. Symbol
// 269 always gets a code, so that a later block can switch tables.
void LengthsFromStats(const SymbolStats& s, BlockLengths* lengths);

// Bits of the block's symbols coded with `lengths`, header excluded.
uint64_t StatsBits(const SymbolStats& s, const BlockLengths& lengths);

uint32_t LiteralCost(const SymbolCosts& c, uint8_t byte);

// Everything about coding matches at one distance that does not depend on
// the length, so that many lengths can be priced quickly.
struct DistancePrice {
    uint32_t distance;
    uint32_t repeatLength;  // the length symbol 256 would copy here, or 0
    uint32_t recentK;       // ring slot 1..4 holding the distance, or 0
    uint32_t recentBase;    // cost of the recent symbol
    uint32_t recentBonus;
    uint32_t newBase;  // cost of the distance slot and its extra bits
    uint32_t newBonus;
};

void PrepareDistance(const MatchHistory& h, const SymbolCosts& c, uint32_t distance, DistancePrice* p);
// As ChooseMatchToken, for one length at a prepared distance.
bool PriceLength(const DistancePrice& p, const SymbolCosts& c, uint32_t length, LzToken* token,
                 uint32_t* cost);

// The cheapest token that copies `length` bytes from `distance` back, given
// the history; false when no class can code it. *cost receives its bits.
bool ChooseMatchToken(const MatchHistory& h, const SymbolCosts& c, uint32_t length, uint32_t distance,
                      LzToken* token, uint32_t* cost);

}  // namespace pack
