// Slot lookups of the RAR 2.0 method over the shared slot tables.
#include "pack/format_tables.h"

#include "archive/reader.h"
#include "pack/sfx_stub.h"

namespace pack {

// The reader looks for an appended archive in the kLocateBufferSize - 1 bytes
// behind a file's first kMarkerSize bytes, and takes a marker there only when
// the main header's CRC (2 bytes) and type (1 byte) behind it are read too.
// A setup stub therefore ends at kLastMarkerOffset at the latest.
static_assert(kLastMarkerOffset + kMarkerSize + 3 <= kMarkerSize + (kLocateBufferSize - 1),
              "the reader's search reaches a marker at the latest offset the packer allows");

namespace {

// Largest i with base[i] <= v, by binary search over an increasing table.
uint32_t SlotOf(const uint32_t* base, uint32_t count, uint32_t v) {
    uint32_t lo = 0, hi = count - 1;
    while (lo < hi) {
        uint32_t mid = (lo + hi + 1) / 2;
        if (base[mid] <= v)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

}  // namespace

uint32_t ShortSlot(uint32_t d) {
    return SlotOf(::ShortDistanceBase, kShortSlotCount, d);
}

}  // namespace pack
