// The soundness checks of the archive walk: every header's HEAD_CRC, every
// block inside the file and clear of its own header, and the archive ending
// where it really ends. A failed check records where and why in the context;
// the walk ends there and the run reports the archive as damaged, so that a
// cut or corrupted archive is never taken for a shorter whole one.
#pragma once

#include <cstdint>

#include "archive/stream.h"

struct ExtractionContext;

// Records the first damage of the run; later findings keep the first.
void MarkDamaged(ExtractionContext* ctx, int32_t offset, const char* reason);

// Sets fileSize from the archive stream, which is left where it stood (done
// by OpenArchive, before any check). A file beyond the reader's signed 32-bit
// positions is bounded by the largest one.
void MeasureArchiveFile(ExtractionContext* ctx);

// Checks the main header that OpenArchive has read: its size, its place in
// the file and its HEAD_CRC. The stream is left where it stood.
bool CheckMainHeader(ExtractionContext* ctx);

// Checks the block whose first bytesRead bytes ReadNextHeader has just read
// at blockStart (nextBlock already computed): header and data inside the file,
// the fields inside the header, a member's data clear of its header, and the
// HEAD_CRC. The stream is left behind the bytes read.
bool CheckBlock(ExtractionContext* ctx, uint32_t bytesRead);

// The walk has met the (checked) end block at blockStart: records where it
// stands and the whole-archive checksum it may carry.
void TakeEndBlock(ExtractionContext* ctx);

// The file ends at a block boundary without an end block. That is the end of
// a plain archive (archives of the older versions have no end block), but an
// archive inside an executable always ends with one: without it the file was
// cut.
void TakeEndOfFile(ExtractionContext* ctx);

// Verifies the whole-archive checksum when the end block carries one. The
// stream is left where it stood.
bool VerifyArchiveChecksum(ExtractionContext* ctx);

// The whole-archive checksum of a test run, taken over the bytes as the walk
// over the members reads them rather than in a read of its own beforehand.
// The walk checks the blocks itself as it goes: the bytes up to the end of
// each block found sound lie in front of the end block, and are taken.
struct ArchiveChecksumWatch {
    StreamWatcher watcher;
    ExtractionContext* ctx;
    uint32_t crc;
    bool pending;  // watching, and no verdict given yet
};

// Starts the watch over the bytes from the archive's start; those up to
// `checkedUpTo` (behind the main header) are known to lie in front of the end
// block. False when the archive stream has no read cache (or the build no
// watchers): then nothing is started.
// AdvanceArchiveChecksum: the block at blockStart was found sound and is not
// the end block; its bytes up to nextBlock may be taken.
// FinishArchiveChecksum ends a pending watch: where the walk met the end block
// with a checksum and found no damage, reads the bytes it did not take, then
// verifies and records damage as VerifyArchiveChecksum does. The stream is
// left where it stood. True unless the checksum was found not to match.
#ifdef TAVRIN_STREAM_WATCH
bool WatchArchiveChecksum(ExtractionContext* ctx, ArchiveChecksumWatch* watch, int32_t checkedUpTo);
void AdvanceArchiveChecksum(ExtractionContext* ctx);
bool FinishArchiveChecksum(ArchiveChecksumWatch* watch);
#else
inline bool WatchArchiveChecksum(ExtractionContext*, ArchiveChecksumWatch*, int32_t) {
    return false;
}
inline void AdvanceArchiveChecksum(ExtractionContext*) {}
inline bool FinishArchiveChecksum(ArchiveChecksumWatch*) {
    return true;
}
#endif
