#include "pack/hash_chains.h"

#include <algorithm>

#include "pack/format_tables.h"

namespace pack {

namespace {

// A match this long makes the rest of the chain walk short.
constexpr uint32_t kGoodLength = 32;

uint32_t Hash3(const uint8_t* p) {
    uint32_t v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    return (v * 2654435761u) >> (32 - kChainHashBits);
}

}  // namespace

void ChainInsertUpTo(MatchFinder* mf, uint32_t pos) {
    uint32_t end = std::min(pos, mf->size >= 2 ? mf->size - 2 : 0);
    for (uint32_t p = mf->inserted; p < end; p++) {
        const uint8_t* d = mf->data.data() + p;
        uint32_t h = Hash3(d);
        mf->links[p] = mf->head[h];
        mf->head[h] = static_cast<int32_t>(p);
        mf->head2[PairKey(d)] = static_cast<int32_t>(p);
    }
    if (end > mf->inserted) mf->inserted = end;
}

void ChainSearch(const MatchFinder* mf, uint32_t pos, uint32_t limit, uint32_t best,
                 std::vector<MatchCandidate>* out) {
    const uint8_t* cur = mf->data.data() + pos;
    int32_t cand = mf->head[Hash3(cur)];
    uint32_t links = mf->depth;
    while (cand >= 0 && links-- > 0) {
        uint32_t dist = pos - static_cast<uint32_t>(cand);
        if (dist > kMaxDistance) break;
        const uint8_t* prev = mf->data.data() + cand;
        if (prev[best] == cur[best]) {
            uint32_t len = 0;
            while (len < limit && prev[len] == cur[len]) len++;
            if (len > best) {
                best = len;
                out->push_back({len, dist});
                if (len >= limit || len >= mf->niceLength) break;
                // Once a good match is in hand, a much longer one is unlikely
                // far down the chain: walk only a short rest of it.
                if (len >= kGoodLength) links = std::min(links, mf->depth / 16);
            }
        }
        cand = mf->links[static_cast<uint32_t>(cand)];
    }
}

}  // namespace pack
