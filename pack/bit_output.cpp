/*
 * Packs bit fields into bytes, highest bit first, and keeps fewer than eight leftover bits in
 * pending between calls.
 */
#include "pack/bit_output.h"

namespace pack {

void ResetBits(BitOutput* out) {
    out->bytes.clear();
    out->pending = 0;
    out->pendingBits = 0;
}

void PutBits(BitOutput* out, uint32_t value, uint32_t count) {
    if (count == 0) return;
    // At most 7 pending bits plus at most 24 new ones fit in 32 bits. Pending 101 (3 bits)
    // followed by 11111 (5 bits) pushes the byte 10111111.
    out->pending = (out->pending << count) | (value & ((1u << count) - 1u));
    out->pendingBits += count;
    while (out->pendingBits >= 8) {
        out->pendingBits -= 8;
        out->bytes.push_back(static_cast<uint8_t>(out->pending >> out->pendingBits));
    }
    // Keeps only the bits not yet written.
    out->pending &= (1u << out->pendingBits) - 1u;
}

void FlushBits(BitOutput* out) {
    if (out->pendingBits > 0) {
        // Left-aligns the leftover bits and pads them with zeros, so 101 becomes 10100000.
        out->bytes.push_back(static_cast<uint8_t>(out->pending << (8 - out->pendingBits)));
    }
    out->pending = 0;
    out->pendingBits = 0;
}

uint64_t BitCount(const BitOutput* out) {
    return uint64_t{out->bytes.size()} * 8 + out->pendingBits;
}

}  // namespace pack
