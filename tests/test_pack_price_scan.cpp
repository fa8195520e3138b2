// The four-lengths test of the optimal parser: it may pass over four lengths
// only when none of them is cheaper than its node, so it must say "cheaper"
// exactly when a length-by-length comparison would, for every lane, for
// unreached nodes (UINT32_MAX), for prices a class cannot code (kNoPrice)
// and for ties, which do not improve a node.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "pack/match_prices.h"
#include "pack/price_scan.h"

namespace {

using Lanes = std::array<uint32_t, 4>;
constexpr uint32_t kUnreached = UINT32_MAX;
constexpr uint32_t kNo = pack::kNoPrice;

bool OneByOne(uint32_t base, const Lanes& row, const Lanes& cost) {
    for (int k = 0; k < 4; k++)
        if (base + row[k] < cost[k]) return true;
    return false;
}

bool OneByOneOfTwo(uint32_t base, uint32_t addA, const Lanes& a, uint32_t addB, const Lanes& b,
                   const Lanes& cost) {
    for (int k = 0; k < 4; k++)
        if (base + std::min(addA + a[k], addB + b[k]) < cost[k]) return true;
    return false;
}

struct OneClassCase {
    uint32_t base;
    Lanes row;
    Lanes cost;
    bool cheaper;
};

TEST(PackPriceScan, OneClassMatchesTheLengthByLengthComparison) {
    const OneClassCase cases[] = {
        {100, {10, 10, 10, 10}, {110, 110, 110, 110}, false},  // ties improve nothing
        {100, {10, 10, 10, 10}, {111, 110, 110, 110}, true},   // lane 0
        {100, {10, 10, 10, 10}, {110, 111, 110, 110}, true},   // lane 1
        {100, {10, 10, 10, 10}, {110, 110, 111, 110}, true},   // lane 2
        {100, {10, 10, 10, 10}, {110, 110, 110, 111}, true},   // lane 3
        {100, {10, 20, 30, 40}, {kUnreached, 0, 0, 0}, true},  // an unreached node
        {0, {kNo, kNo, kNo, kNo}, {kNo, kNo, kNo, kNo}, false},
        {5, {kNo, kNo, kNo, kNo}, {kUnreached, 0, 0, 0}, true},  // left to the exact pricing
        {0x7fffff00u, {0x100, 0, 0, 0}, {0x80000000u, 0, 0, 0}, false},
        {0x7fffff00u, {0xff, 0, 0, 0}, {0x80000000u, 0, 0, 0}, true},  // across 2^31
        {3000000, {20, 21, 22, 23}, {2999999, 3000000, 3000019, 3000023}, false},
    };
    for (const OneClassCase& c : cases) {
        ASSERT_EQ(OneByOne(c.base, c.row, c.cost), c.cheaper) << "case table";
        EXPECT_EQ(pack::AnyCheaper(c.base, c.row.data(), c.cost.data()), c.cheaper)
            << "base " << c.base << " cost " << c.cost[0] << "," << c.cost[1] << "," << c.cost[2] << ","
            << c.cost[3];
    }
}

struct TwoClassCase {
    uint32_t base, addA;
    Lanes a;
    uint32_t addB;
    Lanes b;
    Lanes cost;
    bool cheaper;
};

TEST(PackPriceScan, TwoClassesTakeTheCheaperOfEachLength) {
    const TwoClassCase cases[] = {
        // Only class A is cheap enough, in each lane in turn.
        {100, 5, {5, 50, 50, 50}, 40, {40, 40, 40, 40}, {111, 200, 200, 200}, true},
        {100, 5, {50, 50, 50, 5}, 40, {40, 40, 40, 40}, {200, 200, 200, 111}, true},
        // Only class B.
        {100, 5, {50, 50, 50, 50}, 4, {4, 4, 4, 4}, {110, 107, 109, 109}, true},
        // The cheaper of the two ties with the node.
        {100, 5, {5, 50, 50, 50}, 4, {60, 4, 60, 60}, {110, 108, 155, 155}, false},
        // A class it cannot code beside one it can.
        {100, kNo, {kNo, kNo, kNo, kNo}, 7, {7, 7, 7, 7}, {114, 114, 114, 115}, true},
        {100, kNo, {kNo, kNo, kNo, kNo}, 7, {7, 7, 7, 7}, {114, 114, 114, 114}, false},
        // Unreached nodes, and prices past 2^31 in the other class.
        {0, 0x80000000u, {0, 0, 0, 0}, 9, {1, 1, 1, 1}, {kUnreached, 10, 10, 10}, true},
        {0, 0x80000000u, {0, 0, 0, 0}, 9, {1, 1, 1, 1}, {10, 10, 10, 10}, false},
    };
    for (const TwoClassCase& c : cases) {
        ASSERT_EQ(OneByOneOfTwo(c.base, c.addA, c.a, c.addB, c.b, c.cost), c.cheaper) << "case table";
        EXPECT_EQ(pack::AnyCheaperOfTwo(c.base, c.addA, c.a.data(), c.addB, c.b.data(), c.cost.data()),
                  c.cheaper)
            << "base " << c.base << " cost " << c.cost[0] << "," << c.cost[1] << "," << c.cost[2] << ","
            << c.cost[3];
    }
}

// Random prices close to the node costs, so that ties and near-ties in
// single lanes are common.
TEST(PackPriceScan, RandomNearTiesAgreeWithTheLengthByLengthComparison) {
    std::mt19937 rng(7);
    for (int n = 0; n < 200000; n++) {
        const uint32_t base = rng() % 4 == 0 ? 0 : rng() % (1u << 24);
        const uint32_t addA = rng() % 8 == 0 ? kNo : rng() % 64;
        const uint32_t addB = rng() % 64;
        Lanes a, b, cost;
        for (int k = 0; k < 4; k++) {
            a[k] = rng() % 8 == 0 ? kNo : rng() % 32;
            b[k] = rng() % 32;
            const uint32_t near = base + std::min(addA + a[k], addB + b[k]);
            cost[k] = rng() % 16 == 0 ? kUnreached : near - 1 + rng() % 3;
        }
        ASSERT_EQ(pack::AnyCheaper(base + addB, b.data(), cost.data()), OneByOne(base + addB, b, cost))
            << "draw " << n;
        ASSERT_EQ(pack::AnyCheaperOfTwo(base, addA, a.data(), addB, b.data(), cost.data()),
                  OneByOneOfTwo(base, addA, a, addB, b, cost))
            << "draw " << n;
    }
}

}  // namespace
