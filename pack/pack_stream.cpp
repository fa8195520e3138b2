#include "pack/pack_stream.h"

#include <algorithm>

#include "pack/parsers.h"

namespace pack {

namespace {

// Block decisions are taken per segment; a block closes when a new table set
// for the coming segment pays for its header.
constexpr uint32_t kSegmentSize = 0x10000;
constexpr uint64_t kMaxBlockBytes = 0x400000;
constexpr uint32_t kNewTablesSymbolBits = 8;  // a fair price for symbol 269 before a switch

// Optimal passes added for a stream's first segment.
constexpr uint32_t kFirstSegmentExtraPasses = 3;

uint64_t BlockBits(const TableState& tables, const SymbolStats& stats) {
    BlockLengths lengths;
    LengthsFromStats(stats, &lengths);
    return HeaderBits(tables, lengths) + StatsBits(stats, lengths);
}

void CloseBlock(PackStream* s) {
    WriteBlock(s->blockTokens, s->blockStats, &s->tables, &s->output);
    s->blockTokens.clear();
    ClearStats(&s->blockStats);
    s->blockBytes = 0;
}

void CostsFromStats(const SymbolStats& stats, SymbolCosts* costs) {
    BlockLengths lengths;
    LengthsFromStats(stats, &lengths);
    CostsFromLengths(lengths, costs);
}

void AddSegment(PackStream* s, const std::vector<LzToken>& tokens, uint32_t bytes) {
    SymbolStats seg;
    ClearStats(&seg);
    for (const LzToken& t : tokens) CountToken(&seg, t);
    if (s->blockBytes > 0) {
        SymbolStats merged = s->blockStats;
        AddStats(&merged, seg);
        uint64_t together = BlockBits(s->tables, merged);
        uint64_t apart =
            BlockBits(s->tables, s->blockStats) + BlockBits(s->tables, seg) + kNewTablesSymbolBits;
        if (apart < together || s->blockBytes + bytes > kMaxBlockBytes) CloseBlock(s);
    }
    s->blockTokens.insert(s->blockTokens.end(), tokens.begin(), tokens.end());
    AddStats(&s->blockStats, seg);
    s->blockBytes += bytes;
    CostsFromStats(s->blockStats, &s->costs);
}

// True when literals cover more than nine in ten of the segment's bytes:
// data that is compressed already, where new prices hardly move the parse.
bool MostlyLiterals(const std::vector<LzToken>& tokens, uint32_t bytes) {
    uint64_t literals = 0;
    for (const LzToken& t : tokens) literals += t.kind == kTokenLiteral ? 1 : 0;
    return literals * 10 > uint64_t{bytes} * 9;
}

// Optimal parsing: the first pass prices symbols with the costs in force,
// each further pass with the code lengths the previous pass would get. A
// further pass is spent only where matches carry the segment. A stream's
// first segment starts from neutral costs, far from the data's, and gets
// more passes.
void ParseSegmentOptimal(PackStream* s, const Segment& seg, std::vector<LzToken>* tokens) {
    MatchCache cache;
    CollectMatches(&s->finder, seg, &cache);
    const bool first = s->blockBytes == 0;
    const uint32_t passes = s->settings.optimalPasses + (first ? kFirstSegmentExtraPasses : 0);
    SymbolCosts costs = s->costs;
    const MatchHistory start = s->history;
    MatchPrices prices;
    for (uint32_t pass = 0; pass < passes; pass++) {
        tokens->clear();
        s->history = start;
        PricesFromCosts(costs, &prices);
        ParseOptimal(s->finder, seg, cache, s->settings.niceLength, prices, &s->history, tokens);
        if (pass + 1 == passes || (!first && MostlyLiterals(*tokens, seg.end - seg.start))) break;
        SymbolStats stats = s->blockStats;
        for (const LzToken& t : *tokens) CountToken(&stats, t);
        CostsFromStats(stats, &costs);
    }
}

void ParseSegment(PackStream* s, uint32_t end, uint32_t memberEnd) {
    Segment seg = {s->parsePos, end, memberEnd};
    std::vector<LzToken> tokens;
    uint32_t reached = end;
    if (s->settings.optimalPasses > 0) {
        ParseSegmentOptimal(s, seg, &tokens);
    } else {
        reached = ParseLazy(&s->finder, seg, s->settings.lazySteps, s->costs, &s->history, &tokens);
    }
    AddSegment(s, tokens, reached - s->parsePos);
    s->parsePos = reached;
}

// Parses whole segments while enough data lies ahead; at a member's end,
// everything up to it.
void ParseAvailable(PackStream* s, bool memberEnded) {
    uint32_t size = s->finder.size;
    while (s->parsePos < size) {
        uint32_t ahead = size - s->parsePos;
        if (!memberEnded && ahead < kSegmentSize + kMaxMatchLength) return;
        uint32_t end = s->parsePos + std::min(ahead, kSegmentSize);
        ParseSegment(s, end, size);
    }
}

}  // namespace

LevelSettings SettingsForLevel(int level) {
    switch (level) {
        case 1:
            return {0, 0, kHashChains, 8, 32};
        case 2:
            return {1, 0, kHashChains, 32, 64};
        case 3:
            return {2, 0, kHashChains, 128, 128};
        case 4:
            return {0, 1, kBinaryTrees, 16, 64};
        default:
            return {0, 2, kBinaryTrees, 48, 128};
    }
}

void InitPackStream(PackStream* s, int level) {
    s->settings = SettingsForLevel(level);
    InitFinder(&s->finder, s->settings.finder, s->settings.searchDepth, s->settings.niceLength);
    StartStream(s);
}

void StartStream(PackStream* s) {
    ResetFinder(&s->finder);
    s->parsePos = 0;
    s->history = MatchHistory{{0, 0, 0, 0}, 0, 0, 0};
    DefaultCosts(&s->costs);
    s->blockTokens.clear();
    ClearStats(&s->blockStats);
    s->blockBytes = 0;
    ResetTableState(&s->tables);
    ResetBits(&s->output.bits);
    s->output.finished.clear();
}

void AddMemberData(PackStream* s, const uint8_t* data, size_t n) {
    while (n > 0) {
        if (FinderRoom(&s->finder) == 0) {
            s->parsePos -= SlideFinder(&s->finder, s->parsePos);
        }
        uint32_t piece = static_cast<uint32_t>(std::min<size_t>(n, FinderRoom(&s->finder)));
        piece = std::min<uint32_t>(piece, kSegmentSize);
        FinderAppend(&s->finder, data, piece);
        data += piece;
        n -= piece;
        ParseAvailable(s, false);
    }
}

void EndMember(PackStream* s) {
    ParseAvailable(s, true);
    s->blockTokens.push_back(LzToken{0, 0, kTokenMemberEnd, 0});
}

void FinishStream(PackStream* s) {
    CloseBlock(s);
}

bool TakeMember(PackStream* s, std::vector<uint8_t>* packed) {
    if (s->output.finished.empty()) return false;
    *packed = std::move(s->output.finished.front());
    s->output.finished.pop_front();
    return true;
}

}  // namespace pack
