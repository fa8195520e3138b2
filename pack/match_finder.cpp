#include "pack/match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "pack/binary_trees.h"
#include "pack/format_tables.h"
#include "pack/hash_chains.h"
#include "platform/os.h"

namespace pack {

namespace {

// Bytes behind the buffer's capacity, so that word compares near its end stay
// inside the allocation.
constexpr uint32_t kFinderPadding = 8;
static_assert(std::endian::native == std::endian::little, "the first differing byte is the lowest one");

void ShiftIndexes(FinderArray<int32_t>* v, size_t count, int32_t shift) {
    for (size_t i = 0; i < count; i++) {
        int32_t x = (*v)[i];
        (*v)[i] = x >= shift ? x - shift : -1;
    }
}

// Links stored per position: one chain link, or two subtrees.
uint32_t LinksPerPosition(const MatchFinder* mf) {
    return mf->kind == kBinaryTrees ? 2 : 1;
}

// The nearest earlier position with the same two bytes, as a match when it
// lies within the short-match range. Returns the length reported, else 1.
uint32_t NearPair(const MatchFinder* mf, uint32_t pos, uint32_t limit, std::vector<MatchCandidate>* out) {
    int32_t p2 = mf->head2[PairKey(mf->data.data() + pos)];
    if (p2 < 0 || pos - static_cast<uint32_t>(p2) > kMaxShortDistance) return 1;
    uint32_t dist = pos - static_cast<uint32_t>(p2);
    uint32_t len = MatchLengthAt(mf, pos, dist, limit);
    out->push_back({len, dist});
    return len;
}

// Whole large pages: the allocation's size is rounded up to them.
size_t LargePageBytes(size_t bytes) {
    return (bytes + kOsLargePageSize - 1) / kOsLargePageSize * kOsLargePageSize;
}

}  // namespace

void* AllocateFinderBlock(size_t bytes) {
    const size_t size = LargePageBytes(bytes);
    void* block = ::operator new (size, std::align_val_t{kOsLargePageSize});
    OsAdviseLargePages(block, size);
    return block;
}

// The unsized form: clang declares the sized one only with
// -fsized-deallocation, and the size adds nothing here.
void ReleaseFinderBlock(void* block, size_t) {
    ::operator delete (block, std::align_val_t{kOsLargePageSize});
}

void InitFinder(MatchFinder* mf, FinderKind kind, uint32_t depth, uint32_t niceLength) {
    mf->kind = kind;
    mf->depth = depth;
    mf->niceLength = std::clamp<uint32_t>(niceLength, 4, kMaxMatchLength);
    mf->data.assign(kFinderCapacity + kFinderPadding, 0);
    mf->links.assign(size_t{kFinderCapacity} * LinksPerPosition(mf), -1);
    mf->head.assign(size_t{1} << (kind == kBinaryTrees ? kTreeHashBits : kChainHashBits), -1);
    mf->head3.assign(kind == kBinaryTrees ? size_t{1} << kTriadHashBits : 0, -1);
    mf->head2.assign(65536, -1);
    ResetFinder(mf);
}

void ResetFinder(MatchFinder* mf) {
    std::fill(mf->head.begin(), mf->head.end(), -1);
    std::fill(mf->head3.begin(), mf->head3.end(), -1);
    std::fill(mf->head2.begin(), mf->head2.end(), -1);
    mf->size = 0;
    mf->inserted = 0;
    mf->hashed = 0;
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
    uint32_t per = LinksPerPosition(mf);
    std::memmove(mf->data.data(), mf->data.data() + shift, kept);
    std::memmove(mf->links.data(), mf->links.data() + size_t{shift} * per,
                 size_t{kept} * per * sizeof(int32_t));
    ShiftIndexes(&mf->links, size_t{kept} * per, static_cast<int32_t>(shift));
    ShiftIndexes(&mf->head, mf->head.size(), static_cast<int32_t>(shift));
    ShiftIndexes(&mf->head3, mf->head3.size(), static_cast<int32_t>(shift));
    ShiftIndexes(&mf->head2, mf->head2.size(), static_cast<int32_t>(shift));
    mf->size = kept;
    mf->inserted = mf->inserted > shift ? mf->inserted - shift : 0;
    mf->hashed = mf->hashed > shift ? mf->hashed - shift : 0;
    return shift;
}

void SkipPositions(MatchFinder* mf, uint32_t pos) {
    if (mf->kind == kBinaryTrees)
        TreeSkipUpTo(mf, pos);
    else
        ChainInsertUpTo(mf, pos);
}

uint32_t MatchLengthAt(const MatchFinder* mf, uint32_t pos, uint32_t distance, uint32_t maxLength) {
    if (distance == 0 || distance > pos) return 0;
    const uint8_t* a = mf->data.data() + pos;
    const uint8_t* b = a - distance;
    uint32_t limit = std::min(maxLength, mf->size - pos);
    // Eight bytes at a time; the buffer's padding keeps the last word inside.
    uint32_t n = 0;
    while (n < limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            n += static_cast<uint32_t>(std::countr_zero(x ^ y)) / 8;
            break;
        }
        n += 8;
    }
    return std::min(n, limit);
}

void FindMatches(MatchFinder* mf, uint32_t pos, uint32_t maxLength, std::vector<MatchCandidate>* out) {
    uint32_t limit = std::min(maxLength, mf->size - pos);
    if (mf->kind == kBinaryTrees) {
        TreeInsertUpTo(mf, pos);
        uint32_t best = limit >= 2 ? NearPair(mf, pos, limit, out) : 1;
        // Searched even without room for a match: the search enters pos.
        TreeSearch(mf, pos, limit, best, out);
        return;
    }
    ChainInsertUpTo(mf, pos);
    if (limit < 2) return;
    uint32_t best = NearPair(mf, pos, limit, out);
    if (limit >= 3 && best < limit) ChainSearch(mf, pos, limit, best, out);
}

}  // namespace pack
