#include "pack/match_finder.h"

#include <algorithm>
#include <cstring>

#include "pack/format_tables.h"

namespace pack {

namespace {

constexpr uint32_t kHashBits = 18;

uint32_t Hash3(const uint8_t* p) {
    uint32_t v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
}

uint32_t Key2(const uint8_t* p) {
    return (uint32_t{p[0]} << 8) | p[1];
}

// Enters positions up to (not including) pos into the chains, as far as
// their three bytes are present.
void InsertUpTo(MatchFinder* mf, uint32_t pos) {
    uint32_t end = std::min(pos, mf->size >= 2 ? mf->size - 2 : 0);
    for (uint32_t p = mf->inserted; p < end; p++) {
        const uint8_t* d = mf->data.data() + p;
        uint32_t h = Hash3(d);
        mf->chain[p] = mf->head[h];
        mf->head[h] = static_cast<int32_t>(p);
        mf->head2[Key2(d)] = static_cast<int32_t>(p);
    }
    if (end > mf->inserted) mf->inserted = end;
}

void ShiftIndexes(std::vector<int32_t>* v, size_t count, int32_t shift) {
    for (size_t i = 0; i < count; i++) {
        int32_t x = (*v)[i];
        (*v)[i] = x >= shift ? x - shift : -1;
    }
}

}  // namespace

void InitFinder(MatchFinder* mf, uint32_t maxChain, uint32_t niceLength) {
    mf->data.assign(kFinderCapacity, 0);
    mf->chain.assign(kFinderCapacity, -1);
    mf->head.assign(size_t{1} << kHashBits, -1);
    mf->head2.assign(65536, -1);
    mf->maxChain = maxChain;
    mf->niceLength = niceLength;
    mf->size = 0;
    mf->inserted = 0;
}

void ResetFinder(MatchFinder* mf) {
    std::fill(mf->head.begin(), mf->head.end(), -1);
    std::fill(mf->head2.begin(), mf->head2.end(), -1);
    mf->size = 0;
    mf->inserted = 0;
}

uint32_t FinderRoom(const MatchFinder* mf) {
    return kFinderCapacity - mf->size;
}

void FinderAppend(MatchFinder* mf, const uint8_t* bytes, uint32_t n) {
    std::memcpy(mf->data.data() + mf->size, bytes, n);
    mf->size += n;
}

uint32_t SlideFinder(MatchFinder* mf, uint32_t keepFrom) {
    if (keepFrom <= kWindowSize) return 0;
    uint32_t shift = keepFrom - kWindowSize;
    uint32_t kept = mf->size - shift;
    std::memmove(mf->data.data(), mf->data.data() + shift, kept);
    std::memmove(mf->chain.data(), mf->chain.data() + shift, kept * sizeof(int32_t));
    ShiftIndexes(&mf->chain, kept, static_cast<int32_t>(shift));
    ShiftIndexes(&mf->head, mf->head.size(), static_cast<int32_t>(shift));
    ShiftIndexes(&mf->head2, mf->head2.size(), static_cast<int32_t>(shift));
    mf->size = kept;
    mf->inserted = mf->inserted > shift ? mf->inserted - shift : 0;
    return shift;
}

uint32_t MatchLengthAt(const MatchFinder* mf, uint32_t pos, uint32_t distance, uint32_t maxLength) {
    if (distance == 0 || distance > pos) return 0;
    const uint8_t* a = mf->data.data() + pos;
    const uint8_t* b = a - distance;
    uint32_t limit = std::min(maxLength, mf->size - pos);
    uint32_t n = 0;
    while (n < limit && a[n] == b[n]) n++;
    return n;
}

// A match this long makes the rest of the chain walk short.
constexpr uint32_t kGoodLength = 32;

void FindMatches(MatchFinder* mf, uint32_t pos, uint32_t maxLength, std::vector<MatchCandidate>* out) {
    InsertUpTo(mf, pos);
    uint32_t limit = std::min(maxLength, mf->size - pos);
    if (limit < 2) return;
    const uint8_t* cur = mf->data.data() + pos;
    uint32_t best = 1;
    int32_t p2 = mf->head2[Key2(cur)];
    if (p2 >= 0 && pos - static_cast<uint32_t>(p2) <= kMaxShortDistance) {
        uint32_t dist = pos - static_cast<uint32_t>(p2);
        uint32_t len = MatchLengthAt(mf, pos, dist, limit);
        out->push_back({len, dist});
        best = len;
    }
    if (limit < 3 || best >= limit) return;
    int32_t cand = mf->head[Hash3(cur)];
    uint32_t links = mf->maxChain;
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
                if (len >= kGoodLength) links = std::min(links, mf->maxChain / 16);
            }
        }
        cand = mf->chain[static_cast<uint32_t>(cand)];
    }
}

}  // namespace pack
