// Slot tables of the RAR 2.0 method. Each base table follows
// base[i + 1] = base[i] + 2^extra[i] from base[0] = 0.
#include "pack/format_tables.h"

#include <bit>

namespace pack {

const uint32_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,   8,   10,  12,  14,  16,  20,
                                  24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const uint32_t kLengthExtra[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                   2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
const uint32_t kDistanceBase[48] = {
    0,       1,       2,       3,       4,       6,       8,       12,      16,      24,
    32,      48,      64,      96,      128,     192,     256,     384,     512,     768,
    1024,    1536,    2048,    3072,    4096,    6144,    8192,    0x3000,  0x4000,  0x6000,
    0x8000,  0xC000,  0x10000, 0x18000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000, 0x70000,
    0x80000, 0x90000, 0xA0000, 0xB0000, 0xC0000, 0xD0000, 0xE0000, 0xF0000};
const uint32_t kDistanceExtra[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,
                                     5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                                     11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16,
                                     16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
const uint32_t kShortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const uint32_t kShortDistanceExtra[8] = {2, 2, 3, 4, 5, 6, 6, 6};

namespace {

// Largest i with base[i] <= v, by binary search over an increasing table.
uint32_t SlotOf(const uint32_t* base, uint32_t count, uint32_t v) {
    uint32_t lo = 0, hi = count - 1;
    while (lo < hi) {
        uint32_t mid = (lo + hi + 1) / 2;
        if (base[mid] <= v) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

}  // namespace

// Above the first eight, lengths come four slots per power of two.
uint32_t LengthSlot(uint32_t v) {
    if (v < 8) return v;
    uint32_t k = static_cast<uint32_t>(std::bit_width(v)) - 1;
    return 4 * (k - 1) + ((v >> (k - 2)) & 3);
}

// Two slots per power of two up to 0x40000, then one per 0x10000.
uint32_t DistanceSlot(uint32_t d) {
    if (d < 4) return d;
    if (d >= 0x40000) return 36 + ((d - 0x40000) >> 16);
    uint32_t k = static_cast<uint32_t>(std::bit_width(d)) - 1;
    return 2 * k + ((d >> (k - 1)) & 1);
}

uint32_t ShortSlot(uint32_t d) {
    return SlotOf(kShortDistanceBase, 8, d);
}

}  // namespace pack
