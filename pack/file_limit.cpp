/*
 * Computes a lower bound on the output file's size from the listing and options, and refuses
 * packing when even that bound exceeds options.fileLimit.
 */
#include "pack/file_limit.h"

namespace pack {

uint64_t LeastFileSize(const TreeListing& listing, const PackOptions& options) {
    constexpr uint64_t kMarkerAndMainHeader = 7 + 13;
    constexpr uint64_t kFileHeaderFixed = 32;
    constexpr uint64_t kBlockHeaderFixed = 7;
    // With no stub and one folder-less file named "a" at level 1, the bound comes to 0 + 20 + 7 +
    // (32 + 1) = 60 bytes.
    uint64_t size = options.startOffset + kMarkerAndMainHeader + kBlockHeaderFixed;
    for (const TreeEntry& e : listing.folders) size += kFileHeaderFixed + e.name.size();
    for (const TreeEntry& e : listing.files) {
        size += kFileHeaderFixed + e.name.size();
        // Only stored data is known ahead; compressed data adds nothing to the bound.
        if (options.level <= 0) size += e.size;
    }
    return size;
}

bool CheckFileLimit(const TreeListing& listing, const PackOptions& options, std::string* error) {
    uint64_t least = LeastFileSize(listing, options);
    // A bound exactly equal to the limit still passes.
    if (least <= options.fileLimit) return true;
    *error = "the file would take at least " + std::to_string(least) + " bytes (" +
             std::to_string(options.startOffset) + " of them the stub), beyond " +
             std::to_string(options.fileLimit) + ", the last position the setup can read";
    return false;
}

}  // namespace pack
