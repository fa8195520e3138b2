// The extraction run: opens the file that holds the archive, locates the
// archive, checks it whole and walks its members in archive order. In install
// mode each member is installed into the destination folder or decoded
// without output (the archive is solid, so every member with data is
// decoded); in test mode every member is decoded into a counting sink and
// verified, and nothing is created.
#include "archive/extract.h"

#include <cstring>

#include "archive/block_check.h"
#include "archive/checksum.h"
#include "archive/context.h"
#include "archive/file_paths.h"
#include "archive/member_path.h"
#include "archive/reader.h"
#include "archive/run.h"
#include "archive/stream.h"
#include "archive/transfer.h"
#include "platform/os.h"
#include "unpack/lz.h"

namespace {

struct WalkState {
    const ExtractionHooks* hooks;
    int32_t stopCode;  // the run's result so far; the walk goes on while it is 0
    int32_t failure;   // the first member that failed, kept when a stored
                       // member's copy resets stopCode
    bool firstMember;
};

// One member's turn in a walk: install it, or test it.
typedef void (*MemberStep)(ExtractionContext* ctx, WalkState* walk);

struct MemberState {
    int32_t selectCount;
    bool skip;
    bool extract;
    bool refused;  // the name or its path is not acceptable: nothing at the path is touched
    char destPath[kMaxPath];
    FILE* output;
};

// A member that was selected but not installed whole makes the run fail,
// also where the walk goes on after it.
void NoteFailure(WalkState* walk, int32_t code) {
    if (walk->failure == 0) {
        walk->failure = code;
    }
}

bool VersionOutOfRange(const FileHeader& f) {
    return f.UNP_VER < kMinUnpackVersion || f.UNP_VER > kMaxUnpackVersion;
}

bool IsPassedOverEntry(const FileHeader& f) {
    return (f.ATTR & (kAttrVolumeLabel | kAttrDirectory)) != 0;
}

void SeekToNextBlock(ExtractionContext* ctx) {
    SeekStream(ctx->archiveStream, ctx->nextBlock, kSeekFromStart);
}

// The packed data lies directly before the next block.
void SeekToPackedData(ExtractionContext* ctx) {
    int64_t start = static_cast<int64_t>(ctx->nextBlock) - ctx->fileHeader.PACK_SIZE;
    SeekStream(ctx->archiveStream, start < 0 ? 0 : static_cast<int32_t>(start), kSeekFromStart);
}

// The transfer state that the data source and sink read, set before a
// member's data is touched.
void PrepareTransfer(ExtractionContext* ctx, FILE* output, bool skip) {
    ctx->dataChecksum = ctx->formatGeneration == kGenerationRar ? kCrc32Seed : 0;
    ctx->packedLeft = static_cast<int32_t>(ctx->fileHeader.PACK_SIZE);
    ctx->unpackedLeft = static_cast<int32_t>(ctx->fileHeader.UNP_SIZE);
    ctx->inputStream = ctx->archiveStream;
    ctx->outputStream = output;
    ctx->skipMode = skip ? 1 : 0;
    ctx->unpackedCount = 0;
}

bool ChecksumMatches(const ExtractionContext* ctx) {
    if (ctx->formatGeneration == kGenerationOld) {
        return ctx->dataChecksum == ctx->fileHeader.FILE_CRC;
    }
    return ctx->dataChecksum == ~ctx->fileHeader.FILE_CRC;
}

bool IsStored(const FileHeader& f) {
    return f.METHOD == kMethodStored;
}

bool IsDecodable(const FileHeader& f) {
    return f.UNP_VER >= kFirstDecodedVersion;
}

void UnpackCurrentMember(ExtractionContext* ctx) {
    UnpackMember(ctx, ctx->windowBuffer, ctx->fileHeader.HEAD_FLAGS & kFlagSolid);
}

// --- the hooks, each optional ------------------------------------------------

int32_t Select(const ExtractionHooks* hooks, const char* memberName, const char* destPath) {
    return hooks->selectMember != nullptr ? hooks->selectMember(hooks->user, memberName, destPath) : 1;
}

void ReportFileError(const ExtractionHooks* hooks, const char* caption) {
    if (hooks->reportFileError != nullptr) {
        hooks->reportFileError(hooks->user, caption);
    }
}

void ShowProgress(const ExtractionHooks* hooks, const char* memberName) {
    if (hooks->showProgress != nullptr) {
        hooks->showProgress(hooks->user, memberName);
    }
}

// --- install mode ------------------------------------------------------------

// Creates the member's folders, replaces an existing file and opens the new
// one. The folder copy is a prefix of the destination path, so it fits too.
FILE* OpenMemberOutput(const char* destPath) {
    uint16_t k = FileNameOffset(destPath);
    if (k > 1 && destPath[k - 1] == '\\') {
        char folder[kMaxPath];
        memcpy(folder, destPath, k - 1u);
        folder[k - 1] = '\0';
        CreatePathRecursive(folder);
    }
    if (FileExists(destPath) == kPathExists) {
        RemoveInstalledFile(destPath);
    }
    return OpenShared(destPath, "w+b", 1);
}

// Gives an installed (or kept) file the member's time and attributes.
void StampMember(const ExtractionContext* ctx, const char* destPath) {
    OsSetFileTimeFromDos(destPath, ctx->fileHeader.FTIME);
    OsSetFileAttributes(destPath, ctx->fileHeader.ATTR);
}

// Destination and selection. A refused member skips the selection rules,
// which may delete a file at its path, and counts as selected so that it is
// reported where its file would have been created.
void DecideDestination(const ExtractionHooks* hooks, ExtractionContext* ctx, MemberState* m) {
    bool fits = BuildDestinationPath(m->destPath, sizeof(m->destPath), ctx->destDir, ctx->memberName);
    m->refused = !fits || !IsSafeMemberName(ctx->memberName);
    m->selectCount = m->refused ? 1 : Select(hooks, ctx->memberName, m->destPath);
}

void InstallMember(ExtractionContext* ctx, WalkState* walk) {
    const FileHeader& f = ctx->fileHeader;
    MemberState m = {};
    DecideDestination(walk->hooks, ctx, &m);
    m.skip = m.selectCount == 0;
    m.extract = !m.skip;
    if (VersionOutOfRange(f)) {
        m.extract = false;
        walk->stopCode = kExtractFailed;
        NoteFailure(walk, kExtractFailed);
    }
    if (IsPassedOverEntry(f)) {
        SeekToNextBlock(ctx);
        return;
    }
    if (m.extract) {
        m.output = m.refused ? nullptr : OpenMemberOutput(m.destPath);
        if (m.output == nullptr) {
            ReportFileError(walk->hooks, m.destPath[0] != '\0' ? m.destPath : ctx->memberName);
            walk->stopCode += 1;
            NoteFailure(walk, kExtractFailed);
            m.extract = false;
        }
    }
    if (!m.extract) {
        m.skip = true;
    }
    PrepareTransfer(ctx, m.output, m.skip);
    ShowProgress(walk->hooks, ctx->memberName);
    if (IsStored(f)) {
        walk->stopCode = CopyStoredMember(ctx);
    } else if (IsDecodable(f)) {
        UnpackCurrentMember(ctx);
    }
    SeekToNextBlock(ctx);
    bool failed = false;
    if (!m.skip && !ChecksumMatches(ctx)) {
        walk->stopCode = kExtractBadChecksum;
        NoteFailure(walk, kExtractBadChecksum);
        failed = true;
    }
    CloseStream(m.output);
    ctx->outputStream = nullptr;
    if (failed) {
        ReportFileError(walk->hooks, ctx->memberName);
        OsRemoveFile(m.destPath);
    } else if (!m.refused) {
        StampMember(ctx, m.destPath);
    }
}

// --- test mode ---------------------------------------------------------------

// Every member with data is decoded into the counting sink and verified;
// nothing is created, deleted, stamped or shown. Returns the member's verdict.
int VerifyMember(ExtractionContext* ctx) {
    const FileHeader& f = ctx->fileHeader;
    bool versionBad = VersionOutOfRange(f);
    if (IsPassedOverEntry(f)) {
        SeekToNextBlock(ctx);
        return versionBad ? kExtractFailed : kExtractOk;
    }
    // A member of an unsupported version still runs without output, so that
    // a solid stream stays in step.
    bool skip = versionBad;
    PrepareTransfer(ctx, nullptr, skip);
    int verdict = kExtractOk;
    if (IsStored(f)) {
        verdict = CopyStoredMember(ctx);
    } else if (IsDecodable(f)) {
        UnpackCurrentMember(ctx);
    } else {
        verdict = kExtractFailed;  // versions 13..15 compressed: no decoder for them here
    }
    SeekToNextBlock(ctx);
    if (verdict == kExtractOk && !skip && !ChecksumMatches(ctx)) {
        verdict = kExtractBadChecksum;
    }
    if (verdict == kExtractOk && versionBad) {
        verdict = kExtractFailed;
    }
    return verdict;
}

void ReportMember(const ExtractionContext* ctx, int verdict) {
    if (ctx->memberReport != nullptr) {
        ctx->memberReport(ctx->memberReportUser, ctx, verdict);
    }
}

// A test reports every member and goes on after a failure; the run's result
// is the first nonzero verdict, kept in `failure`.
void TestMember(ExtractionContext* ctx, WalkState* walk) {
    int verdict = VerifyMember(ctx);
    ReportMember(ctx, verdict);
    NoteFailure(walk, verdict);
}

// --- the walk ----------------------------------------------------------------

// The walk over the blocks behind the main header; `step` takes each member.
// An install ends at the first member that sets stopCode; a test never sets
// it. Returns the run's result.
int WalkMembers(ExtractionContext* ctx, WalkState* walk, MemberStep step, bool reportEnd) {
    while (walk->stopCode == 0) {
        if (!NextMember(ctx)) {
            // A test's archive checksum still being taken as the walk reads:
            // its verdict is in before the walk looks for damage at its end.
            if (ctx->checksumWatch != nullptr) {
                FinishArchiveChecksum(ctx->checksumWatch);
            }
            if (ctx->damageReason != nullptr) {
                return kExtractDamaged;
            }
            if (ctx->splitAfter == 0) {
                break;
            }
            // The member last taken up goes on in a next volume that cannot be
            // opened: the archive is incomplete. memberName still names it.
            if (reportEnd) {
                ReportMember(ctx, kExtractIncomplete);
            }
            return walk->failure != 0 && reportEnd ? walk->failure : kExtractIncomplete;
        }
        if (walk->firstMember && (ctx->fileHeader.HEAD_FLAGS & kFlagContinuedFromPrevious)) {
            if (reportEnd) {
                ReportMember(ctx, kExtractNoArchive);
            }
            return kExtractNoArchive;
        }
        walk->firstMember = false;
        ctx->splitAfter = ctx->fileHeader.HEAD_FLAGS & kFlagContinuedInNext;
        SeekToPackedData(ctx);
        step(ctx, walk);
    }
    return walk->stopCode != 0 ? walk->stopCode : walk->failure;
}

// Walks every block behind the main header without decoding anything, then
// verifies the whole-archive checksum. The stream returns to where it stood,
// and the end-block record is cleared for the walk that follows. With a watch
// (a test run) only the main header is checked here: the walk over the
// members that follows checks every block it reads as this walk would, and
// takes the checksum over the bytes it reads (CompleteCheck).
bool CheckArchiveBlocks(ExtractionContext* ctx, ArchiveChecksumWatch* watch) {
    int32_t start = StreamPosition(ctx->archiveStream);
    bool sound = CheckMainHeader(ctx);
    if (sound && watch != nullptr && WatchArchiveChecksum(ctx, watch, start)) {
        return true;  // the blocks are checked by the walk over the members
    }
    while (sound && ReadNextHeader(ctx, 0) > 0) {
        SeekToNextBlock(ctx);
    }
    sound = sound && ctx->damageReason == nullptr && VerifyArchiveChecksum(ctx);
    SeekStream(ctx->archiveStream, start, kSeekFromStart);
    ctx->endBlockStart = 0;
    ctx->hasArchiveChecksum = 0;
    ctx->archiveChecksum = 0;
    return sound;
}

// Opens the archive and checks it whole (with a watch: its main header).
// Returns 0 or the run's early result.
int OpenAndCheck(ExtractionContext* ctx, ArchiveChecksumWatch* watch) {
    if (OpenRun(ctx) == kArchiveNone) {
        return kExtractNoArchive;
    }
    ctx->splitAfter = 0;
    return CheckArchiveBlocks(ctx, watch) ? kExtractOk : kExtractDamaged;
}

// Ends a test's check where its walk over the members left off: a walk that
// stopped before the archive's end (or never began) leaves blocks unchecked;
// they are walked as CheckArchiveBlocks walks them, from the block behind the
// one last read when resumeBehindBlock is set. Then the checksum's verdict.
void CompleteCheck(ExtractionContext* ctx, ArchiveChecksumWatch* watch, bool resumeBehindBlock) {
    if (watch->pending && ctx->damageReason == nullptr) {
        if (resumeBehindBlock) {
            SeekToNextBlock(ctx);
        }
        while (ReadNextHeader(ctx, 0) > 0) {
            SeekToNextBlock(ctx);
        }
    }
    FinishArchiveChecksum(watch);
}

int ObtainWindow(ExtractionContext* ctx) {
    ctx->windowBuffer = static_cast<uint8_t*>(OsAllocateZeroed(kWindowSize));
    return ctx->windowBuffer != nullptr ? kExtractOk : kExtractNoWindow;
}

// Creates the run's context, runs it and releases the context.
int RunExtraction(const char* archivePath, int32_t runMode, const ExtractionHooks* hooks, char* destDir,
                  MemberReportFn report, void* user, ArchiveDamage* damage) {
    ExtractionContext* ctx = CreateRun(archivePath);
    if (ctx == nullptr) {
        return kExtractFailed;
    }
    ctx->runMode = runMode;
    ctx->countingSink = runMode == kRunTest ? 1 : 0;
    ctx->memberReport = report;
    ctx->memberReportUser = user;
    int result;
    if (runMode == kRunInstall) {
        ctx->destDir = destDir;
        AddTrailingBackslash(destDir);
        result = ExtractMembers(hooks, ctx);
    } else {
        // A test gives the verdicts of the members in front of any damage. It
        // reads the archive once: its walk over the members checks the blocks
        // and takes the checksum as it goes, with the outcome of a check made
        // before the walk: damage found anywhere makes the run's result.
        ArchiveChecksumWatch watch = {};
        result = OpenAndCheck(ctx, runMode == kRunTest ? &watch : nullptr);
        bool walk = runMode == kRunTest && (result == kExtractOk || result == kExtractDamaged);
        if (walk && ObtainWindow(ctx) != kExtractOk) {
            CompleteCheck(ctx, &watch, false);
            result = kExtractNoWindow;
        } else if (walk) {
            WalkState state = {nullptr, 0, 0, true};
            int walked = WalkMembers(ctx, &state, TestMember, true);
            CompleteCheck(ctx, &watch, true);
            result = ctx->damageReason != nullptr ? kExtractDamaged : walked;
        }
    }
    if (damage != nullptr) {
        damage->offset = ctx->damageReason != nullptr ? ctx->damageOffset : 0;
        damage->reason = ctx->damageReason;
    }
    FreeRun(ctx);
    return result;
}

}  // namespace

int ExtractMembers(const ExtractionHooks* hooks, ExtractionContext* ctx) {
    static const ExtractionHooks kNoHooks = {nullptr, nullptr, nullptr, nullptr};
    // The whole archive is checked before the first member is touched: an
    // install never begins on a cut or corrupted archive.
    int result = OpenAndCheck(ctx, nullptr);
    if (result == kExtractOk) {
        result = ObtainWindow(ctx);
    }
    if (result == kExtractOk) {
        WalkState walk = {hooks != nullptr ? hooks : &kNoHooks, 0, 0, true};
        result = WalkMembers(ctx, &walk, InstallMember, false);
    }
    CloseStream(ctx->archiveStream);
    ctx->archiveStream = nullptr;
    ctx->inputStream = nullptr;
    return result;
}

int CheckArchive(const char* archivePath, ArchiveDamage* damage) {
    return RunExtraction(archivePath, kRunCheck, nullptr, nullptr, nullptr, nullptr, damage);
}

int InstallArchive(const ExtractionHooks* hooks, const char* archivePath, char* destDir) {
    return RunExtraction(archivePath, kRunInstall, hooks, destDir, nullptr, nullptr, nullptr);
}

int TestArchive(const char* archivePath, MemberReportFn report, void* user, ArchiveDamage* damage) {
    return RunExtraction(archivePath, kRunTest, nullptr, nullptr, report, user, damage);
}
