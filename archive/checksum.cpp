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
}

uint32_t Crc32Update(const uint32_t table[256], uint32_t crc, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

uint32_t Crc32Update(const ExtractionContext* ctx, uint32_t crc, const uint8_t* data, size_t length) {
    return Crc32Update(ctx->crcTable, crc, data, length);
}

uint32_t OldChecksumUpdate(uint32_t sum, const uint8_t* data, size_t length) {
    uint16_t value = static_cast<uint16_t>(sum);
    for (size_t i = 0; i < length; ++i) {
        value = static_cast<uint16_t>(value + data[i]);
        value = static_cast<uint16_t>((value << 1) | (value >> 15));
    }
    return value;
}

uint32_t ChecksumUpdate(const ExtractionContext* ctx, uint32_t value, const uint8_t* data,
                        size_t length, int kind) {
    if (kind == kChecksumOld) {
        return OldChecksumUpdate(value & 0xFFFF, data, length);
    }
    return Crc32Update(ctx, value, data, length);
}
