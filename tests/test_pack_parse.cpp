// The optimal parser, with and without second ways: its tokens, replayed as
// the decoder would replay them (recent slots and the repeat resolved from
// the match history), rebuild the input, and every token is one its class
// can code. On records whose matches alternate between distances, the
// second ways find a cheaper parse under the same prices. A small member,
// parsed as its stream's first and only segment, keeps the smallest of its
// passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pack/block_split.h"
#include "pack/format_tables.h"
#include "pack/pack_stream.h"
#include "pack/parsers.h"

namespace {

using Bytes = std::vector<uint8_t>;
using pack::LzToken;

// 32-byte records: a counter, random fields, a flag of two values, a name
// with a decimal counter and zero padding.
Bytes Records(uint32_t seed, size_t count) {
    std::mt19937 rng(seed);
    Bytes b;
    for (uint32_t r = 0; r < count; r++) {
        for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(r >> (8 * i)));
        for (int i = 0; i < 3; i++) b.push_back(static_cast<uint8_t>(rng()));
        b.push_back(0x3A);
        for (int i = 0; i < 2; i++) b.push_back(static_cast<uint8_t>(rng()));
        b.insert(b.end(), {0, 0, static_cast<uint8_t>(rng() % 2 ? 0x20 : 0x10), 0, 0, 0});
        char name[16];
        std::snprintf(name, sizeof name, "ITEM%06u", r);
        b.insert(b.end(), name, name + 10);
        b.insert(b.end(), 6, 0);
    }
    return b;
}

// Words from a small vocabulary with random bytes between them.
Bytes Text(uint32_t seed, size_t size) {
    static const char* const kWords[] = {"folder ", "install ", "the ", "archive\n", "setup, ", "of "};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < size) {
        if (rng() % 5 == 0) {
            b.push_back(static_cast<uint8_t>(rng()));
            continue;
        }
        const char* w = kWords[rng() % 6];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(size);
    return b;
}

// 16-bit samples of a slow wave with noise: short matches at short distances.
Bytes Samples(uint32_t seed, size_t count) {
    std::mt19937 rng(seed);
    Bytes b;
    int32_t v = 0;
    for (size_t i = 0; i < count; i++) {
        v += static_cast<int32_t>(rng() % 9) - 4;
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    return b;
}

struct Parsed {
    std::vector<LzToken> tokens;
    uint64_t priced;  // bits under the prices the parse had
};

// Replays the tokens from the input's first byte on and checks each against
// the history the decoder would hold; returns their price.
uint64_t Replay(const Bytes& input, const std::vector<LzToken>& tokens, const pack::MatchPrices& p) {
    pack::MatchHistory h = {{0, 0, 0, 0}, 0, 0, 0};
    Bytes out;
    uint64_t bits = 0;
    for (size_t k = 0; k < tokens.size(); k++) {
        const LzToken& t = tokens[k];
        SCOPED_TRACE("token " + std::to_string(k));
        if (t.kind == pack::kTokenLiteral) {
            out.push_back(t.value);
            bits += p.literal[t.value];
            continue;
        }
        switch (t.kind) {
            case pack::kTokenRepeat:
                EXPECT_EQ(t.distance, h.previousDistance);
                EXPECT_EQ(t.length, h.previousLength);
                bits += p.repeat;
                break;
            case pack::kTokenRecent:
                EXPECT_GE(t.value, 1u);
                EXPECT_LE(t.value, 4u);
                EXPECT_EQ(pack::RecentDistance(h, t.value), t.distance);
                EXPECT_LT(p.recentLength[::RecentMatchBonus(t.distance)][t.length], pack::kNoPrice);
                bits += p.recentSymbol[t.value] + p.recentLength[::RecentMatchBonus(t.distance)][t.length];
                break;
            case pack::kTokenShort:
                EXPECT_EQ(t.length, 2u);
                EXPECT_LE(t.distance, kMaxShortDistance);
                bits += p.shortMatch[t.distance];
                break;
            case pack::kTokenNew:
                EXPECT_LT(p.newLength[::NewMatchBonus(t.distance)][t.length], pack::kNoPrice);
                bits += pack::NewDistancePrice(p, t.distance) +
                        p.newLength[::NewMatchBonus(t.distance)][t.length];
                break;
            default:
                ADD_FAILURE() << "unexpected token kind " << int{t.kind};
                return bits;
        }
        if (t.distance == 0 || t.distance > out.size()) {
            ADD_FAILURE() << "distance " << t.distance << " before the data";
            return bits;
        }
        for (uint32_t i = 0; i < t.length; i++) out.push_back(out[out.size() - t.distance]);
        pack::ApplyToken(&h, t);
    }
    EXPECT_EQ(out.size(), input.size());
    EXPECT_TRUE(out == input) << "the tokens do not rebuild the input";
    return bits;
}

// Prices from the statistics of a first parse under neutral costs, as a
// second pass would have them.
void SecondPassPrices(const pack::MatchFinder& mf, const pack::Segment& seg, const pack::MatchCache& cache,
                      pack::MatchPrices* prices) {
    pack::SymbolCosts costs;
    pack::DefaultCosts(&costs);
    pack::PricesFromCosts(costs, prices);
    pack::MatchHistory h = {{0, 0, 0, 0}, 0, 0, 0};
    std::vector<LzToken> tokens;
    pack::ParseOptimal(mf, seg, cache, 128, *prices, false, &h, &tokens);
    pack::SymbolStats stats;
    pack::ClearStats(&stats);
    for (const LzToken& t : tokens) pack::CountToken(&stats, t);
    pack::BlockLengths lengths;
    pack::LengthsFromStats(stats, &lengths);
    pack::CostsFromLengths(lengths, &costs);
    pack::PricesFromCosts(costs, prices);
}

struct ParseCase {
    const char* name;
    Bytes data;
};

std::vector<ParseCase> Cases() {
    return {{"records", Records(5, 1500)}, {"text", Text(9, 40000)}, {"samples", Samples(3, 20000)}};
}

// Both ways of parsing, on every case, from the same prices.
void ParseBothWays(const Bytes& data, Parsed* single, Parsed* second) {
    auto mf = std::make_unique<pack::MatchFinder>();
    pack::InitFinder(mf.get(), pack::kBinaryTrees, 48, 128);
    pack::FinderAppend(mf.get(), data.data(), static_cast<uint32_t>(data.size()));
    const uint32_t size = static_cast<uint32_t>(data.size());
    const pack::Segment seg = {0, size, size};
    pack::MatchCache cache;
    pack::CollectMatches(mf.get(), seg, &cache);
    pack::MatchPrices prices;
    SecondPassPrices(*mf, seg, cache, &prices);
    for (Parsed* p : {single, second}) {
        pack::MatchHistory h = {{0, 0, 0, 0}, 0, 0, 0};
        pack::ParseOptimal(*mf, seg, cache, 128, prices, p == second, &h, &p->tokens);
        p->priced = Replay(data, p->tokens, prices);
        pack::MatchHistory replayed = {{0, 0, 0, 0}, 0, 0, 0};
        for (const LzToken& t : p->tokens) pack::ApplyToken(&replayed, t);
        EXPECT_EQ(std::memcmp(&h, &replayed, sizeof h), 0)
            << "the history after the parse is not its tokens'";
    }
}

TEST(PackParse, TokensRebuildTheInputWithAndWithoutSecondWays) {
    for (const ParseCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        Parsed single, second;
        ParseBothWays(c.data, &single, &second);
        EXPECT_GT(single.tokens.size(), 0u);
        EXPECT_GT(second.tokens.size(), 0u);
    }
}

// Repeats of a few phrases with mutations: long matches at many distances,
// recent distances and repeats of the previous match.
Bytes Phrases(uint32_t seed, size_t size) {
    std::mt19937 rng(seed);
    Bytes phrases[4];
    for (Bytes& p : phrases) {
        p.resize(40 + rng() % 200);
        for (uint8_t& c : p) c = static_cast<uint8_t>('a' + rng() % 6);
    }
    Bytes b;
    while (b.size() < size) {
        Bytes p = phrases[rng() % 4];
        for (int m = static_cast<int>(rng() % 3); m > 0; m--)
            p[rng() % p.size()] = static_cast<uint8_t>(rng());
        b.insert(b.end(), p.begin(), p.end());
    }
    b.resize(size);
    return b;
}

// Rows of a fixed width that differ from the row above in a byte or two:
// the same match again and again, coded by the repeat class.
Bytes Rows(uint32_t seed, size_t size) {
    std::mt19937 rng(seed);
    const size_t width = 48;
    Bytes b(width, 'x');
    while (b.size() < size) {
        Bytes row(b.end() - static_cast<std::ptrdiff_t>(width), b.end());
        row[0] = static_cast<uint8_t>(rng());
        if (rng() % 3 == 0) row[8 + rng() % 32] = static_cast<uint8_t>(rng());
        b.insert(b.end(), row.begin(), row.end());
    }
    b.resize(size);
    return b;
}

// A case's whole data as one segment in a binary-tree finder, its matches
// collected, and two price sets: neutral ones and those of a second pass.
// Cases() and two longer kinds whose matches cover many lengths.
std::vector<ParseCase> CasesWithLongRuns() {
    std::vector<ParseCase> cases = Cases();
    cases.push_back({"phrases", Phrases(11, 60000)});
    cases.push_back({"rows", Rows(13, 60000)});
    return cases;
}

struct TwoPriceSetup {
    explicit TwoPriceSetup(const std::vector<uint8_t>& data) : mf(std::make_unique<pack::MatchFinder>()) {
        pack::InitFinder(mf.get(), pack::kBinaryTrees, 48, 128);
        pack::FinderAppend(mf.get(), data.data(), static_cast<uint32_t>(data.size()));
        const uint32_t size = static_cast<uint32_t>(data.size());
        seg = {0, size, size};
        pack::CollectMatches(mf.get(), seg, &cache);
        pack::SymbolCosts costs;
        pack::DefaultCosts(&costs);
        pack::PricesFromCosts(costs, &neutral);
        SecondPassPrices(*mf, seg, cache, &second);
    }
    std::unique_ptr<pack::MatchFinder> mf;
    pack::Segment seg;
    pack::MatchCache cache;
    pack::MatchPrices neutral, second;
};

// The parse passes over runs of lengths that improve no node; the plain
// parse prices every length. Both must give the same tokens, with either
// kind of way, under neutral prices and under those of a second pass.
TEST(PackParse, PassingOverLengthsChangesNoToken) {
    const std::vector<ParseCase> cases = CasesWithLongRuns();
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TwoPriceSetup setup(c.data);
        for (const pack::MatchPrices* prices : {&setup.neutral, &setup.second}) {
            for (bool secondWays : {false, true}) {
                SCOPED_TRACE(std::string(prices == &setup.neutral ? "neutral" : "second-pass") + " prices, " +
                             (secondWays ? "second ways" : "single way"));
                pack::MatchHistory h = {{0, 0, 0, 0}, 0, 0, 0}, plainH = h;
                std::vector<LzToken> tokens, plain;
                pack::ParseOptimal(*setup.mf, setup.seg, setup.cache, 128, *prices, secondWays, &h, &tokens);
                pack::ParseOptimalOneByOne(*setup.mf, setup.seg, setup.cache, 128, *prices, secondWays,
                                           &plainH, &plain);
                ASSERT_EQ(tokens.size(), plain.size());
                for (size_t k = 0; k < tokens.size(); k++) {
                    ASSERT_TRUE(tokens[k].kind == plain[k].kind && tokens[k].length == plain[k].length &&
                                tokens[k].distance == plain[k].distance && tokens[k].value == plain[k].value)
                        << "token " << k;
                }
                EXPECT_EQ(std::memcmp(&h, &plainH, sizeof h), 0);
            }
        }
    }
}

// FNV-1a over the tokens' fields.
uint64_t TokensHash(const std::vector<LzToken>& tokens) {
    uint64_t h = 0xcbf29ce484222325u;
    auto mix = [&h](uint32_t v) {
        for (int i = 0; i < 4; i++) h = (h ^ ((v >> (8 * i)) & 255)) * 0x100000001b3u;
    };
    for (const LzToken& t : tokens) {
        mix(t.distance);
        mix(t.length);
        mix(t.kind);
        mix(t.value);
    }
    return h;
}

// The parser's speed-ups must leave its tokens as they were: the tokens of
// every case under fixed prices, with either kind of way, hashed, are those
// the plain parser gave when these figures were taken. (A change meant to
// alter the parse changes them, and the figures with it.)
TEST(PackParse, TokensUnderFixedPricesAreThoseOfThePlainParser) {
    struct Pinned {
        const char* name;
        uint64_t neutral[2];  // single way, second ways
        uint64_t secondPass[2];
    };
    const Pinned pinned[] = {
        {"records", {0x9c2fb6307b29125bu, 0xd212b73a21033545u}, {0xdea0561e0718b604u, 0xa186f22216dd1be6u}},
        {"text", {0xe08f14bbec5d87ceu, 0x9bf76a86fc969613u}, {0x4f6728d685c9b764u, 0x76e1009ec56f6826u}},
        {"samples", {0x140f08bef25e60bbu, 0xea1a66a19f3c71eeu}, {0xbcb1c5edfb5ff8aeu, 0x2d6d0e14779a47b4u}},
        {"phrases", {0x67a2e4b46ebb22b9u, 0x150e29a450be34b0u}, {0xd0c23709778522efu, 0x521b821b8180d200u}},
        {"rows", {0x9809059237aff5b9u, 0xd859cc05f5c73b77u}, {0xf539947db03635edu, 0xfa31b01029d8c4c6u}},
    };
    const std::vector<ParseCase> cases = CasesWithLongRuns();
    ASSERT_EQ(cases.size(), std::size(pinned));
    for (size_t n = 0; n < cases.size(); n++) {
        const ParseCase& c = cases[n];
        ASSERT_STREQ(c.name, pinned[n].name);
        const TwoPriceSetup setup(c.data);
        for (int way = 0; way < 2; way++) {
            for (const pack::MatchPrices* prices : {&setup.neutral, &setup.second}) {
                const bool neutral = prices == &setup.neutral;
                pack::MatchHistory h = {{0, 0, 0, 0}, 0, 0, 0};
                std::vector<LzToken> tokens;
                pack::ParseOptimal(*setup.mf, setup.seg, setup.cache, 128, *prices, way == 1, &h, &tokens);
                const uint64_t want = neutral ? pinned[n].neutral[way] : pinned[n].secondPass[way];
                EXPECT_EQ(TokensHash(tokens), want)
                    << c.name << (neutral ? ", neutral" : ", second-pass") << " prices, way " << way << ": 0x"
                    << std::hex << TokensHash(tokens);
            }
        }
    }
}

// A piece of a segment parsed from a span of the segment's cache gives the
// tokens of a parse from a cache of the piece alone.
TEST(PackParse, PieceFromASpanOfTheSegmentsMatches) {
    const Bytes data = Phrases(17, 30000);
    const uint32_t size = static_cast<uint32_t>(data.size());
    auto mf = std::make_unique<pack::MatchFinder>();
    pack::InitFinder(mf.get(), pack::kBinaryTrees, 48, 128);
    pack::FinderAppend(mf.get(), data.data(), size);
    pack::MatchCache cache;
    pack::CollectMatches(mf.get(), pack::Segment{0, size, size}, &cache);
    pack::MatchPrices prices;
    SecondPassPrices(*mf, pack::Segment{0, size, size}, cache, &prices);
    for (uint32_t from : {0u, 1u, 9000u, 17001u}) {
        const uint32_t to = std::min(size, from + 11000);
        SCOPED_TRACE("piece from " + std::to_string(from));
        pack::MatchCache piece;
        piece.candidates.assign(cache.candidates.begin() + cache.first[from],
                                cache.candidates.begin() + cache.first[to]);
        for (uint32_t i = from; i <= to; i++) piece.first.push_back(cache.first[i] - cache.first[from]);
        const pack::Segment seg = {from, to, size};
        pack::MatchHistory h = {{0, 0, 0, 0}, 0, 0, 0}, pieceH = h;
        std::vector<LzToken> tokens, pieceTokens;
        pack::ParseOptimal(*mf, seg, pack::SpanFrom(cache, from), 128, prices, false, &h, &tokens);
        pack::ParseOptimal(*mf, seg, piece, 128, prices, false, &pieceH, &pieceTokens);
        ASSERT_EQ(tokens.size(), pieceTokens.size());
        for (size_t k = 0; k < tokens.size(); k++)
            ASSERT_TRUE(tokens[k].kind == pieceTokens[k].kind && tokens[k].length == pieceTokens[k].length &&
                        tokens[k].distance == pieceTokens[k].distance &&
                        tokens[k].value == pieceTokens[k].value)
                << "token " << k;
        EXPECT_GT(tokens.size(), 100u);
    }
}

// Where a record's fields break its matches, the cheapest way to a position
// often leaves the wrong distance in the ring; the second way keeps the
// right one and the whole parse comes out cheaper.
TEST(PackParse, SecondWaysParseRecordsCheaper) {
    Parsed single, second;
    ParseBothWays(Records(5, 1500), &single, &second);
    EXPECT_LT(second.priced * 1000, single.priced * 995)
        << "less than half a percent cheaper: " << second.priced << " against " << single.priced;
}

// A member that fits in its stream's first segment: the parse the stream
// keeps is planned no larger than any of the single-way passes it started
// from, each priced with the statistics of the one before, as the stream
// runs them.
TEST(PackParse, FirstSegmentKeepsTheSmallestPass) {
    const uint8_t noTables[kLzListSize] = {};
    for (const ParseCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const uint32_t size = static_cast<uint32_t>(c.data.size());
        auto s = std::make_unique<pack::PackStream>();
        pack::InitPackStream(s.get(), 5);
        pack::AddMemberData(s.get(), c.data.data(), c.data.size());
        pack::EndMember(s.get());
        std::vector<LzToken> kept(s->blockTokens.begin(), s->blockTokens.end() - 1);
        ASSERT_EQ(s->blockTokens.back().kind, pack::kTokenMemberEnd);
        uint64_t keptBits;
        pack::PlanBlockEnds(pack::SplitRequest{&kept, 0, 0x2000, noTables, false, 0}, &keptBits);

        auto mf = std::make_unique<pack::MatchFinder>();
        pack::InitFinder(mf.get(), pack::kBinaryTrees, 48, 128);
        pack::FinderAppend(mf.get(), c.data.data(), size);
        const pack::Segment seg = {0, size, size};
        pack::MatchCache cache;
        pack::CollectMatches(mf.get(), seg, &cache);
        pack::SymbolCosts costs;
        pack::DefaultCosts(&costs);
        for (int pass = 0; pass < 6; pass++) {
            pack::MatchPrices prices;
            pack::PricesFromCosts(costs, &prices);
            pack::MatchHistory h = {{0, 0, 0, 0}, 0, 0, 0};
            std::vector<LzToken> tokens;
            pack::ParseOptimal(*mf, seg, cache, 128, prices, false, &h, &tokens);
            uint64_t bits;
            pack::PlanBlockEnds(pack::SplitRequest{&tokens, 0, 0x2000, noTables, false, 0}, &bits);
            EXPECT_LE(keptBits, bits) << "pass " << pass;
            pack::SymbolStats stats;
            pack::ClearStats(&stats);
            for (const LzToken& t : tokens) pack::CountToken(&stats, t);
            pack::BlockLengths lengths;
            pack::LengthsFromStats(stats, &lengths);
            pack::CostsFromLengths(lengths, &costs);
        }
    }
}

}  // namespace
