// Helpers shared by the fuzz targets: the input as a temporary file, a fresh
// scratch folder per run and its removal. Everything lives under /dev/shm
// (or /tmp when that is missing) so that the runs stay cheap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport {

// A private folder for this process, created on first use.
const std::string& ScratchRoot();

// Writes the bytes to a file inside the scratch root and returns its path.
std::string WriteInputFile(const uint8_t* data, size_t size);

// Creates an empty folder inside the scratch root for one install run.
std::string MakeDestinationFolder();

// Removes a folder tree, also when a run took away its write permissions.
void RemoveTree(const std::string& path);

}  // namespace fuzzsupport
