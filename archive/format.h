// The archive format and its RAR 2.0 compression method, in one place for
// every part that reads or writes them: the archive reader, the decoder
// (unpack/) and the packer (pack/). The first half holds the archive's blocks
// and the records the reader fills; the second half the method's alphabets,
// symbols, slot tables and length bonuses.
// All multi-byte fields are little-endian on disk; the records below hold them
// in format order and width, filled field by field.
#pragma once

#include <cstdint>

constexpr uint8_t kMainHeaderType = 0x73;
constexpr uint8_t kFileHeaderType = 0x74;
constexpr uint8_t kSubBlockType = 0x77;
constexpr uint8_t kEndBlockType = 0x7B;  // end of archive: nothing behind it is read

constexpr uint32_t kMarkerSize = 7;
// The marker that opens an archive, "Rar!" 0x1A 0x07 0x00, and the marker of
// the older generation, recognised only inside self-extracting files. Code
// that ends up in the setup compares marker bytes one at a time instead of
// reading these arrays, so that the setup's image holds no marker of its own.
inline constexpr uint8_t kMarkerBytes[kMarkerSize] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
inline constexpr uint8_t kOldMarkerBytes[4] = {0x52, 0x45, 0x7E, 0x5E};  // "RE~^"
// An older-generation marker counts only inside a self-extracting file: one
// with "RSFX" at these file offsets.
constexpr uint32_t kSfxSignatureOffset = 28;
inline constexpr uint8_t kSfxSignatureBytes[4] = {0x52, 0x53, 0x46, 0x58};  // "RSFX"
constexpr uint32_t kMainHeaderSize = 13;
constexpr uint32_t kFileHeaderFixedSize = 32;
constexpr uint32_t kMinBlockHeaderSize = 7;
constexpr uint32_t kLongBlockHeaderSize = 11;  // the 7 generic bytes and ADD_SIZE

// The end block as the packer writes it carries, in header bytes that readers
// pass over, a tag and the CRC-32 of every archive byte from the marker up to
// the end block: the whole archive can be verified before anything is written.
constexpr uint32_t kEndBlockChecksumTag = 0x4B435841;  // "AXCK"
constexpr uint32_t kEndBlockChecksumTagOffset = 7;
constexpr uint32_t kEndBlockChecksumOffset = 11;
constexpr uint32_t kEndBlockWithChecksumSize = 15;

// Main header flags.
constexpr uint16_t kMainFlagVolume = 0x0001;

// Block and file header flags.
constexpr uint16_t kFlagContinuedFromPrevious = 0x0001;
constexpr uint16_t kFlagContinuedInNext = 0x0002;
constexpr uint16_t kFlagEncrypted = 0x0004;
constexpr uint16_t kFlagSolid = 0x0010;
constexpr uint16_t kFlagDictionaryMask = 0x00E0;
constexpr uint16_t kFlagLongBlock = 0x8000;

// ReadNextHeader's wanted-type argument: file headers plus sub-blocks.
constexpr uint32_t kWantSubBlocks = 0x8000;

// Member attributes acted on.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrVolumeLabel = 0x08;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;

// Host systems.
constexpr uint8_t kHostMsDos = 0;
constexpr uint8_t kHostUnix = 3;

constexpr uint8_t kMethodStored = 0x30;  // '0'
constexpr uint8_t kMinUnpackVersion = 13;
constexpr uint8_t kMaxUnpackVersion = 20;
constexpr uint8_t kFirstDecodedVersion = 16;  // versions 13..15 are not decoded

// Format generations.
constexpr int32_t kGenerationOld = 1;  // "RE~^" marker, 16-bit data checksum
constexpr int32_t kGenerationRar = 2;  // 7-byte marker, CRC-32

// Archive kinds found by OpenArchive.
constexpr int32_t kArchiveNone = 0;
constexpr int32_t kArchivePlain = 1;
constexpr int32_t kArchiveVolume = 2;
constexpr int32_t kArchiveSelfExtracting = 3;

struct MainHeader {
    uint16_t HEAD_CRC;
    uint8_t HEAD_TYPE;
    uint16_t HEAD_FLAGS;
    uint16_t HEAD_SIZE;
    uint16_t RESERVED1;
    uint32_t RESERVED2;
};

struct FileHeader {
    uint16_t HEAD_CRC;
    uint8_t HEAD_TYPE;
    uint16_t HEAD_FLAGS;
    uint16_t HEAD_SIZE;
    uint32_t PACK_SIZE;
    uint32_t UNP_SIZE;
    uint8_t HOST_OS;
    uint32_t FILE_CRC;
    uint32_t FTIME;
    uint8_t UNP_VER;
    uint8_t METHOD;
    uint16_t NAME_SIZE;
    uint32_t ATTR;
};

struct BlockHeader {
    uint16_t HEAD_CRC;
    uint8_t HEAD_TYPE;
    uint16_t HEAD_FLAGS;
    uint16_t HEAD_SIZE;
    uint32_t ADD_SIZE;
};

// ---------------------------------------------------------------------------
// The RAR 2.0 compression method (unpack version 20)

// The sliding window: a match reaches back at most kWindowSize bytes, and
// every window index is reduced with kWindowMask.
constexpr uint32_t kWindowSize = 0x100000;
constexpr uint32_t kWindowMask = kWindowSize - 1;
static_assert((kWindowSize & kWindowMask) == 0, "the window mask needs a power-of-two window");

// Code lengths are four-bit fields: 0 (no code) to 15; the largest length
// also masks the field.
constexpr uint32_t kMaxCodeLength = 15;
static_assert((kMaxCodeLength & (kMaxCodeLength + 1)) == 0, "kMaxCodeLength is all ones");

// Alphabet sizes. A block's code-length list holds the main, distance and
// recent-length alphabets one after another; an audio block's list holds one
// channel alphabet for each of its 1 to kMaxChannels channels.
constexpr uint32_t kLengthCodeSymbols = 19;
constexpr uint32_t kMainSymbols = 298;
constexpr uint32_t kDistanceSymbols = 48;
constexpr uint32_t kRecentLengthSymbols = 28;
constexpr uint32_t kChannelSymbols = 257;
constexpr uint32_t kMaxChannels = 4;
constexpr uint32_t kLzListSize = kMainSymbols + kDistanceSymbols + kRecentLengthSymbols;
static_assert(kLzListSize == 374, "an LZ block lists 374 code lengths");

// The code lengths saved from one header to the next cover the longest list
// a header can give: four channel alphabets.
constexpr uint32_t kSavedLengthCount = 1028;
static_assert(kSavedLengthCount == kMaxChannels * kChannelSymbols,
              "the saved lengths are exactly four channel alphabets");
static_assert(kSavedLengthCount >= kLzListSize, "the saved lengths hold a whole LZ list");

// Symbols of the main alphabet: 0..255 are literal bytes, then
constexpr uint32_t kRepeatSymbol = 256;       // the previous match again
constexpr uint32_t kFirstRecentSymbol = 257;  // 257..260: recent distance 1..4
constexpr uint32_t kRecentDistanceCount = 4;
constexpr uint32_t kFirstShortSymbol = 261;  // 261..268: two bytes at distance 1..256
constexpr uint32_t kShortSlotCount = 8;
constexpr uint32_t kNewTablesSymbol = 269;   // a table header follows
constexpr uint32_t kFirstMatchSymbol = 270;  // 270..297: new match, by length slot
constexpr uint32_t kLengthSlotCount = 28;
constexpr uint32_t kDistanceSlotCount = 48;
// In a channel table of an audio block, the symbol that announces new tables.
constexpr uint32_t kAudioNewTablesSymbol = 256;

static_assert(kFirstRecentSymbol == kRepeatSymbol + 1 &&
                  kFirstShortSymbol == kFirstRecentSymbol + kRecentDistanceCount &&
                  kNewTablesSymbol == kFirstShortSymbol + kShortSlotCount &&
                  kFirstMatchSymbol == kNewTablesSymbol + 1 &&
                  kFirstMatchSymbol + kLengthSlotCount == kMainSymbols,
              "the main alphabet's symbol classes follow one another up to its end");
static_assert(kRecentLengthSymbols == kLengthSlotCount && kDistanceSymbols == kDistanceSlotCount,
              "the recent-length and distance alphabets are the slot numbers");
static_assert(kAudioNewTablesSymbol < kChannelSymbols, "a channel alphabet holds its new-tables symbol");

// Slot tables: the base value and the number of extra bits of every length,
// distance and short-distance slot. A value is coded as its slot followed by
// the extra bits of value - base. The decoder reads these slots; the packer
// writes them.
inline constexpr uint32_t LengthBase[kLengthSlotCount] = {0,  1,  2,  3,   4,   5,   6,   7,  8,  10,
                                                          12, 14, 16, 20,  24,  28,  32,  40, 48, 56,
                                                          64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint32_t LengthExtra[kLengthSlotCount] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                           2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr uint32_t DistanceBase[kDistanceSlotCount] = {
    0,       1,       2,       3,       4,       6,       8,       12,      16,      24,
    32,      48,      64,      96,      128,     192,     256,     384,     512,     768,
    1024,    1536,    2048,    3072,    4096,    6144,    8192,    0x3000,  0x4000,  0x6000,
    0x8000,  0xC000,  0x10000, 0x18000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000, 0x70000,
    0x80000, 0x90000, 0xA0000, 0xB0000, 0xC0000, 0xD0000, 0xE0000, 0xF0000};
inline constexpr uint32_t DistanceExtra[kDistanceSlotCount] = {
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
inline constexpr uint32_t ShortDistanceBase[kShortSlotCount] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint32_t ShortDistanceExtra[kShortSlotCount] = {2, 2, 3, 4, 5, 6, 6, 6};

// True when the slots cover 0 up to their end without gap or overlap: base[0]
// is 0 and base[i + 1] = base[i] + 2^extra[i].
constexpr bool SlotsAreContiguous(const uint32_t* base, const uint32_t* extra, uint32_t count) {
    if (base[0] != 0) return false;
    for (uint32_t i = 0; i + 1 < count; i++) {
        if (extra[i] > 16 || base[i + 1] != base[i] + (1u << extra[i])) return false;
    }
    return extra[count - 1] <= 16;
}

// One past the largest value the last slot of a table can code.
constexpr uint32_t SlotsEnd(const uint32_t* base, const uint32_t* extra, uint32_t count) {
    return base[count - 1] + (1u << extra[count - 1]);
}

static_assert(SlotsAreContiguous(LengthBase, LengthExtra, kLengthSlotCount), "length slots");
static_assert(SlotsAreContiguous(DistanceBase, DistanceExtra, kDistanceSlotCount), "distance slots");
static_assert(SlotsAreContiguous(ShortDistanceBase, ShortDistanceExtra, kShortSlotCount),
              "short-distance slots");
static_assert(SlotsEnd(DistanceBase, DistanceExtra, kDistanceSlotCount) == kWindowSize,
              "distances 1..0x100000 (coded minus one) reach exactly across the window");

// Lengths as coded, before the bonuses below: a new match codes 3 + its
// length value, a recent-distance match 2 + its length value, and a short
// match is always 2 bytes at a distance of 1 + its short-distance value.
constexpr uint32_t kMinNewMatchCoded = 3;
constexpr uint32_t kMinRecentCoded = 2;
constexpr uint32_t kShortMatchLength = 2;
constexpr uint32_t kMaxNewMatchCoded =
    kMinNewMatchCoded + SlotsEnd(LengthBase, LengthExtra, kLengthSlotCount) - 1;
constexpr uint32_t kMaxRecentCoded =
    kMinRecentCoded + SlotsEnd(LengthBase, LengthExtra, kLengthSlotCount) - 1;
constexpr uint32_t kMaxShortDistance = SlotsEnd(ShortDistanceBase, ShortDistanceExtra, kShortSlotCount);
static_assert(kMaxNewMatchCoded == 258 && kMaxRecentCoded == 257 && kMaxShortDistance == 256,
              "coded ranges: new matches 3..258, recent-distance matches 2..257, short distances 1..256");

// Length bonuses: a match at a long distance is longer than its coded
// length. New matches get +1 from kMidBonusDistance and +1 more from
// kFarBonusDistance; recent-distance matches get those two and +1 more from
// kRecentBonusDistance. Repeats (256) and short matches get none.
constexpr uint32_t kRecentBonusDistance = 0x101;
constexpr uint32_t kMidBonusDistance = 0x2000;
constexpr uint32_t kFarBonusDistance = 0x40000;
static_assert(kRecentBonusDistance < kMidBonusDistance && kMidBonusDistance < kFarBonusDistance &&
                  kFarBonusDistance < kWindowSize,
              "each bonus threshold lies above the one before and inside the window");

constexpr uint32_t NewMatchBonus(uint32_t distance) {
    return (distance >= kFarBonusDistance ? 1u : 0u) + (distance >= kMidBonusDistance ? 1u : 0u);
}

constexpr uint32_t RecentMatchBonus(uint32_t distance) {
    return NewMatchBonus(distance) + (distance >= kRecentBonusDistance ? 1u : 0u);
}

// The longest match of any class, bonuses included.
constexpr uint32_t kMaxMatchLength = kMaxNewMatchCoded + NewMatchBonus(kWindowSize);
static_assert(kMaxMatchLength == 260 && kMaxRecentCoded + RecentMatchBonus(kWindowSize) == kMaxMatchLength,
              "new and recent-distance matches both reach 260 bytes");
