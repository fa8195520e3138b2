// LZ decoding of whole members through UnpackMember: every symbol class, the
// length bonuses, the recent-distance ring, new tables in the middle of a
// member, the window wrap, and damaged or truncated input that must end.
// Expected bytes come from the test encoder's own model of the symbols.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archive/context.h"
#include "support/bit_writer.h"
#include "unpack/lz.h"

using namespace tavtest;

namespace {

testing::AssertionResult SameBytes(const std::vector<uint8_t>& got, const std::vector<uint8_t>& expected) {
    const size_t n = std::min(got.size(), expected.size());
    for (size_t i = 0; i < n; ++i) {
        if (got[i] != expected[i]) {
            return testing::AssertionFailure()
                   << "first difference at byte " << i << ": got " << int(got[i]) << ", expected "
                   << int(expected[i]) << " (sizes " << got.size() << " and " << expected.size() << ")";
        }
    }
    if (got.size() != expected.size())
        return testing::AssertionFailure()
               << "sizes differ: got " << got.size() << ", expected " << expected.size();
    return testing::AssertionSuccess();
}

// Ends the encoder's current member, decodes it and checks the bytes, the
// count-down, the final flush and the running checksum.
void DecodeAndCheck(DecoderHarness& h, LzEncoder& enc, uint32_t solid) {
    const LzEncoder::Member m = enc.FinishMember();
    const std::vector<uint8_t> expected(enc.Output().end() - m.unpackedSize, enc.Output().end());
    const std::vector<uint8_t> got = h.Unpack(m.packed, static_cast<int32_t>(m.unpackedSize), solid);
    EXPECT_TRUE(SameBytes(got, expected));
    EXPECT_EQ(h.ctx()->unpackedLeft, -1);
    EXPECT_EQ(h.ctx()->decoder.flushedPos, h.ctx()->decoder.writePos);
    EXPECT_EQ(h.ctx()->dataChecksum, ReferenceCrc32(0xFFFFFFFFu, expected));
}

// Some data to match against: random literals and matches.
void Prefix(LzEncoder& enc, size_t bytes, uint32_t seed) {
    std::mt19937 rng(seed);
    while (enc.Output().size() < bytes) {
        const size_t have = enc.Output().size();
        if (have < 16 || rng() % 3 == 0) {
            enc.Literal(static_cast<uint8_t>(rng()));
        } else {
            const uint32_t maxLen = static_cast<uint32_t>(std::min<size_t>(258, bytes - have));
            if (maxLen < 3) {
                enc.Literal(static_cast<uint8_t>(rng()));
                continue;
            }
            const uint32_t len = 3 + rng() % (maxLen - 2);
            const uint32_t dist = 1 + rng() % static_cast<uint32_t>(std::min<size_t>(have, 0x1FFF));
            enc.NewMatch(len, dist);
        }
    }
}

TEST(LzDecoding, LiteralsOnly) {
    DecoderHarness h;
    LzEncoder enc;
    enc.Header(FullLzLengths(1), false);
    enc.Literals("The quick brown fox jumps ov");  // 28 bytes
    ASSERT_EQ(enc.Output().size(), 28u);
    DecodeAndCheck(h, enc, 0);
}

TEST(LzDecoding, MemberOfSizeZeroStillReadsItsTables) {
    DecoderHarness h;
    LzEncoder enc;
    const std::vector<uint8_t> lengths = FullLzLengths(2);
    enc.Header(lengths, false);
    DecodeAndCheck(h, enc, 0);
    DecoderState& d = h.ctx()->decoder;
    EXPECT_EQ(std::vector<uint8_t>(d.previousLengths, d.previousLengths + 374), lengths);
    EXPECT_EQ(d.mainTable.symbolCount, 298u);
    EXPECT_EQ(d.writePos, 0u);
}

TEST(LzDecoding, MatchOverlappingItselfRepeatsTheLastBytes) {
    DecoderHarness h;
    LzEncoder enc;
    enc.Header(FullLzLengths(3), false);
    enc.Literal(0x41);
    enc.NewMatch(5, 1);
    enc.Literals("xyz");
    enc.NewMatch(10, 3);
    enc.Short(2);
    ASSERT_EQ(std::string(enc.Output().begin(), enc.Output().end()),
              "AAAAAAxyzxyzxyzxyzxzx");  // 6 x 'A', then "xyz" + 10 + 2
    DecodeAndCheck(h, enc, 0);
}

// New matches over every length slot and many distance slots, with the
// bonus thresholds: +1 from 0x2000, +1 more from 0x40000.
TEST(LzDecoding, NewMatchesWithLengthBonuses) {
    DecoderHarness h;
    LzEncoder enc;
    enc.Header(FullLzLengths(4), false);
    Prefix(enc, 0x40400, 40);
    struct Case {
        uint32_t length, distance;
    };
    const Case cases[] = {
        {3, 1},         {4, 2},        {5, 3},       {10, 4},       {11, 5},       {12, 7},
        {13, 9},        {18, 13},      {19, 17},     {34, 33},      {35, 64},      {66, 100},
        {67, 200},      {130, 0x101},  {131, 0x1FF}, {258, 0x400},  {3, 0x1FFF},   {258, 0x1FFF},
        {4, 0x2000},    {259, 0x2000}, {9, 0x2001},  {100, 0x3000}, {50, 0x3FFFF}, {5, 0x40000},
        {260, 0x40000}, {77, 0x40001}, {20, 0x3FFF}, {21, 0x4000},  {22, 0xFFFF},  {23, 0x10000},
        {24, 0x3FFFE},
    };
    for (const Case& c : cases) {
        enc.NewMatch(c.length, c.distance);
        enc.Literal('|');
    }
    // Every length slot with the largest value of its extra bits.
    for (uint32_t slot = 0; slot < 28; ++slot) {
        enc.RawNewMatch(slot, (1u << kLengthExtra[slot]) - 1, 20, 5);
        enc.Literal('#');
    }
    DecodeAndCheck(h, enc, 0);
}

// Distances beyond the bytes decoded so far read the cleared window, here
// with the bonus lengths decided by the distance alone.
TEST(LzDecoding, FarDistancesInAShortMemberCopyZeros) {
    DecoderHarness h;
    LzEncoder enc;
    enc.Header(FullLzLengths(5), false);
    enc.Literals("XYZ");
    enc.NewMatch(7, 0x1FFF);
    enc.Literal('a');
    enc.NewMatch(7, 0x2000);
    enc.Literal('b');
    enc.NewMatch(7, 0x40000);
    enc.Literal('c');
    enc.NewMatch(9, 0x100000);
    enc.Literal('d');
    std::vector<uint8_t> expected = {'X', 'Y', 'Z'};
    for (char c : std::string("abcd")) {
        expected.resize(expected.size() + (c == 'd' ? 9 : 7), 0);
        expected.push_back(static_cast<uint8_t>(c));
    }
    ASSERT_EQ(enc.Output(), expected);
    DecodeAndCheck(h, enc, 0);
}

// The ring of recent distances: k = 1 is the newest, k = 4 the oldest, and
// the bonuses start at 0x101, 0x2000 and 0x40000.
TEST(LzDecoding, RecentDistanceMatchesAndTheirBonuses) {
    DecoderHarness h;
    LzEncoder enc;
    enc.Header(FullLzLengths(6), false);
    Prefix(enc, 0x40200, 41);
    enc.NewMatch(5, 0x100);
    enc.NewMatch(5, 0x101);
    enc.NewMatch(5, 0x2000);
    enc.NewMatch(5, 0x40000);
    ASSERT_EQ(enc.RecentDistance(1), 0x40000u);
    ASSERT_EQ(enc.RecentDistance(4), 0x100u);
    // k = 4 each time walks through all four distances in turn.
    enc.Recent(4, 2);    // 0x100, no bonus
    enc.Recent(4, 3);    // 0x101, +1
    enc.Recent(4, 4);    // 0x2000, +2
    enc.Recent(4, 5);    // 0x40000, +3
    enc.Recent(4, 257);  // 0x100 again, the longest without a bonus
    enc.Recent(4, 258);  // 0x101
    enc.Recent(4, 259);  // 0x2000
    enc.Recent(4, 260);  // 0x40000, the longest of all
    enc.Recent(1, 100);
    enc.Recent(2, 9);
    enc.Recent(3, 17);
    enc.Recent(2, 40);
    enc.Literal('!');
    for (uint32_t slot = 0; slot < 28; ++slot) {
        enc.RawRecent(1 + slot % 4, slot, (1u << kLengthExtra[slot]) - 1);
        enc.Literal('.');
    }
    DecodeAndCheck(h, enc, 0);
}

TEST(LzDecoding, ShortMatchesOverAllSlots) {
    DecoderHarness h;
    LzEncoder enc;
    enc.Header(FullLzLengths(7), false);
    Prefix(enc, 600, 42);
    const uint32_t distances[] = {1, 2, 4, 5, 8, 9, 16, 17, 32, 33, 64, 65, 128, 129, 192, 193, 255, 256};
    for (uint32_t d : distances) {
        enc.Short(d);
        enc.Literal(static_cast<uint8_t>(d));
    }
    DecodeAndCheck(h, enc, 0);
}

// Symbol 256 repeats the previous match with its full length (bonus
// included) and pushes its distance into the ring once more.
TEST(LzDecoding, RepeatOfThePreviousMatch) {
    DecoderHarness h;
    LzEncoder enc;
    enc.Header(FullLzLengths(8), false);
    Prefix(enc, 0x3000, 43);
    enc.NewMatch(7, 50);
    enc.Repeat();
    enc.Literal('a');
    enc.NewMatch(9, 0x2100);  // length 9 includes a bonus
    enc.Repeat();             // copies 9 again
    enc.Recent(2, 4);         // 0x2100 pushed twice: k = 2 is 0x2100 too
    enc.Recent(4, 6);         // 50
    enc.Short(3);
    enc.Repeat();
    enc.Recent(3, 8);
    enc.Repeat();
    enc.Repeat();
    DecodeAndCheck(h, enc, 0);
}

// A non-solid member starts from a cleared history: after a first member that
// left distances in the ring and bytes in the window, symbol 256 as the very
// first symbol copies nothing and puts a 0 into the ring.
TEST(LzDecoding, RepeatFirstAfterResetCopiesNothing) {
    DecoderHarness h;
    {
        LzEncoder first;
        first.Header(FullLzLengths(9), false);
        Prefix(first, 3000, 44);
        first.NewMatch(10, 700);
        first.Recent(1, 20);
        first.Short(40);
        DecodeAndCheck(h, first, 0);
        ASSERT_NE(h.ctx()->decoder.recentCount, 0u);
    }
    LzEncoder enc;
    enc.Header(FullLzLengths(10), false);
    enc.Repeat();
    enc.Literals("AB");
    ASSERT_EQ(enc.RingCount(), 1u);
    ASSERT_EQ(enc.PreviousLength(), 0u);
    {
        const LzEncoder::Member m = enc.FinishMember();
        const std::vector<uint8_t> got = h.Unpack(m.packed, 2, 0);
        EXPECT_EQ(got, std::vector<uint8_t>({'A', 'B'}));
        DecoderState& d = h.ctx()->decoder;
        EXPECT_EQ(d.recentCount, 1u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(d.recentDistances[i], 0u) << i;
        EXPECT_EQ(d.previousMatchLength, 0u);
        EXPECT_EQ(d.previousMatchDistance, 0u);
        EXPECT_EQ(h.ctx()->unpackedLeft, -1);
    }
    // The same start, then matches into the cleared window and over the ring:
    // the first member's bytes and distances must not show through.
    LzEncoder again;
    again.Header(FullLzLengths(11), false);
    again.Repeat();
    again.Literals("AB");
    again.Recent(1, 2);       // distance 0 reads the cleared window
    again.NewMatch(6, 1000);  // beyond the decoded bytes: zeros
    again.Recent(3, 4);       // the 0 pushed by symbol 256
    again.Recent(4, 5);       // a cleared ring slot
    again.Literal('Z');
    std::vector<uint8_t> expected = {'A', 'B'};
    expected.resize(2 + 2 + 6 + 4 + 5, 0);
    expected.push_back('Z');
    ASSERT_EQ(again.Output(), expected);
    DecodeAndCheck(h, again, 0);
}

// Symbol 269 reads new tables in the middle of a member: with the keep bit
// (deltas against the current lengths) and without it.
TEST(LzDecoding, NewTablesInTheMiddleOfAMember) {
    DecoderHarness h;
    LzEncoder enc;
    enc.Header(FullLzLengths(12), false);
    Prefix(enc, 5000, 45);
    enc.NewTables(FullLzLengths(13), true);
    enc.Literals("after the first new tables");
    enc.NewMatch(30, 4000);
    enc.Recent(1, 12);
    enc.NewTables(FullLzLengths(14), false, false);
    enc.Literals("after the second");
    enc.Short(17);
    enc.NewMatch(200, 0x1000);
    // Tables in which many symbols have no code, then back to full ones.
    std::vector<uint8_t> sparse(374, 0);
    sparse['q'] = 2;
    sparse[269] = 2;
    sparse[270 + 5] = 2;
    sparse[256] = 2;
    sparse[298 + 10] = 1;
    sparse[298 + 3] = 1;
    enc.NewTables(sparse, true);
    enc.Literal('q');
    enc.RawNewMatch(5, 0, 10, 7);
    enc.Repeat();
    enc.RawNewMatch(5, 0, 3, 0);
    enc.NewTables(FullLzLengths(15), true);
    Prefix(enc, enc.Output().size() + 3000, 46);
    DecodeAndCheck(h, enc, 0);
}

// Symbols that change nothing (269, and 256 before any match) do not count
// against the unpacked size; the member ends after its last byte.
TEST(LzDecoding, SymbolsThatWriteNothingDoNotEndTheMember) {
    DecoderHarness h;
    LzEncoder enc;
    enc.Header(FullLzLengths(16), false);
    enc.Repeat();
    enc.Repeat();
    enc.NewTables(FullLzLengths(17), true);
    enc.Literal('a');
    enc.NewTables(FullLzLengths(18), false);
    enc.Literal('b');
    DecodeAndCheck(h, enc, 0);
}

// More than 1 MiB of output: the window wraps, flushes hand out spans up to
// its end and then from its start, and matches read across the wrap.
TEST(LzDecoding, OutputLargerThanTheWindow) {
    DecoderHarness h;
    LzEncoder enc;
    enc.Header(FullLzLengths(19), false);
    std::mt19937 rng(47);
    RandomOpMix mix;
    mix.longMatches = true;
    mix.literal = 10;
    mix.newTables = 0;
    mix.maxPackedBits = ~size_t(0);
    EmitRandomOps(enc, rng, 0x100000 + 150000, mix);
    // Matches reaching across the wrap point and a whole window back.
    enc.NewMatch(260, 0x100000);
    enc.NewMatch(100, 0xFFFFF);
    enc.NewMatch(50, 0x80001);
    enc.Recent(3, 30);
    enc.Literal('E');
    ASSERT_GT(enc.Output().size(), 0x100000u + 150000);
    DecodeAndCheck(h, enc, 0);
}

// Steps of the longest kind (15-bit symbol, 5 length bits, 15-bit distance
// symbol, 16 distance bits: 51 bits) one after another across many refills:
// each step must find all its bits inside the buffer.
TEST(LzDecoding, LongestStepsAcrossRefills) {
    std::vector<uint8_t> lengths(374, 0);
    // Main: literals 'a'..'n' with lengths 1..14, then 296 and 297 with 15.
    for (uint32_t i = 0; i < 14; ++i) lengths['a' + i] = static_cast<uint8_t>(i + 1);
    lengths[296] = 15;
    lengths[297] = 15;
    // Distances: slots 0..13 with lengths 1..14, slots 46 and 47 with 15.
    for (uint32_t i = 0; i < 14; ++i) lengths[298 + i] = static_cast<uint8_t>(i + 1);
    lengths[298 + 46] = 15;
    lengths[298 + 47] = 15;
    lengths[346] = 1;
    DecoderHarness h;
    LzEncoder enc;
    enc.Header(lengths, false);
    std::mt19937 rng(49);
    for (int i = 0; i < 20; ++i) enc.Literal(static_cast<uint8_t>('a' + rng() % 14));
    while (enc.Writer().BitCount() < 40000 * 8) {
        if (rng() % 8 == 0) {
            enc.Literal(static_cast<uint8_t>('a' + rng() % 14));
            continue;
        }
        const uint32_t slot = 26 + rng() % 2;
        const uint32_t distSlot = 46 + rng() % 2;
        enc.RawNewMatch(slot, rng() % 32, distSlot, rng() % 0x10000);
    }
    enc.Literal('n');
    DecodeAndCheck(h, enc, 0);
}

// Literals with long codes, each followed by a run of literals with 10-bit
// codes and then another long code: a run of quick literals that starts after
// a 15-bit code must still see real input bits in every lookup. The mixed
// part puts such runs at many bit positions and lengths.
TEST(LzDecoding, QuickLiteralRunsAfterLongCodes) {
    std::vector<uint8_t> lengths(374, 0);
    // Literals 'a'..'n' with lengths 1..14, 'o' and 'p' with 15: 'j' has the
    // 10-bit code, 'k'..'n' the codes of 11 to 14 bits.
    for (uint32_t i = 0; i < 14; ++i) lengths['a' + i] = static_cast<uint8_t>(i + 1);
    lengths['o'] = 15;
    lengths['p'] = 15;
    DecoderHarness h;
    LzEncoder enc;
    enc.Header(lengths, false);
    std::mt19937 rng(61);
    for (int i = 0; i < 3000; ++i) {
        enc.Literal(static_cast<uint8_t>('o' + rng() % 2));
        const int quick = i < 1500 ? 4 : static_cast<int>(rng() % 6);
        for (int q = 0; q < quick; ++q) enc.Literal(static_cast<uint8_t>(i < 1500 ? 'j' : 'g' + rng() % 4));
        enc.Literal(static_cast<uint8_t>('k' + rng() % 4));
    }
    DecodeAndCheck(h, enc, 0);
}

// A damaged stream whose packed data runs out in a run of symbols that write
// nothing must still end: decoding stops once it has run past the delivered
// bytes, and the output is what the delivered symbols produced.
TEST(LzDecoding, ExhaustedInputWithRepeatsOfNothingEnds) {
    DecoderHarness h;
    // Symbol 256 has code 0, so the padding and the bytes after the member's
    // data decode as repeats of an empty match. Those bytes later in the
    // buffer decode as literals again, which a decoder that does not stop would
    // keep writing.
    std::vector<uint8_t> lengths(374, 0);
    lengths[256] = 1;
    lengths['A'] = 2;
    lengths[270] = 2;
    LzEncoder enc;
    enc.Header(lengths, false);
    for (int i = 0; i < 300; ++i) enc.Literal('A');
    const LzEncoder::Member m = enc.FinishMember();
    const std::vector<uint8_t> got = h.Unpack(m.packed, 5000, 0);
    EXPECT_TRUE(SameBytes(got, std::vector<uint8_t>(300, 'A')));
}

TEST(LzDecoding, ExhaustedInputWithNewTablesOverAndOverEnds) {
    DecoderHarness h;
    // 269 has code 0 and length-code symbol 0 the first slot of the length
    // code, so zero bits read empty headers that keep 269 in front.
    std::vector<uint8_t> lengths(374, 0);
    lengths[269] = 1;
    lengths['A'] = 2;
    lengths[256] = 2;
    TableHeader header;
    header.items = PlanLengthItems(lengths, std::vector<uint8_t>(1028, 0), true);
    header.lengthCodeLengths.assign(19, 0);
    header.lengthCodeLengths[0] = 1;
    header.lengthCodeLengths[1] = 3;
    header.lengthCodeLengths[2] = 3;
    header.lengthCodeLengths[17] = 3;
    header.lengthCodeLengths[18] = 3;
    BitWriter w;
    WriteTableHeader(w, header);
    const CanonicalCode main =
        MakeCanonicalCode(std::vector<uint8_t>(lengths.begin(), lengths.begin() + 298));
    for (int i = 0; i < 40; ++i) main.Put(w, 'A');
    w.PadToByte();
    const std::vector<uint8_t> got = h.Unpack(w.Bytes(), 100000, 0);
    EXPECT_TRUE(SameBytes(got, std::vector<uint8_t>(40, 'A')));
}

// A valid stream cut short ends with the bytes its complete symbols give
// (and perhaps a little more from the stale buffer), never the whole member.
TEST(LzDecoding, TruncatedStreamEndsEarly) {
    LzEncoder enc;
    enc.Header(FullLzLengths(20), false);
    std::mt19937 rng(48);
    RandomOpMix mix;
    mix.newTables = 0;
    struct Mark {
        size_t bits, bytes;
    };
    std::vector<Mark> marks;
    while (enc.Writer().BitCount() < 30000 * 8) {
        EmitRandomOps(enc, rng, 1, mix);
        marks.push_back({enc.Writer().BitCount(), enc.Output().size()});
    }
    const LzEncoder::Member full = enc.FinishMember();
    const size_t cuts[] = {100, 5000, 8192, 8200, 16352, 20000};
    for (size_t cut : cuts) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        size_t complete = 0;
        for (const Mark& mk : marks)
            if (mk.bits + 32 <= cut * 8) complete = mk.bytes;
        DecoderHarness h;
        const std::vector<uint8_t> packed(full.packed.begin(), full.packed.begin() + cut);
        const std::vector<uint8_t> got = h.Unpack(packed, static_cast<int32_t>(full.unpackedSize), 0);
        EXPECT_LT(got.size(), full.unpackedSize);
        ASSERT_GE(got.size(), complete);
        EXPECT_TRUE(SameBytes(std::vector<uint8_t>(got.begin(), got.begin() + complete),
                              std::vector<uint8_t>(enc.Output().begin(), enc.Output().begin() + complete)));
    }
}

TEST(LzDecoding, TestTablesFollowTheBaseRule) {
    // The test's own constant tables must obey base[i + 1] = base[i] + 2^extra[i].
    for (int i = 0; i + 1 < 28; ++i) EXPECT_EQ(kLengthBase[i + 1], kLengthBase[i] + (1u << kLengthExtra[i]));
    for (int i = 0; i + 1 < 48; ++i)
        EXPECT_EQ(kDistanceBase[i + 1], kDistanceBase[i] + (1u << kDistanceExtra[i]));
    for (int i = 0; i + 1 < 8; ++i)
        EXPECT_EQ(kShortDistanceBase[i + 1], kShortDistanceBase[i] + (1u << kShortDistanceExtra[i]));
    EXPECT_EQ(kDistanceBase[47] + (1u << kDistanceExtra[47]), 0x100000u);
}

}  // namespace
