// Match finder over the encoder's window buffer. The buffer holds up to 1 MiB
// of history before the parse position and the data still to be parsed;
// positions are buffer indexes, and sliding the buffer moves them all.
// Two indexes are offered: hash chains, cheap to update, for the lazy parser;
// and binary trees, which find the nearest match of every length in a bounded
// number of steps, for the optimal parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pack {

struct MatchCandidate {
    uint32_t length;
    uint32_t distance;
};

enum FinderKind : uint8_t {
    kHashChains = 0,
    kBinaryTrees = 1,
};

// Blocks for the finder's arrays on large-page boundaries, offered to the
// system for large pages before anything is written to them: a tree walk
// jumps across megabytes of links and data, and with small pages most of its
// steps would miss the address translation cache as well as the data cache.
void* AllocateFinderBlock(size_t bytes);
void ReleaseFinderBlock(void* block, size_t bytes);

template <typename T>
struct FinderAllocator {
    using value_type = T;
    FinderAllocator() = default;
    template <typename U>
    explicit FinderAllocator(const FinderAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(AllocateFinderBlock(n * sizeof(T))); }
    void deallocate(T* block, size_t n) { ReleaseFinderBlock(block, n * sizeof(T)); }
    bool operator==(const FinderAllocator&) const { return true; }
};

template <typename T>
using FinderArray = std::vector<T, FinderAllocator<T>>;

struct MatchFinder {
    FinderArray<uint8_t> data;
    // Chains: per position the previous one with the same 3-byte hash.
    // Trees: per position its two subtrees, smaller and larger suffixes.
    FinderArray<int32_t> links;
    FinderArray<int32_t> head;   // chains: per 3-byte hash; trees: per 4-byte hash the latest position
    FinderArray<int32_t> head3;  // trees only: per 3-byte hash the latest position
    FinderArray<int32_t> head2;  // per 2-byte value: the latest position
    uint32_t size;               // bytes in data
    uint32_t inserted;           // positions below this are in the chains or trees
    uint32_t hashed;             // trees only: positions below this are in head2 and head3
    FinderKind kind;
    uint32_t depth;       // chain links or tree nodes visited per search
    uint32_t niceLength;  // a match this long ends the search
};

constexpr uint32_t kFinderCapacity = 0x200000;  // 1 MiB history + 1 MiB ahead
constexpr uint32_t kChainHashBits = 18;
constexpr uint32_t kTreeHashBits = 20;   // trees of positions with the same 4-byte hash
constexpr uint32_t kTriadHashBits = 20;  // the latest position per 3-byte hash, beside the trees

// The head2 index: two bytes as they are.
inline uint32_t PairKey(const uint8_t* p) {
    return (uint32_t{p[0]} << 8) | p[1];
}

// niceLength lies between 4 and kMaxMatchLength.
void InitFinder(MatchFinder* mf, FinderKind kind, uint32_t depth, uint32_t niceLength);
// Forgets all data: the start of a new, non-solid stream.
void ResetFinder(MatchFinder* mf);
uint32_t FinderRoom(const MatchFinder* mf);
void FinderAppend(MatchFinder* mf, const uint8_t* bytes, uint32_t n);
// Drops everything more than the window size before `keepFrom`; returns the
// number of positions every index moved down.
uint32_t SlideFinder(MatchFinder* mf, uint32_t keepFrom);

// Matches at pos no longer than maxLength (and not reaching past `size`),
// appended by increasing length, each with the nearest distance found for
// it. Two-byte matches are reported only within the short-match range.
// Positions before pos are entered into the index first. With trees, the
// positions searched only ever increase.
void FindMatches(MatchFinder* mf, uint32_t pos, uint32_t maxLength, std::vector<MatchCandidate>* out);

// Enters the positions before pos as a search there would, except that the
// trees leave them out: for the inside of a long match, whose bytes the
// trees already hold at the match's source.
void SkipPositions(MatchFinder* mf, uint32_t pos);

// Length of the match at pos with the given distance, at most maxLength.
uint32_t MatchLengthAt(const MatchFinder* mf, uint32_t pos, uint32_t distance, uint32_t maxLength);

}  // namespace pack
