// The table header that opens a block: audio bit (always 0 here), keep bit,
// the 19 lengths of the length code, then the 374 code lengths coded with it.
// With the keep bit set each entry is coded as its difference (mod 16) from
// the lengths of the previous header; symbols 16..18 code runs.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/bit_output.h"
#include "pack/format_tables.h"

namespace pack {

struct LengthItem {
    uint8_t symbol;  // 0..18
    uint8_t extra;   // value of the run symbol's extra bits
};

struct TableHeaderPlan {
    bool keep;
    std::vector<LengthItem> items;
    uint8_t codeLengths[kLengthCodeSymbols];
    uint64_t bits;  // size of the whole header
};

// The cheapest header for target, given the decoder's saved lengths
// `previous` (374 entries): in both the absolute and the delta form, item
// sequence and length code are improved in turn from a run-greedy start.
TableHeaderPlan PlanTableHeader(const uint8_t* target, const uint8_t* previous);

// Header bits close to PlanTableHeader's at a fraction of its work, for
// weighing many candidate blocks.
uint64_t EstimateHeaderBits(const uint8_t* target, const uint8_t* previous);

// Bits of each length-code item (its code and extra bits), by symbol 0..18.
struct ItemPrices {
    uint32_t bits[kLengthCodeSymbols];
};

// The item sequence of least total price that produces target[0..count)
// from previous (delta form when keep is set). Runs never pass the end.
std::vector<LengthItem> CheapestItems(const uint8_t* target, const uint8_t* previous, uint32_t count,
                                      bool keep, const ItemPrices& prices);

// Bits of every item under a plan's length code, extra bits included; a
// symbol without a code is priced as the longest code.
ItemPrices PricesOf(const TableHeaderPlan& plan);

void WriteTableHeader(BitOutput* out, const TableHeaderPlan& plan);

}  // namespace pack
