// Length-limited canonical Huffman codes of the packer: optimal when the limit
// does not bind, complete and within 15 bits when it does, and decodable by
// the setup's own decode tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <queue>
#include <vector>

#include "archive/context.h"
#include "pack/huffman_lengths.h"
#include "support/bit_writer.h"
#include "unpack/bit_input.h"
#include "unpack/huffman.h"

namespace {

// Cost of an unlimited Huffman code, by the classic two-smallest merge.
uint64_t UnlimitedHuffmanCost(const std::vector<uint32_t>& weights) {
    std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<uint64_t>> q;
    for (uint32_t w : weights)
        if (w > 0) q.push(w);
    uint64_t cost = 0;
    while (q.size() > 1) {
        uint64_t a = q.top();
        q.pop();
        uint64_t b = q.top();
        q.pop();
        cost += a + b;
        q.push(a + b);
    }
    return cost;
}

uint64_t Cost(const std::vector<uint32_t>& weights, const std::vector<uint8_t>& lengths) {
    uint64_t cost = 0;
    for (size_t i = 0; i < weights.size(); i++) cost += uint64_t{weights[i]} * lengths[i];
    return cost;
}

// Kraft sum in units of 2^-15: exactly 2^15 for a complete code.
uint32_t KraftUnits(const std::vector<uint8_t>& lengths) {
    uint32_t sum = 0;
    for (uint8_t l : lengths)
        if (l) sum += 1u << (15 - l);
    return sum;
}

std::vector<uint8_t> Lengths(const std::vector<uint32_t>& weights, uint32_t limit = 15) {
    std::vector<uint8_t> lengths(weights.size());
    pack::BuildLimitedLengths(weights.data(), static_cast<uint32_t>(weights.size()), limit, lengths.data());
    return lengths;
}

std::vector<uint32_t> Fibonacci(size_t n) {
    std::vector<uint32_t> w = {1, 1};
    while (w.size() < n) w.push_back(w[w.size() - 1] + w[w.size() - 2]);
    return w;
}

TEST(PackHuffman, MatchesUnlimitedHuffmanWhenTheLimitDoesNotBind) {
    const std::vector<std::vector<uint32_t>> cases = {
        {5, 9, 12, 13, 16, 45},
        {1, 1, 1, 1, 1, 1, 1, 1},
        {100, 1, 0, 0, 7, 3, 3, 50, 0, 2},
        {1, 2, 4, 8, 16, 32, 64, 128, 256},
        // Weights of two to four bytes, with ties: every byte of the weight
        // takes part in ordering the symbols.
        {70000, 3, 1u << 25, 5, 256, 65536, 300, 3, 0x1000001, 70000, 255, 0x10100},
    };
    for (const auto& weights : cases) {
        std::vector<uint8_t> lengths = Lengths(weights);
        EXPECT_EQ(Cost(weights, lengths), UnlimitedHuffmanCost(weights));
        EXPECT_EQ(KraftUnits(lengths), 1u << 15);
        for (size_t i = 0; i < weights.size(); i++) EXPECT_EQ(lengths[i] == 0, weights[i] == 0);
    }
}

TEST(PackHuffman, SkewedWeightsAreLimitedToFifteenBitsAndStayComplete) {
    // Fibonacci weights give an unlimited code as deep as the alphabet.
    std::vector<uint32_t> weights = Fibonacci(30);
    std::vector<uint8_t> lengths = Lengths(weights);
    EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), 15);
    EXPECT_EQ(KraftUnits(lengths), 1u << 15);
    // Limited codes can only cost more, and a heavier symbol never gets a
    // longer code than a lighter one.
    EXPECT_GE(Cost(weights, lengths), UnlimitedHuffmanCost(weights));
    for (size_t i = 1; i < weights.size(); i++) EXPECT_LE(lengths[i], lengths[i - 1]);
}

// Symbols of equal weight are taken in symbol order, the earlier ones
// merged first: an earlier symbol never gets a shorter code than a later one
// of the same weight. The code lengths, and so the packed output, depend on
// that order; it is checked for a few symbols and for a whole alphabet.
TEST(PackHuffman, EqualWeightsKeepSymbolOrder) {
    EXPECT_EQ(Lengths({1, 1, 1}), (std::vector<uint8_t>{2, 2, 1}));
    EXPECT_EQ(Lengths({7, 0, 3, 3, 3}), (std::vector<uint8_t>{1, 0, 3, 3, 2}));
    for (uint32_t symbols : {5u, 19u, 48u, 49u, 299u}) {
        std::vector<uint32_t> weights(symbols);
        for (uint32_t i = 0; i < symbols; i++)
            weights[i] = 1 + (i * 7919u) % 5 * 100 + (i % 3 == 0 ? 65536 : 0);
        std::vector<uint8_t> lengths = Lengths(weights);
        bool deeperLater = false;
        for (uint32_t i = 0; i < symbols; i++)
            for (uint32_t j = i + 1; j < symbols; j++)
                deeperLater = deeperLater || (weights[i] == weights[j] && lengths[i] < lengths[j]);
        EXPECT_FALSE(deeperLater) << symbols << " symbols";
        EXPECT_EQ(KraftUnits(lengths), 1u << 15) << symbols << " symbols";
    }
}

TEST(PackHuffman, SmallLimitsAreOptimal) {
    // Limit 3 over 8 symbols forces all lengths to 3; limit 4 over the
    // Fibonacci weights has a known best cost, found by brute force below.
    std::vector<uint32_t> flat = Fibonacci(8);
    EXPECT_EQ(Lengths(flat, 3), std::vector<uint8_t>(8, 3));
    std::vector<uint32_t> w = Fibonacci(9);
    std::vector<uint8_t> got = Lengths(w, 4);
    uint64_t best = UINT64_MAX;
    std::vector<uint8_t> trial(9, 1);
    for (;;) {  // every length vector over 1..4 that forms a complete code
        if (KraftUnits(trial) == 1u << 15) best = std::min(best, Cost(w, trial));
        size_t k = 0;
        while (k < trial.size() && trial[k] == 4) trial[k++] = 1;
        if (k == trial.size()) break;
        trial[k]++;
    }
    EXPECT_EQ(Cost(w, got), best);
}

TEST(PackHuffman, OneUsedSymbolStillGetsACompleteCode) {
    std::vector<uint8_t> lengths = Lengths({0, 0, 7, 0});
    EXPECT_EQ(lengths[2], 1);
    EXPECT_EQ(KraftUnits(lengths), 1u << 15);
}

// The canonical codes written by the packer decode to the same symbols with
// the decoder's own tables, including 15-bit codes.
TEST(PackHuffman, CanonicalCodesDecodeWithTheDecodersTables) {
    std::vector<uint32_t> weights = Fibonacci(40);
    weights.resize(48, 0);
    std::vector<uint8_t> lengths = Lengths(weights);
    std::vector<uint32_t> codes(lengths.size());
    pack::BuildCanonicalCodes(lengths.data(), 48, codes.data());

    tavtest::BitWriter w;
    std::vector<uint32_t> sent;
    for (uint32_t s = 0; s < 48; s++) {
        if (lengths[s] == 0) continue;
        w.Put(codes[s], lengths[s]);
        sent.push_back(s);
    }
    w.PadToByte();
    std::vector<uint8_t> bytes = w.Bytes();
    bytes.resize(bytes.size() + 4, 0);

    tavtest::DecoderHarness harness;
    harness.SetInput(bytes);
    ExtractionContext* ctx = harness.ctx();
    RefillInput(ctx, 1);
    DecodeTable table;
    std::memset(&table, 0, sizeof table);
    BuildDecodeTable(lengths.data(), &table, 48);
    for (uint32_t s : sent) EXPECT_EQ(DecodeSymbol(ctx, &table), s);
}

}  // namespace
