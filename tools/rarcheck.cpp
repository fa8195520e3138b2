// rarcheck: lists, tests and extracts archives with the setup's own reader,
// decoder and member extraction, on a plain archive or one appended to an
// executable.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/block_check.h"
#include "archive/context.h"
#include "archive/extract.h"
#include "archive/reader.h"
#include "archive/run.h"
#include "archive/stream.h"
#include "setup/member_selection.h"
#include "setup/product.h"
#include "tools/cli.h"

namespace {

// Printed for --help and -h, either as the first argument or after the command.
const char kUsage[] =
    "usage: rarcheck COMMAND [options] ARCHIVE [DIR]\n"
    "\n"
    "  l ARCHIVE            list the archive kind and offset, then one row per\n"
    "                       member (size, packed, ratio, date, attributes, CRC,\n"
    "                       name) and a totals row\n"
    "  t ARCHIVE            decode every member without writing files and verify\n"
    "                       its checksum; exit status 0 only if all verified\n"
    "  x ARCHIVE DIR [--lang CODES]\n"
    "                       install the members into DIR (created with its\n"
    "                       parents when missing) with the setup's rules; CODES\n"
    "                       is a comma list of the language packs to keep (DE,\n"
    "                       US, ??; all three by default); exit status is the\n"
    "                       run's result code\n"
    "\n"
    "  --lang CODES, --lang=CODES\n"
    "                       x: the language packs to keep\n"
    "  --                   end of the options: what follows is an operand\n"
    "  --help               show this text\n"
    "  --version            show the program's version\n"
    "\n"
    "ARCHIVE may be a plain archive or an executable with an archive appended.\n"
    "Member names are printed with '/' between folders on POSIX systems and '\\'\n"
    "on Windows. A bad command line exits with 2.\n";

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
    // The readability check comes first so that a missing or unreadable file is reported with the
    // system's own reason.
    std::string message;
    if (!cli::CheckReadable(path, &message)) {
        cli::Error(message);
        return nullptr;
    }
    ExtractionContext* ctx = CreateRun(path);
    if (ctx == nullptr) {
        std::fprintf(stderr, "rarcheck: out of memory\n");
        return nullptr;
    }
    // errno is saved before CheckReadable runs again, because that call clears it; if the file
    // still opens, the saved value is reported, or EIO when none was set.
    if (OpenRun(ctx) == kArchiveNone) {
        if (ctx->archiveStream == nullptr) {
            // Readable a moment ago: the reason of a second attempt is the one.
            int error = errno;
            if (!cli::CheckReadable(path, &message)) {
                cli::Error(message);
            } else {
                cli::Error(std::string(path) + ": " + cli::Reason(error != 0 ? error : EIO));
            }
        } else {
            // The file opened, but no archive start was found in it.
            std::fprintf(stderr, "rarcheck: %s: no archive found\n", path);
        }
        FreeRun(ctx);
        return nullptr;
    }
    return ctx;
}

// The upper 16 bits hold the date (years since 1980 in bits 9–15, month in bits 5–8, day in bits
// 0–4) and the lower 16 the time (hours in bits 11–15, minutes in bits 5–10, seconds halved in
// bits 0–4), so an odd second never appears.
void PrintDosTime(uint32_t ftime) {
    uint32_t date = ftime >> 16, time = ftime & 0xFFFF;
    std::printf("%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11,
                (time >> 5) & 63, (time & 31) * 2);
}

// The packed size as a share of the size, in a five-column field.
std::string RatioText(uint64_t size, uint64_t packed) {
    // The percentage is rounded to the nearest whole number: packed 1 and size 3 give (100 + 1) /
    // 3 = 33, shown as "  33%"; packed 20 and size 1 give 2000, shown as ">999%".
    if (size == 0) return "    -";
    uint64_t percent = (packed * 100 + size / 2) / size;
    char text[16];
    if (percent > 999)
        std::snprintf(text, sizeof text, ">999%%");
    else
        std::snprintf(text, sizeof text, "%4u%%", static_cast<unsigned>(percent));
    return text;
}

// The attributes in six columns: for members from MS-DOS and Windows hosts
// one letter per attribute (Directory, Read-only, Hidden, System, Archive,
// Volume label), for members from Unix hosts the permission bits in octal.
std::string AttributesText(const FileHeader& h) {
    char text[16];
    // The octal form is used only for Unix hosts with bits above the low byte: 0x81A4 prints as
    // "100644". Unix members with ATTR at or below 0xFF fall through to the letters.
    if (h.HOST_OS == kHostUnix && h.ATTR > 0xFF) {
        std::snprintf(text, sizeof text, "%06o", static_cast<unsigned>(h.ATTR & 0xFFFF));
        return text;
    }
    const char letters[] = "DRHSAV";
    // Each letter matches the bit at the same index; bits that are clear print as '.'.
    const uint32_t bits[] = {kAttrDirectory, kAttrReadOnly, 0x02, 0x04, kAttrArchive, kAttrVolumeLabel};
    for (int i = 0; i < 6; i++) text[i] = (h.ATTR & bits[i]) ? letters[i] : '.';
    text[6] = '\0';
    return text;
}

// The columns of a listing row: size, packed, ratio, date and time,
// attributes, CRC and the name, which comes last and takes the rest.
const char kListRule[] = "---------- ---------- ----- ---------- -------- ------ -------- ----";

// The field widths match the dashes in kListRule, so the header, the rows and the totals line up.
void PrintListHeader() {
    std::printf("%10s %10s %-5s %-10s %-8s %-6s %-8s %s\n%s\n", "Size", "Packed", "Ratio", "Date", "Time",
                "Attr", "CRC", "Name", kListRule);
}

void PrintMember(const ExtractionContext* ctx) {
    const FileHeader& h = ctx->fileHeader;
    std::printf("%10" PRIu32 " %10" PRIu32 " %s ", h.UNP_SIZE, h.PACK_SIZE,
                RatioText(h.UNP_SIZE, h.PACK_SIZE).c_str());
    PrintDosTime(h.FTIME);
    std::printf(" %s %08" PRIX32 " %s\n", AttributesText(h).c_str(), h.FILE_CRC,
                cli::DisplayPath(ctx->memberName).c_str());
}

// Exit status 2 when the archive cannot be opened, 1 when damage is found, 0 otherwise.
int ListArchive(const char* path) {
    ExtractionContext* ctx = OpenForReading(path);
    if (ctx == nullptr) return 2;
    std::printf("%s: %s (kind %d) at offset %" PRId32 ", generation %d\n", path, KindName(ctx->archiveKind),
                ctx->archiveKind, ctx->archiveStart, ctx->formatGeneration);
    PrintListHeader();
    int members = 0;
    uint64_t totalSize = 0, totalPacked = 0;
    // The main header is checked before the member walk, and the walk stops at the first damage
    // found, whether in that check or in a member header.
    CheckMainHeader(ctx);
    while (ctx->damageReason == nullptr && NextMember(ctx)) {
        PrintMember(ctx);
        members++;
        totalSize += ctx->fileHeader.UNP_SIZE;
        totalPacked += ctx->fileHeader.PACK_SIZE;
        // Listing reads no member data, so the stream is moved past the packed data to the next
        // header.
        SeekStream(ctx->archiveStream, ctx->nextBlock, kSeekFromStart);
    }
    std::printf("%s\n%10" PRIu64 " %10" PRIu64 " %s %d member%s\n", kListRule, totalSize, totalPacked,
                RatioText(totalSize, totalPacked).c_str(), members, members == 1 ? "" : "s");
    // Standard output is flushed so that the listing comes before a damage line on standard error.
    std::fflush(stdout);
    // The archive checksum is verified only when the walk found no damage.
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

// Called once per member by TestArchive with the tally passed as user.
void ReportMember(void* user, const ExtractionContext* ctx, int result) {
    auto* tally = static_cast<TestTally*>(user);
    // Folder entries and volume labels carry no data: they are passed over.
    bool passedOver = (ctx->fileHeader.ATTR & (kAttrDirectory | kAttrVolumeLabel)) != 0;
    const char* verdict = passedOver && result == kExtractOk ? "folder, passed over" : VerdictText(result);
    std::printf("%-40s %10" PRIu32 "  %s\n", cli::DisplayPath(ctx->memberName).c_str(),
                ctx->fileHeader.UNP_SIZE, verdict);
    // Passed-over entries count neither as verified nor as failed, so "N verified" counts only
    // data members.
    if (passedOver && result == kExtractOk) return;
    if (result == kExtractOk)
        tally->verified++;
    else
        tally->failed++;
}

int TestCommand(const char* path) {
    // The probe only produces OpenForReading's one-line errors and is freed at once; TestArchive
    // opens the archive itself.
    ExtractionContext* probe = OpenForReading(path);  // for the one-line errors
    if (probe == nullptr) return 2;
    FreeRun(probe);
    TestTally tally = {0, 0};
    ArchiveDamage damage = {0, nullptr};
    int result = TestArchive(path, ReportMember, &tally, &damage);
    std::printf("%d verified, %d failed\n", tally.verified, tally.failed);
    std::fflush(stdout);
    if (damage.reason != nullptr) PrintDamage(path, damage.offset, damage.reason);
    if (result != 0) std::fprintf(stderr, "rarcheck: %s: test ended with result %d\n", path, result);
    // A run that completes but has one failed member still exits with 1.
    return result == 0 && tally.failed == 0 ? 0 : 1;
}

// Selects the language packs named in a comma list such as "DE,??".
bool SelectLanguages(const char* list) {
    // Every selection is cleared first, so only packs named in the list are kept; an empty list
    // therefore keeps none and returns true.
    for (LanguageEntry* e = LanguageTable; e->code != nullptr; e++) e->selectionCount = 0;
    const char* p = list;
    while (*p != '\0') {
        const char* end = std::strchr(p, ',');
        size_t len = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        bool found = false;
        for (LanguageEntry* e = LanguageTable; e->code != nullptr; e++) {
            // The two letters are compared with the code starting at its second character; empty
            // items such as those in "DE,,US" are skipped, and repeated codes change nothing.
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
// each file that cannot be installed on standard error. The core joins the
// destination folder and the member's stored name with '\'; the part after
// the folder the user named is printed with this system's separator.
struct ExtractionReport {
    std::string dest;
};

// The folder the user named is printed as given only when the caption begins with it; otherwise
// separators are converted in the whole caption.
void ReportFileError(void* user, const char* caption) {
    const std::string& dest = static_cast<ExtractionReport*>(user)->dest;
    std::string text = caption;
    size_t prefix = text.compare(0, dest.size(), dest) == 0 ? dest.size() : 0;
    cli::Error("cannot install " + cli::DisplayPath(text, prefix));
}

void ShowProgress(void*, const char* memberName) {
    std::printf("%s\n", cli::DisplayPath(memberName).c_str());
}

// The order matters: open check, damage check, pattern and language reset, language selection,
// folder creation, and only then installation. Selection overwrites the defaults that
// ResetLanguageTable sets.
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
    // The name must fit in dest with room for its terminator and one more character.
    if (std::strlen(dir) + 2 > sizeof dest) {
        cli::Error(std::string(dir) + ": destination folder name too long");
        return 2;
    }
    std::string message;
    // The folder is created only after the archive has passed the damage check, so a damaged
    // archive leaves no new folders behind.
    if (!cli::MakeFolders(dir, &message)) {
        cli::Error(message);
        return 2;
    }
    std::strcpy(dest, dir);
    ExtractionReport report = {dir};
    // The fields follow the ExtractionHooks order: user data, the member selection hook, the file
    // error reporter and the progress reporter.
    ExtractionHooks hooks = {&report, SelectMemberHook, ReportFileError, ShowProgress};
    int result = InstallArchive(&hooks, path, dest);
    std::fflush(stdout);
    if (result != 0)
        cli::Error(std::string(path) + ": extraction ended with result " + std::to_string(result));
    // The run's result code becomes the exit status, as the usage text states.
    return result;
}

}  // namespace

// The command must be the first argument; --help, -h and --version are also accepted there, and
// anything else starting with '-' is reported as an option.
int main(int argc, char** argv) {
    cli::SetProgram("rarcheck");
    if (argc < 2) return cli::UsageError("no command given");
    std::string command = argv[1];
    if (cli::AnswerHelpOrVersion(command, kUsage)) return 0;
    if (command != "l" && command != "t" && command != "x") {
        if (command.size() > 1 && command[0] == '-')
            return cli::UsageError("unknown option '" + command + "'");
        return cli::UsageError("unknown command '" + command + "'");
    }
    std::vector<std::string> operands;
    std::string languages;
    bool haveLanguages = false;
    // Options and operands are read from argv[2] on, so help and version also work after the
    // command.
    cli::Arguments args(argc, argv, 2);
    while (args.Next()) {
        const std::string& a = args.Text();
        if (!args.IsOption()) {
            operands.push_back(a);
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            cli::PrintVersion();
            return 0;
        } else if (a == "--lang" && command == "x") {
            if (!args.TakeValue(&languages)) return cli::kUsageStatus;
            haveLanguages = true;
        } else if (a == "--lang") {
            return cli::UsageError("option --lang is for x only");
        } else {
            return cli::UsageError("unknown option '" + a + "'");
        }
    }
    // x takes exactly ARCHIVE and DIR; l and t take only ARCHIVE, and any extra operand is
    // rejected by name.
    size_t wanted = command == "x" ? 2 : 1;
    if (operands.size() < wanted) {
        return cli::UsageError(command == "x" ? "x needs an ARCHIVE and a DIR"
                                              : command + " needs an ARCHIVE");
    }
    if (operands.size() > wanted) return cli::UsageError("unexpected operand '" + operands[wanted] + "'");
    if (operands[0].empty()) return cli::UsageError("empty ARCHIVE name");
    if (command == "l") return ListArchive(operands[0].c_str());
    if (command == "t") return TestCommand(operands[0].c_str());
    // Only x gets here, since l and t have already returned.
    if (operands[1].empty()) return cli::UsageError("empty DIR name (use '.' for the current folder)");
    // haveLanguages tells "--lang=" from no --lang at all: an empty list selects no packs, while
    // null keeps the defaults.
    return ExtractCommand(operands[0].c_str(), operands[1].c_str(),
                          haveLanguages ? languages.c_str() : nullptr);
}
