// The extraction run: opens the file that holds the archive, locates the
// archive and walks its members in archive order. In install mode each member
// is installed into the destination folder or decoded without output (the
// archive is solid, so every member with data is decoded); in test mode every
// member is decoded into a counting sink and verified, and nothing is created.
#include "archive/extract.h"

#include <cstdlib>
#include <cstring>

#include "archive/block_check.h"
#include "archive/checksum.h"
#include "archive/context.h"
#include "archive/member_path.h"
#include "archive/reader.h"
#include "archive/selection.h"
#include "archive/stream.h"
#include "archive/transfer.h"
#include "setup/paths.h"
#include "setup/product.h"
#include "unpack/lz.h"

namespace {

// ReadNextHeader's argument: file headers and sub-blocks.
constexpr uint32_t kWantedBlocks = kWantSubBlocks | kFileHeaderType;

struct WalkState {
    int32_t stopCode;    // install mode: the run's result so far
    int32_t failure;     // install mode: the first member that failed, kept
                         // when a stored member's copy resets stopCode
    int32_t testResult;  // test mode: the first nonzero member verdict
    bool firstMember;
};

// A member that was selected but not installed whole makes the run fail,
// also where the walk goes on after it.
void NoteFailure(WalkState* walk, int32_t code) {
    if (walk->failure == 0) {
        walk->failure = code;
    }
}

struct MemberState {
    int32_t selectCount;
    bool skip;
    bool extract;
    bool refused;  // the name or its path is not acceptable: nothing at the path is touched
    char destPath[kMaxPath];
    FILE* output;
};

bool IsTestRun(const ExtractionContext* ctx) {
    return ctx->runMode == kRunTest;
}

bool VersionOutOfRange(const FileHeader& f) {
    return f.UNP_VER < kMinUnpackVersion || f.UNP_VER > kMaxUnpackVersion;
}

bool IsPassedOverEntry(const FileHeader& f) {
    return (f.ATTR & (kAttrVolumeLabel | kAttrDirectory)) != 0;
}

void ReportMember(const ExtractionContext* ctx, int verdict) {
    if (ctx->memberReport != nullptr) {
        ctx->memberReport(ctx->memberReportUser, ctx, verdict);
    }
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
void DecideDestination(ExtractionContext* ctx, MemberState* m) {
    bool fits = BuildDestinationPath(m->destPath, sizeof(m->destPath), ctx->destDir, ctx->memberName);
    m->refused = !fits || !IsSafeMemberName(ctx->memberName);
    m->selectCount = m->refused ? 1 : SelectMember(ctx->memberName, m->destPath);
}

void InstallMember(OwnerWindow owner, ExtractionContext* ctx, WalkState* walk) {
    const FileHeader& f = ctx->fileHeader;
    MemberState m = {};
    DecideDestination(ctx, &m);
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
            ShowInstallFileError(owner, m.destPath[0] != '\0' ? m.destPath : ctx->memberName);
            walk->stopCode += 1;
            NoteFailure(walk, kExtractFailed);
            m.extract = false;
        }
    }
    if (!m.extract) {
        m.skip = true;
    }
    PrepareTransfer(ctx, m.output, m.skip);
    OsSetControlText(owner, kProgressLabelId, ctx->memberName);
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
        ShowInstallFileError(owner, ctx->memberName);
        OsRemoveFile(m.destPath);
    } else if (!m.refused) {
        StampMember(ctx, m.destPath);
    }
}

// Test mode: every member with data is decoded into the counting sink and
// verified; nothing is created, deleted, stamped or shown. Returns the
// member's verdict.
int TestMember(ExtractionContext* ctx) {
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

// The walk over the blocks behind the main header. Returns the run's result.
int WalkMembers(OwnerWindow owner, ExtractionContext* ctx) {
    WalkState walk = {0, 0, 0, true};
    bool testRun = IsTestRun(ctx);
    while (testRun || walk.stopCode == 0) {
        uint32_t r = ReadNextHeader(ctx, kWantedBlocks);
        if (r == 0) {
            if (ctx->damageReason != nullptr) {
                return kExtractDamaged;
            }
            if (ctx->splitAfter == 0) {
                break;
            }
            // The member last taken up goes on in a next volume that cannot be
            // opened: the archive is incomplete. memberName still names it.
            if (testRun) {
                ReportMember(ctx, kExtractIncomplete);
                return walk.testResult != 0 ? walk.testResult : kExtractIncomplete;
            }
            return kExtractIncomplete;
        }
        if (ctx->blockHeader.HEAD_TYPE == kSubBlockType) {
            SeekToNextBlock(ctx);
            continue;
        }
        MapHostAttributes(ctx);
        if (walk.firstMember && (ctx->fileHeader.HEAD_FLAGS & kFlagContinuedFromPrevious)) {
            if (testRun) {
                ReportMember(ctx, kExtractNoArchive);
            }
            return kExtractNoArchive;
        }
        walk.firstMember = false;
        ctx->splitAfter = ctx->fileHeader.HEAD_FLAGS & kFlagContinuedInNext;
        SeekToPackedData(ctx);
        if (testRun) {
            int verdict = TestMember(ctx);
            ReportMember(ctx, verdict);
            if (walk.testResult == 0) {
                walk.testResult = verdict;
            }
        } else {
            InstallMember(owner, ctx, &walk);
        }
    }
    if (testRun) {
        return walk.testResult;
    }
    return walk.stopCode != 0 ? walk.stopCode : walk.failure;
}

// Walks every block behind the main header without decoding anything, then
// verifies the whole-archive checksum. The stream returns to where it stood,
// and the end-block record is cleared for the walk that follows.
bool CheckArchiveBlocks(ExtractionContext* ctx) {
    int32_t start = StreamPosition(ctx->archiveStream);
    bool sound = CheckMainHeader(ctx);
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

void CloseRun(ExtractionContext* ctx) {
    free(ctx->windowBuffer);
    ctx->windowBuffer = nullptr;
    CloseStream(ctx->archiveStream);
    ctx->archiveStream = nullptr;
    ctx->inputStream = nullptr;
}

// Creates the run's context, runs the walk and releases the context.
int RunExtraction(OwnerWindow owner, const char* archivePath, char* destDir, int32_t runMode,
                  MemberReportFn report, void* user, ArchiveDamage* damage) {
    ExtractionContext* ctx = static_cast<ExtractionContext*>(calloc(1, sizeof(ExtractionContext)));
    if (ctx == nullptr) {
        return kExtractFailed;
    }
    ctx->archivePath = archivePath;
    ctx->destDir = destDir;
    if (destDir != nullptr) {
        AddTrailingBackslash(destDir);
    }
    ctx->runMode = runMode;
    ctx->countingSink = runMode == kRunTest ? 1 : 0;
    ctx->memberReport = report;
    ctx->memberReportUser = user;
    AttachChannelTables(ctx);
    BuildCrc32Table(ctx);
    int result = ExtractMembers(owner, ctx);
    if (damage != nullptr) {
        damage->offset = ctx->damageReason != nullptr ? ctx->damageOffset : 0;
        damage->reason = ctx->damageReason;
    }
    free(ctx);
    return result;
}

}  // namespace

int ExtractMembers(OwnerWindow owner, ExtractionContext* ctx) {
    ctx->archiveStream = OpenShared(ctx->archivePath, "rb", 1);
    if (ctx->archiveStream == nullptr) {
        return kExtractNoArchive;
    }
    if (OpenArchive(ctx) == kArchiveNone) {
        CloseRun(ctx);
        return kExtractNoArchive;
    }
    if (ctx->runMode != kRunCheck) {
        ctx->windowBuffer = static_cast<uint8_t*>(calloc(kWindowSize, 1));
        if (ctx->windowBuffer == nullptr) {
            CloseRun(ctx);
            return kExtractNoWindow;
        }
    }
    SeekStream(ctx->archiveStream,
               static_cast<int32_t>(ctx->mainHeader.HEAD_SIZE) - static_cast<int32_t>(ctx->mainHeaderRead),
               kSeekFromCurrent);
    ctx->splitAfter = 0;
    // The whole archive is checked before the first member is touched: an
    // install never begins on a cut or corrupted archive. A test goes on to
    // give the verdicts of the members before the damage.
    bool sound = CheckArchiveBlocks(ctx);
    if (ctx->runMode == kRunCheck || (!sound && !IsTestRun(ctx))) {
        CloseRun(ctx);
        return sound ? kExtractOk : kExtractDamaged;
    }
    int result = WalkMembers(owner, ctx);
    CloseRun(ctx);
    return sound ? result : kExtractDamaged;
}

int CheckArchive(const char* archivePath, ArchiveDamage* damage) {
    return RunExtraction(nullptr, archivePath, nullptr, kRunCheck, nullptr, nullptr, damage);
}

int ExtractArchive(OwnerWindow owner, const char* archivePath, char* destDir) {
    return RunExtraction(owner, archivePath, destDir, kRunInstall, nullptr, nullptr, nullptr);
}

int TestArchive(const char* archivePath,
                void (*report)(void* user, const ExtractionContext* ctx, int result), void* user,
                ArchiveDamage* damage) {
    return RunExtraction(nullptr, archivePath, nullptr, kRunTest, report, user, damage);
}
