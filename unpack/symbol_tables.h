// Slot tables of the RAR 2.0 method: the base value and the number of extra
// bits of every length and distance slot. Each base table follows
// base[i + 1] = base[i] + 2^extra[i] from base[0] = 0. The decoder reads them,
// and the packer writes the same slots.
#pragma once

#include <cstdint>

extern const uint32_t LengthBase[28];
extern const uint32_t LengthExtra[28];
extern const uint32_t DistanceBase[48];
extern const uint32_t DistanceExtra[48];
extern const uint32_t ShortDistanceBase[8];
extern const uint32_t ShortDistanceExtra[8];
