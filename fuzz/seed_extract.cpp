// Builds the decoder's seed corpus from real archives: for every compressed
// member it writes one file in the decoder target's input layout (unpacked
// size, flag byte 0, the member's packed bytes). Members that continue a
// solid stream decode to other bytes on their own, but still make good seeds.
//
// Usage: seed_extract OUTPUT_FOLDER ARCHIVE...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/context.h"
#include "archive/run.h"
#include "archive/stream.h"

namespace {

// Seeds stay below libFuzzer's usual input sizes; a longer member is cut.
constexpr uint32_t kMaxSeedPacked = 64 * 1024;

bool WriteSeed(const std::string& path, const FileHeader& f, const std::vector<uint8_t>& packed) {
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    uint8_t head[5] = {static_cast<uint8_t>(f.UNP_SIZE), static_cast<uint8_t>(f.UNP_SIZE >> 8),
                       static_cast<uint8_t>(f.UNP_SIZE >> 16), static_cast<uint8_t>(f.UNP_SIZE >> 24), 0};
    bool ok = fwrite(head, 1, sizeof head, out) == sizeof head &&
              fwrite(packed.data(), 1, packed.size(), out) == packed.size();
    return fclose(out) == 0 && ok;
}

// Returns the number of seeds written, or -1 when the archive cannot be read.
int ExtractSeeds(const char* archive, const std::string& outDir, int firstIndex) {
    ExtractionContext* ctx = CreateRun(archive);
    if (ctx == nullptr) {
        return -1;
    }
    int written = -1;
    if (OpenRun(ctx) != kArchiveNone) {
        written = 0;
        while (NextMember(ctx)) {
            const FileHeader& f = ctx->fileHeader;
            bool compressed = f.METHOD != kMethodStored && f.UNP_VER >= kFirstDecodedVersion &&
                              f.UNP_VER <= kMaxUnpackVersion && f.PACK_SIZE > 0;
            if (compressed) {
                uint32_t take = f.PACK_SIZE < kMaxSeedPacked ? f.PACK_SIZE : kMaxSeedPacked;
                std::vector<uint8_t> packed(take);
                SeekStream(ctx->archiveStream, ctx->nextBlock - static_cast<int32_t>(f.PACK_SIZE),
                           kSeekFromStart);
                packed.resize(ReadBytes(ctx->archiveStream, packed.data(), take));
                std::string path = outDir + "/member-" + std::to_string(firstIndex + written);
                if (WriteSeed(path, f, packed)) {
                    written++;
                }
            }
            SeekStream(ctx->archiveStream, ctx->nextBlock, kSeekFromStart);
        }
    }
    FreeRun(ctx);
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s OUTPUT_FOLDER ARCHIVE...\n", argv[0]);
        return 2;
    }
    int total = 0;
    for (int i = 2; i < argc; i++) {
        int n = ExtractSeeds(argv[i], argv[1], total);
        if (n > 0) {
            total += n;
        }
        printf("%s: %d decoder seeds\n", argv[i], n < 0 ? 0 : n);
    }
    return total > 0 ? 0 : 1;
}
