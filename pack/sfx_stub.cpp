/*
 * Checks whether a PE file can carry an appended archive and reports why not. ReadStub loads the
 * file but stops a little past kLastMarkerOffset. CheckStub then runs CheckPeImage, the size limit
 * and the two marker scans in that order, and returns at the first failure with its message.
 * StubCarriesSignature depends on CheckPeImage to bound the DOS and PE headers, then reads the
 * certificate-table entry of the optional header. Every multi-byte header field is read
 * little-endian through Le32At.
 */
#include "pack/sfx_stub.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "archive/format.h"

namespace pack {

namespace {

// Tests each offset with at least 10 bytes from it: the marker bytes must start there, and byte 9
// from that offset must hold the main-header type.
bool HoldsArchiveMarker(const std::vector<uint8_t>& stub) {
    for (size_t i = 0; i + 10 <= stub.size(); i++) {
        if (std::memcmp(stub.data() + i, kMarkerBytes, kMarkerSize) == 0 && stub[i + 9] == kMainHeaderType) {
            return true;
        }
    }
    return false;
}

// The old-marker scan runs only when the signature bytes sit at their fixed offset, and a stub too
// short to hold them is not rejected here.
bool HoldsOldMarker(const std::vector<uint8_t>& stub) {
    if (stub.size() < kSfxSignatureOffset + sizeof kSfxSignatureBytes ||
        std::memcmp(stub.data() + kSfxSignatureOffset, kSfxSignatureBytes, sizeof kSfxSignatureBytes) != 0) {
        return false;
    }
    for (size_t i = 0; i + sizeof kOldMarkerBytes <= stub.size(); i++) {
        if (std::memcmp(stub.data() + i, kOldMarkerBytes, sizeof kOldMarkerBytes) == 0) return true;
    }
    return false;
}

// Little-endian read; the caller keeps at + 4 within the buffer.
uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

bool StubCarriesSignature(const std::vector<uint8_t>& stub) {
    std::string ignored;
    if (!CheckPeImage(stub, &ignored)) return false;
    constexpr size_t kCoffHeaderSize = 20;
    constexpr uint32_t kSecurityDirectory = 4;  // the certificate table
    // CheckPeImage has already bounded the PE header offset; the optional header follows the
    // 4-byte PE signature and the COFF header. Example: a PE header at 0x80 puts the optional
    // header at 0x98, a PE32 data directory at 0xF8, the certificate entry at 0x118 and its size
    // field at 0x11C.
    size_t optional = Le32At(stub, 0x3C) + 4 + kCoffHeaderSize;
    if (optional + 2 > stub.size()) return false;
    uint32_t magic = static_cast<uint32_t>(stub[optional] | (stub[optional + 1] << 8));
    if (magic != 0x10B && magic != 0x20B) return false;           // no optional header to read
    size_t directories = optional + (magic == 0x20B ? 112 : 96);  // PE32+ or PE32
    size_t entry = directories + kSecurityDirectory * 8;
    if (entry + 8 > stub.size()) return false;
    // Each directory entry is an address followed by a size, and a nonzero size means a
    // certificate table is present.
    return Le32At(stub, entry + 4) != 0;
}

bool CheckPeImage(const std::vector<uint8_t>& stub, std::string* error) {
    constexpr size_t kHeaderOffsetField = 0x3C;
    constexpr size_t kDosHeaderSize = 0x40;
    constexpr size_t kCoffHeaderSize = 20;
    if (stub.size() < kDosHeaderSize || stub[0] != 'M' || stub[1] != 'Z') {
        *error = "is not a Windows executable: it does not start with \"MZ\"";
        return false;
    }
    uint32_t peOffset = Le32At(stub, kHeaderOffsetField);
    // The offset > size test comes before the subtraction so that it cannot wrap; 24 bytes must
    // remain for the signature and the COFF header.
    if (peOffset < kDosHeaderSize || peOffset % 4 != 0 || peOffset > stub.size() ||
        stub.size() - peOffset < 4 + kCoffHeaderSize) {
        *error = "is not a Windows executable: its PE header offset " + std::to_string(peOffset) +
                 " lies outside the file";
        return false;
    }
    if (std::memcmp(stub.data() + peOffset, "PE\0\0", 4) != 0) {
        *error = "is not a Windows executable: no \"PE\\0\\0\" at its PE header offset " +
                 std::to_string(peOffset);
        return false;
    }
    return true;
}

bool ReadStub(const std::string& path, std::vector<uint8_t>* stub, std::string* error) {
    struct stat st;
    // stat lets directories and devices be rejected before they are opened.
    if (::stat(path.c_str(), &st) != 0) {
        *error = path + ": cannot open the stub";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = path + ": the stub is not a regular file";
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = path + ": cannot open the stub";
        return false;
    }
    // Appends to *stub in 64 KiB reads and stops once it passes kLastMarkerOffset, so an oversized
    // stub is read only in part and CheckStub then rejects it as too large.
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        stub->insert(stub->end(), buffer, buffer + n);
        if (stub->size() > kLastMarkerOffset) break;
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        *error = path + ": cannot read the stub";
        return false;
    }
    return true;
}

bool CheckStub(const std::vector<uint8_t>& stub, std::string* error) {
    if (!CheckPeImage(stub, error)) return false;
    if (stub.size() > kLastMarkerOffset) {
        *error =
            "stub too large: the archive would start beyond file offset 249996, where the setup no longer "
            "finds it";
        return false;
    }
    if (HoldsArchiveMarker(stub)) {
        *error =
            "stub already holds an archive marker followed by a main header; the setup would find that one "
            "first";
        return false;
    }
    if (HoldsOldMarker(stub)) {
        *error =
            "stub has \"RSFX\" at offset 28 and holds \"RE~^\"; the setup would take it for an older archive";
        return false;
    }
    return true;
}

}  // namespace pack
