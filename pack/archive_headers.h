// The blocks of an archive as the packer writes them: marker, main header,
// directory entries, file headers and the end block, each with its HEAD_CRC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

constexpr uint16_t kMainFlagSolid = 0x0008;
constexpr uint16_t kFileFlagsFirst = 0x8080;  // long block, dictionary code 0x80
constexpr uint16_t kFileFlagSolid = 0x0010;
constexpr uint16_t kDirectoryFlags = 0x80E0;  // long block, all dictionary bits
constexpr uint8_t kHostWin32 = 2;
constexpr uint8_t kUnpackVersion = 20;
constexpr uint8_t kMethodStore = 0x30;  // '0'
constexpr uint8_t kMethodBest = 0x35;   // '5'
constexpr uint32_t kAttrFile = 0x20;
constexpr uint32_t kAttrReadOnlyBit = 0x01;
constexpr uint32_t kAttrFolder = 0x10;

struct FileHeaderFields {
    std::string name;  // '\' separators
    uint16_t flags;
    uint32_t packSize;
    uint32_t unpSize;
    uint32_t fileCrc;
    uint32_t ftime;  // local MS-DOS date-time
    uint8_t method;
    uint32_t attr;
};

// The low 16 bits of the complemented CRC-32 over header bytes from HEAD_TYPE on.
uint16_t HeaderCrc(const uint8_t* fromType, size_t n);

void AppendMarker(std::vector<uint8_t>* out);
void AppendMainHeader(std::vector<uint8_t>* out, bool solid);
void AppendFileHeader(std::vector<uint8_t>* out, const FileHeaderFields& f);
// The end block, carrying (in header bytes that other readers pass over) the
// CRC-32 of every archive byte before it, from the marker on.
void AppendEndBlock(std::vector<uint8_t>* out, uint32_t archiveCrc);

// Standard CRC-32 of a byte range, continued from `crc` (start with 0).
uint32_t DataCrc(uint32_t crc, const uint8_t* data, size_t n);

}  // namespace pack
