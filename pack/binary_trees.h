// The binary-tree index of the match finder. Positions with the same 4-byte
// hash form one tree, ordered by the bytes that follow them (compared over
// niceLength bytes) and with the latest position at the root, every node
// older than its parent. A search walks down from the root towards the
// searched bytes: it meets, for every length, the nearest position sharing
// that many bytes before any older one, and a node's common prefix with the
// searched bytes is at least the smaller of those of the nearest smaller and
// larger nodes met so far, which lets each comparison start there. Entering
// a position is the same walk: the old tree splits into the nodes smaller and
// larger than the new root.
//
// A position enters once niceLength bytes follow it, so that every order in
// the tree is decided by bytes that are known and never change. Positions
// closer to the end of the data (at the end of a member, before the next one
// is appended) are searched without entering and enter later.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/match_finder.h"

namespace pack {

// Enters positions before pos into the hash heads, and into the trees as far
// as niceLength bytes follow them.
void TreeInsertUpTo(MatchFinder* mf, uint32_t pos);

// Enters positions before pos into the hash heads only.
void TreeSkipUpTo(MatchFinder* mf, uint32_t pos);

// Appends the matches at pos of three bytes or more, longer than `best` and
// at most `limit` long, and enters pos when it may. Positions are searched in
// increasing order.
void TreeSearch(MatchFinder* mf, uint32_t pos, uint32_t limit, uint32_t best,
                std::vector<MatchCandidate>* out);

}  // namespace pack
