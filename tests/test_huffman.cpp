// Canonical Huffman decode tables: building limits and starts from code
// lengths, and decoding symbols with their consumed bit counts, including the
// degenerate codes the stream may describe.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "archive/context.h"
#include "support/bit_writer.h"
#include "unpack/bit_input.h"
#include "unpack/huffman.h"

using namespace tavtest;

namespace {

// A table whose symbol slots hold a recognisable pattern before the build, so
// that slots the build must not write can be told apart.
DecodeTable PatternedTable(uint32_t count) {
    DecodeTable t;
    std::memset(&t, 0, sizeof t);
    for (uint32_t i = 0; i < kMaxTableSymbols; ++i) t.symbols[i] = (count - 1 - i % count);
    return t;
}

// Decodes one symbol from a stream whose next 16 bits are `peek`; returns the
// symbol and the number of bits consumed.
struct Decoded {
    uint32_t symbol;
    uint32_t bits;
};
Decoded DecodeFromPeek(DecoderHarness& h, const DecodeTable& t, uint32_t peek) {
    DecoderState& d = h.ctx()->decoder;
    d.inputPos = 40;
    d.inputBit = 0;
    d.input[40] = static_cast<uint8_t>(peek >> 8);
    d.input[41] = static_cast<uint8_t>(peek);
    d.input[42] = 0;
    const uint32_t s = DecodeSymbol(h.ctx(), &t);
    EXPECT_EQ(d.lastSymbol, s);
    EXPECT_EQ(d.lastPeek, peek) << "lastPeek keeps the unmasked peek";
    return {s, (d.inputPos - 40) * 8 + d.inputBit};
}

struct Probe {
    uint32_t peek;
    uint32_t symbol;
    uint32_t bits;
};

struct TableCase {
    const char* name;
    std::vector<uint8_t> lengths;  // padded with zeros to `count`
    uint32_t count;
    std::vector<uint32_t> limits;  // limits[1..15]
    std::vector<uint32_t> starts;  // starts[1..15]
    std::vector<Probe> probes;
};

std::vector<uint32_t> Repeat15(uint32_t v) {
    return std::vector<uint32_t>(15, v);
}

std::vector<TableCase> TableCases() {
    std::vector<TableCase> cases;
    // Two codes of length 1: limits[1] would be 0x10000 and is capped; the
    // all-ones peek still decodes symbol 1 because the low bit is cleared.
    {
        std::vector<uint32_t> starts = {0};
        for (int i = 2; i <= 15; ++i) starts.push_back(2);
        cases.push_back({"lengths 1,1",
                         {1, 1},
                         2,
                         Repeat15(0xFFFF),
                         starts,
                         {{0x0000, 0, 1}, {0x7FFF, 0, 1}, {0x8000, 1, 1}, {0xFFFE, 1, 1}, {0xFFFF, 1, 1}}});
    }
    // One symbol (5) of length 1 among 19. Peeks at or above 0x8000 take 15
    // bits and index from starts[15] = 1: slots 1..18 were not written by
    // the build and keep their pattern (18 - i); index 19 and beyond give
    // position 0, which is symbol 5.
    {
        std::vector<uint8_t> l(19, 0);
        l[5] = 1;
        std::vector<uint32_t> starts = {0};
        for (int i = 2; i <= 15; ++i) starts.push_back(1);
        cases.push_back({"single symbol",
                         l,
                         19,
                         Repeat15(0x8000),
                         starts,
                         {{0x0000, 5, 1},
                          {0x7FFF, 5, 1},
                          {0x8000, 18 - 1, 15},
                          {0x8001, 18 - 1, 15},
                          {0x8002, 18 - 2, 15},
                          {0x8022, 18 - 18, 15},
                          {0x8024, 5, 15},
                          {0xFFFF, 5, 15}}});
    }
    // No codes at all: every limit is 0, every decode takes 15 bits and reads
    // symbols[v >> 1] while that is inside the table, else position 0. Nothing
    // was written by the build, so the pattern shows through.
    {
        cases.push_back({"all lengths zero",
                         std::vector<uint8_t>(19, 0),
                         19,
                         Repeat15(0),
                         Repeat15(0),
                         {{0x0000, 18, 15},
                          {0x0001, 18, 15},
                          {0x0002, 17, 15},
                          {0x0024, 0, 15},
                          {0x0025, 0, 15},
                          {0x0026, 18, 15},
                          {0xFFFF, 18, 15}}});
    }
    // Equal lengths are ordered by symbol value: 1 -> 0, 0 -> 10, 2 -> 11.
    {
        std::vector<uint32_t> limits = {0x8000};
        for (int i = 2; i <= 15; ++i) limits.push_back(0xFFFF);
        std::vector<uint32_t> starts = {0, 1};
        for (int i = 3; i <= 15; ++i) starts.push_back(3);
        cases.push_back({"lengths 2,1,2",
                         {2, 1, 2},
                         3,
                         limits,
                         starts,
                         {{0x0000, 1, 1},
                          {0x7FFF, 1, 1},
                          {0x8000, 0, 2},
                          {0xBFFF, 0, 2},
                          {0xC000, 2, 2},
                          {0xFFFF, 2, 2}}});
    }
    // Lengths 1..15,15: a full code whose top limit is capped at 0xFFFF.
    {
        std::vector<uint8_t> l(19, 0);
        for (int s = 0; s < 15; ++s) l[s] = static_cast<uint8_t>(s + 1);
        l[15] = 15;
        std::vector<uint32_t> limits, starts;
        for (uint32_t L = 1; L <= 14; ++L) limits.push_back(0x10000 - (0x10000 >> L));
        limits.push_back(0xFFFF);
        for (uint32_t L = 1; L <= 15; ++L) starts.push_back(L - 1);
        cases.push_back({"lengths 1..15,15",
                         l,
                         19,
                         limits,
                         starts,
                         {{0x0000, 0, 1},
                          {0x8000, 1, 2},
                          {0xC000, 2, 3},
                          {0xFFF8, 13, 14},
                          {0xFFFB, 13, 14},
                          {0xFFFC, 14, 15},
                          {0xFFFD, 14, 15},
                          {0xFFFE, 15, 15},
                          {0xFFFF, 15, 15}}});
    }
    return cases;
}

TEST(HuffmanTable, LimitsStartsAndDecodesOfEdgeCodes) {
    for (const TableCase& c : TableCases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> lengths = c.lengths;
        lengths.resize(c.count, 0);
        DecodeTable t = PatternedTable(c.count);
        BuildDecodeTable(lengths.data(), &t, c.count);
        EXPECT_EQ(t.symbolCount, c.count);
        EXPECT_EQ(t.limits[0], 0u);
        EXPECT_EQ(t.starts[0], 0u);
        for (uint32_t L = 1; L <= 15; ++L) {
            EXPECT_EQ(t.limits[L], c.limits[L - 1]) << "limits[" << L << "]";
            EXPECT_EQ(t.starts[L], c.starts[L - 1]) << "starts[" << L << "]";
        }
        DecoderHarness h;
        for (const Probe& p : c.probes) {
            const Decoded got = DecodeFromPeek(h, t, p.peek);
            EXPECT_EQ(got.symbol, p.symbol) << "peek 0x" << std::hex << p.peek;
            EXPECT_EQ(got.bits, p.bits) << "peek 0x" << std::hex << p.peek;
        }
    }
}

TEST(HuffmanTable, SymbolsAreListedByLengthThenValueAndOnlyCodedOnesWritten) {
    // Lengths over 20 symbols with gaps; entry 3 is 0x13, whose low four bits
    // give length 3.
    const std::vector<uint8_t> lengths = {3, 0, 2, 0x13, 4, 0, 0, 4, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 4};
    DecodeTable t = PatternedTable(19);
    BuildDecodeTable(lengths.data(), &t, 19);  // symbol 19 lies outside the count
    // length 2: 2; length 3: 0, 3, 9; length 4: 4, 7, 10
    const uint32_t expected[] = {2, 0, 3, 9, 4, 7, 10};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(t.symbols[i], expected[i]) << "slot " << i;
    for (uint32_t i = 7; i < 19; ++i) EXPECT_EQ(t.symbols[i], 18 - i) << "unwritten slot " << i;
    EXPECT_EQ(t.starts[1], 0u);
    EXPECT_EQ(t.starts[2], 0u);
    EXPECT_EQ(t.starts[3], 1u);
    EXPECT_EQ(t.starts[4], 4u);
    EXPECT_EQ(t.starts[5], 7u);
    EXPECT_EQ(t.starts[15], 7u);
    EXPECT_EQ(t.limits[1], 0u);
    EXPECT_EQ(t.limits[2], 0x4000u);   // one code of length 2
    EXPECT_EQ(t.limits[3], 0xA000u);   // then three of length 3
    EXPECT_EQ(t.limits[4], 0xD000u);   // then three of length 4 (incomplete code)
    EXPECT_EQ(t.limits[15], 0xD000u);  // nothing longer
    // Codes past the last one decode from the unwritten slots or position 0.
    DecoderHarness h;
    EXPECT_EQ(DecodeFromPeek(h, t, 0xC000).symbol, 10u);
    EXPECT_EQ(DecodeFromPeek(h, t, 0xC000).bits, 4u);
    EXPECT_EQ(DecodeFromPeek(h, t, 0x9FFF).symbol, 9u);
    EXPECT_EQ(DecodeFromPeek(h, t, 0x9FFF).bits, 3u);
}

TEST(HuffmanTable, LimitsAreCappedForOverfullCodes) {
    // Four codes of length 1 overfill the code space: every limit is capped.
    const std::vector<uint8_t> lengths = {1, 1, 1, 1};
    DecodeTable t = PatternedTable(4);
    BuildDecodeTable(lengths.data(), &t, 4);
    for (uint32_t L = 1; L <= 15; ++L) EXPECT_EQ(t.limits[L], 0xFFFFu) << L;
    DecoderHarness h;
    // The second half of the space maps to index 1; every decode takes one bit.
    EXPECT_EQ(DecodeFromPeek(h, t, 0x1234).symbol, 0u);
    EXPECT_EQ(DecodeFromPeek(h, t, 0x8000).symbol, 1u);
    EXPECT_EQ(DecodeFromPeek(h, t, 0xFFFF).bits, 1u);
}

TEST(HuffmanTable, CanonicalEncoderMatchesTheDecoder) {
    // The test-side encoder must hand out codes exactly as the tables expect.
    const CanonicalCode small = MakeCanonicalCode({2, 1, 2});
    EXPECT_EQ(small.codes[1], 0u);
    EXPECT_EQ(small.codes[0], 2u);
    EXPECT_EQ(small.codes[2], 3u);

    std::mt19937 rng(5);
    const uint32_t counts[] = {19, 28, 48, 257, 298};
    for (int round = 0; round < 30; ++round) {
        const uint32_t count = counts[round % 5];
        SCOPED_TRACE(testing::Message() << "round " << round << " count " << count);
        std::vector<uint32_t> weights(count);
        for (auto& w : weights) {
            // Some symbols unused, some very frequent, to spread the lengths.
            const uint32_t r = rng() % 10;
            w = r < 2 ? 0 : (r < 4 ? 1 + rng() % 3 : 1 + rng() % (1u << (rng() % 14)));
        }
        const std::vector<uint8_t> lengths = LengthsFromWeights(weights, 15);
        const CanonicalCode code = MakeCanonicalCode(lengths);
        DecodeTable t = PatternedTable(count);
        BuildDecodeTable(lengths.data(), &t, count);

        std::vector<uint32_t> message;
        BitWriter w;
        for (int i = 0; i < 400; ++i) {
            const uint32_t s = rng() % count;
            if (!code.Has(s)) continue;
            message.push_back(s);
            code.Put(w, s);
        }
        w.PadToByte();
        DecoderHarness h;
        DecoderState& d = h.ctx()->decoder;
        ASSERT_LT(w.Bytes().size(), kInputBufferSize - 2);
        std::memcpy(d.input, w.Bytes().data(), w.Bytes().size());
        size_t bit = 0;
        for (uint32_t s : message) {
            ASSERT_EQ(DecodeSymbol(h.ctx(), &t), s);
            bit += code.lengths[s];
            ASSERT_EQ(d.inputPos * 8 + d.inputBit, bit);
        }
    }
}

}  // namespace

#ifndef TAVRIN_DECODER_PLAIN
// The quick table against the limits: for every prefix of kQuickBits bits the
// entry of the code that the comparisons with the limits find there, when it
// is no longer than the prefix, else 0. Codes of every shape: complete,
// incomplete, over-full and empty, for each alphabet.
TEST(HuffmanTable, QuickEntriesAgreeWithTheLimits) {
    std::mt19937 rng(11);
    const uint32_t counts[] = {19, 28, 48, 257, 298};
    for (int round = 0; round < 400; ++round) {
        const uint32_t count = counts[round % 5];
        SCOPED_TRACE(testing::Message() << "round " << round << " count " << count);
        std::vector<uint8_t> lengths(count, 0);
        const int shape = round / 5 % 4;
        if (shape == 0) {
            std::vector<uint32_t> weights(count);
            for (auto& w : weights) w = rng() % 4 == 0 ? 0 : 1 + rng() % (1u << (rng() % 14));
            lengths = LengthsFromWeights(weights, 15);
        } else {
            // Random lengths: mostly over-full or incomplete codes.
            const uint32_t most = shape == 1 ? 15 : (shape == 2 ? 10 : 4);
            for (auto& l : lengths) l = rng() % 3 == 0 ? 0 : static_cast<uint8_t>(1 + rng() % most);
        }
        DecodeTable t = PatternedTable(count);
        BuildDecodeTable(lengths.data(), &t, count);
        const uint32_t shift = 16 - kQuickBits;
        for (uint32_t prefix = 0; prefix < (1u << kQuickBits); ++prefix) {
            const uint32_t v = prefix << shift;
            const uint32_t len = primitives::CodeLength(t.limits, v, 1);
            const uint32_t want =
                len <= kQuickBits ? primitives::QuickEntry(count, primitives::SymbolAt(&t, v, len), len) : 0;
            ASSERT_EQ(t.quick[prefix], want) << "prefix " << prefix;
        }
    }
}
#endif
