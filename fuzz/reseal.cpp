/*
 * Recomputes the 16-bit header checksums of an archive held in memory, so that mutated header
 * fields still pass the header checks. It finds a marker followed by a main header and seals that
 * header. It then walks from block to block by each header's size field, plus the data size of
 * long blocks, sealing each one. The walk stops at the first header that does not fit, an end
 * block, or a block that runs past the buffer.
 */
#include "fuzz/reseal.h"

#include <cstring>

#include "archive/checksum.h"
#include "archive/format.h"

namespace fuzzsupport {

namespace {

uint32_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at] | (b[at + 1] << 8));
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return Le16(b, at) | (Le16(b, at + 2) << 16);
}

// Stores the low 16 bits of the CRC-32 of the length bytes that follow the two-byte checksum field
// into that field, low byte first.
void Seal(std::vector<uint8_t>* b, size_t start, size_t length, const uint32_t* table) {
    uint32_t crc = ~Crc32Update(table, kCrc32Seed, b->data() + start + 2, length);
    (*b)[start] = static_cast<uint8_t>(crc);
    (*b)[start + 1] = static_cast<uint8_t>(crc >> 8);
}

}  // namespace

void ResealHeaders(std::vector<uint8_t>* bytes) {
    static uint32_t table[256];
    BuildCrc32Table(table);
    std::vector<uint8_t>& b = *bytes;
    size_t at = 0;
    for (; at + kMarkerSize + kMainHeaderSize <= b.size(); ++at) {
        if (memcmp(b.data() + at, kMarkerBytes, kMarkerSize) == 0 &&
            b[at + kMarkerSize + 2] == kMainHeaderType) {
            break;
        }
    }
    if (at + kMarkerSize + kMainHeaderSize > b.size()) {
        return;
    }
    at += kMarkerSize;
    Seal(bytes, at, kMainHeaderSize - 2, table);
    // A declared size below the main header's size still advances by the full main header, so the
    // walk always moves forward.
    at += Le16(b, at + 5) < kMainHeaderSize ? kMainHeaderSize : Le16(b, at + 5);
    while (at + kMinBlockHeaderSize <= b.size()) {
        uint32_t type = b[at + 2], flags = Le16(b, at + 3), size = Le16(b, at + 5);
        if (size < kMinBlockHeaderSize || at + size > b.size()) {
            return;
        }
        size_t covered = size - 2;
        if (type == kFileHeaderType && size >= kFileHeaderFixedSize) {
            // For file headers the checksum covers only the fixed part and the name, capped at the
            // header size.
            size_t nameEnd = kFileHeaderFixedSize + Le16(b, at + 26);
            covered = (nameEnd <= size ? nameEnd : size) - 2;
        }
        Seal(bytes, at, covered, table);
        // The sum is 64-bit, so adding a 32-bit data size cannot wrap.
        uint64_t next = at + size;
        if ((flags & kFlagLongBlock) && size >= kLongBlockHeaderSize) {
            next += Le32(b, at + 7);
        }
        if (type == kEndBlockType || next > b.size()) {
            return;
        }
        at = static_cast<size_t>(next);
    }
}

}  // namespace fuzzsupport
