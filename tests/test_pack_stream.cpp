// The stream keeps the open block's statistics as segments come instead of
// recounting them: after every piece of member data they must equal a fresh
// count, and the first possible cut must sit where the last 128 KiB begin.
// A member's packed data comes out once its end has been written.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "pack/pack_stream.h"

namespace {

constexpr uint64_t kOpenSplitBytes = 0x20000;

uint32_t Bytes(const pack::LzToken& t) {
    return t.kind == pack::kTokenMemberEnd ? 0 : t.length;
}

void CheckOpenBlock(const pack::PackStream& s) {
    pack::SymbolStats all, head;
    pack::ClearStats(&all);
    pack::ClearStats(&head);
    uint64_t bytes = 0, tail = 0;
    // A member end, which codes nothing and produces no bytes, waits to be
    // counted with the next segment.
    ASSERT_LE(s.countedTokens, s.blockTokens.size());
    for (size_t k = s.countedTokens; k < s.blockTokens.size(); k++) {
        EXPECT_EQ(s.blockTokens[k].kind, pack::kTokenMemberEnd);
    }
    ASSERT_LE(s.splitFrom, s.blockTokens.size());
    for (size_t k = 0; k < s.blockTokens.size(); k++) {
        pack::CountToken(&all, s.blockTokens[k]);
        if (k < s.splitFrom) pack::CountToken(&head, s.blockTokens[k]);
        bytes += Bytes(s.blockTokens[k]);
        if (k >= s.splitFrom) tail += Bytes(s.blockTokens[k]);
    }
    EXPECT_EQ(std::memcmp(&all, &s.blockStats, sizeof all), 0);
    EXPECT_EQ(std::memcmp(&head, &s.headStats, sizeof head), 0);
    EXPECT_EQ(bytes, s.blockBytes);
    EXPECT_EQ(tail, s.tailBytes);
    // The last token from which at least kOpenSplitBytes remain, or the
    // first token when fewer remain from there.
    if (s.splitFrom > 0) {
        EXPECT_GE(tail, kOpenSplitBytes);
    }
    if (s.splitFrom < s.blockTokens.size()) {
        EXPECT_LT(tail - Bytes(s.blockTokens[s.splitFrom]), kOpenSplitBytes);
    }
}

// Text-like data whose vocabulary changes from member to member, so that
// blocks are cut and written while the stream goes on.
std::vector<uint8_t> Member(uint32_t seed, size_t size) {
    static const char* const kWords[] = {"alpha ",   "beta ", "gamma ", "delta\n",
                                         "epsilon ", "zeta ", "eta, "};
    std::mt19937 rng(seed);
    std::vector<uint8_t> data;
    while (data.size() < size) {
        if (rng() % 4 == 0) {
            data.push_back(static_cast<uint8_t>(seed * 37 + rng() % 64));
            continue;
        }
        const char* w = kWords[(rng() % 7 + seed) % 7];
        data.insert(data.end(), w, w + std::strlen(w));
    }
    data.resize(size);
    return data;
}

TEST(PackStream, OpenBlockStatisticsEqualAFreshCount) {
    for (int level : {4, 5}) {
        auto s = std::make_unique<pack::PackStream>();
        pack::InitPackStream(s.get(), level);
        const size_t sizes[] = {300000, 70000, 500000};
        for (uint32_t m = 0; m < 3; m++) {
            const std::vector<uint8_t> data = Member(m + 1, sizes[m]);
            for (size_t at = 0; at < data.size(); at += 0x10000) {
                pack::AddMemberData(s.get(), data.data() + at, std::min<size_t>(0x10000, data.size() - at));
                CheckOpenBlock(*s);
            }
            pack::EndMember(s.get());
            CheckOpenBlock(*s);
        }
        pack::FinishStream(s.get());
        std::vector<uint8_t> packed;
        uint32_t members = 0;
        while (pack::TakeMember(s.get(), &packed)) members++;
        EXPECT_EQ(members, 3u) << level;
    }
}

// Small members are planned once a segment's worth of bytes has come since
// the last plan, not at every member's end (at the optimal levels, every
// member but the stream's first). The counts stay exact, the unplanned bytes
// never reach a segment, and blocks are still cut and written while the
// stream goes on. The optimal levels price the next member with the code of
// the open block as it stands.
TEST(PackStream, SmallMembersArePlannedInSegmentSteps) {
    for (int level : {1, 2, 3, 4, 5}) {
        auto s = std::make_unique<pack::PackStream>();
        pack::InitPackStream(s.get(), level);
        std::vector<uint8_t> packed;
        uint32_t takenEarly = 0;
        bool sawUnplanned = false;
        std::mt19937 rng(7);
        for (uint32_t m = 0; m < 240; m++) {
            // Text first, then bytes of no pattern: the tables must change.
            std::vector<uint8_t> data = Member(m % 5 + 1, 3000);
            if (m >= 120) {
                for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
            }
            pack::AddMemberData(s.get(), data.data(), data.size());
            pack::EndMember(s.get());
            CheckOpenBlock(*s);
            EXPECT_LT(s->unplannedBytes, 0x10000u) << level;
            sawUnplanned = sawUnplanned || s->unplannedBytes > 0;
            if (level >= 4) {
                pack::BlockLengths lengths;
                pack::LengthsFromStats(s->blockStats, &lengths);
                pack::SymbolCosts costs;
                pack::CostsFromLengths(lengths, &costs);
                EXPECT_EQ(std::memcmp(&costs, &s->costs, sizeof costs), 0) << level << " member " << m;
            }
            while (pack::TakeMember(s.get(), &packed)) takenEarly++;
        }
        EXPECT_GT(takenEarly, 0u) << "no block was written before the stream's end at -m" << level;
        EXPECT_TRUE(sawUnplanned) << "every member was planned at its end at -m" << level;
        pack::FinishStream(s.get());
        uint32_t members = takenEarly;
        while (pack::TakeMember(s.get(), &packed)) members++;
        EXPECT_EQ(members, 240u) << level;
    }
}

// At the optimal levels a segment is parsed again with the code of the block
// planned for it, unless it falls in a block that already held twice its
// bytes before it: in one long member of the same kind of text (24 segments)
// at most half are parsed again, the first ones while the block is young.
// When the kind of data changes every 192 KiB, blocks are cut and new ones
// are young: most segments are parsed again.
TEST(PackStream, SegmentsInASettledBlockAreNotParsedAgain) {
    struct Case {
        const char* name;
        bool changing;
        uint32_t atLeast, atMost;
    };
    const Case cases[] = {{"uniform", false, 1, 12}, {"changing", true, 16, 24}};
    for (const Case& c : cases) {
        for (int level : {4, 5}) {
            auto s = std::make_unique<pack::PackStream>();
            pack::InitPackStream(s.get(), level);
            std::mt19937 rng(5);
            std::vector<uint8_t> data = Member(1, 0x180000);
            for (size_t at = 0; c.changing && at < data.size(); at += 0x60000) {
                for (size_t k = at + 0x30000; k < at + 0x60000; k++)
                    data[k] = static_cast<uint8_t>(rng() % 200);
            }
            for (size_t at = 0; at < data.size(); at += 0x10000) {
                pack::AddMemberData(s.get(), data.data() + at, 0x10000);
            }
            pack::EndMember(s.get());
            EXPECT_GE(s->refinedSegments, c.atLeast) << c.name << " -m" << level;
            EXPECT_LE(s->refinedSegments, c.atMost) << c.name << " -m" << level;
        }
    }
}

// The writer tunes code lengths only for the blocks of a member searched
// whole at a stream's start, and only at -m5: the faster levels write plain
// Huffman codes, and so do the blocks of later segments and members.
TEST(PackStream, OnlyAWholeSearchedMemberAtMaximumLevelGetsTunedCodes) {
    struct Case {
        const char* name;
        int level;
        size_t bytes;
        bool firstTuned;  // after the first member
    };
    const Case cases[] = {
        {"small member at -m5", 5, 20000, true},
        {"member longer than a segment at -m5", 5, 0x18000, false},
        {"small member at -m4", 4, 20000, false},
        {"small member at -m3", 3, 20000, false},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<pack::PackStream>();
        pack::InitPackStream(s.get(), c.level);
        std::vector<uint8_t> data = Member(1, c.bytes);
        pack::AddMemberData(s.get(), data.data(), data.size());
        pack::EndMember(s.get());
        EXPECT_EQ(s->tuneBlocks, c.firstTuned) << c.name;
        // A second member in the same stream is parsed with blocks open.
        data = Member(2, 3000);
        pack::AddMemberData(s.get(), data.data(), data.size());
        pack::EndMember(s.get());
        EXPECT_FALSE(s->tuneBlocks) << c.name;
        pack::FinishStream(s.get());
        // A new stream starts untuned until its first member is searched.
        pack::StartStream(s.get());
        EXPECT_FALSE(s->tuneBlocks) << c.name;
    }
}

}  // namespace
