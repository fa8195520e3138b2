// The RAR 2.0 decoder's state: window positions, the packed-input buffer,
// saved code lengths, match history and the Huffman decode tables.
// It lives inside the ExtractionContext for a whole extraction run, so that
// the members of a solid archive continue from one another.
#pragma once

#include <cstdint>

constexpr uint32_t kWindowSize = 0x100000;
constexpr uint32_t kWindowMask = 0xFFFFF;
constexpr uint32_t kInputBufferSize = 8192;
constexpr uint32_t kInputCarry = 32;  // bytes carried over by a refill
constexpr uint32_t kSavedLengthCount = 1028;  // 4 channels x 257, the longest list

// Alphabet sizes of the tables.
constexpr uint32_t kLengthCodeSymbols = 19;
constexpr uint32_t kMainSymbols = 298;
constexpr uint32_t kDistanceSymbols = 48;
constexpr uint32_t kRecentLengthSymbols = 28;
constexpr uint32_t kChannelSymbols = 257;
constexpr uint32_t kLzListSize = kMainSymbols + kDistanceSymbols + kRecentLengthSymbols;  // 374
constexpr uint32_t kMaxTableSymbols = kMainSymbols;  // room for the largest alphabet

// The first kQuickBits bits of a code find its symbol in one lookup when the
// code is no longer than that; longer codes fall back to the limits.
constexpr uint32_t kQuickBits = 10;
// Bytes behind the input buffer that a peek may load but never uses: a peek
// loads four bytes and uses at most the first 23 bits.
constexpr uint32_t kInputGuard = 4;

// A canonical Huffman decode table. Every table shares this layout; a table
// built with `symbolCount` entries never reads `symbols` at or beyond it.
// `quick` holds, for every value of the next kQuickBits bits, the symbol in its
// low 16 bits and the code length above them, or 0 where the code is longer.
struct DecodeTable {
    uint32_t symbolCount;
    uint32_t limits[16];
    uint32_t starts[16];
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
    uint32_t recentDistances[4];
    uint32_t recentCount;
    DecodeTable* channelTables[4];
    uint32_t audioFlag;
    int32_t channelCount;
    int32_t currentChannel;
    DecodeTable lengthCodeTable;
    DecodeTable mainTable;
    DecodeTable distanceTable;
    DecodeTable recentLengthTable;
    DecodeTable channelTableStore[4];
    // Index in `input` just past the last byte of packed data that was really
    // delivered for this member; it goes negative once a refill found nothing
    // more and the carried bytes are behind the read position. The step loop
    // stops a member whose decoding has run past it, so that damaged data ends
    // in a checksum failure instead of decoding stale bytes forever.
    int32_t inputEnd;
};
