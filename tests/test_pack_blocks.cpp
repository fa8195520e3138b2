// The packer's block planner: it cuts where the statistics change and the
// new tables pay for themselves, keeps uniform data in one block, honours
// the first allowed cut, and never starts a block with a member end; given
// cuts are priced the way it prices its own.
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

const uint8_t kNoTables[kLzListSize] = {};

pack::SplitRequest RequestOf(const std::vector<LzToken>& tokens, size_t firstCut) {
    return pack::SplitRequest{&tokens, firstCut, 0x1000, kNoTables, false, 0};
}

Plan PlanOf(const std::vector<LzToken>& tokens, size_t firstCut) {
    Plan plan;
    plan.ends = pack::PlanBlockEnds(RequestOf(tokens, firstCut), &plan.bits);
    return plan;
}

// Literals over `spread` values mixed with matches of every class, so that
// all three alphabets carry statistics.
std::vector<LzToken> Mixed(size_t n, uint8_t first, uint32_t spread, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<LzToken> tokens;
    for (size_t i = 0; i < n; i++) {
        switch (rng() % 8) {
            case 0:
                tokens.push_back(LzToken{static_cast<uint32_t>(1 + rng() % 0x40000),
                                         static_cast<uint16_t>(5 + rng() % 40), pack::kTokenNew, 0});
                break;
            case 1:
                tokens.push_back(LzToken{static_cast<uint32_t>(1 + rng() % 200),
                                         static_cast<uint16_t>(2 + rng() % 30), pack::kTokenRecent,
                                         static_cast<uint8_t>(1 + rng() % 4)});
                break;
            case 2:
                tokens.push_back(LzToken{static_cast<uint32_t>(1 + rng() % 256), 2, pack::kTokenShort, 0});
                break;
            default:
                tokens.push_back(
                    LzToken{0, 1, pack::kTokenLiteral, static_cast<uint8_t>(first + rng() % spread)});
        }
    }
    return tokens;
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

// The caller may hand over the statistics of the tokens before the first
// possible cut instead of having them counted: the plan stays the same.
TEST(PackBlockSplit, HeadStatisticsFromTheCallerGiveTheSamePlan) {
    const std::vector<LzToken> tokens =
        Concat(Concat(Mixed(0x6000, 0, 16, 11), Mixed(0x5000, 200, 40, 12)), Mixed(0x7000, 30, 8, 13));
    const size_t firstCuts[] = {0, 1, 0x2345, 0x6000, 0x9000, tokens.size()};
    for (size_t firstCut : firstCuts) {
        pack::SymbolStats head;
        pack::ClearStats(&head);
        for (size_t k = 0; k < firstCut; k++) pack::CountToken(&head, tokens[k]);
        pack::SplitRequest request = RequestOf(tokens, firstCut);
        request.headStats = &head;
        Plan given;
        given.ends = pack::PlanBlockEnds(request, &given.bits);
        const Plan counted = PlanOf(tokens, firstCut);
        EXPECT_EQ(given.ends, counted.ends) << firstCut;
        EXPECT_EQ(given.bits, counted.bits) << firstCut;
        if (firstCut == 0x9000) {
            EXPECT_GT(counted.ends.size(), 1u);
        }
    }
}

// BlocksBits prices given cuts as the planner prices its own: a plan whose
// cuts stay on unit boundaries costs what the planner reported, a cut at the
// change beats one a unit off it, and both beat a single block.
TEST(PackBlockSplit, BlocksBitsPricesCutsAsThePlannerDoes) {
    const std::vector<LzToken> tokens = Concat(Literals(0x10000, 0, 16, 21), Literals(0x10000, 120, 16, 22));
    const Plan plan = PlanOf(tokens, 0);
    ASSERT_EQ(plan.ends, (std::vector<size_t>{0x10000, tokens.size()}));
    const pack::SplitRequest request = RequestOf(tokens, 0);
    EXPECT_EQ(pack::BlocksBits(request, plan.ends), plan.bits);
    const uint64_t whole = pack::BlocksBits(request, {tokens.size()});
    EXPECT_EQ(whole, PlanOf(tokens, tokens.size()).bits);
    const uint64_t off = pack::BlocksBits(request, {0xF000, tokens.size()});
    EXPECT_LT(plan.bits, off);
    EXPECT_LT(off, whole);
}

// The planner also prices the ends it returns as BlocksBits would, with the
// units it indexed already, and the plan stays the one made without that.
TEST(PackBlockSplit, PlannedEndsPricedAsBlocksBitsPricesThem) {
    const std::vector<LzToken> tokens =
        Concat(Concat(Mixed(0x6000, 0, 16, 31), Mixed(0x5000, 200, 40, 32)), Mixed(0x7000, 30, 8, 33));
    for (size_t firstCut : {size_t{0}, size_t{0x2345}, size_t{0x9000}, tokens.size()}) {
        SCOPED_TRACE(firstCut);
        const pack::SplitRequest request = RequestOf(tokens, firstCut);
        Plan plan;
        uint64_t endsBits = 0;
        plan.ends = pack::PlanBlockEnds(request, &plan.bits, &endsBits);
        const Plan alone = PlanOf(tokens, firstCut);
        EXPECT_EQ(plan.ends, alone.ends);
        EXPECT_EQ(plan.bits, alone.bits);
        EXPECT_EQ(endsBits, pack::BlocksBits(request, plan.ends));
        EXPECT_GT(endsBits, 0u);
    }
}

}  // namespace
