// Field layouts and constants of the archive format that the reader decodes.
// All multi-byte fields are little-endian on disk; the records below hold them
// in format order and width, filled field by field.
#pragma once

#include <cstdint>

constexpr uint8_t kMainHeaderType = 0x73;
constexpr uint8_t kFileHeaderType = 0x74;
constexpr uint8_t kSubBlockType = 0x77;
constexpr uint8_t kEndBlockType = 0x7B;  // end of archive: nothing behind it is read

constexpr uint32_t kMarkerSize = 7;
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
