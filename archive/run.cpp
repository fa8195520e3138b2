/*
 * Keeps one run's state in a single zero-filled context. CreateRun builds it, OpenRun opens and
 * locates the archive, NextMember walks the blocks to each file header, and FreeRun releases the
 * stream, window and context. NextMember reads from archiveStream, so OpenRun must succeed before
 * it is called.
 */
#include "archive/run.h"

#include "archive/checksum.h"
#include "archive/context.h"
#include "archive/reader.h"
#include "archive/stream.h"
#include "platform/os.h"
#include "unpack/lz.h"

namespace {

// ReadNextHeader's argument: file headers and sub-blocks.
constexpr uint32_t kWantedBlocks = kWantSubBlocks | kFileHeaderType;

}  // namespace

ExtractionContext* CreateRun(const char* archivePath) {
    ExtractionContext* ctx = static_cast<ExtractionContext*>(OsAllocateZeroed(sizeof(ExtractionContext)));
    if (ctx == nullptr) {
        return nullptr;
    }
    ctx->archivePath = archivePath;
    AttachChannelTables(ctx);
    BuildCrc32Table(ctx);
    return ctx;
}

void FreeRun(ExtractionContext* ctx) {
    if (ctx == nullptr) {
        return;
    }
    CloseStream(ctx->archiveStream);
    OsRelease(ctx->windowBuffer);
    OsRelease(ctx);
}

int32_t OpenRun(ExtractionContext* ctx) {
    ctx->archiveStream = OpenShared(ctx->archivePath, "rb", 1);
    if (ctx->archiveStream == nullptr) {
        return kArchiveNone;
    }
    if (OpenArchive(ctx) == kArchiveNone) {
        return kArchiveNone;
    }
    // OpenArchive consumed mainHeaderRead bytes of the main header; skipping the rest of HEAD_SIZE
    // leaves the stream at the first block.
    SeekStream(ctx->archiveStream,
               static_cast<int32_t>(ctx->mainHeader.HEAD_SIZE) - static_cast<int32_t>(ctx->mainHeaderRead),
               kSeekFromCurrent);
    return ctx->archiveKind;
}

bool NextMember(ExtractionContext* ctx) {
    for (;;) {
        // Zero covers both the archive's end and damage; ReadNextHeader has already recorded
        // which.
        if (ReadNextHeader(ctx, kWantedBlocks) == 0) {
            return false;
        }
        // kWantedBlocks asks for sub-blocks too, so they arrive here and are stepped over.
        if (ctx->blockHeader.HEAD_TYPE != kSubBlockType) {
            MapHostAttributes(ctx);
            return true;
        }
        SeekStream(ctx->archiveStream, ctx->nextBlock, kSeekFromStart);
    }
}
