// Solid members: a member that continues the previous one's window, history
// and tables (including the trailing tables read at the end of the previous
// member), and a fixed-seed stress run over random valid streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "archive/context.h"
#include "support/bit_writer.h"
#include "unpack/lz.h"

using namespace tavtest;

namespace {

// Decodes the encoder's current member and returns whether it matched; on a
// mismatch it says where.
testing::AssertionResult DecodeMember(DecoderHarness& h, LzEncoder& enc, uint32_t solid) {
    const LzEncoder::Member m = enc.FinishMember();
    const std::vector<uint8_t> expected(enc.Output().end() - m.unpackedSize, enc.Output().end());
    const std::vector<uint8_t> got = h.Unpack(m.packed, static_cast<int32_t>(m.unpackedSize), solid);
    const size_t n = std::min(got.size(), expected.size());
    for (size_t i = 0; i < n; ++i) {
        if (got[i] != expected[i])
            return testing::AssertionFailure() << "byte " << i << " of " << expected.size() << ": got "
                                               << int(got[i]) << ", expected " << int(expected[i]);
    }
    if (got.size() != expected.size())
        return testing::AssertionFailure() << "got " << got.size() << " bytes, expected " << expected.size();
    if (h.ctx()->unpackedLeft != -1)
        return testing::AssertionFailure() << "unpackedLeft ends at " << h.ctx()->unpackedLeft;
    if (h.ctx()->decoder.flushedPos != h.ctx()->decoder.writePos)
        return testing::AssertionFailure() << "bytes left unflushed";
    if (h.ctx()->dataChecksum != ReferenceCrc32(0xFFFFFFFFu, expected))
        return testing::AssertionFailure() << "checksum differs from the written bytes";
    return testing::AssertionSuccess();
}

// The second member reads no tables of its own: it decodes with the tables the
// first member's trailing header set, and its matches reach back into the
// first member's bytes and use the first member's recent distances.
TEST(SolidMembers, SecondMemberUsesTrailingTablesAndEarlierBytes) {
    DecoderHarness h;
    LzEncoder enc;
    enc.Header(FullLzLengths(30), false);
    enc.Literals("solid archive, first member: ");
    enc.NewMatch(20, 10);
    enc.NewMatch(12, 25);
    enc.Literals("end");
    enc.NewTables(FullLzLengths(31), true);  // the trailing tables
    ASSERT_TRUE(DecodeMember(h, enc, 0));

    enc.Recent(1, 6);  // distance 25 from the first member
    enc.Repeat();      // the previous match of this member
    enc.NewMatch(30, 60);
    enc.Literals("second");
    enc.Short(8);
    ASSERT_TRUE(DecodeMember(h, enc, 1));

    // A third member without trailing tables in the second: the second's
    // tables stay in force; new tables as its first symbol work too.
    enc.Literals("third");
    enc.NewTables(FullLzLengths(32), true);
    enc.NewMatch(40, 70);
    ASSERT_TRUE(DecodeMember(h, enc, 1));
    enc.NewMatch(100, 120);
    ASSERT_TRUE(DecodeMember(h, enc, 1));
}

// A non-solid member after solid ones starts over: cleared window and history.
TEST(SolidMembers, NonSolidMemberAfterSolidOnesStartsOver) {
    DecoderHarness h;
    {
        LzEncoder enc;
        enc.Header(FullLzLengths(33), false);
        enc.Literals("0123456789abcdef");
        enc.NewMatch(40, 16);
        ASSERT_TRUE(DecodeMember(h, enc, 0));
        enc.NewMatch(50, 30);
        ASSERT_TRUE(DecodeMember(h, enc, 1));
    }
    LzEncoder fresh;
    fresh.Header(FullLzLengths(34), true);  // keep bit over lengths a reset cleared
    fresh.Literals("new");
    fresh.NewMatch(10, 40);  // past the start: zeros, not the old bytes
    ASSERT_TRUE(DecodeMember(h, fresh, 0));
}

// A first member of exactly 1 MiB ending with a literal at window index
// 0xFFFFF; the next solid member continues at index 0 and reads across.
TEST(SolidMembers, MemberEndingAtTheWindowEnd) {
    DecoderHarness h;
    LzEncoder enc;
    enc.Header(FullLzLengths(35), false);
    std::mt19937 rng(50);
    RandomOpMix mix;
    mix.longMatches = true;
    mix.newTables = 0;
    mix.maxPackedBits = ~size_t(0);
    EmitRandomOps(enc, rng, 0x100000 - 2000, mix);
    size_t left = 0x100000 - 1 - enc.Output().size();
    while (left > 0) {
        if (left < 3) {
            enc.Literal(static_cast<uint8_t>(left));
            --left;
            continue;
        }
        const uint32_t len = static_cast<uint32_t>(std::min<size_t>(left, 200));
        if (left - len == 1 || left - len == 2) {
            enc.NewMatch(len - 2, 777);
            left -= len - 2;
        } else {
            enc.NewMatch(len, 1234);
            left -= len;
        }
    }
    enc.Literal(0xEE);
    ASSERT_EQ(enc.Output().size(), 0x100000u);
    ASSERT_TRUE(DecodeMember(h, enc, 0));

    enc.Literal(0x11);
    enc.NewMatch(258, 0x100000);
    enc.NewMatch(100, 0xFFFFF);
    enc.Recent(2, 10);
    ASSERT_TRUE(DecodeMember(h, enc, 1));
}

// Random valid streams with a fixed seed: random tables, random symbol
// sequences, new tables now and then, one to three solid members per run
// with and without trailing tables. One context serves every run, so each
// non-solid first member must also clear what the run before it left.
TEST(SolidMembers, RandomStreamsDecodeToTheModelBytes) {
    DecoderHarness h;
    std::mt19937 rng(20240611);
    const int runs = 300;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        LzEncoder enc;
        enc.Header(RandomLzLengths(rng), rng() % 2 == 0, rng() % 4 != 0);
        const int members = 1 + static_cast<int>(rng() % 3);
        for (int m = 0; m < members; ++m) {
            SCOPED_TRACE(testing::Message() << "member " << m);
            RandomOpMix mix;
            mix.literal = 10 + rng() % 40;
            mix.newMatch = 5 + rng() % 40;
            mix.recent = rng() % 20;
            mix.shortMatch = rng() % 20;
            mix.repeat = rng() % 10;
            mix.newTables = rng() % 3;
            const size_t target = 1 + rng() % (rng() % 4 == 0 ? 20000 : 1500);
            EmitRandomOps(enc, rng, target, mix);
            if (rng() % 3 == 0 && enc.MainCode().Has(kSymNewTables))
                enc.NewTables(RandomLzLengths(rng), rng() % 2 == 0, rng() % 4 != 0);
            ASSERT_TRUE(DecodeMember(h, enc, m > 0 ? 1 : 0));
        }
    }
}

}  // namespace
