// CRC-32 and the 16-bit sum: known values, the seed and complement rules, and
// the properties the member verification relies on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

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

}  // namespace
