#include "pack/table_header.h"

#include "pack/huffman_lengths.h"

namespace pack {

namespace {

constexpr uint8_t kRepeatPrevious = 16;  // 2 extra bits: 3..6 copies of the entry before
constexpr uint8_t kShortZeros = 17;      // 3 extra bits: 3..10 zeros
constexpr uint8_t kLongZeros = 18;       // 7 extra bits: 11..138 zeros
constexpr uint32_t kCostRounds = 4;
constexpr uint32_t kExtraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

struct Step {
    uint32_t bits;  // cheapest bits from this entry to the end of the list
    LengthItem item;
    uint32_t count;  // entries the item produces
};

uint32_t RunLength(const uint8_t* list, uint32_t start, uint8_t value, uint32_t limit) {
    uint32_t n = 0;
    while (start + n < kLzListSize && n < limit && list[start + n] == value) n++;
    return n;
}

// Items that produce target from previous, handed to emit one by one. Zero
// runs are absolute in either form, so they always use 17 and 18; a repeat
// (16) copies the entry just produced, which in the delta form is the target
// value itself as well.
template <typename Emit>
void PlanItems(const uint8_t* target, const uint8_t* previous, bool keep, Emit emit) {
    uint32_t i = 0;
    while (i < kLzListSize) {
        uint8_t v = target[i];
        uint32_t zeros = v == 0 ? RunLength(target, i, 0, 138) : 0;
        // In the delta form a zero that equals its previous entry costs the
        // delta symbol 0, usually the cheapest item of all; only long runs
        // beat it.
        bool zeroIsCheapDelta = keep && previous[i] == 0;
        if (zeros >= 11) {
            emit(LengthItem{kLongZeros, static_cast<uint8_t>(zeros - 11)});
            i += zeros;
            continue;
        }
        if (zeros >= 3 && !zeroIsCheapDelta) {
            uint32_t n = zeros > 10 ? 10 : zeros;
            emit(LengthItem{kShortZeros, static_cast<uint8_t>(n - 3)});
            i += n;
            continue;
        }
        bool unchanged = keep && previous[i] == v;
        if (i > 0 && target[i - 1] == v && !unchanged) {
            uint32_t same = RunLength(target, i, v, 6);
            if (same >= 3) {
                emit(LengthItem{kRepeatPrevious, static_cast<uint8_t>(same - 3)});
                i += same;
                continue;
            }
        }
        uint8_t symbol = keep ? static_cast<uint8_t>((v - previous[i]) & 15) : v;
        emit(LengthItem{symbol, 0});
        i++;
    }
}

// Bits of a whole header whose items use each symbol counts[s] times, under
// the optimal length code for them; *codeLengths receives that code.
uint64_t HeaderBits(const uint32_t* counts, uint8_t* codeLengths) {
    BuildLimitedLengths(counts, kLengthCodeSymbols, kMaxCodeLength, codeLengths);
    uint64_t bits = 2 + 4 * kLengthCodeSymbols;
    for (uint32_t s = 0; s < kLengthCodeSymbols; s++) {
        bits += uint64_t{counts[s]} * (codeLengths[s] + kExtraBits[s]);
    }
    return bits;
}

TableHeaderPlan CostItems(std::vector<LengthItem> items, bool keep) {
    TableHeaderPlan plan;
    plan.keep = keep;
    uint32_t counts[kLengthCodeSymbols] = {};
    for (const LengthItem& it : items) counts[it.symbol]++;
    plan.bits = HeaderBits(counts, plan.codeLengths);
    plan.items = std::move(items);
    return plan;
}

// The run-greedy items' header: what PlanForm starts from, counted without
// keeping the items.
uint64_t GreedyHeaderBits(const uint8_t* target, const uint8_t* previous, bool keep) {
    uint32_t counts[kLengthCodeSymbols] = {};
    PlanItems(target, previous, keep, [&](LengthItem it) { counts[it.symbol]++; });
    uint8_t codeLengths[kLengthCodeSymbols];
    return HeaderBits(counts, codeLengths);
}

}  // namespace

// A symbol without a code is priced as the longest code, which is about what
// it costs once the next code gives it one.
ItemPrices PricesOf(const TableHeaderPlan& plan) {
    ItemPrices prices;
    uint32_t longest = 0;
    for (uint32_t s = 0; s < kLengthCodeSymbols; s++)
        longest = plan.codeLengths[s] > longest ? plan.codeLengths[s] : longest;
    for (uint32_t s = 0; s < kLengthCodeSymbols; s++) {
        uint32_t length = plan.codeLengths[s] != 0 ? plan.codeLengths[s] : longest;
        prices.bits[s] = length + kExtraBits[s];
    }
    return prices;
}

namespace {

// Starts from the run-greedy items, then alternates between the cheapest
// items under the current length code and the optimal length code for those
// items, keeping the cheapest header met.
TableHeaderPlan PlanForm(const uint8_t* target, const uint8_t* previous, bool keep, uint32_t rounds) {
    std::vector<LengthItem> items;
    PlanItems(target, previous, keep, [&](LengthItem it) { items.push_back(it); });
    TableHeaderPlan best = CostItems(std::move(items), keep);
    TableHeaderPlan current = best;
    for (uint32_t round = 0; round < rounds; round++) {
        current = CostItems(CheapestItems(target, previous, kLzListSize, keep, PricesOf(current)), keep);
        if (current.bits >= best.bits) break;
        best = current;
    }
    return best;
}

}  // namespace

// A backward pass over the list: at each entry the single entry, every repeat
// of the entry before (16) and every zero run (17, 18) that fits are tried.
std::vector<LengthItem> CheapestItems(const uint8_t* target, const uint8_t* previous, uint32_t count,
                                      bool keep, const ItemPrices& prices) {
    std::vector<Step> steps(count + 1);
    steps[count].bits = 0;
    uint32_t zeros = 0;  // zero entries from i on
    uint32_t same = 0;   // entries from i on equal to target[i]
    // While a zero run is at most 138 long, every 18 from inside it ends
    // anywhere from 11 entries on up to the run's end: the best end is a
    // running minimum that grows by one candidate per entry.
    Step longRun = {UINT32_MAX, {kLongZeros, 0}, 0};
    for (uint32_t i = count; i-- > 0;) {
        const uint8_t v = target[i];
        zeros = v == 0 ? zeros + 1 : 0;
        if (zeros < 11) longRun.bits = UINT32_MAX;
        same = i + 1 < count && target[i + 1] == v ? same + 1 : 1;
        uint8_t symbol = keep ? static_cast<uint8_t>((v - previous[i]) & 15) : v;
        Step best = {prices.bits[symbol] + steps[i + 1].bits, {symbol, 0}, 1};
        auto consider = [&](uint8_t run, uint32_t base, uint32_t n) {
            uint32_t bits = prices.bits[run] + steps[i + n].bits;
            if (bits < best.bits) best = {bits, {run, static_cast<uint8_t>(n - base)}, n};
        };
        if (i > 0 && target[i - 1] == v) {
            for (uint32_t n = 3; n <= 6 && n <= same; n++) consider(kRepeatPrevious, 3, n);
        }
        for (uint32_t n = 3; n <= 10 && n <= zeros; n++) consider(kShortZeros, 3, n);
        if (zeros > 138) {
            for (uint32_t n = 11; n <= 138; n++) consider(kLongZeros, 11, n);
        } else if (zeros >= 11) {
            // The new candidate ends 11 entries on; earlier candidates keep
            // their end, so their run from i is one entry longer.
            if (steps[i + 11].bits < longRun.bits)
                longRun = {steps[i + 11].bits, {kLongZeros, 0}, 11};
            else
                longRun.count++;
            consider(kLongZeros, 11, longRun.count);
        }
        steps[i] = best;
    }
    std::vector<LengthItem> items;
    for (uint32_t i = 0; i < count; i += steps[i].count) items.push_back(steps[i].item);
    return items;
}

TableHeaderPlan PlanTableHeader(const uint8_t* target, const uint8_t* previous) {
    TableHeaderPlan absolute = PlanForm(target, previous, false, kCostRounds);
    TableHeaderPlan delta = PlanForm(target, previous, true, kCostRounds);
    return delta.bits < absolute.bits ? delta : absolute;
}

uint64_t EstimateHeaderBits(const uint8_t* target, const uint8_t* previous) {
    uint64_t absolute = GreedyHeaderBits(target, previous, false);
    uint64_t delta = GreedyHeaderBits(target, previous, true);
    return delta < absolute ? delta : absolute;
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
