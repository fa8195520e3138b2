// rarcheck: lists, tests and extracts archives with the setup's own reader,
// decoder and member extraction, on a plain archive or one appended to an
// executable.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/block_check.h"
#include "archive/context.h"
#include "archive/extract.h"
#include "archive/reader.h"
#include "archive/run.h"
#include "archive/stream.h"
#include "setup/member_selection.h"
#include "setup/product.h"

namespace {

const char kUsage[] =
    "usage: rarcheck COMMAND ARCHIVE [DIR] [options]\n"
    "\n"
    "  l ARCHIVE            list the archive kind and offset, then every member\n"
    "  t ARCHIVE            decode every member without writing files and verify\n"
    "                       its checksum; exit status 0 only if all verified\n"
    "  x ARCHIVE DIR [--lang CODES]\n"
    "                       install the members into DIR with the setup's rules;\n"
    "                       CODES is a comma list of the language packs to keep\n"
    "                       (DE, US, ??; all three by default); exit status is\n"
    "                       the run's result code\n"
    "  --help               show this text\n"
    "\n"
    "ARCHIVE may be a plain archive or an executable with an archive appended.\n";

void PrintDamage(const char* path, int32_t offset, const char* reason) {
    std::fprintf(stderr, "rarcheck: %s: archive damaged at offset %" PRId32 ": %s\n", path, offset, reason);
}

const char* KindName(int32_t kind) {
    switch (kind) {
        case kArchivePlain:
            return "plain archive";
        case kArchiveVolume:
            return "volume of a multi-volume set";
        case kArchiveSelfExtracting:
            return "archive inside a self-extracting file";
        default:
            return "none";
    }
}

// Opens the archive file and locates the archive; prints a one-line error and
// returns null when either fails. The stream stands at the first block.
ExtractionContext* OpenForReading(const char* path) {
    ExtractionContext* ctx = CreateRun(path);
    if (ctx == nullptr) {
        std::fprintf(stderr, "rarcheck: out of memory\n");
        return nullptr;
    }
    if (OpenRun(ctx) == kArchiveNone) {
        if (ctx->archiveStream == nullptr) {
            std::fprintf(stderr, "rarcheck: cannot open %s\n", path);
        } else {
            std::fprintf(stderr, "rarcheck: no archive found in %s\n", path);
        }
        FreeRun(ctx);
        return nullptr;
    }
    return ctx;
}

void PrintDosTime(uint32_t ftime) {
    uint32_t date = ftime >> 16, time = ftime & 0xFFFF;
    std::printf("%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11,
                (time >> 5) & 63, (time & 31) * 2);
}

void PrintMember(const ExtractionContext* ctx) {
    const FileHeader& h = ctx->fileHeader;
    std::printf("%s\n", ctx->memberName);
    std::printf("  size %" PRIu32 "  packed %" PRIu32
                "  method 0x%02X  version %u  host %u"
                "  attributes 0x%08" PRIX32 "\n",
                h.UNP_SIZE, h.PACK_SIZE, h.METHOD, h.UNP_VER, h.HOST_OS, h.ATTR);
    std::printf("  time ");
    PrintDosTime(h.FTIME);
    std::printf("  crc %08" PRIX32 "  flags 0x%04X", h.FILE_CRC, h.HEAD_FLAGS);
    if (h.HEAD_FLAGS & kFlagSolid) std::printf(" solid");
    if ((h.HEAD_FLAGS & kFlagDictionaryMask) == kFlagDictionaryMask) std::printf(" directory");
    if (h.HEAD_FLAGS & kFlagEncrypted) std::printf(" encrypted");
    if (h.HEAD_FLAGS & (kFlagContinuedFromPrevious | kFlagContinuedInNext)) std::printf(" split");
    std::printf("\n");
}

int ListArchive(const char* path) {
    ExtractionContext* ctx = OpenForReading(path);
    if (ctx == nullptr) return 2;
    std::printf("%s: %s (kind %d) at offset %" PRId32 ", generation %d\n", path, KindName(ctx->archiveKind),
                ctx->archiveKind, ctx->archiveStart, ctx->formatGeneration);
    int members = 0;
    CheckMainHeader(ctx);
    while (ctx->damageReason == nullptr && NextMember(ctx)) {
        PrintMember(ctx);
        members++;
        SeekStream(ctx->archiveStream, ctx->nextBlock, kSeekFromStart);
    }
    std::printf("%d member%s\n", members, members == 1 ? "" : "s");
    bool sound = ctx->damageReason == nullptr && VerifyArchiveChecksum(ctx);
    if (!sound) PrintDamage(path, ctx->damageOffset, ctx->damageReason);
    FreeRun(ctx);
    return sound ? 0 : 1;
}

struct TestTally {
    int verified;
    int failed;
};

const char* VerdictText(int result) {
    switch (result) {
        case kExtractOk:
            return "OK";
        case kExtractBadChecksum:
            return "FAILED checksum mismatch";
        case kExtractFailed:
            return "FAILED unsupported unpacking version or method";
        case kExtractIncomplete:
            return "FAILED continues in a next volume that is not here";
        case kExtractNoChunkBuffer:
            return "FAILED out of memory";
        default:
            return "FAILED";
    }
}

void ReportMember(void* user, const ExtractionContext* ctx, int result) {
    auto* tally = static_cast<TestTally*>(user);
    // Folder entries and volume labels carry no data: they are passed over.
    bool passedOver = (ctx->fileHeader.ATTR & (kAttrDirectory | kAttrVolumeLabel)) != 0;
    const char* verdict = passedOver && result == kExtractOk ? "folder, passed over" : VerdictText(result);
    std::printf("%-40s %10" PRIu32 "  %s\n", ctx->memberName, ctx->fileHeader.UNP_SIZE, verdict);
    if (passedOver && result == kExtractOk) return;
    if (result == kExtractOk)
        tally->verified++;
    else
        tally->failed++;
}

int TestCommand(const char* path) {
    ExtractionContext* probe = OpenForReading(path);  // for the one-line errors
    if (probe == nullptr) return 2;
    FreeRun(probe);
    TestTally tally = {0, 0};
    ArchiveDamage damage = {0, nullptr};
    int result = TestArchive(path, ReportMember, &tally, &damage);
    std::printf("%d verified, %d failed\n", tally.verified, tally.failed);
    if (damage.reason != nullptr) PrintDamage(path, damage.offset, damage.reason);
    if (result != 0) std::printf("result %d\n", result);
    return result == 0 && tally.failed == 0 ? 0 : 1;
}

// Selects the language packs named in a comma list such as "DE,??".
bool SelectLanguages(const char* list) {
    for (LanguageEntry* e = LanguageTable; e->code != nullptr; e++) e->selectionCount = 0;
    const char* p = list;
    while (*p != '\0') {
        const char* end = std::strchr(p, ',');
        size_t len = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        bool found = false;
        for (LanguageEntry* e = LanguageTable; e->code != nullptr; e++) {
            if (len == 2 && std::strncmp(e->code + 1, p, 2) == 0) {
                e->selectionCount = 1;
                found = true;
            }
        }
        if (!found && len > 0) {
            std::fprintf(stderr,
                         "rarcheck: unknown language pack '%.*s' (use DE, US, ?"
                         "?)\n",
                         static_cast<int>(len), p);
            return false;
        }
        p += len;
        if (*p == ',') p++;
    }
    return true;
}

// What an extraction tells: each member on standard output as it is decoded,
// each file that cannot be installed on standard error.
void ReportFileError(void*, const char* caption) {
    std::fprintf(stderr, "rarcheck: cannot install %s\n", caption);
}

void ShowProgress(void*, const char* memberName) {
    std::printf("%s\n", memberName);
}

int ExtractCommand(const char* path, const char* dir, const char* languages) {
    ExtractionContext* probe = OpenForReading(path);
    if (probe == nullptr) return 2;
    FreeRun(probe);
    // The extraction checks the archive whole before it writes anything; the
    // check is run here first for the offset and the reason.
    ArchiveDamage damage = {0, nullptr};
    if (CheckArchive(path, &damage) == kExtractDamaged) {
        PrintDamage(path, damage.offset, damage.reason);
        return kExtractDamaged;
    }
    CutFilePattern();
    ResetLanguageTable();
    if (languages != nullptr && !SelectLanguages(languages)) return 2;

    char dest[kMaxPath];
    if (std::strlen(dir) + 2 > sizeof dest) {
        std::fprintf(stderr, "rarcheck: destination folder name too long\n");
        return 2;
    }
    std::strcpy(dest, dir);
    ExtractionHooks hooks = {nullptr, SelectMemberHook, ReportFileError, ShowProgress};
    int result = InstallArchive(&hooks, path, dest);
    if (result != 0) std::fprintf(stderr, "rarcheck: extraction ended with result %d\n", result);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "l") == 0 && argc == 3) return ListArchive(argv[2]);
    if (std::strcmp(command, "t") == 0 && argc == 3) return TestCommand(argv[2]);
    if (std::strcmp(command, "x") == 0 && (argc == 4 || argc == 6)) {
        const char* languages = nullptr;
        if (argc == 6) {
            if (std::strcmp(argv[4], "--lang") != 0) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            languages = argv[5];
        }
        return ExtractCommand(argv[2], argv[3], languages);
    }
    std::fputs(kUsage, stderr);
    return 2;
}
