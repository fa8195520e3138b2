// Writes small archives for the reader, transfer and extraction tests: the
// marker, main headers, file headers with a correct HEAD_CRC, stored or given
// packed data, sub-blocks and arbitrary blocks, and an executable-like prefix.
// The CRC-32 here is computed bit by bit, independently of the code under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace archtest {

typedef std::vector<uint8_t> Bytes;

// Standard CRC-32 (seeded 0xFFFFFFFF, complemented), bit by bit.
uint32_t ReferenceCrc32(const uint8_t* data, size_t length);
uint32_t ReferenceCrc32(const Bytes& data);

Bytes BytesOf(const std::string& text);

// An MS-DOS date-time: date in the high 16 bits, time in the low 16.
uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second);

struct MemberRecipe {
    std::string name;        // written as given (separators and all)
    Bytes data;              // the unpacked content
    Bytes packed;            // used as packed data when usePacked is set
    bool usePacked = false;  // otherwise the data is stored as it is
    uint16_t flags = 0x8000;
    uint8_t hostOs = 2;
    uint8_t unpVer = 20;
    uint8_t method = 0x30;  // stored
    uint32_t attr = 0x20;
    uint32_t ftime = 0x522F528F;  // 2021-01-15 10:20:30
    bool overrideCrc = false;     // otherwise FILE_CRC is the CRC-32 of data
    uint32_t fileCrc = 0;
    bool overrideUnpSize = false;
    uint32_t unpSize = 0;
    bool overridePackSize = false;
    uint32_t packSize = 0;
    uint16_t extraHeaderBytes = 0;  // header bytes behind the name (a comment)
    bool overrideNameSize = false;
    uint16_t nameSize = 0;
};

void AppendMarker(Bytes* out);
void AppendOldMarker(Bytes* out);  // "RE~^"
// A main header with a correct HEAD_CRC; headSize above 13 adds surplus bytes.
void AppendMainHeader(Bytes* out, uint16_t flags = 0, uint16_t headSize = 13);
void AppendMember(Bytes* out, const MemberRecipe& member);
// Any block: the 7 generic bytes, then (when flags has 0x8000) ADD_SIZE, then
// filler up to headSize, then addSize payload bytes.
void AppendBlock(Bytes* out, uint8_t type, uint16_t flags, uint16_t headSize, uint32_t addSize = 0,
                 uint8_t filler = 0);
void AppendSubBlock(Bytes* out, uint32_t addSize = 4);
void AppendEndBlock(Bytes* out);  // type 0x7B, HEAD_SIZE 7
// The end block as the packer writes it: HEAD_SIZE 15 with the tag and the
// CRC-32 of out's bytes from archiveStart (the marker) on.
void AppendEndBlockWithChecksum(Bytes* out, size_t archiveStart);

// A plain archive: marker, main header, the members, an end block.
Bytes BuildArchive(const std::vector<MemberRecipe>& members, uint16_t mainFlags = 0);

// Bytes that look like the start of an executable and hold neither marker;
// with rsfx set, "RSFX" stands at offsets 28 to 31.
Bytes ExecutablePrefix(size_t size, bool rsfx = false);

MemberRecipe StoredMember(const std::string& name, const std::string& content);

}  // namespace archtest
