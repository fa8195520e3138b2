#include "pack/archive_headers.h"

#include "archive/checksum.h"
#include "archive/context.h"
#include "archive/format.h"

namespace pack {

namespace {

constexpr uint8_t kMainType = 0x73;
constexpr uint8_t kFileType = 0x74;
constexpr uint16_t kEndFlags = 0x4000;

// The tables of the CRC-32 update, built once. Headers and data share the
// decoder's update: member data and the whole archive run to tens of
// megabytes for a large folder, which it folds where the CPU can and takes
// through eight slice tables otherwise; the tables live in a context.
const ExtractionContext* CrcContext() {
    static const ExtractionContext* const ctx = [] {
        ExtractionContext* built = new ExtractionContext();
        BuildCrc32Table(built);
        return built;
    }();
    return ctx;
}

void Put16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Fills in HEAD_CRC of the header that starts at `start`.
void SealHeader(std::vector<uint8_t>* out, size_t start) {
    uint16_t crc = HeaderCrc(out->data() + start + 2, out->size() - start - 2);
    (*out)[start] = static_cast<uint8_t>(crc);
    (*out)[start + 1] = static_cast<uint8_t>(crc >> 8);
}

}  // namespace

uint16_t HeaderCrc(const uint8_t* fromType, size_t n) {
    return static_cast<uint16_t>(~Crc32Update(CrcContext(), kCrc32Seed, fromType, n));
}

uint32_t DataCrc(uint32_t crc, const uint8_t* data, size_t n) {
    return ~Crc32Update(CrcContext(), ~crc, data, n);
}

void AppendMarker(std::vector<uint8_t>* out) {
    out->insert(out->end(), kMarkerBytes, kMarkerBytes + kMarkerSize);
}

void AppendMainHeader(std::vector<uint8_t>* out, bool solid) {
    size_t start = out->size();
    Put16(out, 0);
    out->push_back(kMainType);
    Put16(out, solid ? kMainFlagSolid : 0);
    Put16(out, 13);
    Put16(out, 0);  // RESERVED1
    Put32(out, 0);  // RESERVED2
    SealHeader(out, start);
}

void AppendFileHeader(std::vector<uint8_t>* out, const FileHeaderFields& f) {
    size_t start = out->size();
    Put16(out, 0);
    out->push_back(kFileType);
    Put16(out, f.flags);
    Put16(out, static_cast<uint32_t>(32 + f.name.size()));
    Put32(out, f.packSize);
    Put32(out, f.unpSize);
    out->push_back(kHostWin32);
    Put32(out, f.fileCrc);
    Put32(out, f.ftime);
    out->push_back(kUnpackVersion);
    out->push_back(f.method);
    Put16(out, static_cast<uint32_t>(f.name.size()));
    Put32(out, f.attr);
    out->insert(out->end(), f.name.begin(), f.name.end());
    SealHeader(out, start);
}

void AppendEndBlock(std::vector<uint8_t>* out, uint32_t archiveCrc) {
    size_t start = out->size();
    Put16(out, 0);
    out->push_back(kEndBlockType);
    Put16(out, kEndFlags);
    Put16(out, kEndBlockWithChecksumSize);
    Put32(out, kEndBlockChecksumTag);
    Put32(out, archiveCrc);
    SealHeader(out, start);
}

}  // namespace pack
