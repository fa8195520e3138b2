#include "pack/match_prices.h"

namespace pack {

namespace {

// Lengths `bonus + minCoded` to `bonus + maxCoded` priced by their slot;
// every other length cannot be coded by the class.
void FillLengths(const uint32_t* slotCosts, uint32_t bonus, uint32_t minCoded, uint32_t maxCoded,
                 uint32_t* row) {
    for (uint32_t len = 0; len <= kMaxMatchLength; len++) {
        if (len < bonus + minCoded || len > bonus + maxCoded) {
            row[len] = kNoPrice;
            continue;
        }
        uint32_t slot = LengthSlot(len - bonus - minCoded);
        row[len] = slotCosts[slot] + ::LengthExtra[slot];
    }
}

}  // namespace

void PricesFromCosts(const SymbolCosts& c, MatchPrices* p) {
    for (uint32_t b = 0; b < 256; b++) p->literal[b] = c.main[b];
    p->repeat = c.main[kRepeatSymbol];
    p->recentSymbol[0] = kNoPrice;
    for (uint32_t k = 1; k <= kRecentDistanceCount; k++) p->recentSymbol[k] = c.main[kRepeatSymbol + k];
    // The recent class's bonuses: none, 0x101, 0x2000 and 0x40000 onwards.
    for (uint32_t bonus = 0; bonus < 4; bonus++)
        FillLengths(c.recent, bonus, kMinRecentCoded, kMaxRecentCoded, p->recentLength[bonus]);
    for (uint32_t bonus = 0; bonus < 3; bonus++)
        FillLengths(c.main + kFirstMatchSymbol, bonus, kMinNewMatchCoded, kMaxNewMatchCoded,
                    p->newLength[bonus]);
    for (uint32_t slot = 0; slot < kDistanceSymbols; slot++)
        p->distanceSlot[slot] = c.distance[slot] + ::DistanceExtra[slot];
    p->shortMatch[0] = kNoPrice;
    for (uint32_t d = 1; d <= kMaxShortDistance; d++) {
        uint32_t slot = ShortSlot(d - 1);
        p->shortMatch[d] = c.main[kFirstShortSymbol + slot] + ::ShortDistanceExtra[slot];
    }
}

}  // namespace pack
