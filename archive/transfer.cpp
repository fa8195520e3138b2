// Moves a member's bytes: packed bytes in from the archive (never past the
// member's own), unpacked bytes out to the destination or the counting sink,
// with the running data checksum over what was actually taken.
#include "archive/transfer.h"

#include "archive/checksum.h"
#include "archive/context.h"
#include "archive/stream.h"
#include "platform/os.h"

uint32_t ReadPackedData(ExtractionContext* ctx, uint8_t* buffer, uint32_t count) {
    uint32_t total = 0;
    while (count > 0) {
        // Signed comparison: a packedLeft of 0 or less allows nothing more.
        int64_t n = static_cast<int64_t>(count);
        if (n > ctx->packedLeft) {
            n = ctx->packedLeft;
        }
        // Without a stream to read from there is nothing to hand out. (A run
        // sets inputStream to the archive stream before each member.)
        if (ctx->inputStream == nullptr) {
            return 0;
        }
        if (n <= 0) {
            break;
        }
        uint32_t r =
            static_cast<uint32_t>(ReadBytes(ctx->inputStream, buffer + total, static_cast<size_t>(n)));
        total += r;
        count -= r;
        ctx->packedLeft -= static_cast<int32_t>(r);
        if (ctx->packedLeft <= 0 || r == 0) {
            break;
        }
    }
    return total;
}

uint32_t WriteUnpackedData(ExtractionContext* ctx, const uint8_t* data, uint32_t count) {
    uint32_t written;
    if (ctx->outputStream == nullptr && ctx->countingSink != 0) {
        // Test mode: the sink takes every byte, so the checksum sees them all.
        written = count;
        ctx->unpackedCount += count;
    } else {
        written = static_cast<uint32_t>(WriteBytes(ctx->outputStream, data, count));
    }
    if (ctx->skipMode == 0) {
        int kind = ctx->formatGeneration == kGenerationOld ? kChecksumOld : kChecksumCrc32;
        ctx->dataChecksum = ChecksumUpdate(ctx, ctx->dataChecksum, data, written, kind);
    }
    return written;
}

// Copies until the packed data is used up; bytes beyond the unpacked size are
// read but not written.
int CopyStoredMember(ExtractionContext* ctx) {
    uint8_t* chunk = static_cast<uint8_t*>(OsAllocateZeroed(kStoredChunkSize));
    if (chunk == nullptr) {
        return -1;
    }
    for (;;) {
        uint32_t r = ReadPackedData(ctx, chunk, kStoredChunkSize);
        if (r == 0) {
            break;
        }
        // A negative unpackedLeft (an unpacked size beyond the signed range)
        // writes nothing rather than a negative count.
        int64_t n = static_cast<int64_t>(r);
        if (n >= ctx->unpackedLeft) {
            n = ctx->unpackedLeft;
        }
        if (n < 0) {
            n = 0;
        }
        WriteUnpackedData(ctx, chunk, static_cast<uint32_t>(n));
        if (ctx->unpackedLeft >= 0) {
            ctx->unpackedLeft -= static_cast<int32_t>(n);
        }
    }
    OsRelease(chunk);
    return 0;
}
