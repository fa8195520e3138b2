// Forward dynamic programming over the positions of a segment: each position
// keeps the cheapest known way to reach it and the decoder's match history
// along that way, so that the repeat, recent-distance and short classes are
// priced exactly as the decoder would see them on that path.
#include <algorithm>
#include <climits>

#include "pack/format_tables.h"
#include "pack/parsers.h"

namespace pack {

namespace {

struct Node {
    uint32_t cost;
    uint32_t from;  // index of the node this token starts at
    LzToken token;
    MatchHistory history;  // valid once the node is expanded
};

struct Graph {
    std::vector<Node> nodes;
    const SymbolCosts* costs;
};

void Relax(Graph* g, uint32_t from, uint32_t to, uint32_t bits, const LzToken& token) {
    Node& n = g->nodes[to];
    uint32_t total = g->nodes[from].cost + bits;
    if (total < n.cost) {
        n.cost = total;
        n.from = from;
        n.token = token;
    }
}

// Every length from `low` to `high` at one distance.
void RelaxLengths(Graph* g, uint32_t i, uint32_t low, uint32_t high, uint32_t distance) {
    DistancePrice price;
    PrepareDistance(g->nodes[i].history, *g->costs, distance, &price);
    for (uint32_t len = low; len <= high; len++) {
        LzToken t;
        uint32_t bits;
        if (PriceLength(price, *g->costs, len, &t, &bits)) Relax(g, i, i + len, bits, t);
    }
}

void SetHistory(Graph* g, uint32_t i) {
    Node& n = g->nodes[i];
    n.history = g->nodes[n.from].history;
    ApplyToken(&n.history, n.token);
}

}  // namespace

// The positions inside a match of nice length or more are not searched: in
// repetitive data every one of them would walk a long chain for matches that
// the parse takes whole anyway. They still enter the hash chains, and the
// parse still prices literals and the recent distances there.
void CollectMatches(MatchFinder* mf, const Segment& segment, MatchCache* cache) {
    cache->candidates.clear();
    cache->first.clear();
    uint32_t searchFrom = segment.start;
    for (uint32_t pos = segment.start; pos < segment.end; pos++) {
        cache->first.push_back(static_cast<uint32_t>(cache->candidates.size()));
        if (pos < searchFrom) continue;
        size_t before = cache->candidates.size();
        uint32_t maxLength = std::min(kMaxMatchLength, segment.memberEnd - pos);
        FindMatches(mf, pos, maxLength, &cache->candidates);
        // The finder reports ever longer matches: the last is the longest.
        if (cache->candidates.size() > before && cache->candidates.back().length >= mf->niceLength)
            searchFrom = pos + cache->candidates.back().length;
    }
    cache->first.push_back(static_cast<uint32_t>(cache->candidates.size()));
}

void ParseOptimal(const MatchFinder& mf, const Segment& segment, const MatchCache& cache, uint32_t niceLength,
                  const SymbolCosts& costs, MatchHistory* history, std::vector<LzToken>* tokens) {
    const uint32_t count = segment.end - segment.start;
    Graph g;
    g.costs = &costs;
    g.nodes.assign(count + kMaxMatchLength + 1, Node{UINT32_MAX, 0, {}, {}});
    g.nodes[0].cost = 0;
    g.nodes[0].history = *history;

    uint32_t skipUntil = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (i > 0) SetHistory(&g, i);
        if (i < skipUntil) continue;
        const uint32_t pos = segment.start + i;
        const uint8_t byte = mf.data[pos];
        Relax(&g, i, i + 1, LiteralCost(costs, byte), LzToken{0, 1, kTokenLiteral, byte});

        const uint32_t maxLength = std::min(kMaxMatchLength, segment.memberEnd - pos);
        if (maxLength < 2) continue;
        const MatchHistory& h = g.nodes[i].history;
        uint32_t longest = 0;
        for (uint32_t k = 1; k <= 4; k++) {
            uint32_t d = RecentDistance(h, k);
            if (d == 0 || d > pos || d > kMaxDistance) continue;
            uint32_t len = MatchLengthAt(&mf, pos, d, maxLength);
            if (len >= 2) RelaxLengths(&g, i, 2, len, d);
            longest = std::max(longest, CodableLength(len, d));
        }
        uint32_t low = 2;
        for (uint32_t c = cache.first[i]; c < cache.first[i + 1]; c++) {
            const MatchCandidate& m = cache.candidates[c];
            RelaxLengths(&g, i, low, m.length, m.distance);
            low = m.length + 1;
            longest = std::max(longest, CodableLength(m.length, m.distance));
        }
        // A very long match is taken as it is: the positions it covers are
        // not expanded, which keeps long runs cheap to parse.
        // Only when that match could be coded and is the best way there.
        if (longest >= niceLength && i + longest <= count && g.nodes[i + longest].from == i &&
            g.nodes[i + longest].cost != UINT32_MAX)
            skipUntil = i + longest;
    }

    std::vector<LzToken> reversed;
    for (uint32_t i = count; i > 0; i = g.nodes[i].from) reversed.push_back(g.nodes[i].token);
    for (size_t k = reversed.size(); k > 0; k--) {
        tokens->push_back(reversed[k - 1]);
        ApplyToken(history, reversed[k - 1]);
    }
}

}  // namespace pack
