// Code lengths chosen for what a block costs in all: its symbols and its
// table header. Huffman lengths are optimal for the symbols alone; moving
// lengths to their values in the previous header, or making runs of equal
// lengths, can make the header cheaper by more than the symbols lose.
#pragma once

#include <cstdint>

#include "pack/symbol_costs.h"

namespace pack {

// Starts from `lengths` (complete codes for `stats`, as LengthsFromStats
// gives) and changes single lengths, or runs of entries to one neighbour's
// value or to the previous header's, each change balanced by other lengths
// of its alphabet so that every code stays complete, while the header
// against `previous` plus the symbols' bits shrinks. Symbols with a count
// keep a code, and so does the new-tables symbol. One sweep over the
// lists; each trial weighs the header by its estimate, the exact plan only
// the start and the result, which is kept only when smaller.
void SearchLengthsLocally(const SymbolStats& stats, const uint8_t* previous, BlockLengths* lengths);

// The smaller block of two tunings of `lengths` (as SearchLengthsLocally
// takes them): the local search from them, and the local search from the
// lengths a dynamic programme over the header's items chooses, which weighs
// every entry's length against the items that code it over the whole list
// at once (runs, repeats and deltas from `previous`), with one multiplier
// per alphabet for its code space. Same guarantees as SearchLengthsLocally.
// On the reference members the programme's start saves up to 190 bits a
// block beyond the local search, 80 bytes over the four, for about half
// the CPU of their whole pack again (some milliseconds a block).
void TuneLengths(const SymbolStats& stats, const uint8_t* previous, BlockLengths* lengths);

}  // namespace pack
