// Writes blocks of tokens as the decoder reads them: the table header (after
// symbol 269 when tables are already in force), then every token coded with
// the block's tables. Member boundaries inside a block end one member's bit
// stream (padded to a byte) and start the next one's.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "pack/bit_output.h"
#include "pack/lz_token.h"
#include "pack/symbol_costs.h"

namespace pack {

// What the decoder holds between blocks, as far as writing depends on it.
struct TableState {
    bool inForce;                 // false at the start of a stream
    uint8_t saved[kLzListSize];   // the decoder's previousLengths
    BlockLengths lengths;         // the tables in force
    uint32_t codes[kLzListSize];  // their canonical codes, in list layout
};

struct MemberOutput {
    BitOutput bits;                             // the member being written
    std::deque<std::vector<uint8_t>> finished;  // complete members, in order
};

void ResetTableState(TableState* t);

// With tuneLengths the block's code lengths are tuned for the header's size
// as well (TuneLengths), at some tens of milliseconds a block.
void WriteBlock(const std::vector<LzToken>& tokens, const SymbolStats& stats, bool tuneLengths, TableState* t,
                MemberOutput* out);

void FinishMemberBits(MemberOutput* out);

}  // namespace pack
