// Prices the packer's parsers work with: coded symbols cost their code
// length, symbols without a code the longest length of their alphabet, so a
// parse that iterates its prices can still take them up.
#include <gtest/gtest.h>

#include <cstring>

#include "pack/symbol_costs.h"

namespace {

TEST(PackSymbolCosts, UncodedSymbolsCostTheLongestCodeOfTheirAlphabet) {
    pack::BlockLengths lengths;
    std::memset(lengths.list, 0, sizeof lengths.list);
    // Main: 'a' 1 bit, 'b' 2, symbol 269 3, 'c' 3. Distances: one slot of 4
    // bits. Recent lengths: none coded at all.
    lengths.list['a'] = 1;
    lengths.list['b'] = 2;
    lengths.list[kNewTablesSymbol] = 3;
    lengths.list['c'] = 3;
    lengths.list[kMainSymbols + 5] = 4;
    pack::SymbolCosts costs;
    pack::CostsFromLengths(lengths, &costs);
    struct Case {
        uint32_t cost;
        uint32_t expected;
    };
    const Case cases[] = {
        {costs.main['a'], 1u},    {costs.main['b'], 2u},           {costs.main['c'], 3u},
        {costs.main['z'], 3u},    {costs.main[kRepeatSymbol], 3u}, {costs.distance[5], 4u},
        {costs.distance[40], 4u}, {costs.recent[0], 8u},           {costs.recent[27], 8u},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        EXPECT_EQ(cases[i].cost, cases[i].expected) << i;
}

// Taking a token back restores the statistics exactly, for every class and
// for a member end, which codes no symbol.
TEST(PackSymbolCosts, UncountingATokenUndoesCountingIt) {
    const pack::LzToken tokens[] = {
        {0, 1, pack::kTokenLiteral, 'x'}, {9, 7, pack::kTokenRepeat, 0},
        {300, 5, pack::kTokenRecent, 2},  {0x30000, 100, pack::kTokenRecent, 4},
        {17, 2, pack::kTokenShort, 0},    {0x90000, 200, pack::kTokenNew, 0},
        {5, 3, pack::kTokenNew, 0},       {0, 0, pack::kTokenMemberEnd, 0},
    };
    pack::SymbolStats base;
    pack::ClearStats(&base);
    for (const pack::LzToken& t : tokens) pack::CountToken(&base, t);
    for (const pack::LzToken& t : tokens) {
        pack::SymbolStats stats = base;
        pack::CountToken(&stats, t);
        pack::SymbolStats once = stats;
        pack::UncountToken(&stats, t);
        EXPECT_EQ(std::memcmp(&stats, &base, sizeof stats), 0) << int{t.kind};
        if (t.kind != pack::kTokenMemberEnd) {
            EXPECT_NE(std::memcmp(&once, &base, sizeof once), 0) << int{t.kind};
        }
    }
}

}  // namespace
