// The greedy and lazy parser: its tokens, replayed as the decoder would
// replay them, rebuild the input, and no match saves fewer bits against
// literals than the rules ask for. A rule of one byte drops the marginal
// matches that a greedy parse of text takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pack/parsers.h"

namespace {

using Bytes = std::vector<uint8_t>;
using pack::LzToken;

// Words of a small vocabulary with random bytes between them: many short
// matches that save only a few bits.
Bytes Text(uint32_t seed, size_t size) {
    static const char* const kWords[] = {"folder ", "install ", "the ", "archive\n", "setup, ", "of ", "tx"};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < size) {
        if (rng() % 4 == 0) {
            b.push_back(static_cast<uint8_t>('a' + rng() % 26));
            continue;
        }
        const char* w = kWords[rng() % 7];
        b.insert(b.end(), w, w + std::char_traits<char>::length(w));
    }
    b.resize(size);
    return b;
}

// Costs of a block whose literals are mostly lower-case letters, so that
// literals are cheap and short matches save little.
pack::SymbolCosts TextCosts() {
    pack::SymbolStats stats;
    pack::ClearStats(&stats);
    for (uint32_t c = 0; c < 256; c++) stats.main[c] = 1;
    for (uint32_t c = 'a'; c <= 'z'; c++) stats.main[c] = 400;
    stats.main[' '] = 900;
    for (uint32_t s = ::kFirstMatchSymbol; s < ::kMainSymbols; s++) stats.main[s] = 30;
    for (uint32_t s = ::kRepeatSymbol; s < ::kFirstMatchSymbol; s++) stats.main[s] = 20;
    for (uint32_t s = 0; s < ::kDistanceSymbols; s++) stats.distance[s] = 10;
    for (uint32_t s = 0; s < ::kRecentLengthSymbols; s++) stats.recent[s] = 10;
    pack::BlockLengths lengths;
    pack::LengthsFromStats(stats, &lengths);
    pack::SymbolCosts costs;
    pack::CostsFromLengths(lengths, &costs);
    return costs;
}

struct LazyParse {
    size_t matches = 0;
    int32_t leastGain = INT32_MAX;  // of all matches
};

// Parses data whole under costs, replays the tokens, and measures what each
// match saves against its bytes as literals, priced from the history the
// decoder holds there.
LazyParse ParseAndReplay(const Bytes& data, const pack::LazyRules& rules, const pack::SymbolCosts& costs) {
    auto mf = std::make_unique<pack::MatchFinder>();
    pack::InitFinder(mf.get(), pack::kHashChains, 8, 32);
    pack::FinderAppend(mf.get(), data.data(), static_cast<uint32_t>(data.size()));
    const uint32_t size = static_cast<uint32_t>(data.size());
    pack::MatchHistory h = {{0, 0, 0, 0}, 0, 0, 0};
    std::vector<LzToken> tokens;
    EXPECT_GE(pack::ParseLazy(mf.get(), pack::Segment{0, size, size}, rules, costs, &h, &tokens), size);

    LazyParse result;
    pack::MatchHistory replay = {{0, 0, 0, 0}, 0, 0, 0};
    Bytes out;
    for (const LzToken& t : tokens) {
        if (t.kind == pack::kTokenLiteral) {
            out.push_back(t.value);
            continue;
        }
        if (t.distance == 0 || t.distance > out.size() || out.size() + t.length > data.size()) {
            ADD_FAILURE() << "match of " << t.length << " from " << t.distance << " at " << out.size();
            return result;
        }
        int32_t literalBits = 0;
        for (uint32_t i = 0; i < t.length; i++)
            literalBits += static_cast<int32_t>(costs.main[data[out.size() + i]]);
        LzToken chosen;
        uint32_t bits = 0;
        EXPECT_TRUE(pack::ChooseMatchToken(replay, costs, t.length, t.distance, &chosen, &bits));
        EXPECT_EQ(chosen.kind, t.kind) << "at " << out.size();
        result.leastGain = std::min(result.leastGain, literalBits - static_cast<int32_t>(bits));
        result.matches++;
        for (uint32_t i = 0; i < t.length; i++) out.push_back(out[out.size() - t.distance]);
        pack::ApplyToken(&replay, t);
    }
    EXPECT_TRUE(out == data) << "the tokens do not rebuild the input";
    EXPECT_EQ(std::memcmp(&h, &replay, sizeof h), 0) << "the history after the parse is not its tokens'";
    return result;
}

TEST(PackParseLazy, NoMatchSavesLessThanTheRulesAsk) {
    const Bytes data = Text(11, 30000);
    const pack::SymbolCosts costs = TextCosts();
    struct Case {
        pack::LazyRules rules;
        int32_t leastGain;  // what every match must save
    };
    const Case cases[] = {{{0, 0}, 1}, {{0, 8}, 8}, {{1, 8}, 8}, {{2, 12}, 12}, {{1, 0}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("lazy steps " + std::to_string(c.rules.lazySteps) + ", at least " +
                     std::to_string(c.rules.minMatchGain) + " bits");
        LazyParse p = ParseAndReplay(data, c.rules, costs);
        EXPECT_GT(p.matches, 1000u);
        EXPECT_GE(p.leastGain, c.leastGain);
    }
}

TEST(PackParseLazy, AByteRuleDropsTheGreedyParsesMarginalMatches) {
    const Bytes data = Text(12, 30000);
    const pack::SymbolCosts costs = TextCosts();
    LazyParse any = ParseAndReplay(data, {0, 0}, costs);
    LazyParse byte = ParseAndReplay(data, {0, 8}, costs);
    // The data has matches that save less than a byte, and the rule takes
    // them away.
    EXPECT_LT(any.leastGain, 8);
    EXPECT_LT(byte.matches, any.matches);
}

}  // namespace
