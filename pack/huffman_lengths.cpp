// Optimal code lengths under a length limit. A plain Huffman code comes
// first; only when it is deeper than the limit does package-merge run:
// an item list per length level, where each level holds the
// leaves plus the pairs ("packages") merged from the level below. Choosing
// the 2n-2 cheapest items of the top level gives optimal lengths limited to
// the number of levels; a leaf's length is the number of levels at which it
// is chosen, directly or inside a package.
#include "pack/huffman_lengths.h"

#include <algorithm>
#include <vector>

namespace pack {

namespace {

struct Item {
    uint64_t weight;
    int32_t left;  // index of the first child in the level below, or -1 for a leaf
    int32_t leaf;  // leaf rank for a leaf item
};

// Adds to depth[] the leaves inside item `index` of level `level`.
void CountLeaves(const std::vector<std::vector<Item>>& levels, uint32_t level, int32_t index,
                 std::vector<uint32_t>* depth) {
    const Item& it = levels[level][static_cast<size_t>(index)];
    if (it.left < 0) {
        (*depth)[static_cast<size_t>(it.leaf)]++;
        return;
    }
    CountLeaves(levels, level - 1, it.left, depth);
    CountLeaves(levels, level - 1, it.left + 1, depth);
}

// Unlimited Huffman code by the two-queue method over leaves sorted by
// weight: merged nodes come out in order of weight, so the two cheapest
// nodes are always at the front of one of the queues. Fills depth[] per leaf
// rank and returns the largest depth.
uint32_t HuffmanDepths(const std::vector<uint32_t>& used, const uint32_t* weights,
                       std::vector<uint32_t>* depth) {
    const size_t n = used.size();
    // Nodes 0..n-1 are the leaves, n..2n-2 the merged nodes in creation order.
    std::vector<uint64_t> weight(2 * n - 1);
    std::vector<size_t> parent(2 * n - 1, 0);
    for (size_t i = 0; i < n; i++) weight[i] = weights[used[i]];
    size_t leaf = 0, merged = n, next = n;
    auto takeLightest = [&]() {
        if (leaf < n && (merged >= next || weight[leaf] <= weight[merged])) return leaf++;
        return merged++;
    };
    for (; next < 2 * n - 1; next++) {
        size_t a = takeLightest();
        size_t b = takeLightest();
        weight[next] = weight[a] + weight[b];
        parent[a] = next;
        parent[b] = next;
    }
    // Parents come after their children, so one backward pass gives depths.
    std::vector<uint32_t> nodeDepth(2 * n - 1, 0);
    uint32_t deepest = 0;
    for (size_t k = 2 * n - 1; k-- > 0;) {
        if (k + 1 < 2 * n - 1) nodeDepth[k] = nodeDepth[parent[k]] + 1;
        if (k < n) deepest = std::max(deepest, nodeDepth[k]);
    }
    for (size_t i = 0; i < n; i++) (*depth)[i] = nodeDepth[i];
    return deepest;
}

// Sorts symbols (given in increasing order) by weight, ties staying in symbol
// order: a stable radix sort on the weight's bytes, one pass per byte that
// the largest weight needs. An alphabet of a few hundred symbols sorts so
// several times quicker than by comparisons, and the block planner builds
// codes for many candidate blocks.
void SortByWeight(const uint32_t* weights, std::vector<uint32_t>* used) {
    uint32_t largest = 0;
    for (uint32_t s : *used) largest = std::max(largest, weights[s]);
    std::vector<uint32_t> other(used->size());
    for (uint32_t shift = 0; shift < 32 && (largest >> shift) != 0; shift += 8) {
        uint32_t start[257] = {};
        for (uint32_t s : *used) start[((weights[s] >> shift) & 255) + 1]++;
        for (uint32_t b = 0; b < 256; b++) start[b + 1] += start[b];
        for (uint32_t s : *used) other[start[(weights[s] >> shift) & 255]++] = s;
        used->swap(other);
    }
}

}  // namespace

void BuildLimitedLengths(const uint32_t* weights, uint32_t count, uint32_t maxLength, uint8_t* lengths) {
    std::vector<uint32_t> used;  // symbols with weight, sorted by weight
    for (uint32_t i = 0; i < count; i++) {
        lengths[i] = 0;
        if (weights[i] > 0) used.push_back(i);
    }
    if (used.empty()) return;
    if (used.size() == 1) {
        uint32_t other = used[0] == 0 ? 1 : 0;
        lengths[used[0]] = 1;
        if (other < count) lengths[other] = 1;
        return;
    }
    SortByWeight(weights, &used);
    const size_t n = used.size();
    std::vector<uint32_t> depth(n, 0);
    // Most codes stay within the limit unrestricted; the plain Huffman code is
    // then optimal and far cheaper to build than the package-merge lists.
    if (HuffmanDepths(used, weights, &depth) <= maxLength) {
        for (size_t i = 0; i < n; i++) lengths[used[i]] = static_cast<uint8_t>(depth[i]);
        return;
    }
    std::fill(depth.begin(), depth.end(), 0);

    std::vector<Item> leaves(n);
    for (size_t i = 0; i < n; i++) {
        leaves[i] = Item{weights[used[i]], -1, static_cast<int32_t>(i)};
    }
    // levels[0] is the deepest level (only leaves); each higher level merges
    // the leaves with the packages of adjacent pairs from the level below.
    std::vector<std::vector<Item>> levels(maxLength);
    levels[0] = leaves;
    for (uint32_t level = 1; level < maxLength; level++) {
        const std::vector<Item>& below = levels[level - 1];
        std::vector<Item> packages;
        for (size_t j = 0; j + 1 < below.size(); j += 2) {
            packages.push_back(Item{below[j].weight + below[j + 1].weight, static_cast<int32_t>(j), -1});
        }
        std::vector<Item>& merged = levels[level];
        merged.reserve(n + packages.size());
        size_t a = 0, b = 0;
        while (a < n || b < packages.size()) {
            // Leaves first on ties: fewer deep codes for equal cost.
            if (b >= packages.size() || (a < n && leaves[a].weight <= packages[b].weight)) {
                merged.push_back(leaves[a++]);
            } else {
                merged.push_back(packages[b++]);
            }
        }
    }
    for (size_t k = 0; k < 2 * n - 2; k++) {
        CountLeaves(levels, maxLength - 1, static_cast<int32_t>(k), &depth);
    }
    for (size_t i = 0; i < n; i++) lengths[used[i]] = static_cast<uint8_t>(depth[i]);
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
