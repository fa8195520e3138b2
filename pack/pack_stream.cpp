#include "pack/pack_stream.h"

#include <algorithm>
#include <initializer_list>

#include "pack/block_split.h"
#include "pack/parsers.h"

namespace pack {

namespace {

// The parse runs per segment. Block ends are planned over the tokens not
// yet written, in units of kSplitUnitBytes; the last planned block stays open
// for the next segment, and only its last kOpenSplitBytes may still be cut.
// The search over units costs the square of their number; the planner moves
// its cuts to a finer place afterwards, so 8 KiB units lose nothing against
// 4 KiB ones on the reference data and plan four times faster.
constexpr uint32_t kSegmentSize = 0x10000;
constexpr uint32_t kSplitUnitBytes = 0x2000;
constexpr uint32_t kOpenSplitBytes = 0x20000;
constexpr uint64_t kMaxBlockBytes = 0x400000;
// Parses of a segment with the codes of its planned blocks. More rounds gain
// little on average, and on records whose best parse keeps several distances
// in the recent ring the outcome of each round is close to chance.
constexpr uint32_t kRefineRounds = 1;

// A segment shorter than this, the end of a small member, is parsed once
// under the costs in force and joins the open block unplanned, unless it is
// its stream's first. A plan of the open block costs about the same whatever
// the segment's size, and in a solid stream of many small members it would
// take most of the time; the open block is planned instead once a segment's
// worth of bytes has come, as on the lazy levels.
constexpr uint32_t kSmallSegment = 0x2000;

// A segment whose tokens all fall in one planned block that already held at
// least this many times their bytes before them is not parsed again with that
// block's code: the segment moves the code little, and the new parse would
// gain a few bytes in a thousand segments at the cost of a whole parse.
constexpr uint64_t kSettledBlockRatio = 2;

// Optimal passes added for a stream's first segment, whose first pass starts
// from neutral costs. Small members are mostly one such segment.
constexpr uint32_t kFirstSegmentExtraPasses = 5;
// A stream's first segment, when it holds the rest of its member, is parsed
// both with and without second ways (see ParseOptimal), every pass planned
// and weighed, and re-parsed by its blocks for up to this many rounds while
// that gains. It is one segment of the stream, so this costs a solid stream
// little, while small members, mostly one such segment, gain from it.
constexpr uint32_t kFirstSegmentRefineRounds = 4;

void CostsFromStats(const SymbolStats& stats, SymbolCosts* costs) {
    BlockLengths lengths;
    LengthsFromStats(stats, &lengths);
    CostsFromLengths(lengths, costs);
}

void WriteTokens(PackStream* s, size_t begin, size_t end) {
    std::vector<LzToken> part(s->blockTokens.begin() + static_cast<std::ptrdiff_t>(begin),
                              s->blockTokens.begin() + static_cast<std::ptrdiff_t>(end));
    SymbolStats stats;
    ClearStats(&stats);
    for (const LzToken& t : part) CountToken(&stats, t);
    WriteBlock(part, stats, s->tuneBlocks, &s->tables, &s->output);
}

// Counts the open block's tokens not yet in its statistics, and moves the
// first possible cut forward to the last token from which kOpenSplitBytes
// or more remain. With recount, blocks before it were written and it is
// counted afresh.
void UpdateOpenBlock(PackStream* s, bool recount) {
    if (recount) {
        ClearStats(&s->blockStats);
        ClearStats(&s->headStats);
        s->blockBytes = 0;
        s->tailBytes = 0;
        s->countedTokens = 0;
        s->splitFrom = 0;
    }
    for (; s->countedTokens < s->blockTokens.size(); s->countedTokens++) {
        const LzToken& t = s->blockTokens[s->countedTokens];
        CountToken(&s->blockStats, t);
        uint32_t bytes = TokenBytes(t);
        s->blockBytes += bytes;
        s->tailBytes += bytes;
    }
    while (s->splitFrom < s->blockTokens.size()) {
        const LzToken& t = s->blockTokens[s->splitFrom];
        uint32_t bytes = TokenBytes(t);
        if (s->tailBytes - bytes < kOpenSplitBytes) break;
        CountToken(&s->headStats, t);
        s->tailBytes -= bytes;
        s->splitFrom++;
    }
}

// A plan over `tokens`: the open block's followed by any not yet in it.
SplitRequest RequestFor(const PackStream* s, const std::vector<LzToken>* tokens) {
    return SplitRequest{tokens,          s->splitFrom,      kSplitUnitBytes,
                        s->tables.saved, s->tables.inForce, s->tables.lengths.list[kNewTablesSymbol],
                        &s->headStats};
}

std::vector<size_t> PlanOpenBlock(const PackStream* s) {
    uint64_t bits;
    return PlanBlockEnds(RequestFor(s, &s->blockTokens), &bits);
}

// Writes the blocks that end at `ends` (planned over the open block's
// tokens); with keepLast the last one stays open.
void WriteBlocksAt(PackStream* s, const std::vector<size_t>& ends, bool keepLast) {
    size_t written = 0;
    for (size_t k = 0; k + (keepLast ? 1 : 0) < ends.size(); k++) {
        WriteTokens(s, written, ends[k]);
        written = ends[k];
    }
    s->blockTokens.erase(s->blockTokens.begin(),
                         s->blockTokens.begin() + static_cast<std::ptrdiff_t>(written));
    UpdateOpenBlock(s, written > 0);
    if (keepLast && s->blockBytes > kMaxBlockBytes) {
        WriteTokens(s, 0, s->blockTokens.size());
        s->blockTokens.clear();
        UpdateOpenBlock(s, true);
    }
}

// Adds a segment's tokens to the open block and writes the blocks planned
// before the last. `ends`, when given, is the plan already made for exactly
// these tokens after the open block's.
//
// Without a plan (the lazy levels), the open block is planned once a
// segment's worth of bytes has come since the last plan: a solid stream of
// many small members ends a segment at every member, and planning each one
// would cost the fast levels more than their parse. Every token still gets
// a plan while it can be cut, since the open block keeps twice a segment.
void AddSegment(PackStream* s, const std::vector<LzToken>& tokens, const std::vector<size_t>* ends) {
    s->blockTokens.insert(s->blockTokens.end(), tokens.begin(), tokens.end());
    for (const LzToken& t : tokens) s->unplannedBytes += TokenBytes(t);
    if (ends == nullptr && s->unplannedBytes < kSegmentSize) {
        UpdateOpenBlock(s, false);
        return;
    }
    s->unplannedBytes = 0;
    WriteBlocksAt(s, ends != nullptr ? *ends : PlanOpenBlock(s), true);
    CostsFromStats(s->blockStats, &s->costs);
}

// Size of the blocks ending at `ends`, planned over the open block's tokens
// followed by `tokens`: those are appended for the count and taken away
// again, sparing a copy of a long open block.
uint64_t BitsWithSegment(PackStream* s, const std::vector<LzToken>& tokens, const std::vector<size_t>& ends) {
    const size_t open = s->blockTokens.size();
    s->blockTokens.insert(s->blockTokens.end(), tokens.begin(), tokens.end());
    uint64_t bits = BlocksBits(RequestFor(s, &s->blockTokens), ends);
    s->blockTokens.resize(open);
    return bits;
}

// The planned block ends over the open block's tokens followed by `tokens`;
// *endsBits receives their size as BitsWithSegment gives it.
std::vector<size_t> PlanWithSegment(PackStream* s, const std::vector<LzToken>& tokens, uint64_t* endsBits) {
    const size_t open = s->blockTokens.size();
    s->blockTokens.insert(s->blockTokens.end(), tokens.begin(), tokens.end());
    uint64_t bits;
    std::vector<size_t> ends = PlanBlockEnds(RequestFor(s, &s->blockTokens), &bits, endsBits);
    s->blockTokens.resize(open);
    return ends;
}

// Parses the segment again piece by piece, each piece priced with the code
// of the planned block that holds it: `ends` over the open block's tokens
// followed by the segment's `parsed`. The pieces end where the blocks do:
// *newEnds receives the same cuts over the open block's tokens followed by
// the new ones.
void ReparseByBlocks(const PackStream* s, const Segment& seg, const MatchCache& cache,
                     const std::vector<LzToken>& parsed, const std::vector<size_t>& ends, bool secondWays,
                     MatchHistory* history, std::vector<LzToken>* tokens, std::vector<size_t>* newEnds) {
    const size_t first = s->blockTokens.size();
    auto at = [&](size_t k) -> const LzToken& { return k < first ? s->blockTokens[k] : parsed[k - first]; };
    size_t begin = 0;
    uint32_t offset = 0;  // bytes of the segment parsed again so far
    for (size_t end : ends) {
        size_t blockBegin = begin;
        begin = end;
        if (end <= first) {
            newEnds->push_back(end);
            continue;
        }
        // A block from the open block's start holds all of its tokens,
        // counted already: only the segment's are counted here.
        SymbolStats stats = s->blockStats;
        size_t from = first;
        if (blockBegin > 0) {
            ClearStats(&stats);
            from = blockBegin;
        }
        uint32_t bytes = 0;
        for (size_t k = from; k < end; k++) {
            CountToken(&stats, at(k));
            if (k >= first) bytes += TokenBytes(at(k));
        }
        SymbolCosts costs;
        CostsFromStats(stats, &costs);
        MatchPrices prices;
        PricesFromCosts(costs, &prices);
        Segment piece = {seg.start + offset, seg.start + offset + bytes, seg.memberEnd};
        ParseOptimal(s->finder, piece, SpanFrom(cache, offset), s->settings.niceLength, prices, secondWays,
                     history, tokens);
        newEnds->push_back(first + tokens->size());
        offset += bytes;
    }
}

// True when the segment's tokens, after the open block's, all fall in the
// last planned block (ending at `ends`), and that block holds at least
// kSettledBlockRatio times the segment's bytes from the open block.
bool InSettledBlock(const PackStream* s, const Segment& seg, const std::vector<size_t>& ends) {
    const size_t lastBegin = ends.size() >= 2 ? ends[ends.size() - 2] : 0;
    if (lastBegin > s->blockTokens.size()) return false;
    uint64_t before = 0;
    for (size_t k = lastBegin; k < s->blockTokens.size(); k++) before += TokenBytes(s->blockTokens[k]);
    return before >= kSettledBlockRatio * (seg.end - seg.start);
}

// True when literals cover more than nine in ten of the segment's bytes:
// data that is compressed already, where new prices hardly move the parse.
bool MostlyLiterals(const std::vector<LzToken>& tokens, uint32_t bytes) {
    uint64_t literals = 0;
    for (const LzToken& t : tokens) literals += t.kind == kTokenLiteral ? 1 : 0;
    return literals * 10 > uint64_t{bytes} * 9;
}

// A parse of a segment with its planned block ends, the size of those
// blocks and the match history after it.
struct SegmentParse {
    std::vector<LzToken> tokens;
    std::vector<size_t> ends;
    MatchHistory history;
    uint64_t bits;
};

// Keeps `candidate` in *best when its blocks are smaller.
void KeepSmaller(SegmentParse&& candidate, SegmentParse* best) {
    if (candidate.bits < best->bits) *best = std::move(candidate);
}

// Parses the segment again by its blocks while that shrinks them, at most
// `rounds` times, with the kinds of parse in `secondWays`; the smallest
// result stays in *best.
void RefineByBlocks(PackStream* s, const Segment& seg, const MatchCache& cache, const MatchHistory& start,
                    uint32_t rounds, std::initializer_list<bool> secondWays, SegmentParse* best) {
    for (uint32_t round = 0; round < rounds; round++) {
        const uint64_t before = best->bits;
        SegmentParse from = *best;
        for (bool second : secondWays) {
            SegmentParse refined;
            refined.history = start;
            ReparseByBlocks(s, seg, cache, from.tokens, from.ends, second, &refined.history, &refined.tokens,
                            &refined.ends);
            refined.bits = BitsWithSegment(s, refined.tokens, refined.ends);
            KeepSmaller(std::move(refined), best);
        }
        if (best->bits >= before) break;
    }
}

// The first pass prices symbols with the costs in force, each further pass
// with the code lengths the previous pass would get. A later segment spends
// a further pass only where matches carry it; a stream's first segment,
// whose first pass starts from neutral costs, gets them all. Then the
// blocks are planned, and pieces of the segment are parsed again with the
// code of their own block, kept when the blocks, cut in the same places,
// shrink; a segment in a settled block is left as it is. The cuts are not
// planned again for the new tokens: they were parsed to fit those blocks.
void ParseInPasses(PackStream* s, const Segment& seg, const MatchCache& cache, uint32_t passes, bool first,
                   SegmentParse* result) {
    SymbolCosts costs = s->costs;
    const MatchHistory start = s->history;
    MatchPrices prices;
    for (uint32_t pass = 0; pass < passes; pass++) {
        result->tokens.clear();
        result->history = start;
        PricesFromCosts(costs, &prices);
        ParseOptimal(s->finder, seg, cache, s->settings.niceLength, prices, false, &result->history,
                     &result->tokens);
        if (pass + 1 == passes || (!first && MostlyLiterals(result->tokens, seg.end - seg.start))) break;
        SymbolStats stats = s->blockStats;
        for (const LzToken& t : result->tokens) CountToken(&stats, t);
        CostsFromStats(stats, &costs);
    }
    result->ends = PlanWithSegment(s, result->tokens, &result->bits);
    if (kRefineRounds == 0 || InSettledBlock(s, seg, result->ends)) return;
    s->refinedSegments++;
    RefineByBlocks(s, seg, cache, start, kRefineRounds, {false}, result);
}

// A stream's first segment that holds the rest of its member: its passes
// are each planned and weighed, since they need not converge, and the
// smallest result is kept. They run once with and once without second ways,
// since either may win, and the refinement tries both. This is a small
// member's whole parse. A longer member gets the plain passes instead:
// the codes they converge to carry on into its later segments, whose single
// pass starts from them, while the smallest of a search may not suit them.
void SearchWholeSegment(PackStream* s, const Segment& seg, const MatchCache& cache, SegmentParse* best) {
    const MatchHistory start = s->history;
    const uint32_t passes = s->settings.optimalPasses + kFirstSegmentExtraPasses;
    best->bits = UINT64_MAX;
    for (bool second : {false, true}) {
        SymbolCosts costs = s->costs;
        for (uint32_t pass = 0; pass < passes; pass++) {
            SegmentParse parse;
            parse.history = start;
            MatchPrices prices;
            PricesFromCosts(costs, &prices);
            ParseOptimal(s->finder, seg, cache, s->settings.niceLength, prices, second, &parse.history,
                         &parse.tokens);
            SymbolStats stats = s->blockStats;
            for (const LzToken& t : parse.tokens) CountToken(&stats, t);
            CostsFromStats(stats, &costs);
            parse.ends = PlanWithSegment(s, parse.tokens, &parse.bits);
            KeepSmaller(std::move(parse), best);
        }
    }
    RefineByBlocks(s, seg, cache, start, kFirstSegmentRefineRounds, {false, true}, best);
}

// The matches at every position of the segment, in the stream's own cache.
const MatchCache& SegmentMatches(PackStream* s, const Segment& seg) {
    CollectMatches(&s->finder, seg, &s->matches);
    return s->matches;
}

// Optimal parsing of one segment into *tokens, with the planned block ends
// over the open block's tokens followed by them.
void ParseSegmentOptimal(PackStream* s, const Segment& seg, std::vector<LzToken>* tokens,
                         std::vector<size_t>* ends) {
    const MatchCache& cache = SegmentMatches(s, seg);
    // Nothing parsed before in this stream: no open block, no tables written.
    const bool first = s->blockTokens.empty() && !s->tables.inForce;
    SegmentParse result;
    const bool whole = first && seg.end == seg.memberEnd;
    s->tuneBlocks = whole && s->settings.tuneLengths;
    if (whole)
        SearchWholeSegment(s, seg, cache, &result);
    else
        ParseInPasses(s, seg, cache, s->settings.optimalPasses + (first ? kFirstSegmentExtraPasses : 0),
                      first, &result);
    *tokens = std::move(result.tokens);
    *ends = std::move(result.ends);
    s->history = result.history;
}

// One optimal pass under the costs in force, for a small segment; the
// costs then follow the open block's statistics, as a plan would have set
// them.
void ParseSmallSegment(PackStream* s, const Segment& seg, std::vector<LzToken>* tokens) {
    const MatchCache& cache = SegmentMatches(s, seg);
    MatchPrices prices;
    PricesFromCosts(s->costs, &prices);
    ParseOptimal(s->finder, seg, cache, s->settings.niceLength, prices, false, &s->history, tokens);
    AddSegment(s, *tokens, nullptr);
    // Nothing unplanned left: the open block was just planned, and the costs
    // were set from it then.
    if (s->unplannedBytes != 0) CostsFromStats(s->blockStats, &s->costs);
}

void ParseSegment(PackStream* s, uint32_t end, uint32_t memberEnd) {
    Segment seg = {s->parsePos, end, memberEnd};
    std::vector<LzToken> tokens;
    uint32_t reached = end;
    const bool streamStart = s->blockTokens.empty() && !s->tables.inForce;
    s->tuneBlocks = false;
    if (s->settings.optimalPasses > 0 && end - seg.start < kSmallSegment && !streamStart) {
        ParseSmallSegment(s, seg, &tokens);
    } else if (s->settings.optimalPasses > 0) {
        std::vector<size_t> ends;
        ParseSegmentOptimal(s, seg, &tokens, &ends);
        AddSegment(s, tokens, &ends);
    } else {
        reached = ParseLazy(&s->finder, seg, s->settings.lazy, s->costs, &s->history, &tokens);
        AddSegment(s, tokens, nullptr);
    }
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
            // Greedy, and only matches that save a byte: on the bench
            // corpus that leaves the size within 0.3 % and takes a twentieth
            // of the decoder's instructions away. The lazy levels find the
            // longer match themselves; there the rule costs 1 % of size.
            return {{0, 8}, 0, kHashChains, 8, 32, false};
        case 2:
            return {{1, 0}, 0, kHashChains, 32, 64, false};
        case 3:
            return {{2, 0}, 0, kHashChains, 128, 128, false};
        case 4:
            return {{0, 0}, 1, kBinaryTrees, 16, 64, false};
        default:
            // One pass: the re-parse under the planned blocks' codes acts as
            // the second. Deeper tree walks than 32 nodes find little more
            // for the parse and cost about a twentieth of the time.
            return {{0, 0}, 1, kBinaryTrees, 32, 128, true};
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
    UpdateOpenBlock(s, true);
    s->unplannedBytes = 0;
    s->refinedSegments = 0;
    s->tuneBlocks = false;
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
    WriteBlocksAt(s, PlanOpenBlock(s), false);
}

bool TakeMember(PackStream* s, std::vector<uint8_t>* packed) {
    if (s->output.finished.empty()) return false;
    *packed = std::move(s->output.finished.front());
    s->output.finished.pop_front();
    return true;
}

}  // namespace pack
