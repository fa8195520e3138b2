// The 2 GiB bound on the file that carries the archive, checked before
// anything is written from what is known in advance.
#pragma once

#include <cstdint>
#include <string>

#include "pack/archive_pack.h"
#include "pack/tree_scan.h"

namespace pack {
// The size the file will have at least: stub, marker, main header, every
// entry's header and the end block's fixed part, plus, when every file is
// stored (level 0), all their data. Compressed data is not known before it
// is written; WriteArchive checks that while writing.
uint64_t LeastFileSize(const TreeListing& listing, const PackOptions& options);

// False with a one-line message when the file cannot stay within
// options.fileLimit whatever the packed data comes to.
bool CheckFileLimit(const TreeListing& listing, const PackOptions& options, std::string* error);

}  // namespace pack
