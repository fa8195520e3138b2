#include "pack/binary_trees.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pack/format_tables.h"

namespace pack {

namespace {

constexpr int32_t kNone = -1;

uint32_t Hash4(const uint8_t* p) {
    uint32_t v = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
    return (v * 2654435761u) >> (32 - kTreeHashBits);
}

uint32_t Hash3(const uint8_t* p) {
    uint32_t v = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
    return (v * 2654435761u) >> (32 - kTriadHashBits);
}

// Extends a common prefix of a and b from len up to at most limit bytes,
// eight at a time. Reads up to seven bytes past limit: the finder's buffer
// keeps that much padding behind its last byte.
inline uint32_t ExtendMatch(const uint8_t* a, const uint8_t* b, uint32_t len, uint32_t limit) {
    while (len < limit) {
        uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (x != y) {
            len += static_cast<uint32_t>(std::countr_zero(x ^ y)) / 8;
            return std::min(len, limit);
        }
        len += 8;
    }
    return limit;
}

// Matches met on a walk: only those longer than every one before are kept.
struct Reports {
    uint32_t best;
    uint32_t limit;
    std::vector<MatchCandidate>* out;
};

inline void Report(Reports* r, uint32_t len, uint32_t distance) {
    len = std::min(len, r->limit);
    if (len < 3 || len <= r->best) return;
    r->best = len;
    r->out->push_back({len, distance});
}

// Asks for a node's links and for its bytes from `skip` on before the walk
// decides whether to go there: a walk is a chain of cache misses, and
// fetching both children while the current node is compared overlaps them.
inline void PrefetchNode(const uint8_t* data, const int32_t* links, int32_t node, uint32_t skip) {
    if (node < 0) return;
    __builtin_prefetch(&links[2 * static_cast<uint32_t>(node)]);
    __builtin_prefetch(data + static_cast<uint32_t>(node) + skip);
}

// True when cand can serve pos: an earlier position inside the window.
bool InReach(int32_t cand, uint32_t pos) {
    return cand != kNone && pos - static_cast<uint32_t>(cand) - 1 < kMaxDistance;
}

// Makes pos the root of its tree, reporting matches unless r is null. The
// old tree is split on the way down: `smaller` is the link where the next
// node below pos's bytes hangs, and `larger` the one for the next node above
// them.
void EnterWalk(MatchFinder* mf, uint32_t pos, Reports* r) {
    const uint8_t* data = mf->data.data();
    const uint8_t* cur = data + pos;
    int32_t* links = mf->links.data();
    uint32_t h = Hash4(cur);
    int32_t cand = mf->head[h];
    mf->head[h] = static_cast<int32_t>(pos);
    int32_t* smaller = &links[2 * pos];
    int32_t* larger = &links[2 * pos + 1];
    uint32_t smallerLen = 0, largerLen = 0;
    const uint32_t nice = mf->niceLength;
    for (uint32_t steps = mf->depth; steps > 0 && InReach(cand, pos); steps--) {
        const uint8_t* prev = data + cand;
        int32_t* pair = &links[2 * static_cast<uint32_t>(cand)];
        uint32_t len = std::min(smallerLen, largerLen);
        PrefetchNode(data, links, pair[0], len);
        PrefetchNode(data, links, pair[1], len);
        len = ExtendMatch(prev, cur, len, nice);
        if (r != nullptr) Report(r, len, pos - static_cast<uint32_t>(cand));
        if (len == nice) {
            // Equal as far as the tree compares: pos takes cand's place.
            *smaller = pair[0];
            *larger = pair[1];
            return;
        }
        if (prev[len] < cur[len]) {
            *smaller = cand;
            smaller = &pair[1];
            cand = *smaller;
            smallerLen = len;
        } else {
            *larger = cand;
            larger = &pair[0];
            cand = *larger;
            largerLen = len;
        }
    }
    // The rest of the old tree is too old or too deep: it is dropped.
    *smaller = kNone;
    *larger = kNone;
}

// The same walk without entering pos, over the bytes present.
void SearchWalk(const MatchFinder* mf, uint32_t pos, Reports* r) {
    const uint8_t* data = mf->data.data();
    const uint8_t* cur = data + pos;
    const int32_t* links = mf->links.data();
    int32_t cand = mf->head[Hash4(cur)];
    uint32_t smallerLen = 0, largerLen = 0;
    const uint32_t end = std::min(mf->niceLength, mf->size - pos);
    for (uint32_t steps = mf->depth; steps > 0 && InReach(cand, pos); steps--) {
        const uint8_t* prev = data + cand;
        const int32_t* pair = &links[2 * static_cast<uint32_t>(cand)];
        uint32_t len = std::min(smallerLen, largerLen);
        PrefetchNode(data, links, pair[0], len);
        PrefetchNode(data, links, pair[1], len);
        len = ExtendMatch(prev, cur, len, end);
        Report(r, len, pos - static_cast<uint32_t>(cand));
        if (len == end) return;
        if (prev[len] < cur[len]) {
            cand = pair[1];
            smallerLen = len;
        } else {
            cand = pair[0];
            largerLen = len;
        }
    }
}

}  // namespace

namespace {

void HashUpTo(MatchFinder* mf, uint32_t pos) {
    uint32_t hashEnd = std::min(pos, mf->size >= 2 ? mf->size - 2 : 0);
    for (uint32_t p = mf->hashed; p < hashEnd; p++) {
        const uint8_t* d = mf->data.data() + p;
        mf->head3[Hash3(d)] = static_cast<int32_t>(p);
        mf->head2[PairKey(d)] = static_cast<int32_t>(p);
    }
    mf->hashed = std::max(mf->hashed, hashEnd);
}

}  // namespace

void TreeSkipUpTo(MatchFinder* mf, uint32_t pos) {
    HashUpTo(mf, pos);
    mf->inserted = std::max(mf->inserted, pos);
}

void TreeInsertUpTo(MatchFinder* mf, uint32_t pos) {
    HashUpTo(mf, pos);
    uint32_t treeEnd = mf->size >= mf->niceLength ? std::min(pos, mf->size - mf->niceLength + 1) : 0;
    for (; mf->inserted < treeEnd; mf->inserted++) EnterWalk(mf, mf->inserted, nullptr);
}

void TreeSearch(MatchFinder* mf, uint32_t pos, uint32_t limit, uint32_t best,
                std::vector<MatchCandidate>* out) {
    Reports r = {best, limit, out};
    if (limit >= 3) {
        int32_t p3 = mf->head3[Hash3(mf->data.data() + pos)];
        if (InReach(p3, pos)) {
            uint32_t dist = pos - static_cast<uint32_t>(p3);
            Report(&r, MatchLengthAt(mf, pos, dist, limit), dist);
        }
    }
    // The walks ahead start with cache misses: the heads of the position
    // after next, and the root node of the next, asked for now, arrive
    // while this walk runs.
    if (pos + 6 <= mf->size) {
        __builtin_prefetch(&mf->head[Hash4(mf->data.data() + pos + 2)]);
        __builtin_prefetch(&mf->head3[Hash3(mf->data.data() + pos + 2)]);
        int32_t root = mf->head[Hash4(mf->data.data() + pos + 1)];
        if (root >= 0) {
            __builtin_prefetch(&mf->links[2 * static_cast<uint32_t>(root)]);
            __builtin_prefetch(mf->data.data() + root);
        }
    }
    size_t first = out->size();
    if (pos == mf->inserted && pos + mf->niceLength <= mf->size) {
        EnterWalk(mf, pos, &r);
        mf->inserted = pos + 1;
    } else if (pos >= mf->inserted && pos + 4 <= mf->size) {
        SearchWalk(mf, pos, &r);
    }
    // The walk compares no further than niceLength: a match that long is
    // followed to its end.
    if (out->size() > first && out->back().length == mf->niceLength && limit > mf->niceLength)
        out->back().length = MatchLengthAt(mf, pos, out->back().distance, limit);
}

}  // namespace pack
