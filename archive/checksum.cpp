// CRC-32 and the 16-bit add-and-rotate sum. Both only advance a running value:
// seeding and the final comparison belong to the callers.
#include "archive/checksum.h"

#include "archive/context.h"

void BuildCrc32Table(uint32_t table[256]) {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i;
        for (int bit = 0; bit < 8; ++bit) {
            v = (v & 1) ? (v >> 1) ^ kCrc32Polynomial : v >> 1;
        }
        table[i] = v;
    }
}

void BuildCrc32Table(ExtractionContext* ctx) {
    BuildCrc32Table(ctx->crcTable);
    const uint32_t* previous = ctx->crcTable;
    for (int k = 0; k < 7; ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            ctx->crcSlices[k][i] = (previous[i] >> 8) ^ ctx->crcTable[previous[i] & 0xFF];
        }
        previous = ctx->crcSlices[k];
    }
}

uint32_t Crc32Update(const uint32_t table[256], uint32_t crc, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

// Eight bytes at a time through the slice tables, the rest byte by byte; the
// result equals the byte-wise update.
uint32_t Crc32Update(const ExtractionContext* ctx, uint32_t crc, const uint8_t* data, size_t length) {
    const uint32_t(*s)[256] = ctx->crcSlices;
    const uint32_t* t = ctx->crcTable;
    for (; length >= 8; length -= 8, data += 8) {
        uint32_t low = crc ^ (uint32_t{data[0]} | (uint32_t{data[1]} << 8) | (uint32_t{data[2]} << 16) |
                              (uint32_t{data[3]} << 24));
        uint32_t high = uint32_t{data[4]} | (uint32_t{data[5]} << 8) | (uint32_t{data[6]} << 16) |
                        (uint32_t{data[7]} << 24);
        crc = s[6][low & 0xFF] ^ s[5][(low >> 8) & 0xFF] ^ s[4][(low >> 16) & 0xFF] ^ s[3][low >> 24] ^
              s[2][high & 0xFF] ^ s[1][(high >> 8) & 0xFF] ^ s[0][(high >> 16) & 0xFF] ^ t[high >> 24];
    }
    return Crc32Update(t, crc, data, length);
}

uint32_t OldChecksumUpdate(uint32_t sum, const uint8_t* data, size_t length) {
    uint16_t value = static_cast<uint16_t>(sum);
    for (size_t i = 0; i < length; ++i) {
        value = static_cast<uint16_t>(value + data[i]);
        value = static_cast<uint16_t>((value << 1) | (value >> 15));
    }
    return value;
}

uint32_t ChecksumUpdate(const ExtractionContext* ctx, uint32_t value, const uint8_t* data, size_t length,
                        int kind) {
    if (kind == kChecksumOld) {
        return OldChecksumUpdate(value & 0xFFFF, data, length);
    }
    return Crc32Update(ctx, value, data, length);
}
