// Writes a whole archive of a scanned tree to an open stream: marker, main
// header, the folders' entries, every file's header and packed data, and the
// end block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "pack/tree_scan.h"

namespace pack {

struct PackOptions {
    int level;   // 0 stores every file; 1 (fast) to 5 (best)
    bool solid;
};

struct PackProgress {
    uint32_t filesDone;
    uint32_t filesTotal;
    uint64_t bytesIn;
    uint64_t bytesTotal;
    uint64_t bytesOut;
};

typedef void (*ProgressFn)(void* user, const PackProgress& progress);

// Returns false with a one-line message in *error. `out` stands where the
// archive's marker goes (behind a stub, for a self-extracting file).
bool WriteArchive(FILE* out, const TreeListing& listing, const PackOptions& options,
                  ProgressFn progress, void* user, std::string* error);

}  // namespace pack
