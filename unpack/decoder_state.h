// The RAR 2.0 decoder's state: window positions, the packed-input buffer,
// saved code lengths, match history and the Huffman decode tables.
// It lives inside the ExtractionContext for a whole extraction run, so that
// the members of a solid archive continue from one another.
#pragma once

#include <cstdint>

#include "archive/format.h"

constexpr uint32_t kInputBufferSize = 8192;
constexpr uint32_t kInputCarry = 32;  // bytes carried over by a refill

constexpr uint32_t kMaxTableSymbols = kMainSymbols;  // room for the largest alphabet
static_assert(kMaxTableSymbols >= kLengthCodeSymbols && kMaxTableSymbols >= kDistanceSymbols &&
                  kMaxTableSymbols >= kRecentLengthSymbols && kMaxTableSymbols >= kChannelSymbols,
              "every alphabet fits a DecodeTable");

// The first kQuickBits bits of a code find its symbol in one lookup when the
// code is no longer than that; longer codes fall back to the limits.
constexpr uint32_t kQuickBits = 10;
static_assert(kQuickBits < kMaxCodeLength && kMaxTableSymbols <= 0xFFFF,
              "a quick entry packs a symbol above a 16-bit code length");
// A peek of 16 bits at any bit offset needs the three bytes from its position
// on. Bytes behind the input buffer that a peek may load but never uses: the
// fast peek loads four bytes and uses at most the first 23 bits.
constexpr uint32_t kPeekBytes = 3;
constexpr uint32_t kInputGuard = 4;

// A canonical Huffman decode table. Every table shares this layout; a table
// built with `symbolCount` entries never reads `symbols` at or beyond it.
// `quick` holds, for every value of the next kQuickBits bits, the entry of a
// code no longer than that (symbol, code length and the bits the fast loop
// consumes with it: primitives::QuickEntry), or 0 where the code is longer.
struct DecodeTable {
    uint32_t symbolCount;
    uint32_t limits[kMaxCodeLength + 1];
    uint32_t starts[kMaxCodeLength + 1];
    uint32_t symbols[kMaxTableSymbols];
    uint32_t quick[1u << kQuickBits];
};

struct DecoderState {
    uint8_t* window;
    uint32_t writePos;
    uint32_t flushedPos;
    uint32_t lastPeek;
    uint32_t lastSymbol;
    uint8_t input[kInputBufferSize + kInputGuard];
    uint8_t previousLengths[kSavedLengthCount];
    uint32_t inputPos;
    uint32_t inputBit;
    uint32_t inputValid;
    uint32_t previousMatchDistance;
    uint32_t previousMatchLength;
    int32_t matchLength;
    uint32_t matchDistance;
    uint32_t recentDistances[kRecentDistanceCount];
    uint32_t recentCount;
    DecodeTable* channelTables[kMaxChannels];
    uint32_t audioFlag;
    int32_t channelCount;
    int32_t currentChannel;
    DecodeTable lengthCodeTable;
    DecodeTable mainTable;
    DecodeTable distanceTable;
    DecodeTable recentLengthTable;
    DecodeTable channelTableStore[kMaxChannels];
    // Index in `input` just past the last byte of packed data that was really
    // delivered for this member; it goes negative once a refill found nothing
    // more and the carried bytes are behind the read position. The step loop
    // stops a member whose decoding has run past it, so that damaged data ends
    // in a checksum failure instead of decoding stale bytes forever.
    int32_t inputEnd;
};
