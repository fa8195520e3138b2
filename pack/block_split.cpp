#include "pack/block_split.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pack/table_header.h"

namespace pack {

namespace {

constexpr uint32_t kFineStep = 256;  // bytes between the places a cut may move to

// Unit boundaries as token indices, 0 first and tokens.size() last. A cut
// never falls before a member end, so no unit but a lone one is empty.
std::vector<size_t> UnitBounds(const SplitRequest& r) {
    const std::vector<LzToken>& tokens = *r.tokens;
    std::vector<size_t> bounds = {0};
    uint64_t bytes = 0;
    for (size_t k = 0; k < tokens.size(); k++) {
        bytes += TokenBytes(tokens[k]);
        size_t next = k + 1;
        if (next < tokens.size() && next >= r.firstCut && bytes >= r.unitBytes &&
            tokens[next].kind != kTokenMemberEnd) {
            bounds.push_back(next);
            bytes = 0;
        }
    }
    bounds.push_back(tokens.size());
    return bounds;
}

void SubtractStats(const SymbolStats& a, const SymbolStats& b, SymbolStats* out) {
    for (uint32_t i = 0; i < kMainSymbols; i++) out->main[i] = a.main[i] - b.main[i];
    for (uint32_t i = 0; i < kDistanceSymbols; i++) out->distance[i] = a.distance[i] - b.distance[i];
    for (uint32_t i = 0; i < kRecentLengthSymbols; i++) out->recent[i] = a.recent[i] - b.recent[i];
}

struct Boundary {
    uint64_t cost;         // cheapest bits of all blocks up to here
    size_t from;           // unit boundary where the last of those blocks starts
    BlockLengths lengths;  // that block's lengths: the base of the next header
};

// Header and symbol bits of a block after a block with `previous` lengths;
// *lengths receives the block's own.
uint64_t BlockBits(const SymbolStats& stats, const uint8_t* previous, BlockLengths* lengths) {
    LengthsFromStats(stats, lengths);
    return EstimateHeaderBits(lengths->list, previous) + StatsBits(stats, *lengths);
}

// The unit boundaries and the statistics of all tokens before each.
struct UnitIndex {
    std::vector<size_t> bounds;
    std::vector<SymbolStats> prefix;
};

UnitIndex IndexUnits(const SplitRequest& r) {
    const std::vector<LzToken>& tokens = *r.tokens;
    UnitIndex index;
    index.bounds = UnitBounds(r);
    const size_t units = index.bounds.size() - 1;
    index.prefix.resize(units + 1);
    ClearStats(&index.prefix[0]);
    for (size_t u = 0; u < units; u++) {
        SymbolStats& next = index.prefix[u + 1];
        next = index.prefix[u];
        size_t k = index.bounds[u];
        // The caller's count of the tokens before the first possible cut
        // spares recounting a long open block.
        if (u == 0 && r.headStats != nullptr && r.firstCut <= index.bounds[1]) {
            AddStats(&next, *r.headStats);
            k = r.firstCut;
        }
        for (; k < index.bounds[u + 1]; k++) CountToken(&next, tokens[k]);
    }
    return index;
}

// Statistics of the tokens before `at`: the nearest unit boundary's, plus
// the tokens from there.
void StatsBefore(const UnitIndex& index, const std::vector<LzToken>& tokens, size_t at, SymbolStats* stats) {
    size_t u = static_cast<size_t>(std::upper_bound(index.bounds.begin(), index.bounds.end(), at) -
                                   index.bounds.begin()) -
               1;
    *stats = index.prefix[u];
    for (size_t k = index.bounds[u]; k < at; k++) CountToken(stats, tokens[k]);
}

void CountRange(const UnitIndex& index, const std::vector<LzToken>& tokens, size_t from, size_t to,
                SymbolStats* stats) {
    SymbolStats before;
    StatsBefore(index, tokens, from, &before);
    StatsBefore(index, tokens, to, stats);
    SubtractStats(*stats, before, stats);
}

// Moves one cut, between the blocks [a, cut) and [cut, b), to the cheapest
// place within a unit either way, tried every kFineStep bytes. Returns the
// bits saved; *cut and *firstLengths (the lengths of [a, cut)) follow.
uint64_t MoveCut(const SplitRequest& r, const UnitIndex& index, size_t a, size_t b, const uint8_t* previous,
                 size_t* cut, BlockLengths* firstLengths) {
    const std::vector<LzToken>& tokens = *r.tokens;
    SymbolStats first, second;
    CountRange(index, tokens, a, *cut, &first);
    CountRange(index, tokens, *cut, b, &second);
    BlockLengths lengths, secondLengths;
    const uint64_t start =
        BlockBits(first, previous, &lengths) + BlockBits(second, lengths.list, &secondLengths);
    uint64_t best = start;
    size_t bestCut = *cut;
    *firstLengths = lengths;
    auto consider = [&](size_t at, const SymbolStats& head, const SymbolStats& tail) {
        if (at <= a || at >= b || at < r.firstCut || tokens[at].kind == kTokenMemberEnd) return;
        BlockLengths headLengths, tailLengths;
        uint64_t bits =
            BlockBits(head, previous, &headLengths) + BlockBits(tail, headLengths.list, &tailLengths);
        if (bits < best) {
            best = bits;
            bestCut = at;
            *firstLengths = headLengths;
        }
    };
    for (int direction = -1; direction <= 1; direction += 2) {
        SymbolStats head = first, tail = second;
        uint32_t moved = 0, nextTry = kFineStep;
        size_t at = *cut;
        while (moved < r.unitBytes && (direction < 0 ? at > a : at < b)) {
            const LzToken& t = direction < 0 ? tokens[at - 1] : tokens[at];
            if (direction < 0) {
                UncountToken(&head, t);
                CountToken(&tail, t);
                at--;
            } else {
                CountToken(&head, t);
                UncountToken(&tail, t);
                at++;
            }
            moved += TokenBytes(t);
            if (moved >= nextTry) {
                consider(at, head, tail);
                nextTry += kFineStep;
            }
        }
    }
    *cut = bestCut;
    return start - best;
}

// Bits saved by coding the blocks [a, cut) and [cut, b) as one block, or 0.
uint64_t MergeSaving(const SplitRequest& r, const UnitIndex& index, size_t a, size_t cut, size_t b,
                     const uint8_t* previous, const BlockLengths& firstLengths) {
    SymbolStats first, second, both;
    CountRange(index, *r.tokens, a, cut, &first);
    CountRange(index, *r.tokens, cut, b, &second);
    both = first;
    AddStats(&both, second);
    BlockLengths lengths;
    uint64_t apart = BlockBits(first, previous, &lengths) + firstLengths.list[kNewTablesSymbol] +
                     BlockBits(second, firstLengths.list, &lengths);
    uint64_t together = BlockBits(both, previous, &lengths);
    return together < apart ? apart - together : 0;
}

// BlocksBits over an index of the request's units already built.
uint64_t BlocksBitsIndexed(const SplitRequest& r, const UnitIndex& index, const std::vector<size_t>& ends) {
    BlockLengths previous;
    std::memcpy(previous.list, r.savedLengths, kLzListSize);
    uint64_t bits = r.tablesInForce ? r.newTablesLength : 0;
    size_t begin = 0;
    for (size_t k = 0; k < ends.size(); k++) {
        if (k > 0) bits += previous.list[kNewTablesSymbol];
        SymbolStats stats;
        CountRange(index, *r.tokens, begin, ends[k], &stats);
        BlockLengths lengths;
        bits += BlockBits(stats, previous.list, &lengths);
        previous = lengths;
        begin = ends[k];
    }
    return bits;
}

}  // namespace

std::vector<size_t> PlanBlockEnds(const SplitRequest& r, uint64_t* bits, uint64_t* endsBits) {
    const UnitIndex index = IndexUnits(r);
    const std::vector<size_t>& bounds = index.bounds;
    const std::vector<SymbolStats>& prefix = index.prefix;
    const size_t units = bounds.size() - 1;

    std::vector<Boundary> best(units + 1);
    best[0].cost = 0;
    best[0].from = 0;
    std::memcpy(best[0].lengths.list, r.savedLengths, kLzListSize);
    for (size_t i = 1; i <= units; i++) {
        best[i].cost = UINT64_MAX;
        for (size_t j = 0; j < i; j++) {
            SymbolStats stats;
            SubtractStats(prefix[i], prefix[j], &stats);
            BlockLengths lengths;
            uint64_t switchBits =
                j > 0 ? best[j].lengths.list[kNewTablesSymbol] : (r.tablesInForce ? r.newTablesLength : 0);
            uint64_t cost = best[j].cost + switchBits + BlockBits(stats, best[j].lengths.list, &lengths);
            if (cost < best[i].cost) {
                best[i].cost = cost;
                best[i].from = j;
                best[i].lengths = lengths;
            }
        }
    }

    *bits = best[units].cost;
    std::vector<size_t> ends;
    for (size_t i = units; i > 0; i = best[i].from) ends.push_back(bounds[i]);
    std::reverse(ends.begin(), ends.end());

    // The search cut only at unit boundaries; each cut is then moved to a
    // finer place, from the first to the last, and dropped when the blocks
    // on either side of it are cheaper as one (a unit that straddled a
    // change may have become a block of its own).
    BlockLengths previous;
    std::memcpy(previous.list, r.savedLengths, kLzListSize);
    size_t a = 0;
    for (size_t k = 0; k + 1 < ends.size();) {
        BlockLengths firstLengths;
        *bits -= MoveCut(r, index, a, ends[k + 1], previous.list, &ends[k], &firstLengths);
        uint64_t saved = MergeSaving(r, index, a, ends[k], ends[k + 1], previous.list, firstLengths);
        if (saved > 0) {
            *bits -= saved;
            ends.erase(ends.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        previous = firstLengths;
        a = ends[k];
        k++;
    }
    if (endsBits != nullptr) *endsBits = BlocksBitsIndexed(r, index, ends);
    return ends;
}

uint64_t BlocksBits(const SplitRequest& r, const std::vector<size_t>& ends) {
    return BlocksBitsIndexed(r, IndexUnits(r), ends);
}

}  // namespace pack
