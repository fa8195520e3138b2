// Where blocks end in a run of tokens. The run is cut into units of about
// the same number of bytes, and a shortest-path search over the unit
// boundaries finds the cheapest sequence of blocks: each block pays its
// symbols under its own optimal code, its table header (coded against the
// tables of the block before it) and the new-tables symbol that opens it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/lz_token.h"
#include "pack/symbol_costs.h"

namespace pack {

struct SplitRequest {
    const std::vector<LzToken>* tokens;
    // No block ends before this token: the tokens before it form one unit.
    size_t firstCut;
    uint32_t unitBytes;
    // The decoder's saved lengths before the first block, and whether tables
    // are in force there (then the first block needs symbol 269 as well).
    const uint8_t* savedLengths;
    bool tablesInForce;
    uint8_t newTablesLength;  // length of symbol 269 under the tables in force
    // Statistics of the tokens before firstCut when the caller keeps them,
    // else null and they are counted.
    const SymbolStats* headStats = nullptr;
};

// Token indices at which the planned blocks end, ascending; the last one is
// tokens->size(). Tokens that produce no bytes (member ends) stay with the
// bytes before them, so every block but possibly a lone first one holds data.
// *bits receives the planned size of all the blocks, headers included, and
// *endsBits, when asked for, BlocksBits of the ends returned (the cuts are
// moved after the search, and the planned size does not follow every block
// the move changes).
std::vector<size_t> PlanBlockEnds(const SplitRequest& request, uint64_t* bits, uint64_t* endsBits = nullptr);

// The size of the blocks ending at `ends` (ascending, the last one
// tokens->size()), priced as the planner prices a sequence of blocks: for
// weighing another parse under cuts already planned.
uint64_t BlocksBits(const SplitRequest& request, const std::vector<size_t>& ends);

}  // namespace pack
