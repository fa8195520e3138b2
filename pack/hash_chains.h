// The hash-chain index of the match finder: every position links to the
// previous one with the same 3-byte hash, so entering a position costs a
// single store and a search walks back from the latest position.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/match_finder.h"

namespace pack {

// Enters positions up to (not including) pos, as far as their three bytes
// are present.
void ChainInsertUpTo(MatchFinder* mf, uint32_t pos);

// Appends the matches at pos longer than `best` and at most `limit` long.
void ChainSearch(const MatchFinder* mf, uint32_t pos, uint32_t limit, uint32_t best,
                 std::vector<MatchCandidate>* out);

}  // namespace pack
