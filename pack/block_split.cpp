#include "pack/block_split.h"

#include <cstring>

#include "pack/table_header.h"

namespace pack {

namespace {

uint32_t TokenBytes(const LzToken& t) {
    return t.kind == kTokenMemberEnd ? 0 : t.length;
}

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

}  // namespace

std::vector<size_t> PlanBlockEnds(const SplitRequest& r, uint64_t* bits) {
    const std::vector<LzToken>& tokens = *r.tokens;
    std::vector<size_t> bounds = UnitBounds(r);
    const size_t units = bounds.size() - 1;

    // prefix[u]: statistics of all tokens before boundary u.
    std::vector<SymbolStats> prefix(units + 1);
    ClearStats(&prefix[0]);
    for (size_t u = 0; u < units; u++) {
        prefix[u + 1] = prefix[u];
        for (size_t k = bounds[u]; k < bounds[u + 1]; k++) CountToken(&prefix[u + 1], tokens[k]);
    }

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
            LengthsFromStats(stats, &lengths);
            uint64_t switchBits =
                j > 0 ? best[j].lengths.list[kNewTablesSymbol] : (r.tablesInForce ? r.newTablesLength : 0);
            uint64_t cost = best[j].cost + switchBits +
                            EstimateHeaderBits(lengths.list, best[j].lengths.list) +
                            StatsBits(stats, lengths);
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
    return std::vector<size_t>(ends.rbegin(), ends.rend());
}

}  // namespace pack
