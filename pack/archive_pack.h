// Writes a whole archive of a scanned tree to an open stream: marker, main
// header, the folders' entries, every file's header and packed data, and the
// end block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "pack/tree_scan.h"

namespace pack {

// The reader keeps file positions in signed 32-bit numbers: no byte of the
// file that carries the archive, setup stub included, may lie beyond this.
constexpr uint64_t kMaxFileBytes = 0x7FFFFFFF;

struct PackOptions {
    int level;  // 0 stores every file; 1 (fast) to 5 (best)
    bool solid;
    uint64_t startOffset = 0;            // bytes in front of the archive (the setup stub)
    uint64_t fileLimit = kMaxFileBytes;  // the whole file may not grow beyond this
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
// archive's marker goes (behind a stub, for a self-extracting file). The
// write stops with an error before the file would pass options.fileLimit.
bool WriteArchive(FILE* out, const TreeListing& listing, const PackOptions& options, ProgressFn progress,
                  void* user, std::string* error);

}  // namespace pack
