// Checks that a setup stub can carry an appended archive: the reader searches
// the stub for a marker, so the stub itself must not look like an archive,
// and the appended marker must lie within the bytes that search covers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

// The appended marker may start at this file offset at the latest.
constexpr size_t kLastMarkerOffset = 249996;

// Reads a stub that is a regular file; false with a one-line message naming
// the path otherwise.
bool ReadStub(const std::string& path, std::vector<uint8_t>* stub, std::string* error);
// False with a message when the bytes are not a PE image: "MZ", a PE header
// offset at 0x3C that lies inside the file, and "PE\0\0" there.
bool CheckPeImage(const std::vector<uint8_t>& stub, std::string* error);
// True when a PE image carries an Authenticode signature (its certificate
// table is not empty). Appending the archive breaks such a signature: the
// finished setup is what must be signed.
bool StubCarriesSignature(const std::vector<uint8_t>& stub);
// False with a one-line message when the stub cannot carry the archive
// (not a PE image, or one the setup would misread).
bool CheckStub(const std::vector<uint8_t>& stub, std::string* error);

}  // namespace pack
