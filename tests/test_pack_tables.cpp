// The packer's table headers: the item search finds the cheapest sequence
// (checked against exhaustive search on short lists), and whole planned
// headers decode through the setup's own table reader to exactly the planned
// lengths in exactly the planned number of bits.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "archive/context.h"
#include "pack/bit_output.h"
#include "pack/table_header.h"
#include "support/bit_writer.h"
#include "unpack/tables.h"

namespace {

constexpr uint32_t kExtra[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// Applies items as the decoder does, with runs cut at the list's end, and
// reports whether they produce exactly `count` entries.
bool Apply(const std::vector<pack::LengthItem>& items, const std::vector<uint8_t>& previous, bool keep,
           std::vector<uint8_t>* out) {
    out->clear();
    for (const pack::LengthItem& it : items) {
        if (it.symbol < 16) {
            out->push_back(static_cast<uint8_t>((it.symbol + (keep ? previous[out->size()] : 0)) & 15));
        } else {
            uint32_t n = it.symbol == 16 ? 3u + it.extra : it.symbol == 17 ? 3u + it.extra : 11u + it.extra;
            if (it.symbol == 16 && out->empty()) return false;
            uint8_t v = it.symbol == 16 ? out->back() : 0;
            for (uint32_t k = 0; k < n; k++) out->push_back(v);
        }
        if (out->size() > previous.size()) return false;
    }
    return out->size() == previous.size();
}

uint64_t Price(const std::vector<pack::LengthItem>& items, const pack::ItemPrices& prices) {
    uint64_t bits = 0;
    for (const pack::LengthItem& it : items) bits += prices.bits[it.symbol];
    return bits;
}

// Least price over every item sequence that produces target[from..] exactly.
uint64_t BruteForce(const std::vector<uint8_t>& target, const std::vector<uint8_t>& previous, bool keep,
                    const pack::ItemPrices& prices, size_t from) {
    if (from == target.size()) return 0;
    uint64_t best = UINT64_MAX;
    auto tryItem = [&](uint8_t symbol, size_t n) {
        uint64_t rest = BruteForce(target, previous, keep, prices, from + n);
        if (rest != UINT64_MAX) best = std::min(best, prices.bits[symbol] + rest);
    };
    tryItem(static_cast<uint8_t>(keep ? (target[from] - previous[from]) & 15 : target[from]), 1);
    for (size_t n = 3; n <= 138 && from + n <= target.size(); n++) {
        bool zeros = true, repeats = from > 0;
        for (size_t k = from; k < from + n; k++) {
            zeros = zeros && target[k] == 0;
            repeats = repeats && target[k] == target[from - 1];
        }
        if (repeats && n <= 6) tryItem(16, n);
        if (zeros && n <= 10) tryItem(17, n);
        if (zeros && n >= 11) tryItem(18, n);
    }
    return best;
}

pack::ItemPrices MakePrices(std::mt19937* rng) {
    pack::ItemPrices p;
    for (uint32_t s = 0; s < 19; s++) p.bits[s] = 1 + (*rng)() % 7 + kExtra[s];
    return p;
}

TEST(PackTableHeader, ItemSearchMatchesExhaustiveSearchOnShortLists) {
    std::mt19937 rng(20261213);
    struct Case {
        size_t size;
        uint32_t values;  // entries drawn from 0..values-1: few values give long runs
    };
    const Case cases[] = {{6, 2}, {9, 2}, {10, 1}, {12, 3}, {13, 1}, {14, 2}, {10, 16}};
    for (const Case& c : cases) {
        for (int round = 0; round < 40; round++) {
            std::vector<uint8_t> target(c.size), previous(c.size);
            for (auto& v : target) v = static_cast<uint8_t>(rng() % c.values);
            for (auto& v : previous) v = static_cast<uint8_t>(rng() % 3 == 0 ? rng() % 16 : 0);
            const bool keep = round % 2 == 1;
            const pack::ItemPrices prices = MakePrices(&rng);
            std::vector<pack::LengthItem> items = pack::CheapestItems(
                target.data(), previous.data(), static_cast<uint32_t>(c.size), keep, prices);
            std::vector<uint8_t> produced;
            ASSERT_TRUE(Apply(items, previous, keep, &produced));
            ASSERT_EQ(produced, target);
            EXPECT_EQ(Price(items, prices), BruteForce(target, previous, keep, prices, 0))
                << "size " << c.size << " round " << round;
        }
    }
}

// Lengths shaped like a block's: a few long runs of zeros, runs of equal
// lengths, and a previous list that differs from the target in some entries.
std::vector<uint8_t> BlockLike(std::mt19937* rng, uint32_t zeroPercent) {
    std::vector<uint8_t> v(kLzListSize);
    for (size_t i = 0; i < v.size();) {
        size_t run = 1 + (*rng)() % 12;
        uint8_t value = (*rng)() % 100 < zeroPercent ? 0 : static_cast<uint8_t>(1 + (*rng)() % 15);
        for (size_t k = 0; k < run && i < v.size(); k++, i++) v[i] = value;
    }
    return v;
}

TEST(PackTableHeader, PlannedHeadersDecodeToTheirListsInThePlannedBits) {
    std::mt19937 rng(7);
    for (int round = 0; round < 24; round++) {
        const std::vector<uint8_t> target = BlockLike(&rng, round % 3 == 0 ? 70 : 30);
        std::vector<uint8_t> previous(kLzListSize, 0);
        if (round % 4 != 0) {
            previous = target;
            for (int k = 0; k < round * 4; k++)
                previous[rng() % kLzListSize] = static_cast<uint8_t>(rng() % 16);
        }
        const pack::TableHeaderPlan plan = pack::PlanTableHeader(target.data(), previous.data());
        pack::BitOutput out;
        pack::ResetBits(&out);
        pack::WriteTableHeader(&out, plan);
        ASSERT_EQ(pack::BitCount(&out), plan.bits);
        pack::FlushBits(&out);

        tavtest::DecoderHarness h;
        DecoderState& d = h.ctx()->decoder;
        std::memset(d.previousLengths, 0, sizeof d.previousLengths);
        std::memcpy(d.previousLengths, previous.data(), kLzListSize);
        std::memcpy(d.input, out.bytes.data(), out.bytes.size());
        d.inputPos = 0;
        d.inputBit = 0;
        d.inputValid = static_cast<uint32_t>(out.bytes.size());
        ReadCodeTables(h.ctx());
        EXPECT_EQ(d.inputPos * 8 + d.inputBit, plan.bits) << "round " << round;
        EXPECT_EQ(std::vector<uint8_t>(d.previousLengths, d.previousLengths + kLzListSize), target)
            << "round " << round;
    }
}

// Zero runs at the edges of what 17 and 18 reach. Prices: a zero entry 2
// bits, 17 six (with its extra bits), 18 ten.
TEST(PackTableHeader, ZeroRunsUseTheFullReachOfEachRunSymbol) {
    pack::ItemPrices prices;
    for (uint32_t s = 0; s < 19; s++) prices.bits[s] = 9;
    prices.bits[0] = 2;
    prices.bits[17] = 6;
    prices.bits[18] = 10;
    struct Case {
        uint32_t zeros;
        uint64_t bits;
    };
    const Case cases[] = {
        {10, 6},    // 17 (10)
        {11, 8},    // 17 (10) and one zero entry
        {138, 10},  // 18 (138)
        {139, 12},  // 18 (138) and one zero entry
        {148, 16},  // 18 (138) and 17 (10)
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> zeros(c.zeros, 0);
        std::vector<pack::LengthItem> items =
            pack::CheapestItems(zeros.data(), zeros.data(), c.zeros, false, prices);
        EXPECT_EQ(Price(items, prices), c.bits) << c.zeros << " zeros";
    }
}

// A list of nothing but zeros needs three long zero runs (138 + 138 + 98)
// under a one-symbol length code (two codes of one bit): 78 + 3 * 8 bits.
TEST(PackTableHeader, AllZeroListTakesThreeLongRuns) {
    const std::vector<uint8_t> zeros(kLzListSize, 0);
    const pack::TableHeaderPlan plan = pack::PlanTableHeader(zeros.data(), zeros.data());
    EXPECT_EQ(plan.bits, 2u + 76u + 3u * 8u);
}

}  // namespace
