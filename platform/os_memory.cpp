// Heap blocks for the portable code, the same on every system. A test can
// make the next allocations fail, to see that each becomes a result code.
#include <cstdlib>

#include "platform/os.h"

namespace {

// Allocations still allowed before every further one fails; negative: no limit.
int32_t allowedAllocations = -1;

}  // namespace

void* OsAllocateZeroed(size_t size) {
    if (allowedAllocations == 0) {
        return nullptr;
    }
    if (allowedAllocations > 0) {
        --allowedAllocations;
    }
    return calloc(1, size);
}

void OsRelease(void* block) {
    free(block);
}

void OsLimitAllocations(int32_t count) {
    allowedAllocations = count;
}
