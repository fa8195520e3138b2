// CRC-32 and the 16-bit sum: known values, the seed and complement rules, and
// the properties the member verification relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/checksum.h"
#include "archive/context.h"
#include "archive/run.h"
#include "support/archive_builder.h"

namespace {

struct ChecksumCase {
    const char* label;
    std::string data;
    int kind;  // 1: 16-bit sum, 2: CRC-32
    uint32_t seed;
    uint32_t expected;
};

class ChecksumTest : public ::testing::TestWithParam<ChecksumCase> {
protected:
    void SetUp() override {
        ctx_ = CreateRun(nullptr);
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override { FreeRun(ctx_); }
    ExtractionContext* ctx_ = nullptr;
};

TEST_P(ChecksumTest, UpdateGivesTheKnownValue) {
    const ChecksumCase& c = GetParam();
    const uint8_t* data = reinterpret_cast<const uint8_t*>(c.data.data());
    EXPECT_EQ(ChecksumUpdate(ctx_, c.seed, data, c.data.size(), c.kind), c.expected) << c.label;
}

const ChecksumCase kChecksumCases[] = {
    // CRC-32 has no inversion of its own: seeded 0xFFFFFFFF, the complement of
    // the result is the standard check value 0xCBF43926.
    {"crc of 123456789", "123456789", 2, 0xFFFFFFFF, ~0xCBF43926u},
    {"crc of nothing keeps the value", "", 2, 0x12345678, 0x12345678},
    {"crc of a single 0x00", std::string(1, '\0'), 2, 0xFFFFFFFF, ~0xD202EF8Du},
    {"crc of high bytes", std::string("\x80\xff\xfe", 3), 2, 0xFFFFFFFF,
     ~archtest::ReferenceCrc32(reinterpret_cast<const uint8_t*>("\x80\xff\xfe"), 3)},
    {"kind 0 is crc too", "123456789", 0, 0xFFFFFFFF, ~0xCBF43926u},
    {"sum of abc", "abc", 1, 0, 0x556},
    {"sum of nothing keeps the value", "", 1, 0x1234, 0x1234},
    // 0x8000 + 0x80 = 0x8080, rotated: 0x0101.
    {"sum carries bit 15 round", std::string("\x80", 1), 1, 0x8000, 0x0101},
    // Bytes >= 0x80 add as 128..255: 0xFF then rotate gives 0x1FE.
    {"sum of 0xFF is unsigned", std::string("\xff", 1), 1, 0, 0x1FE},
    // The high half of the value passed in is ignored and never comes back.
    {"sum ignores the high bits", "abc", 1, 0xABCD0000, 0x556},
    {"sum of nothing drops the high bits", "", 1, 0xFFFF1234, 0x1234},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChecksumTest, ::testing::ValuesIn(kChecksumCases));

TEST(Crc32Table, EqualsTheStandardTable) {
    uint32_t table[256];
    BuildCrc32Table(table);
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[128], 0xEDB88320u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
}

TEST(Crc32, MatchesAnIndependentCrcOverAllByteValuesInPieces) {
    uint32_t table[256];
    BuildCrc32Table(table);
    uint8_t data[1000];
    for (size_t i = 0; i < sizeof(data); ++i) {
        data[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    // A running value: feeding the bytes in uneven pieces gives the same result.
    uint32_t crc = 0xFFFFFFFF;
    size_t pieces[] = {1, 0, 255, 300, 444};
    size_t at = 0;
    for (size_t len : pieces) {
        crc = Crc32Update(table, crc, data + at, len);
        at += len;
    }
    ASSERT_EQ(at, sizeof(data));
    EXPECT_EQ(~crc, archtest::ReferenceCrc32(data, sizeof(data)));
}

TEST(Crc32, EmptyMemberVerifiesExactlyWhenFileCrcIsZero) {
    uint32_t table[256];
    BuildCrc32Table(table);
    uint32_t crc = Crc32Update(table, kCrc32Seed, nullptr, 0);
    EXPECT_EQ(crc, ~0u);  // the complement of FILE_CRC 0
}

TEST(OldChecksum, ResultNeverHasHighBits) {
    uint8_t data[512];
    for (size_t i = 0; i < sizeof(data); ++i) {
        data[i] = static_cast<uint8_t>(255 - i);
    }
    for (size_t len = 0; len <= sizeof(data); len += 37) {
        EXPECT_EQ(OldChecksumUpdate(0xFFFFFFFF, data, len) & 0xFFFF0000u, 0u) << len;
    }
}

// x^n mod P, P = x^32 + ... (0x104C11DB7), in normal bit order.
uint32_t PowerModP(unsigned n) {
    uint64_t r = 1;
    for (unsigned i = 0; i < n; i++) {
        r <<= 1;
        if (r & 0x100000000ull) r ^= 0x104C11DB7ull;
    }
    return static_cast<uint32_t>(r);
}

uint32_t Reflect32(uint32_t v) {
    uint32_t r = 0;
    for (int i = 0; i < 32; i++) r |= ((v >> i) & 1u) << (31 - i);
    return r;
}

TEST(Crc32Folding, ConstantsArePowersOfXModP) {
    const unsigned powers[8] = {4 * 128 + 32, 4 * 128 - 32, 128 + 32,     128 - 32,
                                8 * 128 + 32, 8 * 128 - 32, 2 * 128 + 32, 2 * 128 - 32};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(kCrc32FoldConstants[i], uint64_t{Reflect32(PowerModP(powers[i]))} << 1) << powers[i];
    }
}

// Both update paths and the dispatching one against the byte-wise update:
// every length up to 300 at every offset 0..15, then large buffers.
class Crc32Paths : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_ = CreateRun(nullptr);
        ASSERT_NE(ctx_, nullptr);
        BuildCrc32Table(ctx_);
        data_.resize(3u << 20);
        uint32_t x = 12345;
        for (uint8_t& b : data_) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 23);
        }
    }
    void TearDown() override { FreeRun(ctx_); }
    void Check(size_t offset, size_t length, uint32_t seed) {
        const uint8_t* p = data_.data() + offset;
        uint32_t expected = Crc32Update(ctx_->crcTable, seed, p, length);
        ASSERT_EQ(Crc32UpdateSliced(ctx_, seed, p, length), expected) << offset << " " << length;
        ASSERT_EQ(Crc32Update(ctx_, seed, p, length), expected) << offset << " " << length;
        if (Crc32FoldingAvailable()) {
            ASSERT_EQ(Crc32UpdateFolded(ctx_, seed, p, length), expected) << offset << " " << length;
        }
    }
    ExtractionContext* ctx_ = nullptr;
    std::vector<uint8_t> data_;
};

TEST_F(Crc32Paths, EveryShortLengthAtEveryOffset) {
    for (size_t offset = 0; offset < 16; offset++) {
        for (size_t length = 0; length <= 300; length++) {
            Check(offset, length, kCrc32Seed);
            Check(offset, length, 0);
            Check(offset, length, 0x12345678u ^ static_cast<uint32_t>(length * 2654435761u));
        }
    }
}

TEST_F(Crc32Paths, LargeBuffers) {
    const size_t lengths[] = {1000, 4096, 65535, 65536, 65600, 1u << 20, (1u << 20) + 63, (3u << 20) - 16};
    for (size_t length : lengths) {
        for (size_t offset : {size_t{0}, size_t{1}, size_t{7}, size_t{13}}) {
            Check(offset, length, kCrc32Seed);
        }
    }
    EXPECT_EQ(~Crc32Update(ctx_, kCrc32Seed, data_.data(), data_.size() - 16),
              archtest::ReferenceCrc32(data_.data(), data_.size() - 16));
}

TEST_F(Crc32Paths, AllOnesAndZeros) {
    std::fill(data_.begin(), data_.begin() + 5000, 0xFF);
    std::fill(data_.begin() + 5000, data_.begin() + 10000, 0x00);
    for (size_t length : {size_t{64}, size_t{65}, size_t{128}, size_t{4999}, size_t{5000}, size_t{9000}}) {
        Check(0, length, kCrc32Seed);
        Check(3, length, 0);
    }
}

}  // namespace
