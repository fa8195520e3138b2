// One compressed stream: a solid archive's members one after another, or one
// member of a non-solid archive. Member data goes in piece by piece; the
// packed data of each member comes out, in order, once the block holding its
// end has been written. Window, match history and tables carry from member
// to member exactly as the decoder carries them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/block_writer.h"
#include "pack/lz_token.h"
#include "pack/match_finder.h"
#include "pack/parsers.h"
#include "pack/symbol_costs.h"

namespace pack {

constexpr int kMinLevel = 1;
constexpr int kMaxLevel = 5;

struct LevelSettings {
    LazyRules lazy;          // greedy and lazy parsing
    uint32_t optimalPasses;  // 0: lazy parsing; else passes of optimal parsing
    FinderKind finder;
    uint32_t searchDepth;  // chain links or tree nodes visited per search
    uint32_t niceLength;
    // A member searched whole at a stream's start gets code lengths tuned
    // for its blocks' headers and symbols together (see TuneLengths).
    bool tuneLengths;
};

LevelSettings SettingsForLevel(int level);

struct PackStream {
    LevelSettings settings;
    MatchFinder finder;
    uint32_t parsePos;     // buffer position of the next byte to parse
    MatchHistory history;  // after every token parsed so far
    SymbolCosts costs;     // prices for the next segment's parse

    // The open block: tokens not yet written and their statistics.
    std::vector<LzToken> blockTokens;
    SymbolStats blockStats;
    uint64_t blockBytes;
    size_t countedTokens;      // tokens counted in blockStats and blockBytes
    size_t splitFrom;          // the first token before which the open block may be cut
    SymbolStats headStats;     // statistics of the tokens before splitFrom
    uint64_t tailBytes;        // bytes of the counted tokens from splitFrom on
    uint64_t unplannedBytes;   // bytes added to the open block since it was last planned
    uint32_t refinedSegments;  // segments parsed again with their planned blocks' codes
    // The open block holds only a stream's first segment, searched as a
    // whole member: its blocks are few and small, and the writer tunes their
    // code lengths for the headers as well.
    bool tuneBlocks;

    TableState tables;
    MemberOutput output;
    // The matches of the segment being parsed, kept from segment to segment:
    // they take megabytes, which a fresh cache would grow into again, copy
    // by copy, for every segment.
    MatchCache matches;
};

// Allocates the match finder's buffers once: about 11 MiB with hash chains,
// 27 MiB with binary trees.
void InitPackStream(PackStream* s, int level);
// Starts a new stream: cleared window, history and tables, as the decoder
// does for a non-solid member.
void StartStream(PackStream* s);
void AddMemberData(PackStream* s, const uint8_t* data, size_t n);
void EndMember(PackStream* s);
// Writes the open block; every member ended so far becomes available.
void FinishStream(PackStream* s);
// Takes the packed data of the oldest member not yet taken, when complete.
bool TakeMember(PackStream* s, std::vector<uint8_t>* packed);

}  // namespace pack
