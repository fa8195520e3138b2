// Header checksums follow the format's rules as archivers apply them: the
// main header's covers its first 13 bytes from HEAD_TYPE on, a file header's
// its fixed part and name, other blocks their whole header, and the older
// sub-blocks their header and data. Where an archiver's rule covers the whole
// header instead, that form is accepted too.
#include "archive/block_check.h"

#include <climits>

#include "archive/checksum.h"
#include "archive/context.h"
#include "archive/stream.h"

namespace {

constexpr uint32_t kCrcChunkSize = 4096;

// Continues a running CRC-32 over length bytes of the archive file from
// offset. False when the file does not deliver them all.
bool StreamCrc(ExtractionContext* ctx, int32_t offset, uint32_t length, uint32_t* crc) {
    if (SeekStream(ctx->archiveStream, offset, kSeekFromStart) != 0) {
        return false;
    }
    uint8_t chunk[kCrcChunkSize];
    while (length > 0) {
        uint32_t want = length < kCrcChunkSize ? length : kCrcChunkSize;
        size_t got = ReadBytes(ctx->archiveStream, chunk, want);
        *crc = Crc32Update(ctx, *crc, chunk, got);
        if (got != want) {
            return false;
        }
        length -= want;
    }
    return true;
}

uint16_t HeaderCrcOf(uint32_t crc) {
    return static_cast<uint16_t>(~crc & 0xFFFF);
}

// HEAD_CRC of the block at blockStart against the rules above. The header
// bytes lie inside the file (checked before); the data is read only when the
// header alone does not match.
bool HeaderCrcMatches(ExtractionContext* ctx) {
    const FileHeader& f = ctx->fileHeader;
    int32_t from = ctx->blockStart + 2;
    uint32_t headerLength = f.HEAD_SIZE - 2u;
    uint32_t crc = kCrc32Seed;
    uint32_t covered = 0;
    if (f.HEAD_TYPE == kFileHeaderType) {
        covered = kFileHeaderFixedSize - 2u + f.NAME_SIZE;
        if (!StreamCrc(ctx, from, covered, &crc)) {
            return false;
        }
        if (HeaderCrcOf(crc) == f.HEAD_CRC) {
            return true;
        }
    }
    if (!StreamCrc(ctx, from + static_cast<int32_t>(covered), headerLength - covered, &crc)) {
        return false;
    }
    if (HeaderCrcOf(crc) == f.HEAD_CRC) {
        return true;
    }
    if (f.HEAD_TYPE == kFileHeaderType || !(f.HEAD_FLAGS & kFlagLongBlock)) {
        return false;
    }
    return StreamCrc(ctx, ctx->blockStart + f.HEAD_SIZE, f.PACK_SIZE, &crc) && HeaderCrcOf(crc) == f.HEAD_CRC;
}

// The layout checks of a block; returns the reason it fails, or null.
const char* BlockLayoutFault(const ExtractionContext* ctx) {
    const FileHeader& f = ctx->fileHeader;
    bool isLong = (f.HEAD_FLAGS & kFlagLongBlock) != 0;
    if (static_cast<int64_t>(ctx->blockStart) + f.HEAD_SIZE > ctx->fileSize) {
        return "the archive ends inside a block header";
    }
    if (isLong && f.HEAD_SIZE < kLongBlockHeaderSize) {
        return "a block header is too small for its fields";
    }
    if (ctx->nextBlock > ctx->fileSize) {
        return "the archive ends inside a block's data";
    }
    if (f.HEAD_TYPE != kFileHeaderType) {
        return nullptr;
    }
    if (f.HEAD_SIZE < kFileHeaderFixedSize + static_cast<uint32_t>(f.NAME_SIZE)) {
        return "a member's name reaches beyond its header";
    }
    // The data lies directly before the next block; without a long block
    // there is no room for any behind the header.
    if (!isLong && f.PACK_SIZE != 0) {
        return "a member's data overlaps its header";
    }
    return nullptr;
}

}  // namespace

void MarkDamaged(ExtractionContext* ctx, int32_t offset, const char* reason) {
    if (ctx->damageReason == nullptr) {
        ctx->damageReason = reason;
        ctx->damageOffset = offset;
    }
}

void MeasureArchiveFile(ExtractionContext* ctx) {
    int32_t here = StreamPosition(ctx->archiveStream);
    int32_t size = -1;
    if (SeekStream(ctx->archiveStream, 0, kSeekFromEnd) == 0) {
        size = StreamPosition(ctx->archiveStream);
    }
    ctx->fileSize = size < 0 ? INT32_MAX : size;
    SeekStream(ctx->archiveStream, here < 0 ? 0 : here, kSeekFromStart);
}

bool CheckMainHeader(ExtractionContext* ctx) {
    int32_t here = StreamPosition(ctx->archiveStream);
    int32_t start = ctx->archiveStart + static_cast<int32_t>(kMarkerSize);
    const MainHeader& m = ctx->mainHeader;
    bool sound = false;
    if (ctx->formatGeneration == kGenerationOld) {
        // The 13 bytes were read at the older marker itself, which has no
        // main header of this layout to verify: only its size is checked.
        start = ctx->archiveStart;
    }
    if (m.HEAD_SIZE < kMainHeaderSize || static_cast<int64_t>(start) + m.HEAD_SIZE > ctx->fileSize) {
        MarkDamaged(ctx, start, "the archive ends inside its main header");
    } else if (ctx->formatGeneration == kGenerationOld) {
        sound = true;
    } else {
        uint32_t crc = kCrc32Seed;
        bool read = StreamCrc(ctx, start + 2, kMainHeaderSize - 2u, &crc);
        sound = read && HeaderCrcOf(crc) == m.HEAD_CRC;
        if (read && !sound) {
            read = StreamCrc(ctx, start + static_cast<int32_t>(kMainHeaderSize),
                             m.HEAD_SIZE - kMainHeaderSize, &crc);
            sound = read && HeaderCrcOf(crc) == m.HEAD_CRC;
        }
        if (!sound) {
            MarkDamaged(ctx, start, "main header checksum mismatch");
        }
    }
    SeekStream(ctx->archiveStream, here, kSeekFromStart);
    return sound;
}

bool CheckBlock(ExtractionContext* ctx, uint32_t bytesRead) {
    const char* fault = BlockLayoutFault(ctx);
    if (fault == nullptr && !HeaderCrcMatches(ctx)) {
        fault = "block header checksum mismatch";
    }
    if (fault != nullptr) {
        MarkDamaged(ctx, ctx->blockStart, fault);
        return false;
    }
    if (ctx->fileHeader.HEAD_TYPE != kEndBlockType) {
        AdvanceArchiveChecksum(ctx);
    }
    return SeekStream(ctx->archiveStream, ctx->blockStart + static_cast<int32_t>(bytesRead),
                      kSeekFromStart) == 0;
}

void TakeEndBlock(ExtractionContext* ctx) {
    const FileHeader& f = ctx->fileHeader;
    ctx->endBlockStart = ctx->blockStart;
    // ReadHeaderRecord put the bytes at offsets 7 and 11 into PACK_SIZE and
    // UNP_SIZE; in the end block they are the tag and the checksum.
    ctx->hasArchiveChecksum = f.HEAD_SIZE >= kEndBlockWithChecksumSize && f.PACK_SIZE == kEndBlockChecksumTag;
    ctx->archiveChecksum = ctx->hasArchiveChecksum ? f.UNP_SIZE : 0;
}

void TakeEndOfFile(ExtractionContext* ctx) {
    if (ctx->archiveKind == kArchiveSelfExtracting) {
        MarkDamaged(ctx, ctx->blockStart, "the archive ends without its end block");
    }
}

namespace {

// Takes `crc`, the checksum of the archive's bytes in front of `from`, on
// over the rest in front of the end block, compares it with the end block's
// and records damage when they differ. The stream is left where it stood.
bool MatchArchiveChecksum(ExtractionContext* ctx, int32_t from, uint32_t crc) {
    int32_t here = StreamPosition(ctx->archiveStream);
    uint32_t length = static_cast<uint32_t>(ctx->endBlockStart - from);
    bool sound = StreamCrc(ctx, from, length, &crc) && ~crc == ctx->archiveChecksum;
    if (!sound) {
        MarkDamaged(ctx, ctx->endBlockStart, "archive checksum mismatch");
    }
    SeekStream(ctx->archiveStream, here, kSeekFromStart);
    return sound;
}

}  // namespace

bool VerifyArchiveChecksum(ExtractionContext* ctx) {
    return !ctx->hasArchiveChecksum || MatchArchiveChecksum(ctx, ctx->archiveStart, kCrc32Seed);
}

#ifdef TAVRIN_STREAM_WATCH

namespace {

void TakeWatchedBytes(void* user, const uint8_t* data, size_t n) {
    ArchiveChecksumWatch* watch = static_cast<ArchiveChecksumWatch*>(user);
    watch->crc = Crc32Update(watch->ctx, watch->crc, data, n);
}

}  // namespace

bool WatchArchiveChecksum(ExtractionContext* ctx, ArchiveChecksumWatch* watch, int32_t checkedUpTo) {
    *watch = ArchiveChecksumWatch{};
    watch->watcher = StreamWatcher{ctx->archiveStart, checkedUpTo, TakeWatchedBytes, watch};
    watch->ctx = ctx;
    watch->crc = kCrc32Seed;
    watch->pending = WatchStream(ctx->archiveStream, &watch->watcher);
    if (watch->pending) {
        ctx->checksumWatch = watch;
    }
    return watch->pending;
}

void AdvanceArchiveChecksum(ExtractionContext* ctx) {
    if (ctx->checksumWatch != nullptr) {
        AdvanceStreamWatch(ctx->archiveStream, ctx->nextBlock);
    }
}

bool FinishArchiveChecksum(ArchiveChecksumWatch* watch) {
    if (!watch->pending) {
        return true;
    }
    watch->pending = false;
    ExtractionContext* ctx = watch->ctx;
    ctx->checksumWatch = nullptr;
    WatchStream(ctx->archiveStream, nullptr);
    // As the check before a walk: verified only when the end block carries a
    // checksum and nothing was found damaged.
    if (ctx->damageReason != nullptr || !ctx->hasArchiveChecksum || ctx->endBlockStart == 0) {
        return true;
    }
    return MatchArchiveChecksum(ctx, static_cast<int32_t>(watch->watcher.next), watch->crc);
}

#endif
