/*
 * Parses one segment greedily, with a lazy look-ahead, into tokens. At each position BestAt prices
 * every recent distance of the match history and every candidate the finder reports, and keeps the
 * match saving the most bits over coding its bytes as literals. ParseLazy may defer that match by
 * up to lazySteps literals when a later one saves more, then applies each chosen token to the
 * history so the next search sees the decoder's state.
 */
#include <algorithm>

#include "pack/format_tables.h"
#include "pack/parsers.h"

namespace pack {

namespace {

struct Choice {
    LzToken token;
    int32_t gain;  // bits saved against coding the bytes as literals
};

// Keeps the match in *best when it saves more than best does, and at least
// minGain bits.
void Consider(const MatchHistory& h, const SymbolCosts& costs, const uint8_t* bytes, uint32_t length,
              uint32_t distance, int32_t minGain, Choice* best) {
    // A length the distance's class cannot code is cut down; under two bytes there is no match at
    // all.
    length = CodableLength(length, distance);
    if (length < 2) return;
    LzToken t;
    uint32_t bits;
    if (!ChooseMatchToken(h, costs, length, distance, &t, &bits)) return;
    int32_t literalBits = 0;
    for (uint32_t i = 0; i < length; i++) literalBits += static_cast<int32_t>(costs.main[bytes[i]]);
    int32_t gain = literalBits - static_cast<int32_t>(bits);
    if (gain > best->gain && gain >= minGain) *best = Choice{t, gain};
}

Choice BestAt(MatchFinder* mf, uint32_t pos, uint32_t memberEnd, const MatchHistory& h,
              const SymbolCosts& costs, int32_t minGain, std::vector<MatchCandidate>* scratch) {
    // The literal fallback has gain 0, so a match is kept only when it saves bits and at least
    // minGain of them.
    Choice best = {{0, 1, kTokenLiteral, mf->data[pos]}, 0};
    uint32_t maxLength = std::min(kMaxMatchLength, memberEnd - pos);
    if (maxLength < 2) return best;
    const uint8_t* bytes = mf->data.data() + pos;
    for (uint32_t k = 1; k <= 4; k++) {
        uint32_t d = RecentDistance(h, k);
        // Empty slots and distances reaching before the buffer's start are skipped.
        if (d == 0 || d > pos) continue;
        Consider(h, costs, bytes, MatchLengthAt(mf, pos, d, maxLength), d, minGain, &best);
    }
    scratch->clear();
    FindMatches(mf, pos, maxLength, scratch);
    for (const MatchCandidate& c : *scratch) Consider(h, costs, bytes, c.length, c.distance, minGain, &best);
    return best;
}

}  // namespace

uint32_t ParseLazy(MatchFinder* mf, const Segment& segment, const LazyRules& rules, const SymbolCosts& costs,
                   MatchHistory* history, std::vector<LzToken>* tokens) {
    const uint32_t lazySteps = rules.lazySteps;
    const int32_t minGain = static_cast<int32_t>(rules.minMatchGain);
    std::vector<MatchCandidate> scratch;
    uint32_t pos = segment.start;
    Choice here = BestAt(mf, pos, segment.memberEnd, *history, costs, minGain, &scratch);
    while (pos < segment.end) {
        // A later start pays off when it saves more than the literal spent.
        uint32_t step = 0;
        for (uint32_t s = 1; s <= lazySteps && here.token.kind != kTokenLiteral; s++) {
            // A match of nice length is taken at once, and no later start may reach the member's
            // end.
            if (here.token.length >= mf->niceLength || pos + s >= segment.memberEnd) break;
            Choice later = BestAt(mf, pos + s, segment.memberEnd, *history, costs, minGain, &scratch);
            int32_t spent = 0;
            for (uint32_t i = 0; i < s; i++) spent += static_cast<int32_t>(costs.main[mf->data[pos + i]]);
            // Example: with a gain of 20 here, a 9-bit literal and a gain of 30 one byte later, 30
            // - 9 = 21 beats 20, so one literal goes first.
            if (later.gain - spent > here.gain) {
                step = s;
                here = later;
                break;
            }
        }
        for (uint32_t i = 0; i < step; i++) {
            tokens->push_back({0, 1, kTokenLiteral, mf->data[pos]});
            pos++;
        }
        // The deferred choice was made against the history before the
        // literals, which literals do not change.
        tokens->push_back(here.token);
        ApplyToken(history, here.token);
        pos += here.token.length;
        // A match may run past the segment's end, up to the member's end; the returned position
        // says where the next segment starts.
        if (pos < segment.end) here = BestAt(mf, pos, segment.memberEnd, *history, costs, minGain, &scratch);
    }
    return pos;
}

}  // namespace pack
