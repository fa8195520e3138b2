// Code lengths for the canonical Huffman codes of the format: optimal lengths
// under a length limit (package-merge), and the canonical code values the
// decoder derives from them.
#pragma once

#include <cstdint>

namespace pack {

// The largest alphabet and length limit BuildLimitedLengths takes.
constexpr uint32_t kMaxHuffmanSymbols = 512;
constexpr uint32_t kMaxCodeLengthLimit = 16;

// Fills lengths[0..count) for the weights: symbols of weight 0 get length 0.
// The code is always complete: when only one symbol has weight, a second
// symbol (the lowest other one) gets a code too, so that every decoder sees a
// full code space. No length exceeds maxLength; count must fit in 2^maxLength.
// count is at most kMaxHuffmanSymbols, maxLength at most kMaxCodeLengthLimit.
void BuildLimitedLengths(const uint32_t* weights, uint32_t count, uint32_t maxLength, uint8_t* lengths);

// Canonical codes: by increasing length, and within one length by increasing
// symbol value, starting from all zero bits.
void BuildCanonicalCodes(const uint8_t* lengths, uint32_t count, uint32_t* codes);

}  // namespace pack
