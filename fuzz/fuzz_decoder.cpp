// Fuzz target: the RAR 2.0 decoder on raw packed bytes, without any archive
// around them. Input layout:
//   bytes 0..3  unpacked size of the first member (little-endian, bounded)
//   byte  4     bit 0: a second member follows, bit 1: a third one,
//               bit 2: the later members are not solid, bit 3: the fast
//               decoder runs the portable form of its fast step loop rather
//               than the one chosen for the CPU
//   the rest    packed data; with further members it is split in equal parts
// Output goes to the counting sink, so it is checksummed but not stored.
// Every member is decoded twice, by the fast decoder and by the plain
// reference decoder, each with its own context; any difference in the output
// (its checksum and count), the window or the state that carries over aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/checksum.h"
#include "archive/context.h"
#include "archive/run.h"
#include "reference/reference_decoder.h"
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
                  uint32_t unpackedSize, uint32_t solid, bool fast) {
    FILE* stream = size > 0 ? fmemopen(const_cast<uint8_t*>(packed), size, "rb") : fopen("/dev/null", "rb");
    if (stream == nullptr) {
        return;
    }
    ctx->inputStream = stream;
    ctx->packedLeft = static_cast<int32_t>(size);
    ctx->unpackedLeft = static_cast<int32_t>(unpackedSize);
    ctx->dataChecksum = kCrc32Seed;
    ctx->unpackedCount = 0;
    if (fast) {
        UnpackMember(ctx, window, solid);
    } else {
        reference::UnpackMember(ctx, window, solid);
    }
    // The sink can never receive more than the size plus one final match and
    // the bytes of a window that wraps around within the flush margin.
    if (ctx->unpackedCount > static_cast<uint64_t>(unpackedSize) + 1024) {
        abort();
    }
    fclose(stream);
    ctx->inputStream = nullptr;
}

struct Decoder {
    ExtractionContext* ctx;
    uint8_t* window;
};

bool NewDecoder(Decoder* d) {
    d->ctx = CreateRun(nullptr);
    d->window = static_cast<uint8_t*>(calloc(kWindowSize, 1));
    if (d->ctx == nullptr || d->window == nullptr) {
        return false;
    }
    d->ctx->formatGeneration = kGenerationRar;
    d->ctx->countingSink = 1;
    d->ctx->windowBuffer = d->window;
    return true;
}

void FreeDecoder(Decoder* d) {
    FreeRun(d->ctx);  // releases the window too
}

// What a member leaves behind must be the same for both decoders.
void RequireSameState(const Decoder& a, const Decoder& b) {
    const DecoderState& x = a.ctx->decoder;
    const DecoderState& y = b.ctx->decoder;
    bool same = a.ctx->dataChecksum == b.ctx->dataChecksum && a.ctx->unpackedCount == b.ctx->unpackedCount &&
                a.ctx->unpackedLeft == b.ctx->unpackedLeft && x.writePos == y.writePos &&
                x.flushedPos == y.flushedPos && x.inputPos == y.inputPos && x.inputBit == y.inputBit &&
                x.inputValid == y.inputValid && x.lastPeek == y.lastPeek && x.lastSymbol == y.lastSymbol &&
                x.previousMatchDistance == y.previousMatchDistance &&
                x.previousMatchLength == y.previousMatchLength && x.recentCount == y.recentCount &&
                memcmp(x.recentDistances, y.recentDistances, sizeof x.recentDistances) == 0 &&
                memcmp(x.previousLengths, y.previousLengths, kSavedLengthCount) == 0 &&
                x.audioFlag == y.audioFlag && x.channelCount == y.channelCount &&
                memcmp(a.window, b.window, kWindowSize) == 0;
    if (!same) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) {
        return 0;
    }
    Decoder fast = {nullptr, nullptr};
    Decoder plain = {nullptr, nullptr};
    if (!NewDecoder(&fast) || !NewDecoder(&plain)) {
        FreeDecoder(&fast);
        FreeDecoder(&plain);
        return 0;
    }

    uint32_t firstSize = Le32(data) % (kMaxUnpackedSize + 1);
    uint8_t flags = data[4];
    ChooseFastLoop((flags & 8) ? kFastLoopPortable : kFastLoopAuto);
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
        uint32_t solid = m == 0 ? 0 : laterSolid;
        DecodeMember(fast.ctx, fast.window, packed + offset, length, unpackedSize, solid, true);
        DecodeMember(plain.ctx, plain.window, packed + offset, length, unpackedSize, solid, false);
        RequireSameState(fast, plain);
    }
    FreeDecoder(&fast);
    FreeDecoder(&plain);
    return 0;
}
