// Forward dynamic programming over the positions of a segment: each position
// keeps the cheapest known way to reach it and the decoder's match history
// along that way, so that the repeat, recent-distance and short classes are
// priced exactly as the decoder would see them on that path.
#include <algorithm>
#include <bit>
#include <cstring>

#include "pack/format_tables.h"
#include "pack/parsers.h"
#include "pack/price_scan.h"

namespace pack {

namespace {

// How a known way reaches a node: its last token and the node (and the
// node's state) that token starts at.
struct Step {
    uint32_t from;  // node index, with the state in the top bit
    LzToken token;
};

constexpr uint32_t kStateBit = 1u << 31;

// The nodes of the segment, one per position and up to a longest match
// beyond its end, in separate arrays: relaxing a run of lengths touches
// only the costs, packed closely, until one of them improves.
//
// Every node keeps two ways to reach it: the cheapest, and the cheapest of
// those that leave a different most recent distance. Records whose matches
// alternate between a few distances are coded best by a path that is not the
// cheapest at every position but keeps the right distance in the ring; the
// second way keeps such a path alive where the cheapest one dropped it.
struct Graph {
    std::vector<uint32_t> cost;   // the cheapest way
    std::vector<uint32_t> top;    // its most recent distance afterwards
    std::vector<uint32_t> cost2;  // the second way, UINT32_MAX when none
    std::vector<uint32_t> top2;
    std::vector<Step> step;
    std::vector<Step> step2;
    std::vector<MatchHistory> history;  // valid once the node is expanded
    std::vector<MatchHistory> history2;
};

// Everything about the matches at one distance from one node that does not
// depend on the length.
struct Offer {
    uint32_t distance;
    uint32_t repeatLength;  // the length symbol 256 copies here, or 0
    uint32_t recentK;       // cheapest ring slot holding the distance, or 0
    uint32_t recentSymbol;
    const uint32_t* recentRow;  // by length, for the distance's bonus
    uint32_t newDistance;
    const uint32_t* newRow;
    uint32_t shortPrice;  // two bytes by the short class
};

// A distance not in the ring: only the new and short classes can code it.
Offer MakeNewOffer(const MatchPrices& p, uint32_t distance) {
    Offer o;
    o.distance = distance;
    o.repeatLength = 0;
    o.recentK = 0;
    o.recentSymbol = kNoPrice;
    o.recentRow = p.recentLength[0];
    o.newDistance = NewDistancePrice(p, distance);
    o.newRow = p.newLength[NewMatchBonus(distance)];
    o.shortPrice = distance <= kMaxShortDistance ? p.shortMatch[distance] : kNoPrice;
    return o;
}

Offer MakeOffer(const MatchPrices& p, const MatchHistory& h, uint32_t distance) {
    Offer o = MakeNewOffer(p, distance);
    o.repeatLength = distance == h.previousDistance ? h.previousLength : 0;
    for (uint32_t k = 1; k <= kRecentDistanceCount; k++) {
        if (RecentDistance(h, k) == distance && p.recentSymbol[k] < o.recentSymbol) {
            o.recentK = k;
            o.recentSymbol = p.recentSymbol[k];
        }
    }
    o.recentRow = p.recentLength[RecentMatchBonus(distance)];
    return o;
}

// A way to node `to` at `total` bits that leaves `top` as the most recent
// distance. `from` carries the state it starts from.
template <bool kSecond>
void Improve(Graph* g, uint32_t from, uint32_t to, uint32_t total, uint32_t top, const LzToken& token) {
    if (total < g->cost[to]) {
        if (kSecond) {
            if (g->top[to] != top && g->cost[to] != UINT32_MAX) {
                g->cost2[to] = g->cost[to];
                g->top2[to] = g->top[to];
                g->step2[to] = g->step[to];
            }
            g->top[to] = top;
        }
        g->cost[to] = total;
        g->step[to] = Step{from, token};
    } else if (kSecond && total < g->cost2[to] && top != g->top[to]) {
        g->cost2[to] = total;
        g->top2[to] = top;
        g->step2[to] = Step{from, token};
    }
}

// The lengths low..high at the offer's distance from node i (in state
// `state`, whose cost is `base`), each by its cheapest class: the same
// choice, in the same order of preference, as the block writer's token
// classes allow. With onlyRing, lengths only a new match codes are left out.
// With kSkipFours, runs of four lengths that improve no node are passed over
// as a whole; the outcome is the same.
template <bool kSecond, bool kSkipFours>
void RelaxLengths(const MatchPrices& p, Graph* g, uint32_t i, uint32_t state, uint32_t base, uint32_t low,
                  uint32_t high, const Offer& o, bool onlyRing) {
    const uint32_t from = i | (state != 0 ? kStateBit : 0);
    const uint32_t* cost = g->cost.data() + i;
    uint32_t len = low;
    // The lengths the repeat, recent and short classes may take. Four
    // lengths that only the recent and new classes code, none of them
    // cheaper than its node's way, are passed over together. (The second
    // ways would need the second costs as well: they are priced one by one.)
    for (; len <= high && (len == 2 || len <= o.repeatLength || o.recentK != 0); len++) {
        if (kSkipFours && !kSecond && o.recentK != 0 && len > 2 && len + 3 <= high &&
            (o.repeatLength < len || o.repeatLength > len + 3) &&
            !AnyCheaperOfTwo(base, o.recentSymbol, o.recentRow + len, o.newDistance, o.newRow + len,
                             cost + len)) {
            len += 3;
            continue;
        }
        uint32_t best = kNoPrice;
        LzToken t = {o.distance, static_cast<uint16_t>(len), kTokenNew, 0};
        if (len == o.repeatLength) {
            best = p.repeat;
            t.kind = kTokenRepeat;
        }
        if (o.recentK != 0 && o.recentSymbol + o.recentRow[len] < best) {
            best = o.recentSymbol + o.recentRow[len];
            t.kind = kTokenRecent;
            t.value = static_cast<uint8_t>(o.recentK);
        }
        if (len == 2 && o.shortPrice < best) {
            best = o.shortPrice;
            t.kind = kTokenShort;
            t.value = 0;
        }
        if (o.newDistance + o.newRow[len] < best) {
            best = o.newDistance + o.newRow[len];
            t.kind = kTokenNew;
            t.value = 0;
        }
        if (best < kNoPrice) Improve<kSecond>(g, from, i + len, base + best, o.distance, t);
    }
    if (onlyRing) return;
    // From here on only a new match codes the length, within its range.
    const uint32_t bonus = NewMatchBonus(o.distance);
    len = std::max(len, bonus + kMinNewMatchCoded);
    high = std::min(high, bonus + kMaxNewMatchCoded);
    const uint32_t matchBase = base + o.newDistance;
    for (; len <= high; len++) {
        if (kSkipFours && !kSecond && len + 3 <= high && !AnyCheaper(matchBase, o.newRow + len, cost + len)) {
            len += 3;
            continue;
        }
        uint32_t total = matchBase + o.newRow[len];
        if (total < cost[len] || (kSecond && total < g->cost2[i + len])) {
            Improve<kSecond>(g, from, i + len, total, o.distance,
                             LzToken{o.distance, static_cast<uint16_t>(len), kTokenNew, 0});
        }
    }
}

template <bool kSecond>
void SetHistory(Graph* g, uint32_t i) {
    {
        const Step& s = g->step[i];
        const uint32_t from = s.from & ~kStateBit;
        g->history[i] = (s.from & kStateBit) != 0 ? g->history2[from] : g->history[from];
        ApplyToken(&g->history[i], s.token);
    }
    if (kSecond && g->cost2[i] != UINT32_MAX) {
        const Step& s = g->step2[i];
        const uint32_t from = s.from & ~kStateBit;
        g->history2[i] = (s.from & kStateBit) != 0 ? g->history2[from] : g->history[from];
        ApplyToken(&g->history2[i], s.token);
    }
}

bool InRing(const MatchHistory& h, uint32_t distance) {
    return h.ring[0] == distance || h.ring[1] == distance || h.ring[2] == distance || h.ring[3] == distance;
}

// Matches at the recent distances of node i in the given state; returns the
// longest codable. With onlyRing, lengths only a new match codes are left out.
template <bool kSecond, bool kSkipFours>
uint32_t RelaxRecent(const MatchFinder& mf, const MatchPrices& p, Graph* g, uint32_t i, uint32_t state,
                     uint32_t pos, uint32_t maxLength, bool onlyRing) {
    const MatchHistory& h = state != 0 ? g->history2[i] : g->history[i];
    const uint32_t base = state != 0 ? g->cost2[i] : g->cost[i];
    uint32_t longest = 0;
    // Most recent distances do not match here, and two bytes tell. The
    // slots whose distance reaches into the data and matches them are found
    // first, all four without a branch: whether a slot matches is as good as
    // chance, and one branch per slot would be mispredicted half the time.
    const uint8_t* cur = mf.data.data() + pos;
    uint16_t here;
    std::memcpy(&here, cur, 2);
    uint32_t distances[kRecentDistanceCount + 1];
    uint32_t matching = 0;  // bit k: slot k
    for (uint32_t k = 1; k <= kRecentDistanceCount; k++) {
        const uint32_t d = RecentDistance(h, k);
        distances[k] = d;
        const bool reaches = d != 0 && d <= pos && d <= kMaxDistance;
        uint16_t there;
        std::memcpy(&there, cur - (reaches ? d : 0), 2);
        matching |= static_cast<uint32_t>(reaches && there == here) << k;
    }
    for (; matching != 0; matching &= matching - 1) {
        const uint32_t k = static_cast<uint32_t>(std::countr_zero(matching));
        const uint32_t d = distances[k];
        bool seen = false;  // an earlier slot with the same distance covered it
        for (uint32_t j = 1; j < k; j++) seen = seen || distances[j] == d;
        if (seen) continue;
        uint32_t len = MatchLengthAt(&mf, pos, d, maxLength);
        if (len < 2) continue;
        RelaxLengths<kSecond, kSkipFours>(p, g, i, state, base, 2, len, MakeOffer(p, h, d), onlyRing);
        longest = std::max(longest, CodableLength(len, d));
    }
    return longest;
}

}  // namespace

// The positions inside a match of nice length or more are not searched: in
// repetitive data every one of them would walk for matches that the parse
// takes whole anyway. They still enter the index, and the parse still prices
// literals and the recent distances there.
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
        if (cache->candidates.size() > before && cache->candidates.back().length >= mf->niceLength) {
            searchFrom = pos + cache->candidates.back().length;
            SkipPositions(mf, std::min(searchFrom, segment.end));
        }
    }
    cache->first.push_back(static_cast<uint32_t>(cache->candidates.size()));
}

namespace {

template <bool kSecond, bool kSkipFours>
void ParseWays(const MatchFinder& mf, const Segment& segment, MatchSpan matches, uint32_t niceLength,
               const MatchPrices& prices, MatchHistory* history, std::vector<LzToken>* tokens) {
    const uint32_t count = segment.end - segment.start;
    const uint32_t nodeCount = count + kMaxMatchLength + 1;
    // Kept from parse to parse: a segment's arrays take megabytes, and
    // fresh ones would cost their page faults again on every pass. Only the
    // costs need a start value; a node's step and history are written before
    // they are read.
    static thread_local Graph g;
    g.cost.assign(nodeCount, UINT32_MAX);
    if (g.step.size() < nodeCount) {
        g.step.resize(nodeCount);
        g.history.resize(nodeCount);
    }
    if (kSecond) {
        g.top.assign(nodeCount, 0);
        g.cost2.assign(nodeCount, UINT32_MAX);
        g.top2.assign(nodeCount, 0);
        if (g.step2.size() < nodeCount) {
            g.step2.resize(nodeCount);
            g.history2.resize(nodeCount);
        }
    }
    g.cost[0] = 0;
    g.history[0] = *history;
    if (kSecond) g.top[0] = RecentDistance(*history, 1);

    uint32_t skipUntil = 0;
    for (uint32_t i = 0; i < count; i++) {
        // Nodes inside a long match taken whole are not expanded: their
        // history is never read.
        if (i < skipUntil) continue;
        if (i > 0) SetHistory<kSecond>(&g, i);
        const uint32_t pos = segment.start + i;
        const uint8_t byte = mf.data[pos];
        const LzToken literal = {0, 1, kTokenLiteral, byte};
        Improve<kSecond>(&g, i, i + 1, g.cost[i] + prices.literal[byte], kSecond ? g.top[i] : 0, literal);
        const bool second = kSecond && g.cost2[i] != UINT32_MAX;
        if (second)
            Improve<kSecond>(&g, i | kStateBit, i + 1, g.cost2[i] + prices.literal[byte], g.top2[i], literal);

        const uint32_t maxLength = std::min(kMaxMatchLength, segment.memberEnd - pos);
        if (maxLength < 2) continue;
        uint32_t longest = RelaxRecent<kSecond, kSkipFours>(mf, prices, &g, i, 0, pos, maxLength, false);
        // The second way differs from the cheapest only in its history: its
        // new matches would cost more for the same result.
        if (second) RelaxRecent<kSecond, kSkipFours>(mf, prices, &g, i, 1, pos, maxLength, true);
        uint32_t low = 2;
        for (uint32_t c = matches.first[i]; c < matches.first[i + 1]; c++) {
            const MatchCandidate& m = matches.candidates[c];
            uint32_t high = CodableLength(m.length, m.distance);
            // A distance in the ring was priced, at every length it reaches,
            // with the recent distances.
            if (high >= low && !InRing(g.history[i], m.distance))
                RelaxLengths<kSecond, kSkipFours>(prices, &g, i, 0, g.cost[i], low, high,
                                                  MakeNewOffer(prices, m.distance), false);
            low = std::max(low, m.length + 1);
            longest = std::max(longest, high);
        }
        // A very long match is taken as it is: the positions it covers are
        // not expanded, which keeps long runs cheap to parse.
        // Only when that match could be coded and is the best way there.
        if (longest >= niceLength && i + longest <= count && g.step[i + longest].from == i &&
            g.cost[i + longest] != UINT32_MAX)
            skipUntil = i + longest;
    }

    std::vector<LzToken> reversed;
    uint32_t state = 0;
    for (uint32_t i = count; i > 0;) {
        const Step& st = state != 0 ? g.step2[i] : g.step[i];
        reversed.push_back(st.token);
        state = (st.from & kStateBit) != 0 ? 1 : 0;
        i = st.from & ~kStateBit;
    }
    for (size_t k = reversed.size(); k > 0; k--) {
        tokens->push_back(reversed[k - 1]);
        ApplyToken(history, reversed[k - 1]);
    }
}

}  // namespace

void ParseOptimal(const MatchFinder& mf, const Segment& segment, const MatchCache& cache, uint32_t niceLength,
                  const MatchPrices& prices, bool secondWays, MatchHistory* history,
                  std::vector<LzToken>* tokens) {
    ParseOptimal(mf, segment, SpanFrom(cache, 0), niceLength, prices, secondWays, history, tokens);
}

void ParseOptimal(const MatchFinder& mf, const Segment& segment, MatchSpan matches, uint32_t niceLength,
                  const MatchPrices& prices, bool secondWays, MatchHistory* history,
                  std::vector<LzToken>* tokens) {
    if (secondWays)
        ParseWays<true, true>(mf, segment, matches, niceLength, prices, history, tokens);
    else
        ParseWays<false, true>(mf, segment, matches, niceLength, prices, history, tokens);
}

void ParseOptimalOneByOne(const MatchFinder& mf, const Segment& segment, const MatchCache& cache,
                          uint32_t niceLength, const MatchPrices& prices, bool secondWays,
                          MatchHistory* history, std::vector<LzToken>* tokens) {
    if (secondWays)
        ParseWays<true, false>(mf, segment, SpanFrom(cache, 0), niceLength, prices, history, tokens);
    else
        ParseWays<false, false>(mf, segment, SpanFrom(cache, 0), niceLength, prices, history, tokens);
}

}  // namespace pack
