/*
 * Turns symbol statistics into code lengths and bit costs, and prices match tokens. CountToken and
 * UncountToken keep per-alphabet counts. LengthsFromStats turns the counts into limited code
 * lengths, CostsFromLengths turns those lengths into per-symbol costs, and StatsBits sums the
 * coded size including extra bits. A match is priced in two steps: PrepareDistance gathers what
 * depends only on the distance and the match history, then PriceLength tries each symbol class for
 * one length.
 */
#include "pack/symbol_costs.h"

#include <cstring>

#include "pack/huffman_lengths.h"

namespace pack {

namespace {

// A symbol without a code costs what the rarest coded symbols cost: once used,
// it joins them at the longest length. Pricing it any higher keeps a parse
// that iterates its costs from ever trying it (structured data loses several
// percent that way).
void PriceAlphabet(const uint8_t* lengths, uint32_t count, uint32_t* costs) {
    // Example: lengths {3, 0, 5} give costs {3, 5, 5}, and an alphabet with no codes at all costs
    // 8 bits per symbol.
    uint32_t longest = 0;
    for (uint32_t i = 0; i < count; i++) longest = lengths[i] > longest ? lengths[i] : longest;
    uint32_t unused = longest == 0 ? 8 : longest;
    for (uint32_t i = 0; i < count; i++) costs[i] = lengths[i] != 0 ? lengths[i] : unused;
}

uint32_t ShortMatchCost(const SymbolCosts& c, uint32_t distance) {
    // Distances start at 1, so the slot is taken of distance - 1; the cost adds the slot's main
    // symbol and its extra bits.
    uint32_t slot = ShortSlot(distance - 1);
    return c.main[kFirstShortSymbol + slot] + ::ShortDistanceExtra[slot];
}

}  // namespace

void ClearStats(SymbolStats* s) {
    std::memset(s, 0, sizeof *s);
}

void AddStats(SymbolStats* into, const SymbolStats& from) {
    for (uint32_t i = 0; i < kMainSymbols; i++) into->main[i] += from.main[i];
    for (uint32_t i = 0; i < kDistanceSymbols; i++) into->distance[i] += from.distance[i];
    for (uint32_t i = 0; i < kRecentLengthSymbols; i++) into->recent[i] += from.recent[i];
}

namespace {

// Adds delta to the counts of the token's symbols; unsigned wrap-around makes
// a delta of ~0u take one away.
void AddToken(SymbolStats* s, const LzToken& t, uint32_t delta) {
    switch (t.kind) {
        case kTokenLiteral:
            s->main[t.value] += delta;
            break;
        case kTokenRepeat:
            s->main[kRepeatSymbol] += delta;
            break;
        case kTokenRecent:
            s->main[kRepeatSymbol + t.value] += delta;
            // A recent match counts its ring symbol, chosen by value, and the slot of its coded
            // length: the length less the distance's bonus and the class minimum.
            s->recent[LengthSlot(t.length - RecentMatchBonus(t.distance) - kMinRecentCoded)] += delta;
            break;
        case kTokenShort:
            s->main[kFirstShortSymbol + ShortSlot(t.distance - 1)] += delta;
            break;
        // Only new matches also count a distance slot; short matches count just their main symbol,
        // and other kinds count nothing.
        case kTokenNew:
            s->main[kFirstMatchSymbol +
                    LengthSlot(t.length - NewMatchBonus(t.distance) - kMinNewMatchCoded)] += delta;
            s->distance[DistanceSlot(t.distance - 1)] += delta;
            break;
        default:
            break;
    }
}

}  // namespace

void CountToken(SymbolStats* s, const LzToken& t) {
    AddToken(s, t, 1);
}

void UncountToken(SymbolStats* s, const LzToken& t) {
    // Adding ~0u wraps modulo 2^32 and so subtracts one; this must follow a CountToken of the same
    // token, or the count wraps to a huge value.
    AddToken(s, t, ~0u);
}

void CostsFromLengths(const BlockLengths& lengths, SymbolCosts* costs) {
    // The three alphabets lie back to back in the list: main, then distance slots, then recent
    // lengths.
    PriceAlphabet(lengths.list, kMainSymbols, costs->main);
    PriceAlphabet(lengths.list + kMainSymbols, kDistanceSymbols, costs->distance);
    PriceAlphabet(lengths.list + kMainSymbols + kDistanceSymbols, kRecentLengthSymbols, costs->recent);
}

void DefaultCosts(SymbolCosts* costs) {
    // The first 256 main symbols are the literals at 8 bits; every other main symbol costs 9.
    for (uint32_t i = 0; i < kMainSymbols; i++) costs->main[i] = i < 256 ? 8 : 9;
    for (uint32_t i = 0; i < kDistanceSymbols; i++) costs->distance[i] = 6;
    for (uint32_t i = 0; i < kRecentLengthSymbols; i++) costs->recent[i] = 5;
}

void LengthsFromStats(const SymbolStats& s, BlockLengths* lengths) {
    uint32_t main[kMainSymbols];
    // A copy, so that forcing the new-tables symbol to a count of 1 leaves the caller's statistics
    // unchanged.
    std::memcpy(main, s.main, sizeof main);
    if (main[kNewTablesSymbol] == 0) main[kNewTablesSymbol] = 1;
    BuildLimitedLengths(main, kMainSymbols, kMaxCodeLength, lengths->list);
    BuildLimitedLengths(s.distance, kDistanceSymbols, kMaxCodeLength, lengths->list + kMainSymbols);
    BuildLimitedLengths(s.recent, kRecentLengthSymbols, kMaxCodeLength,
                        lengths->list + kMainSymbols + kDistanceSymbols);
}

uint64_t StatsBits(const SymbolStats& s, const BlockLengths& lengths) {
    uint64_t bits = 0;
    for (uint32_t i = 0; i < kMainSymbols; i++) {
        // Counts are widened to 64 bits before multiplying, so the sum of a large block cannot
        // overflow.
        bits += uint64_t{s.main[i]} * lengths.list[i];
        // Main symbols from kFirstMatchSymbol on add the extra bits of their length slot, and the
        // short symbols below kNewTablesSymbol add their distance extra bits.
        if (i >= kFirstMatchSymbol) bits += uint64_t{s.main[i]} * ::LengthExtra[i - kFirstMatchSymbol];
        if (i >= kFirstShortSymbol && i < kNewTablesSymbol)
            bits += uint64_t{s.main[i]} * ::ShortDistanceExtra[i - kFirstShortSymbol];
    }
    for (uint32_t i = 0; i < kDistanceSymbols; i++)
        bits += uint64_t{s.distance[i]} * (lengths.list[kMainSymbols + i] + ::DistanceExtra[i]);
    for (uint32_t i = 0; i < kRecentLengthSymbols; i++)
        bits +=
            uint64_t{s.recent[i]} * (lengths.list[kMainSymbols + kDistanceSymbols + i] + ::LengthExtra[i]);
    return bits;
}

uint32_t LiteralCost(const SymbolCosts& c, uint8_t byte) {
    return c.main[byte];
}

void PrepareDistance(const MatchHistory& h, const SymbolCosts& c, uint32_t distance, DistancePrice* p) {
    p->distance = distance;
    // The repeat symbol applies only at the previous distance, and only for the previous length.
    p->repeatLength = distance == h.previousDistance ? h.previousLength : 0;
    p->recentK = 0;
    p->recentBase = UINT32_MAX;
    for (uint32_t k = 1; k <= 4; k++) {
        // The cheapest ring slot holding the distance wins and ties keep the lower slot; with no
        // such slot recentK stays 0 and recentBase stays UINT32_MAX.
        if (RecentDistance(h, k) == distance && c.main[kRepeatSymbol + k] < p->recentBase) {
            p->recentK = k;
            p->recentBase = c.main[kRepeatSymbol + k];
        }
    }
    p->recentBonus = RecentMatchBonus(distance);
    uint32_t dslot = DistanceSlot(distance - 1);
    p->newBase = c.distance[dslot] + ::DistanceExtra[dslot];
    p->newBonus = NewMatchBonus(distance);
}

bool PriceLength(const DistancePrice& p, const SymbolCosts& c, uint32_t length, LzToken* token,
                 uint32_t* cost) {
    // Classes are tried in the order repeat, recent, short, new, and each replaces the best only
    // when strictly cheaper, so on a tie the earlier class is kept.
    uint32_t best = UINT32_MAX;
    LzToken t = {p.distance, static_cast<uint16_t>(length), kTokenNew, 0};
    if (length == p.repeatLength) {
        best = c.main[kRepeatSymbol];
        t.kind = kTokenRepeat;
    }
    // The recent and new classes code the length less the distance's bonus, so each accepts only
    // lengths in its coded range shifted by that bonus.
    if (p.recentK != 0 && length >= p.recentBonus + kMinRecentCoded &&
        length <= p.recentBonus + kMaxRecentCoded) {
        uint32_t lslot = LengthSlot(length - p.recentBonus - kMinRecentCoded);
        uint32_t bits = p.recentBase + c.recent[lslot] + ::LengthExtra[lslot];
        if (bits < best) {
            best = bits;
            t.kind = kTokenRecent;
            t.value = static_cast<uint8_t>(p.recentK);
        }
    }
    if (length == 2 && p.distance <= kMaxShortDistance) {
        uint32_t bits = ShortMatchCost(c, p.distance);
        if (bits < best) {
            best = bits;
            t.kind = kTokenShort;
            t.value = 0;
        }
    }
    if (length >= p.newBonus + kMinNewMatchCoded && length <= p.newBonus + kMaxNewMatchCoded) {
        uint32_t lslot = LengthSlot(length - p.newBonus - kMinNewMatchCoded);
        uint32_t bits = c.main[kFirstMatchSymbol + lslot] + ::LengthExtra[lslot] + p.newBase;
        if (bits < best) {
            best = bits;
            t.kind = kTokenNew;
            t.value = 0;
        }
    }
    // No class fits, so *token and *cost are left untouched.
    if (best == UINT32_MAX) return false;
    *token = t;
    *cost = best;
    return true;
}

bool ChooseMatchToken(const MatchHistory& h, const SymbolCosts& c, uint32_t length, uint32_t distance,
                      LzToken* token, uint32_t* cost) {
    DistancePrice p;
    // Prepares the distance afresh on every call.
    PrepareDistance(h, c, distance, &p);
    return PriceLength(p, c, length, token, cost);
}

}  // namespace pack
