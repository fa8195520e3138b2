// Bit input: peeks, consumption and reads at every bit offset, the first fill
// of a member and the refills that carry the last 32 bytes over.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "archive/context.h"
#include "support/bit_writer.h"
#include "unpack/bit_input.h"

using tavtest::BitsAt;
using tavtest::DecoderHarness;

namespace {

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

struct PeekCase {
    const char* name;
    uint32_t pos;
    uint8_t b0, b1, b2;
    uint32_t bit;
    uint32_t expected;
};

TEST(BitInput, PeekReturnsSixteenBitsFromTheCurrentBit) {
    const PeekCase cases[] = {
        // bit 0: the byte at inputPos times 256 plus the byte after it
        {"bit 0", 0, 0xA5, 0x3C, 0xFF, 0, 0xA53C},
        {"bit 0 later position", 4000, 0x01, 0x02, 0x80, 0, 0x0102},
        // bit 7: last bit of b0, all of b1, first seven bits of b2
        {"bit 7 ones at the ends", 17, 0x01, 0x80, 0xFE, 7, 0xC07F},
        {"bit 7 zeros at the ends", 17, 0xFE, 0xFF, 0x01, 7, 0x7F80},
        {"bit 3", 100, 0x12, 0x34, 0x56, 3, 0x91A2},
        {"bit 1 all ones", 8189, 0xFF, 0xFF, 0xFF, 1, 0xFFFF},
    };
    for (const PeekCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderHarness h;
        DecoderState& d = h.ctx()->decoder;
        d.input[c.pos] = c.b0;
        d.input[c.pos + 1] = c.b1;
        d.input[c.pos + 2] = c.b2;
        d.inputPos = c.pos;
        d.inputBit = c.bit;
        EXPECT_EQ(PeekBits(h.ctx()), c.expected);
        EXPECT_EQ(d.lastPeek, c.expected);
        // A peek consumes nothing, and a second peek sees the same bits.
        EXPECT_EQ(d.inputPos, c.pos);
        EXPECT_EQ(d.inputBit, c.bit);
        EXPECT_EQ(PeekBits(h.ctx()), c.expected);
    }
}

TEST(BitInput, ConsumeAdvancesBytesAndBits) {
    struct Case {
        uint32_t pos, bit, n, endPos, endBit;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 1}, {0, 7, 1, 1, 0},  {10, 5, 16, 12, 5}, {10, 3, 13, 12, 0},
        {0, 0, 8, 1, 0}, {5, 7, 16, 7, 7}, {3, 6, 3, 4, 1},    {8000, 0, 15, 8001, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pos " << c.pos << " bit " << c.bit << " n " << c.n);
        DecoderHarness h;
        DecoderState& d = h.ctx()->decoder;
        d.inputPos = c.pos;
        d.inputBit = c.bit;
        ConsumeBits(h.ctx(), c.n);
        EXPECT_EQ(d.inputPos, c.endPos);
        EXPECT_EQ(d.inputBit, c.endBit);
    }
}

TEST(BitInput, ReadBitsFollowsTheStreamMostSignificantBitFirst) {
    DecoderHarness h;
    DecoderState& d = h.ctx()->decoder;
    const std::vector<uint8_t> data = RandomBytes(600, 7);
    std::memcpy(d.input, data.data(), data.size());
    const uint32_t widths[] = {1, 16, 3, 7, 16, 1, 1, 5, 12, 16, 2, 9, 15, 4, 8, 6, 11, 13, 14, 10};
    size_t bitPos = 0;
    for (int round = 0; round < 10; ++round) {
        for (uint32_t n : widths) {
            SCOPED_TRACE(testing::Message() << "bit offset " << bitPos << " width " << n);
            const uint32_t peek = BitsAt(data, bitPos, 16);
            const uint32_t value = ReadBits(h.ctx(), n);
            EXPECT_EQ(value, BitsAt(data, bitPos, n));
            EXPECT_EQ(value, peek >> (16 - n));
            // lastPeek holds the whole 16-bit peek, not the shifted value.
            EXPECT_EQ(d.lastPeek, peek);
            if (n == 1) {
                EXPECT_LE(value, 1u);
            }
            if (n == 16) {
                EXPECT_EQ(value, peek);
            }
            bitPos += n;
            EXPECT_EQ(d.inputPos, bitPos / 8);
            EXPECT_EQ(d.inputBit, bitPos % 8);
        }
    }
}

TEST(BitInput, FirstFillOfAShortMemberReadsItWhole) {
    DecoderHarness h;
    DecoderState& d = h.ctx()->decoder;
    const std::vector<uint8_t> data = RandomBytes(54, 11);
    h.SetInput(data);
    d.inputPos = 123;  // left over from an earlier member
    RefillInput(h.ctx(), 1);
    EXPECT_EQ(d.inputValid, 54u);
    EXPECT_EQ(d.inputPos, 0u);
    EXPECT_EQ(d.inputBit, 0u);
    EXPECT_EQ(h.ctx()->packedLeft, 0);
    EXPECT_EQ(std::memcmp(d.input, data.data(), data.size()), 0);
    EXPECT_EQ(ReadBits(h.ctx(), 16), BitsAt(data, 0, 16));
}

TEST(BitInput, FirstFillTakesAtMost8192Bytes) {
    DecoderHarness h;
    DecoderState& d = h.ctx()->decoder;
    const std::vector<uint8_t> data = RandomBytes(9000, 12);
    h.SetInput(data);
    RefillInput(h.ctx(), 1);
    EXPECT_EQ(d.inputValid, 8192u);
    EXPECT_EQ(h.ctx()->packedLeft, 9000 - 8192);
    EXPECT_EQ(std::memcmp(d.input, data.data(), 8192), 0);
}

// A refill in the middle of a member moves the last 32 bytes to the front and
// keeps the bit position on the same byte: the bits read afterwards are
// exactly the bits that follow in the member.
TEST(BitInput, RefillCarriesTheLast32BytesAndKeepsTheBitPosition) {
    DecoderHarness h;
    DecoderState& d = h.ctx()->decoder;
    const size_t total = 8192 + 8160 + 500;
    const std::vector<uint8_t> data = RandomBytes(total, 13);
    h.SetInput(data);
    RefillInput(h.ctx(), 1);
    ASSERT_EQ(d.inputValid, 8192u);

    d.inputPos = 8165;
    d.inputBit = 5;
    const uint32_t expectedPeek = BitsAt(data, 8165 * 8 + 5, 16);
    EXPECT_EQ(PeekBits(h.ctx()), expectedPeek);
    RefillInput(h.ctx(), 0);
    EXPECT_EQ(d.inputPos, 5u);
    EXPECT_EQ(d.inputBit, 5u);
    EXPECT_EQ(d.inputValid, 8192u);
    EXPECT_EQ(h.ctx()->packedLeft, static_cast<int32_t>(total - 8192 - 8160));
    EXPECT_EQ(std::memcmp(d.input, data.data() + 8160, 32), 0);
    EXPECT_EQ(std::memcmp(d.input + 32, data.data() + 8192, 8160), 0);
    EXPECT_EQ(PeekBits(h.ctx()), expectedPeek);

    // Read on across the carried bytes into the newly read ones.
    size_t streamBit = 8165 * 8 + 5;
    for (int i = 0; i < 600; ++i) {
        const uint32_t n = 1 + static_cast<uint32_t>(i % 16);
        ASSERT_EQ(ReadBits(h.ctx(), n), BitsAt(data, streamBit, n)) << "at stream bit " << streamBit;
        streamBit += n;
    }

    // A second refill that gets fewer bytes than it asks for: index i of the
    // buffer holds stream byte 8160 + i before it.
    d.inputPos = 8170;
    d.inputBit = 2;
    streamBit = (8160 + 8170) * 8 + 2;
    RefillInput(h.ctx(), 0);
    EXPECT_EQ(d.inputPos, 10u);
    EXPECT_EQ(d.inputBit, 2u);
    EXPECT_EQ(d.inputValid, 532u);
    EXPECT_EQ(h.ctx()->packedLeft, 0);
    EXPECT_EQ(std::memcmp(d.input, data.data() + 8160 + 8160, 32), 0);
    EXPECT_EQ(std::memcmp(d.input + 32, data.data() + 8192 + 8160, 500), 0);
    for (int i = 0; i < 200; ++i) {
        const uint32_t n = 16 - static_cast<uint32_t>(i % 16);
        ASSERT_EQ(ReadBits(h.ctx(), n), BitsAt(data, streamBit, n)) << "at stream bit " << streamBit;
        streamBit += n;
    }
}

// A member whose packed data ends exactly at a refill: the refill gets nothing,
// inputValid becomes the new position, and the carried bytes and the old tail
// of the buffer are what is read next.
TEST(BitInput, RefillThatGetsNothingKeepsTheOldBuffer) {
    DecoderHarness h;
    DecoderState& d = h.ctx()->decoder;
    const std::vector<uint8_t> data = RandomBytes(8192, 14);
    h.SetInput(data);
    RefillInput(h.ctx(), 1);
    ASSERT_EQ(d.inputValid, 8192u);
    ASSERT_EQ(h.ctx()->packedLeft, 0);

    d.inputPos = 8170;
    d.inputBit = 3;
    RefillInput(h.ctx(), 0);
    EXPECT_EQ(d.inputPos, 10u);
    EXPECT_EQ(d.inputBit, 3u);
    EXPECT_EQ(d.inputValid, 10u);
    EXPECT_EQ(std::memcmp(d.input, data.data() + 8160, 32), 0);
    EXPECT_EQ(std::memcmp(d.input + 32, data.data() + 32, 8192 - 32), 0);
    // The carried bytes still read as the member's last bits.
    EXPECT_EQ(ReadBits(h.ctx(), 16), BitsAt(data, 8170 * 8 + 3, 16));
    EXPECT_EQ(ReadBits(h.ctx(), 13), BitsAt(data, 8170 * 8 + 3 + 16, 13));
}

TEST(BitInput, MemberWithoutPackedBytesGivesAnEmptyFill) {
    DecoderHarness h;
    DecoderState& d = h.ctx()->decoder;
    h.SetInput({});
    d.inputValid = 777;
    RefillInput(h.ctx(), 1);
    EXPECT_EQ(d.inputValid, 0u);
    EXPECT_EQ(d.inputPos, 0u);
}

}  // namespace
