// Parsers turn the bytes of one segment into tokens. A segment lies inside
// one member: matches never reach past the member's end, but they may copy
// from anything still in the window, earlier members included.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/lz_token.h"
#include "pack/match_finder.h"
#include "pack/match_prices.h"
#include "pack/symbol_costs.h"

namespace pack {

struct Segment {
    uint32_t start;      // buffer position of the first byte
    uint32_t end;        // the parse stops at or (greedy) just beyond this
    uint32_t memberEnd;  // no match reaches past this
};

// Matches found for every position of a segment, kept so that repeated
// optimal passes search only once.
struct MatchCache {
    std::vector<MatchCandidate> candidates;
    std::vector<uint32_t> first;  // per position: index of its first candidate; one extra at the end
};

struct LazyRules {
    uint32_t lazySteps;  // 0: greedy
    // Bits a match must save against coding its bytes as literals. A match
    // that saves a few bits costs the decoder more time than the literals it
    // replaces, and in a greedy parse it often hides a longer match that
    // starts a byte later.
    uint32_t minMatchGain;
};

// Greedy (lazySteps 0) or lazy parsing: at every position the match with the
// best saving under the costs (and at least rules.minMatchGain bits),
// deferred while the next position (or the one after, with lazySteps 2)
// offers a clearly better one. Returns the position reached, which may lie a
// little beyond segment.end.
uint32_t ParseLazy(MatchFinder* mf, const Segment& segment, const LazyRules& rules, const SymbolCosts& costs,
                   MatchHistory* history, std::vector<LzToken>* tokens);

// The matches of a run of positions of a MatchCache, without a copy: for
// the run's position i, candidates[first[i]] up to candidates[first[i + 1]].
struct MatchSpan {
    const MatchCandidate* candidates;
    const uint32_t* first;
};

// The matches of the cache's positions from `offset` on.
inline MatchSpan SpanFrom(const MatchCache& cache, uint32_t offset) {
    return MatchSpan{cache.candidates.data(), cache.first.data() + offset};
}

void CollectMatches(MatchFinder* mf, const Segment& segment, MatchCache* cache);

// Cheapest token sequence for the segment under the costs, tracking the
// decoder's match history along every path. Ends exactly at segment.end.
void ParseOptimal(const MatchFinder& mf, const Segment& segment, const MatchCache& cache, uint32_t niceLength,
                  const MatchPrices& prices, bool secondWays, MatchHistory* history,
                  std::vector<LzToken>* tokens);
// The same with the segment's matches given as a span: a piece of a segment
// whose cache was collected for the whole.
void ParseOptimal(const MatchFinder& mf, const Segment& segment, MatchSpan matches, uint32_t niceLength,
                  const MatchPrices& prices, bool secondWays, MatchHistory* history,
                  std::vector<LzToken>* tokens);

// The same parse with every length of every match priced on its own, where
// ParseOptimal passes over runs of lengths that cannot improve their nodes:
// the plain form of the algorithm, for checking that the two agree token for
// token.
void ParseOptimalOneByOne(const MatchFinder& mf, const Segment& segment, const MatchCache& cache,
                          uint32_t niceLength, const MatchPrices& prices, bool secondWays,
                          MatchHistory* history, std::vector<LzToken>* tokens);

}  // namespace pack
