// Hash-chain match finder over the encoder's window buffer. The buffer holds
// up to 1 MiB of history before the parse position and the data still to be
// parsed; positions are buffer indexes, and sliding the buffer moves them all.
#pragma once

#include <cstdint>
#include <vector>

namespace pack {

struct MatchCandidate {
    uint32_t length;
    uint32_t distance;
};

struct MatchFinder {
    std::vector<uint8_t> data;
    std::vector<int32_t> chain;  // per position: the previous one with the same hash
    std::vector<int32_t> head;   // per 3-byte hash: the latest position
    std::vector<int32_t> head2;  // per 2-byte value: the latest position
    uint32_t size;               // bytes in data
    uint32_t inserted;           // positions below this are in the chains
    uint32_t maxChain;           // chain links followed per search
    uint32_t niceLength;         // a match this long ends the search
};

constexpr uint32_t kFinderCapacity = 0x200000;  // 1 MiB history + 1 MiB ahead

void InitFinder(MatchFinder* mf, uint32_t maxChain, uint32_t niceLength);
// Forgets all data: the start of a new, non-solid stream.
void ResetFinder(MatchFinder* mf);
uint32_t FinderRoom(const MatchFinder* mf);
void FinderAppend(MatchFinder* mf, const uint8_t* bytes, uint32_t n);
// Drops everything more than the window size before `keepFrom`; returns the
// number of positions every index moved down.
uint32_t SlideFinder(MatchFinder* mf, uint32_t keepFrom);

// Matches at pos no longer than maxLength (and not reaching past `size`),
// appended by increasing length, each with the nearest distance found for
// it. Two-byte matches are reported only within the short-match range.
// Positions before pos are entered into the chains first.
void FindMatches(MatchFinder* mf, uint32_t pos, uint32_t maxLength, std::vector<MatchCandidate>* out);

// Length of the match at pos with the given distance, at most maxLength.
uint32_t MatchLengthAt(const MatchFinder* mf, uint32_t pos, uint32_t distance, uint32_t maxLength);

}  // namespace pack
