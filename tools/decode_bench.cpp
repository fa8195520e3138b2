// decode_bench: the RAR 2.0 decoder alone, without the archive reader's file
// access. Reads the packed data of every decoded member of an archive into
// memory once, then decodes the whole member chain from memory several times
// into the counting sink (output checksummed, not stored) and prints the best
// pass for each form of the fast step loop. A measuring aid, not a test.
// Usage: decode_bench ARCHIVE [PASSES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/checksum.h"
#include "archive/context.h"
#include "archive/reader.h"
#include "archive/run.h"
#include "archive/stream.h"
#include "unpack/lz.h"

namespace {

struct Member {
    std::vector<uint8_t> packed;
    uint32_t unpackedSize;
    uint32_t solid;
    uint32_t fileCrc;
};

std::vector<Member> ReadMembers(const char* path) {
    std::vector<Member> members;
    ExtractionContext* ctx = CreateRun(path);
    if (ctx == nullptr || OpenRun(ctx) == kArchiveNone) {
        if (ctx != nullptr) FreeRun(ctx);
        return members;
    }
    while (NextMember(ctx)) {
        const FileHeader& f = ctx->fileHeader;
        if (f.METHOD != kMethodStored && f.UNP_VER >= kFirstDecodedVersion &&
            f.UNP_VER <= kMaxUnpackVersion && (f.ATTR & kAttrDirectory) == 0) {
            Member m;
            m.packed.resize(f.PACK_SIZE);
            SeekStream(ctx->archiveStream, ctx->nextBlock - static_cast<int32_t>(f.PACK_SIZE),
                       kSeekFromStart);
            m.packed.resize(ReadBytes(ctx->archiveStream, m.packed.data(), f.PACK_SIZE));
            m.unpackedSize = f.UNP_SIZE;
            m.solid = (f.HEAD_FLAGS & kFlagSolid) != 0 ? 1u : 0u;
            m.fileCrc = f.FILE_CRC;
            members.push_back(std::move(m));
        }
        SeekStream(ctx->archiveStream, ctx->nextBlock, kSeekFromStart);
    }
    FreeRun(ctx);
    return members;
}

// One pass over the chain; returns the members whose checksum failed.
int DecodeChain(const std::vector<Member>& members, uint64_t* bytes) {
    ExtractionContext* ctx = CreateRun(nullptr);
    uint8_t* window = static_cast<uint8_t*>(calloc(kWindowSize, 1));
    if (ctx == nullptr || window == nullptr) {
        fprintf(stderr, "decode_bench: out of memory\n");
        exit(1);
    }
    ctx->formatGeneration = kGenerationRar;
    ctx->countingSink = 1;
    ctx->windowBuffer = window;
    int failed = 0;
    *bytes = 0;
    for (const Member& m : members) {
        FILE* in = m.packed.empty() ? fopen("/dev/null", "rb")
                                    : fmemopen(const_cast<uint8_t*>(m.packed.data()), m.packed.size(), "rb");
        ctx->inputStream = in;
        ctx->packedLeft = static_cast<int32_t>(m.packed.size());
        ctx->unpackedLeft = static_cast<int32_t>(m.unpackedSize);
        ctx->dataChecksum = kCrc32Seed;
        ctx->unpackedCount = 0;
        UnpackMember(ctx, window, m.solid);
        if (~ctx->dataChecksum != m.fileCrc) failed++;
        *bytes += ctx->unpackedCount;
        fclose(in);
    }
    ctx->inputStream = nullptr;
    FreeRun(ctx);  // releases the window too
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: decode_bench ARCHIVE [PASSES]\n");
        return 2;
    }
    int passes = argc > 2 ? atoi(argv[2]) : 5;
    if (passes < 1) passes = 1;
    std::vector<Member> members = ReadMembers(argv[1]);
    if (members.empty()) {
        fprintf(stderr, "decode_bench: no decoded members in %s\n", argv[1]);
        return 1;
    }
    const struct {
        int form;
        const char* name;
    } forms[] = {{kFastLoopOff, "careful steps only"},
                 {kFastLoopPortable, "fast loop, portable"},
                 {kFastLoopBmi2, "fast loop, BMI2"}};
    int status = 0;
    for (const auto& f : forms) {
        if (ChooseFastLoop(f.form) != f.form) continue;
        double best = 0;
        uint64_t bytes = 0;
        for (int p = 0; p < passes; p++) {
            auto start = std::chrono::steady_clock::now();
            if (DecodeChain(members, &bytes) != 0) status = 1;
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (p == 0 || s < best) best = s;
        }
        printf("%-22s %zu members, %llu bytes: best %.1f ms, %.0f MB/s%s\n", f.name, members.size(),
               static_cast<unsigned long long>(bytes), best * 1000, bytes / best / 1e6,
               status != 0 ? " (CHECKSUM FAILURES)" : "");
    }
    return status;
}
