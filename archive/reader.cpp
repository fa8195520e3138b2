// Locates the archive in a file, reads the main header and walks the blocks,
// stopping at file headers (and, when asked, at sub-blocks). Every block is
// checked before it is used (block_check.h): a walk ends quietly only at the
// archive's real end, and records the damage otherwise.
#include "archive/reader.h"

#include <cstring>

#include "archive/block_check.h"
#include "archive/checksum.h"
#include "archive/context.h"
#include "archive/stream.h"
#include "platform/os.h"

namespace {

// The largest name kept; the buffer holds it and the terminating NUL.
constexpr uint32_t kMaxNameLength = kMaxPath - 1;

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A byte of the locate buffer; anything behind the bytes read counts as 0, so
// a candidate that is not wholly inside the data can never match.
uint8_t BufferByte(const uint8_t* buffer, size_t count, size_t index) {
    return index < count ? buffer[index] : 0;
}

// The marker bytes are compared one by one against single values, so that no
// contiguous copy of a marker stands in the setup's own image.
bool IsRarMarkerAt(const uint8_t* buffer, size_t count, size_t i) {
    return BufferByte(buffer, count, i) == 0x52 && BufferByte(buffer, count, i + 1) == 0x61 &&
           BufferByte(buffer, count, i + 2) == 0x72 && BufferByte(buffer, count, i + 3) == 0x21 &&
           BufferByte(buffer, count, i + 4) == 0x1A && BufferByte(buffer, count, i + 5) == 0x07 &&
           BufferByte(buffer, count, i + 6) == 0x00 && BufferByte(buffer, count, i + 9) == kMainHeaderType;
}

bool IsRarMarker(const uint8_t* bytes) {
    return bytes[0] == 0x52 && bytes[1] == 0x61 && bytes[2] == 0x72 && bytes[3] == 0x21 && bytes[4] == 0x1A &&
           bytes[5] == 0x07 && bytes[6] == 0x00;
}

// "RE~^" at i while the file's offsets 28..31 hold "RSFX". The signature is
// taken from the buffer, which starts at file offset p0.
bool IsOldMarkerAt(const uint8_t* buffer, size_t count, size_t i, int32_t p0) {
    if (!(BufferByte(buffer, count, i) == 0x52 && BufferByte(buffer, count, i + 1) == 0x45 &&
          BufferByte(buffer, count, i + 2) == 0x7E && BufferByte(buffer, count, i + 3) == 0x5E)) {
        return false;
    }
    if (p0 < 0 || static_cast<uint32_t>(p0) > kSfxSignatureOffset) {
        return false;
    }
    size_t s = kSfxSignatureOffset - static_cast<uint32_t>(p0);
    return BufferByte(buffer, count, s) == 0x52 && BufferByte(buffer, count, s + 1) == 0x53 &&
           BufferByte(buffer, count, s + 2) == 0x46 && BufferByte(buffer, count, s + 3) == 0x58;
}

int32_t KindFromMainHeader(const ExtractionContext* ctx, int32_t otherwise) {
    return (ctx->mainHeader.HEAD_FLAGS & kMainFlagVolume) ? kArchiveVolume : otherwise;
}

// Searches the bytes behind the first seven for either marker; the earliest
// 'R' that starts one wins.
void SearchForArchive(ExtractionContext* ctx) {
    uint8_t* buffer = static_cast<uint8_t*>(OsAllocateZeroed(kLocateBufferSize));
    if (buffer == nullptr) {
        return;
    }
    int32_t p0 = StreamPosition(ctx->archiveStream);
    size_t count = ReadBytes(ctx->archiveStream, buffer, kLocateBufferSize - 1);
    for (size_t i = 0; i < count && ctx->archiveKind == kArchiveNone; ++i) {
        const void* found = memchr(buffer + i, 0x52, count - i);
        if (found == nullptr) {
            break;
        }
        i = static_cast<size_t>(static_cast<const uint8_t*>(found) - buffer);
        int32_t start = p0 + static_cast<int32_t>(i);
        if (IsOldMarkerAt(buffer, count, i, p0)) {
            ctx->formatGeneration = kGenerationOld;
            ctx->archiveStart = start;
            SeekStream(ctx->archiveStream, start, kSeekFromStart);
            ReadHeaderRecord(ctx, kMainHeaderType);
            ctx->archiveKind = kArchiveSelfExtracting;
        } else if (IsRarMarkerAt(buffer, count, i)) {
            ctx->formatGeneration = kGenerationRar;
            ctx->archiveStart = start;
            SeekStream(ctx->archiveStream, start, kSeekFromStart);
            ReadBytes(ctx->archiveStream, ctx->marker, kMarkerSize);
            ReadHeaderRecord(ctx, kMainHeaderType);
            ctx->archiveKind = KindFromMainHeader(ctx, kArchiveSelfExtracting);
        }
    }
    OsRelease(buffer);
}

}  // namespace

bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

uint32_t ReadHeaderRecord(ExtractionContext* ctx, uint8_t type) {
    uint8_t raw[kFileHeaderFixedSize] = {};
    if (type == kMainHeaderType) {
        uint32_t got = static_cast<uint32_t>(ReadBytes(ctx->archiveStream, raw, kMainHeaderSize));
        MainHeader& h = ctx->mainHeader;
        h.HEAD_CRC = Le16(raw);
        h.HEAD_TYPE = raw[2];
        h.HEAD_FLAGS = Le16(raw + 3);
        h.HEAD_SIZE = Le16(raw + 5);
        h.RESERVED1 = Le16(raw + 7);
        h.RESERVED2 = Le32(raw + 9);
        return got;
    }
    uint32_t got = static_cast<uint32_t>(ReadBytes(ctx->archiveStream, raw, kFileHeaderFixedSize));
    FileHeader& f = ctx->fileHeader;
    f.HEAD_CRC = Le16(raw);
    f.HEAD_TYPE = raw[2];
    f.HEAD_FLAGS = Le16(raw + 3);
    f.HEAD_SIZE = Le16(raw + 5);
    f.PACK_SIZE = Le32(raw + 7);
    f.UNP_SIZE = Le32(raw + 11);
    f.HOST_OS = raw[15];
    f.FILE_CRC = Le32(raw + 16);
    f.FTIME = Le32(raw + 20);
    f.UNP_VER = raw[24];
    f.METHOD = raw[25];
    f.NAME_SIZE = Le16(raw + 26);
    f.ATTR = Le32(raw + 28);
    return got;
}

int32_t OpenArchive(ExtractionContext* ctx) {
    ctx->archiveKind = kArchiveNone;
    ctx->archiveStart = 0;
    ctx->formatGeneration = 0;
    // The block checks need the file's size and the CRC table; a run builds
    // the table first, other callers get it here.
    if (ctx->crcTable[1] == 0) {
        BuildCrc32Table(ctx);
    }
    MeasureArchiveFile(ctx);
    if (ReadBytes(ctx->archiveStream, ctx->marker, kMarkerSize) < kMarkerSize) {
        return kArchiveNone;
    }
    if (IsRarMarker(ctx->marker)) {
        ctx->formatGeneration = kGenerationRar;
        if (ReadHeaderRecord(ctx, kMainHeaderType) != kMainHeaderSize) {
            return kArchiveNone;
        }
        ctx->archiveKind = KindFromMainHeader(ctx, kArchivePlain);
    } else {
        SearchForArchive(ctx);
        if (ctx->archiveKind == kArchiveNone) {
            return kArchiveNone;
        }
    }
    ctx->mainHeaderRead = kMainHeaderSize;
    return ctx->archiveKind;
}

// Reads the (capped) name of the file header just read; the stream then
// stands behind the name bytes read. Returns the number of name bytes read.
static uint32_t ReadMemberName(ExtractionContext* ctx) {
    if (ctx->fileHeader.NAME_SIZE > kMaxNameLength) {
        ctx->fileHeader.NAME_SIZE = kMaxNameLength;
    }
    size_t got = ReadBytes(ctx->archiveStream, ctx->memberName, ctx->fileHeader.NAME_SIZE);
    ctx->memberName[got] = '\0';
    return static_cast<uint32_t>(got);
}

uint32_t ReadNextHeader(ExtractionContext* ctx, uint32_t wantedType) {
    FileHeader saved = ctx->fileHeader;
    bool wantSubBlocks = (wantedType & kWantSubBlocks) != 0;
    uint8_t wanted = static_cast<uint8_t>(wantedType & 0xFF);
    uint32_t result = 0;
    for (;;) {
        ctx->blockStart = StreamPosition(ctx->archiveStream);
        if (ctx->blockStart < 0) {
            MarkDamaged(ctx, INT32_MAX, "the archive reaches beyond 2 GiB");
            return 0;
        }
        result = ReadHeaderRecord(ctx, kFileHeaderType);
        if (result == 0) {
            TakeEndOfFile(ctx);
            return 0;
        }
        const FileHeader& f = ctx->fileHeader;
        if (result < kMinBlockHeaderSize) {
            MarkDamaged(ctx, ctx->blockStart, "the archive ends inside a block header");
            return 0;
        }
        if (f.HEAD_SIZE < kMinBlockHeaderSize) {
            MarkDamaged(ctx, ctx->blockStart, "a block header is smaller than 7 bytes");
            return 0;
        }
        // Computed wide: a block that would reach beyond the signed 32-bit
        // position range ends the archive like one that does not advance.
        int64_t next = static_cast<int64_t>(ctx->blockStart) + f.HEAD_SIZE;
        if (f.HEAD_FLAGS & kFlagLongBlock) {
            next += f.PACK_SIZE;
        }
        if (next <= ctx->blockStart || next > INT32_MAX) {
            MarkDamaged(ctx, ctx->blockStart, "a block reaches beyond 2 GiB");
            return 0;
        }
        ctx->nextBlock = static_cast<int32_t>(next);
        if (!CheckBlock(ctx, result)) {
            return 0;
        }
        if (f.HEAD_TYPE == kEndBlockType) {
            TakeEndBlock(ctx);
            return 0;
        }
        if (wanted == 0 || f.HEAD_TYPE == wanted || (f.HEAD_TYPE == kSubBlockType && wantSubBlocks)) {
            break;
        }
        if (SeekStream(ctx->archiveStream, ctx->nextBlock, kSeekFromStart) != 0) {
            MarkDamaged(ctx, ctx->nextBlock, "the archive cannot be read at a block start");
            return 0;
        }
    }
    BlockHeader& b = ctx->blockHeader;
    b.HEAD_CRC = ctx->fileHeader.HEAD_CRC;
    b.HEAD_TYPE = ctx->fileHeader.HEAD_TYPE;
    b.HEAD_FLAGS = ctx->fileHeader.HEAD_FLAGS;
    b.HEAD_SIZE = ctx->fileHeader.HEAD_SIZE;
    b.ADD_SIZE = ctx->fileHeader.PACK_SIZE;
    if (b.HEAD_TYPE == kFileHeaderType && wanted == kFileHeaderType) {
        result += ReadMemberName(ctx);
        NormalizeFileHeader(ctx);
        return result;
    }
    ctx->fileHeader = saved;
    SeekStream(ctx->archiveStream, ctx->blockStart, kSeekFromStart);
    return result;
}

void NormalizeFileHeader(ExtractionContext* ctx) {
    FileHeader& f = ctx->fileHeader;
    if (f.HOST_OS > kHostUnix) {
        f.HOST_OS = kHostMsDos;
        f.ATTR =
            ((f.HEAD_FLAGS & kFlagDictionaryMask) == kFlagDictionaryMask) ? kAttrDirectory : kAttrArchive;
    }
    for (char* p = ctx->memberName; *p != '\0'; ++p) {
        if (*p == '/') {
            *p = '\\';
        }
    }
}

void MapHostAttributes(ExtractionContext* ctx) {
    FileHeader& f = ctx->fileHeader;
    if (f.HOST_OS == kHostUnix) {
        f.ATTR =
            ((f.HEAD_FLAGS & kFlagDictionaryMask) == kFlagDictionaryMask) ? kAttrDirectory : kAttrArchive;
    }
}
