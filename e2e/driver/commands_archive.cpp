// Damages one member of the archive appended to a copy of the setup: walks
// the archive's block headers to the member's packed data and inverts one
// byte in its middle. The whole-archive checksum in the end block then finds
// the damage before anything is installed; with "reseal" that checksum (and
// the end block's own header checksum) is made to match the damaged archive,
// so that exactly that member fails its data checksum during the install.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "commands.h"
#include "report.h"

namespace {

const unsigned char kMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
const unsigned kTypeMain = 0x73;
const unsigned kTypeFile = 0x74;
const unsigned kTypeEnd = 0x7B;
const size_t kEndWithChecksumSize = 15;  // generic fields, tag "AXCK", CRC-32
const unsigned kFlagLongBlock = 0x8000;
const size_t kBaseHeaderSize = 7;
const size_t kFileHeaderFixedSize = 32;

unsigned Get16(const std::vector<unsigned char>& b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}

unsigned long Get32(const std::vector<unsigned char>& b, size_t at) {
    return Get16(b, at) | (static_cast<unsigned long>(Get16(b, at + 2)) << 16);
}

bool ReadWholeFile(const char* path, std::vector<unsigned char>* bytes) {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return false;
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
    fclose(f);
    return true;
}

// Standard CRC-32 (seed 0xFFFFFFFF, complemented), bit by bit.
unsigned long Crc32(const std::vector<unsigned char>& b, size_t from, size_t to) {
    unsigned long crc = 0xFFFFFFFFul;
    for (size_t i = from; i < to; i++) {
        crc ^= b[i];
        for (int bit = 0; bit < 8; bit++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320ul : crc >> 1;
    }
    return ~crc & 0xFFFFFFFFul;
}

void Put32(std::vector<unsigned char>* b, size_t at, unsigned long v) {
    for (int i = 0; i < 4; i++) (*b)[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Recomputes the whole-archive checksum of the end block that starts at
// `end` (archive bytes from the marker up to it) and the end block's HEAD_CRC.
bool ResealEndBlock(std::vector<unsigned char>* b, size_t marker, size_t end) {
    if (end + kEndWithChecksumSize > b->size() || Get16(*b, end + 5) < kEndWithChecksumSize ||
        memcmp(&(*b)[end + 7], "AXCK", 4) != 0) {
        return false;
    }
    Put32(b, end + 11, Crc32(*b, marker, end));
    unsigned long headCrc = Crc32(*b, end + 2, end + Get16(*b, end + 5));
    (*b)[end] = static_cast<unsigned char>(headCrc);
    (*b)[end + 1] = static_cast<unsigned char>(headCrc >> 8);
    return true;
}

// The marker that is followed by a main header; an earlier copy of the marker
// bytes inside the program image is passed over.
bool FindArchive(const std::vector<unsigned char>& b, size_t* mainHeader) {
    for (size_t i = 0; i + kBaseHeaderSize * 2 < b.size(); i++) {
        if (memcmp(&b[i], kMarker, sizeof kMarker) != 0) continue;
        size_t h = i + sizeof kMarker;
        if (b[h + 2] == kTypeMain && Get16(b, h + 5) >= kBaseHeaderSize) {
            *mainHeader = h;
            return true;
        }
    }
    return false;
}

// Walks every block, prints the file members in archive order ("member="
// lines) and finds the named member's packed data; false when it is absent.
bool FindMember(const std::vector<unsigned char>& b, size_t mainHeader, const char* name, size_t* data,
                unsigned long* packSize, size_t* endBlock) {
    bool found = false;
    size_t at = mainHeader + Get16(b, mainHeader + 5);
    while (at + kBaseHeaderSize <= b.size()) {
        unsigned type = b[at + 2];
        unsigned flags = Get16(b, at + 3);
        size_t headSize = Get16(b, at + 5);
        if (headSize < kBaseHeaderSize) break;
        if (type == kTypeEnd) {
            *endBlock = at;
            break;
        }
        unsigned long addSize = 0;
        if (type == kTypeFile && at + kFileHeaderFixedSize <= b.size()) {
            addSize = Get32(b, at + 7);
            size_t nameSize = Get16(b, at + 26);
            if (at + kFileHeaderFixedSize + nameSize > b.size()) break;
            std::string member(reinterpret_cast<const char*>(&b[at + kFileHeaderFixedSize]), nameSize);
            Report("member", member.c_str());
            if (!found && member == name) {
                *data = at + headSize;
                *packSize = addSize;
                found = true;
            }
        } else if (flags & kFlagLongBlock) {
            addSize = Get32(b, at + 7);
        }
        at += headSize + addSize;
    }
    return found;
}

}  // namespace

int CommandCorruptMember(int argc, char** argv) {
    bool reseal = argc == 3 && strcmp(argv[2], "reseal") == 0;
    if (argc != 2 && !reseal) return 2;
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(argv[0], &bytes)) return Fail("cannot read %s", argv[0]);
    size_t mainHeader = 0;
    if (!FindArchive(bytes, &mainHeader)) return Fail("no archive in %s", argv[0]);
    size_t data = 0;
    unsigned long packSize = 0;
    size_t endBlock = 0;
    if (!FindMember(bytes, mainHeader, argv[1], &data, &packSize, &endBlock))
        return Fail("no member %s", argv[1]);
    if (packSize == 0 || data + packSize > bytes.size()) return Fail("member %s has no packed data", argv[1]);
    size_t target = data + packSize / 2;
    bytes[target] = static_cast<unsigned char>(~bytes[target]);
    size_t marker = mainHeader - sizeof kMarker;
    if (reseal && (endBlock == 0 || !ResealEndBlock(&bytes, marker, endBlock))) {
        return Fail("no end block with the archive checksum in %s", argv[0]);
    }
    FILE* f = fopen(argv[0], "wb");
    if (f == nullptr) return Fail("cannot write %s", argv[0]);
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = fclose(f) == 0 && ok;
    if (!ok) return Fail("cannot write %s", argv[0]);
    ReportNumber("archive_offset", static_cast<long long>(mainHeader - sizeof kMarker));
    ReportNumber("data_offset", static_cast<long long>(data));
    ReportNumber("pack_size", static_cast<long long>(packSize));
    ReportNumber("flipped_at", static_cast<long long>(target));
    return 0;
}
