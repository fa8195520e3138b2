#include "pack/table_header.h"

#include "pack/huffman_lengths.h"

namespace pack {

namespace {

constexpr uint8_t kRepeatPrevious = 16;  // 2 extra bits: 3..6 copies of the entry before
constexpr uint8_t kShortZeros = 17;      // 3 extra bits: 3..10 zeros
constexpr uint8_t kLongZeros = 18;       // 7 extra bits: 11..138 zeros
constexpr uint32_t kExtraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

uint32_t RunLength(const uint8_t* list, uint32_t start, uint8_t value, uint32_t limit) {
    uint32_t n = 0;
    while (start + n < kLzListSize && n < limit && list[start + n] == value) n++;
    return n;
}

// Items that produce target from previous. Zero runs are absolute in either
// form, so they always use 17 and 18; a repeat (16) copies the entry just
// produced, which in the delta form is the target value itself as well.
std::vector<LengthItem> PlanItems(const uint8_t* target, const uint8_t* previous, bool keep) {
    std::vector<LengthItem> items;
    uint32_t i = 0;
    while (i < kLzListSize) {
        uint8_t v = target[i];
        uint32_t zeros = v == 0 ? RunLength(target, i, 0, 138) : 0;
        // In the delta form a zero that equals its previous entry costs the
        // delta symbol 0, usually the cheapest item of all; only long runs
        // beat it.
        bool zeroIsCheapDelta = keep && previous[i] == 0;
        if (zeros >= 11) {
            items.push_back({kLongZeros, static_cast<uint8_t>(zeros - 11)});
            i += zeros;
            continue;
        }
        if (zeros >= 3 && !zeroIsCheapDelta) {
            uint32_t n = zeros > 10 ? 10 : zeros;
            items.push_back({kShortZeros, static_cast<uint8_t>(n - 3)});
            i += n;
            continue;
        }
        bool unchanged = keep && previous[i] == v;
        if (i > 0 && target[i - 1] == v && !unchanged) {
            uint32_t same = RunLength(target, i, v, 6);
            if (same >= 3) {
                items.push_back({kRepeatPrevious, static_cast<uint8_t>(same - 3)});
                i += same;
                continue;
            }
        }
        uint8_t symbol = keep ? static_cast<uint8_t>((v - previous[i]) & 15) : v;
        items.push_back({symbol, 0});
        i++;
    }
    return items;
}

TableHeaderPlan CostItems(std::vector<LengthItem> items, bool keep) {
    TableHeaderPlan plan;
    plan.keep = keep;
    uint32_t counts[kLengthCodeSymbols] = {};
    for (const LengthItem& it : items) counts[it.symbol]++;
    BuildLimitedLengths(counts, kLengthCodeSymbols, kMaxCodeLength, plan.codeLengths);
    uint64_t bits = 2 + 4 * kLengthCodeSymbols;
    for (uint32_t s = 0; s < kLengthCodeSymbols; s++) {
        bits += uint64_t{counts[s]} * (plan.codeLengths[s] + kExtraBits[s]);
    }
    plan.bits = bits;
    plan.items = std::move(items);
    return plan;
}

}  // namespace

TableHeaderPlan PlanTableHeader(const uint8_t* target, const uint8_t* previous) {
    TableHeaderPlan absolute = CostItems(PlanItems(target, previous, false), false);
    TableHeaderPlan delta = CostItems(PlanItems(target, previous, true), true);
    return delta.bits < absolute.bits ? delta : absolute;
}

void WriteTableHeader(BitOutput* out, const TableHeaderPlan& plan) {
    PutBits(out, 0, 1);  // not an audio block
    PutBits(out, plan.keep ? 1 : 0, 1);
    for (uint32_t s = 0; s < kLengthCodeSymbols; s++) PutBits(out, plan.codeLengths[s], 4);
    uint32_t codes[kLengthCodeSymbols];
    BuildCanonicalCodes(plan.codeLengths, kLengthCodeSymbols, codes);
    for (const LengthItem& it : plan.items) {
        PutBits(out, codes[it.symbol], plan.codeLengths[it.symbol]);
        PutBits(out, it.extra, kExtraBits[it.symbol]);
    }
}

}  // namespace pack
