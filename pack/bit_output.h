// Bit output in the order the decoder reads: byte after byte, most
// significant bit first; the last byte is padded with zero bits.
#pragma once

#include <cstdint>
#include <vector>

namespace pack {

struct BitOutput {
    std::vector<uint8_t> bytes;
    uint32_t pending;      // bits not yet in `bytes`, right-aligned
    uint32_t pendingBits;  // how many (0..7 between calls)
};

void ResetBits(BitOutput* out);
// Appends the low `count` bits of value (count 0..24), highest first.
void PutBits(BitOutput* out, uint32_t value, uint32_t count);
// Pads the last byte with zeros; the bytes are then complete.
void FlushBits(BitOutput* out);
uint64_t BitCount(const BitOutput* out);

}  // namespace pack
