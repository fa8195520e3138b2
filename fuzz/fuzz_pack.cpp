// Fuzz target: the packer's round trip. The input becomes one to three files
// packed as one solid stream at a level from 1 to 5; every member must then
// decode through our decoder to exactly its file, with its checksum.
// Input layout:
//   byte 0     bits 0..2: level (1..5), bits 3..4: number of files - 1
//   bytes 1..  the files' bytes, split in equal parts
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/checksum.h"
#include "archive/context.h"
#include "archive/run.h"
#include "pack/pack_stream.h"
#include "unpack/lz.h"

namespace {

uint32_t Crc32Of(const ExtractionContext* ctx, const uint8_t* data, size_t size) {
    return ~Crc32Update(ctx, kCrc32Seed, data, size);
}

// Decodes one member's packed bytes into memory.
std::vector<uint8_t> Decode(ExtractionContext* ctx, uint8_t* window, const std::vector<uint8_t>& packed,
                            size_t unpackedSize, uint32_t solid) {
    FILE* in = packed.empty() ? fopen("/dev/null", "rb")
                              : fmemopen(const_cast<uint8_t*>(packed.data()), packed.size(), "rb");
    char* text = nullptr;
    size_t textSize = 0;
    FILE* out = open_memstream(&text, &textSize);
    if (in == nullptr || out == nullptr) {
        abort();
    }
    ctx->inputStream = in;
    ctx->outputStream = out;
    ctx->packedLeft = static_cast<int32_t>(packed.size());
    ctx->unpackedLeft = static_cast<int32_t>(unpackedSize);
    ctx->dataChecksum = kCrc32Seed;
    UnpackMember(ctx, window, solid);
    fclose(out);
    fclose(in);
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(text), reinterpret_cast<uint8_t*>(text) + textSize);
    free(text);
    return bytes;
}

pack::PackStream* StreamForLevel(int level) {
    // The match finder's buffers are large: one stream per level is kept.
    static pack::PackStream* streams[pack::kMaxLevel + 1] = {};
    if (streams[level] == nullptr) {
        streams[level] = new pack::PackStream();
        pack::InitPackStream(streams[level], level);
    }
    return streams[level];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    int level = 1 + (data[0] & 7) % pack::kMaxLevel;
    size_t files = 1 + ((data[0] >> 3) & 3) % 3;
    const uint8_t* body = data + 1;
    size_t bodySize = size - 1;
    size_t part = bodySize / files;

    pack::PackStream* s = StreamForLevel(level);
    pack::StartStream(s);
    for (size_t f = 0; f < files; f++) {
        size_t length = f == files - 1 ? bodySize - part * f : part;
        pack::AddMemberData(s, body + part * f, length);
        pack::EndMember(s);
    }
    pack::FinishStream(s);

    ExtractionContext* ctx = CreateRun(nullptr);
    uint8_t* window = static_cast<uint8_t*>(calloc(kWindowSize, 1));
    if (ctx == nullptr || window == nullptr) {
        abort();
    }
    ctx->formatGeneration = kGenerationRar;
    std::vector<uint8_t> packed;
    size_t f = 0;
    for (; pack::TakeMember(s, &packed); f++) {
        size_t length = f == files - 1 ? bodySize - part * f : part;
        std::vector<uint8_t> got = Decode(ctx, window, packed, length, f == 0 ? 0 : kFlagSolid);
        if (got.size() != length || (length > 0 && memcmp(got.data(), body + part * f, length) != 0) ||
            ctx->dataChecksum != ~Crc32Of(ctx, body + part * f, length)) {
            abort();
        }
    }
    if (f != files) {
        abort();
    }
    free(window);
    FreeRun(ctx);
    return 0;
}
