// Fuzz target: the RAR 2.0 decoder on raw packed bytes, without any archive
// around them. Input layout:
//   bytes 0..3  unpacked size of the first member (little-endian, bounded)
//   byte  4     bit 0: a second member follows, bit 1: a third one,
//               bit 2: the later members are not solid
//   the rest    packed data; with further members it is split in equal parts
// Output goes to the counting sink, so it is checksummed but not stored.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "archive/checksum.h"
#include "archive/context.h"
#include "unpack/lz.h"

namespace {

// Large enough for several window wraps, small enough to keep a run fast.
constexpr uint32_t kMaxUnpackedSize = 3u << 19;  // 1.5 MiB

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One member: its packed bytes come from a memory stream, as they would come
// from the archive stream.
void DecodeMember(ExtractionContext* ctx, uint8_t* window, const uint8_t* packed, size_t size,
                  uint32_t unpackedSize, uint32_t solid) {
    FILE* stream = size > 0 ? fmemopen(const_cast<uint8_t*>(packed), size, "rb")
                            : fopen("/dev/null", "rb");
    if (stream == nullptr) {
        return;
    }
    ctx->inputStream = stream;
    ctx->packedLeft = static_cast<int32_t>(size);
    ctx->unpackedLeft = static_cast<int32_t>(unpackedSize);
    ctx->dataChecksum = kCrc32Seed;
    ctx->unpackedCount = 0;
    UnpackMember(ctx, window, solid);
    // The sink can never receive more than the size plus one final match and
    // the bytes of a window that wraps around within the flush margin.
    if (ctx->unpackedCount > static_cast<uint64_t>(unpackedSize) + 1024) {
        abort();
    }
    fclose(stream);
    ctx->inputStream = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) {
        return 0;
    }
    ExtractionContext* ctx = static_cast<ExtractionContext*>(calloc(1, sizeof(ExtractionContext)));
    uint8_t* window = static_cast<uint8_t*>(calloc(kWindowSize, 1));
    if (ctx == nullptr || window == nullptr) {
        free(ctx);
        free(window);
        return 0;
    }
    AttachChannelTables(ctx);
    BuildCrc32Table(ctx);
    ctx->formatGeneration = kGenerationRar;
    ctx->countingSink = 1;
    ctx->windowBuffer = window;

    uint32_t firstSize = Le32(data) % (kMaxUnpackedSize + 1);
    uint8_t flags = data[4];
    const uint8_t* packed = data + 5;
    size_t packedSize = size - 5;
    int members = 1 + (flags & 1) + ((flags >> 1) & 1);
    uint32_t laterSolid = (flags & 4) ? 0 : kFlagSolid;
    size_t part = packedSize / static_cast<size_t>(members);

    for (int m = 0; m < members; m++) {
        size_t offset = part * static_cast<size_t>(m);
        size_t length = m == members - 1 ? packedSize - offset : part;
        // Later members take their sizes from the first, scaled, so that each
        // input tries a spread of sizes.
        uint32_t unpackedSize = m == 0 ? firstSize : (firstSize >> m) + static_cast<uint32_t>(m);
        DecodeMember(ctx, window, packed + offset, length, unpackedSize, m == 0 ? 0 : laterSolid);
    }
    free(window);
    free(ctx);
    return 0;
}
