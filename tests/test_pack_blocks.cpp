// The packer's block planner: it cuts where the statistics change and the
// new tables pay for themselves, keeps uniform data in one block, honours
// the first allowed cut, and never starts a block with a member end.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pack/block_split.h"

namespace {

using pack::LzToken;

std::vector<LzToken> Literals(size_t n, uint8_t first, uint32_t spread, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<LzToken> tokens;
    for (size_t i = 0; i < n; i++) {
        uint8_t value = static_cast<uint8_t>(first + rng() % spread);
        tokens.push_back(LzToken{0, 1, pack::kTokenLiteral, value});
    }
    return tokens;
}

std::vector<LzToken> Concat(std::vector<LzToken> a, const std::vector<LzToken>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Plan {
    std::vector<size_t> ends;
    uint64_t bits;
};

Plan PlanOf(const std::vector<LzToken>& tokens, size_t firstCut) {
    static const uint8_t kNoTables[kLzListSize] = {};
    pack::SplitRequest request = {&tokens, firstCut, 0x1000, kNoTables, false, 0};
    Plan plan;
    plan.ends = pack::PlanBlockEnds(request, &plan.bits);
    return plan;
}

TEST(PackBlockSplit, CutsWhereTheLiteralsChange) {
    // 64 KiB over 16 values, then 64 KiB over 16 others: a block each saves
    // far more than a header.
    const std::vector<LzToken> tokens = Concat(Literals(0x10000, 0, 16, 1), Literals(0x10000, 200, 16, 2));
    const Plan plan = PlanOf(tokens, 0);
    EXPECT_EQ(plan.ends, (std::vector<size_t>{0x10000, 0x20000}));
    EXPECT_LT(plan.bits, PlanOf(tokens, tokens.size()).bits);
}

// Where the change falls between unit boundaries, the cut still lands
// within the fine step (256 bytes) of it.
TEST(PackBlockSplit, CutsCloseToAChangeBetweenUnits) {
    const size_t changes[] = {0x10500, 0xFC40, 0x12345};
    for (size_t change : changes) {
        const std::vector<LzToken> tokens = Concat(Literals(change, 0, 16, 8), Literals(0x10000, 200, 16, 9));
        const Plan plan = PlanOf(tokens, 0);
        ASSERT_EQ(plan.ends.size(), 2u) << change;
        EXPECT_LT(plan.ends[0], change + 256) << change;
        EXPECT_GT(plan.ends[0] + 256, change) << change;
    }
}

TEST(PackBlockSplit, KeepsUniformDataInOneBlock) {
    struct Case {
        size_t size;
        uint32_t spread;
    };
    // Values in a fixed cycle: every stretch has the same statistics, so a
    // cut would only add a header. (Random values would not do: a block's
    // code can fit the chance shape of its own sample, and cutting may pay.)
    const Case cases[] = {{0x20000, 16}, {0x30000, 2}, {0x8000, 3}, {0x30000, 200}};
    for (const Case& c : cases) {
        std::vector<LzToken> tokens;
        for (size_t i = 0; i < c.size; i++)
            tokens.push_back(LzToken{0, 1, pack::kTokenLiteral, static_cast<uint8_t>(10 + i % c.spread)});
        EXPECT_EQ(PlanOf(tokens, 0).ends, std::vector<size_t>{tokens.size()}) << c.size << " " << c.spread;
    }
}

TEST(PackBlockSplit, NoCutBeforeTheFirstAllowedOne) {
    const std::vector<LzToken> tokens =
        Concat(Concat(Literals(0x8000, 0, 16, 4), Literals(0x8000, 200, 16, 5)), Literals(0x8000, 0, 16, 6));
    const Plan free = PlanOf(tokens, 0);
    ASSERT_GT(free.ends.size(), 1u);
    EXPECT_EQ(free.ends.front(), 0x8000u);
    const Plan late = PlanOf(tokens, 0xC000);
    for (size_t end : late.ends) EXPECT_GE(end, 0xC000u);
    EXPECT_EQ(late.ends.back(), tokens.size());
}

TEST(PackBlockSplit, NoBlockStartsWithAMemberEnd) {
    // Member ends right where 4 KiB units would be cut, between two very
    // different halves.
    std::vector<LzToken> tokens;
    for (int part = 0; part < 8; part++) {
        std::vector<LzToken> piece = Literals(0x1000, part < 4 ? 0 : 200, 16, 7 + part);
        tokens.insert(tokens.end(), piece.begin(), piece.end());
        tokens.push_back(LzToken{0, 0, pack::kTokenMemberEnd, 0});
        tokens.push_back(LzToken{0, 0, pack::kTokenMemberEnd, 0});
    }
    const Plan plan = PlanOf(tokens, 0);
    ASSERT_GT(plan.ends.size(), 1u);
    for (size_t end : plan.ends) {
        if (end < tokens.size()) {
            EXPECT_NE(tokens[end].kind, pack::kTokenMemberEnd) << end;
        }
    }
    EXPECT_EQ(plan.ends.back(), tokens.size());
}

}  // namespace
