// Optimal code lengths under a length limit. A plain Huffman code comes
// first; only when it is deeper than the limit does package-merge run. The
// block planner builds codes for many candidate blocks, so everything works
// in fixed arrays on the stack.
#include "pack/huffman_lengths.h"

#include <algorithm>
#include <cstring>

namespace pack {

namespace {

// Unlimited Huffman code by the two-queue method over leaves sorted by
// weight: merged nodes come out in order of weight, so the two cheapest
// nodes are always at the front of one of the queues. Fills depth[] per leaf
// rank and returns the largest depth.
uint32_t HuffmanDepths(const uint32_t* used, uint32_t n, const uint32_t* weights, uint32_t* depth) {
    // Nodes 0..n-1 are the leaves, n..2n-2 the merged nodes in creation order.
    uint64_t weight[2 * kMaxHuffmanSymbols];
    uint32_t parent[2 * kMaxHuffmanSymbols];
    for (uint32_t i = 0; i < n; i++) weight[i] = weights[used[i]];
    uint32_t leaf = 0, merged = n, next = n;
    auto takeLightest = [&]() {
        if (leaf < n && (merged >= next || weight[leaf] <= weight[merged])) return leaf++;
        return merged++;
    };
    for (; next < 2 * n - 1; next++) {
        uint32_t a = takeLightest();
        uint32_t b = takeLightest();
        weight[next] = weight[a] + weight[b];
        parent[a] = next;
        parent[b] = next;
    }
    // Parents come after their children, so one backward pass gives depths;
    // the parent array holds them once read.
    uint32_t* nodeDepth = parent;
    uint32_t deepest = 0;
    nodeDepth[2 * n - 2] = 0;
    for (uint32_t k = 2 * n - 2; k-- > 0;) {
        nodeDepth[k] = nodeDepth[parent[k]] + 1;
        if (k < n) deepest = std::max(deepest, nodeDepth[k]);
    }
    for (uint32_t i = 0; i < n; i++) depth[i] = nodeDepth[i];
    return deepest;
}

// Up to this many used symbols, SortByWeight moves them into place one by
// one: all of the table header's 19 and of the repeat lengths' 28, and the
// distances of a block that uses few of them. Three dozen or more weights
// sort faster by the buckets.
constexpr uint32_t kInsertionSortSymbols = 28;

// Sorts symbols (given in increasing order) by weight, ties staying in symbol
// order. A few symbols move into place one by one, passing over equal weights;
// more take a stable radix sort on the weight's bytes, one pass per byte that
// the largest weight needs. An alphabet of a few hundred symbols sorts so
// several times quicker than by comparisons, and the block planner builds
// codes for many candidate blocks.
void SortByWeight(const uint32_t* weights, uint32_t* used, uint32_t n) {
    if (n <= kInsertionSortSymbols) {
        for (uint32_t i = 1; i < n; i++) {
            const uint32_t symbol = used[i];
            const uint32_t weight = weights[symbol];
            uint32_t k = i;
            for (; k > 0 && weights[used[k - 1]] > weight; k--) used[k] = used[k - 1];
            used[k] = symbol;
        }
        return;
    }
    uint32_t largest = 0;
    for (uint32_t i = 0; i < n; i++) largest = std::max(largest, weights[used[i]]);
    uint32_t other[kMaxHuffmanSymbols];
    uint32_t* from = used;
    uint32_t* to = other;
    for (uint32_t shift = 0; shift < 32 && (largest >> shift) != 0; shift += 8) {
        uint32_t start[257] = {};
        for (uint32_t i = 0; i < n; i++) start[((weights[from[i]] >> shift) & 255) + 1]++;
        for (uint32_t b = 0; b < 256; b++) start[b + 1] += start[b];
        for (uint32_t i = 0; i < n; i++) to[start[(weights[from[i]] >> shift) & 255]++] = from[i];
        std::swap(from, to);
    }
    if (from != used) std::memcpy(used, from, n * sizeof *used);
}

// Package-merge over leaves sorted by weight: level 0 holds the leaves, and
// each level above merges the leaves with the packages of adjacent pairs of
// the level below (leaves first on ties: fewer deep codes for equal cost).
// Choosing the 2n-2 cheapest items of the top level gives optimal lengths
// within the number of levels. The chosen items of every level are a prefix
// of it, and so are its chosen leaves; the packages among a level's chosen
// items choose the items of the level below they were made of, a prefix
// twice as long. A leaf's length is the number of levels that choose it, so
// each level needs only which of its items are packages.
void PackageMergeDepths(const uint32_t* used, uint32_t n, const uint32_t* weights, uint32_t levels,
                        uint32_t* depth) {
    uint64_t below[2 * kMaxHuffmanSymbols], merged[2 * kMaxHuffmanSymbols];
    // isPackage[level][k]: item k of the level is a package.
    static_assert(kMaxCodeLengthLimit * 2 * kMaxHuffmanSymbols <= 32768, "fits the stack");
    uint8_t isPackage[kMaxCodeLengthLimit][2 * kMaxHuffmanSymbols];
    uint32_t size[kMaxCodeLengthLimit];
    for (uint32_t i = 0; i < n; i++) below[i] = weights[used[i]];
    size[0] = n;
    for (uint32_t i = 0; i < n; i++) isPackage[0][i] = 0;
    for (uint32_t level = 1; level < levels; level++) {
        const uint32_t packages = size[level - 1] / 2;
        uint32_t a = 0, b = 0, k = 0;
        while (a < n || b < packages) {
            uint64_t package = b < packages ? below[2 * b] + below[2 * b + 1] : 0;
            if (b >= packages || (a < n && weights[used[a]] <= package)) {
                merged[k] = weights[used[a++]];
                isPackage[level][k++] = 0;
            } else {
                merged[k] = package;
                isPackage[level][k++] = 1;
                b++;
            }
        }
        size[level] = k;
        std::memcpy(below, merged, k * sizeof *below);
    }
    for (uint32_t i = 0; i < n; i++) depth[i] = 0;
    uint32_t chosen = 2 * n - 2;
    for (uint32_t level = levels; level-- > 0;) {
        uint32_t packages = 0;
        for (uint32_t k = 0; k < chosen; k++) packages += isPackage[level][k];
        for (uint32_t i = 0; i < chosen - packages; i++) depth[i]++;
        chosen = 2 * packages;
    }
}

}  // namespace

void BuildLimitedLengths(const uint32_t* weights, uint32_t count, uint32_t maxLength, uint8_t* lengths) {
    uint32_t used[kMaxHuffmanSymbols];  // symbols with weight, sorted by weight
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; i++) {
        lengths[i] = 0;
        if (weights[i] > 0) used[n++] = i;
    }
    if (n == 0) return;
    if (n == 1) {
        uint32_t other = used[0] == 0 ? 1 : 0;
        lengths[used[0]] = 1;
        if (other < count) lengths[other] = 1;
        return;
    }
    SortByWeight(weights, used, n);
    uint32_t depth[kMaxHuffmanSymbols];
    // Most codes stay within the limit unrestricted; the plain Huffman code is
    // then optimal and far cheaper to build than the package-merge levels.
    if (HuffmanDepths(used, n, weights, depth) > maxLength)
        PackageMergeDepths(used, n, weights, maxLength, depth);
    for (uint32_t i = 0; i < n; i++) lengths[used[i]] = static_cast<uint8_t>(depth[i]);
}

void BuildCanonicalCodes(const uint8_t* lengths, uint32_t count, uint32_t* codes) {
    uint32_t lengthCount[16] = {};
    for (uint32_t i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
    lengthCount[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (uint32_t len = 1; len < 16; len++) {
        code = (code + lengthCount[len - 1]) << 1;
        next[len] = code;
    }
    for (uint32_t i = 0; i < count; i++) {
        codes[i] = lengths[i] != 0 ? next[lengths[i]]++ : 0;
    }
}

}  // namespace pack
