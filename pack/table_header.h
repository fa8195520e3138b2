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

// Chooses the cheaper of the absolute and the delta form for target, given
// the decoder's saved lengths `previous` (374 entries).
TableHeaderPlan PlanTableHeader(const uint8_t* target, const uint8_t* previous);

void WriteTableHeader(BitOutput* out, const TableHeaderPlan& plan);

}  // namespace pack
