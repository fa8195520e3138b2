// rarpack: writes solid (or non-solid) archives of a folder tree with the
// RAR 2.0 method, plain or behind a setup stub, and verifies the result with
// the setup's own reader and decoder before reporting success. Everything the
// setup could not install as packed (links, special files, names Windows or
// the setup's code page cannot hold, paths too long, files past the 2 GiB the
// setup can address) is refused before anything is written, and the output
// only ever replaces an earlier one once it is complete and verified.
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <sys/stat.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "archive/context.h"
#include "archive/extract.h"
#include "pack/archive_pack.h"
#include "pack/codepage.h"
#include "pack/file_limit.h"
#include "pack/member_names.h"
#include "pack/output_file.h"
#include "pack/sfx_stub.h"
#include "pack/tree_scan.h"
#include "setup/product.h"
#include "tools/cli.h"

namespace {

const char kUsage[] =
    "usage: rarpack a [options] ARCHIVE DIR\n"
    "       rarpack sfx [options] STUB OUTPUT DIR\n"
    "\n"
    "  a      write an archive of DIR's tree to ARCHIVE\n"
    "  sfx    write STUB (a Windows PE image) followed by the archive of DIR to OUTPUT\n"
    "\n"
    "options:\n"
    "  -m0 .. -m5        store only (0), fastest (1) to best (5); default -m3\n"
    "  -s, -s-           solid archive (default) or one stream per file\n"
    "  --exclude PATTERN leave out paths matching the glob (on the relative path\n"
    "                    with '/' separators, or on the name alone); repeatable\n"
    "  --order FILE      pack the files listed in FILE (one relative path per\n"
    "                    line) first, in that order; the rest follow sorted\n"
    "  --follow-links    pack a symbolic link's target under the link's own name\n"
    "                    (default: links are refused); targets must lie in DIR\n"
    "  --follow-outside-links\n"
    "                    as --follow-links, and also pack targets outside DIR\n"
    "  --codepage N      code page the setup's users read names in: 1250, 1251,\n"
    "                    1252, 437 or 850; default 1252\n"
    "  --install-folder-allowance N\n"
    "                    bytes kept for the install folder (with its trailing\n"
    "                    backslash) in the setup's 259-byte paths; default 100\n"
    "  --strict-dates    refuse dates outside 1980..2107 (default: clamp, warn)\n"
    "  --mtime SECONDS   give every entry this time (seconds since 1970, UTC)\n"
    "  --clamp-mtime     with --mtime: only entries newer than it get it; without\n"
    "                    --mtime, SOURCE_DATE_EPOCH in the environment does the\n"
    "                    same (entries newer than it get it)\n"
    "  --time-zone ZONE  the zone whose wall-clock times the archive stores (the\n"
    "                    setup stamps them as local times of the target machine);\n"
    "                    default: TZ of the environment, else UTC, never the\n"
    "                    packing machine's own zone setting\n"
    "  --no-product-check\n"
    "                    sfx: do not require the product's files in DIR\n"
    "  -f, --force       replace an existing OUTPUT (default: refuse)\n"
    "  -q                no progress output and no summary line\n"
    "  --                end of the options: what follows is an operand\n"
    "  --help            show this text\n"
    "  --version         show the program's version\n"
    "\n"
    "Options with a value take it as --name VALUE or --name=VALUE. A progress\n"
    "line is drawn while packing and verifying when standard output is a\n"
    "terminal. A bad command line exits with 2, any other failure with 1.\n"
    "\n"
    "Symbolic links, special files, names Windows cannot use (device names,\n"
    "< > : \" | ? * and control characters, trailing dot or blank, names that\n"
    "differ only by case), names the code page cannot hold and paths too long\n"
    "are refused before anything is written. The output is written to a\n"
    "temporary file beside it, verified with the setup's own decoder, and only\n"
    "then renamed into place; an earlier output stays as it was on any failure.\n";

// The files the setup links to and registers after installing; a product
// folder without one of them installs, but leaves dead shortcuts behind.
const char* const* RequiredProductFiles() {
    static const char* const kFiles[] = {programFile, uninstallerFile, licenseDoc,
                                         orderDoc,    germanOrderDoc,  nullptr};
    return kFiles;
}

struct Options {
    pack::PackOptions pack = {3, true};
    pack::ScanOptions scan;
    int codePage = 1252;
    size_t installFolderAllowance = pack::kDefaultInstallFolderAllowance;
    bool productCheck = true;
    std::string orderFile;
    bool quiet = false;
    bool force = false;
    std::string timeZone;
    std::vector<std::string> operands;
};

int Fail(const std::string& message) {
    cli::Error(message);
    return 1;
}

bool ParseNumber(const char* text, unsigned long max, unsigned long* value) {
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v > max || text[0] == '-') return false;
    *value = v;
    return true;
}

// Seconds since 1970: digits, optionally after '@' (as date +%s or
// SOURCE_DATE_EPOCH gives them).
bool ParseSeconds(const std::string& text, int64_t* seconds) {
    size_t start = !text.empty() && text[0] == '@' ? 1 : 0;
    if (start == text.size() || text.size() - start > 12) return false;
    int64_t v = 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    *seconds = v;
    return true;
}

// Reproducible times: SOURCE_DATE_EPOCH clamps every newer entry to it
// unless --mtime is given; the zone of the stored wall-clock times is
// --time-zone, else TZ, else UTC, so that the machine's own zone setting
// never changes the archive.
int SettleTimes(Options* o) {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (!o->scan.setMtime && epoch != nullptr && *epoch != '\0') {
        if (!ParseSeconds(epoch, &o->scan.mtime)) {
            return cli::UsageError(std::string("SOURCE_DATE_EPOCH is not seconds since 1970: '") + epoch +
                                   "'");
        }
        o->scan.setMtime = true;
        o->scan.clampMtime = true;
    }
    const char* tz = std::getenv("TZ");
    std::string zone = !o->timeZone.empty() ? o->timeZone : (tz != nullptr && *tz != '\0' ? tz : "UTC0");
#ifdef _WIN32
    _putenv_s("TZ", zone.c_str());
    _tzset();
#else
    setenv("TZ", zone.c_str(), 1);
    tzset();
#endif
    return 0;
}

// Returns 0 when the options parse, -1 when --help or --version was
// answered, else the exit status to use.
int ParseOptions(int argc, char** argv, Options* o) {
    cli::Arguments args(argc, argv, 2);
    while (args.Next()) {
        const std::string& a = args.Text();
        if (!args.IsOption()) {
            o->operands.push_back(a);
            continue;
        }
        bool valued = a == "--exclude" || a == "--order" || a == "--codepage" ||
                      a == "--install-folder-allowance" || a == "--mtime" || a == "--time-zone";
        if (!valued && !args.NoValue()) return cli::kUsageStatus;
        std::string value;
        if (valued && !args.TakeValue(&value)) return cli::kUsageStatus;
        if (a.size() == 3 && a[0] == '-' && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') {
            o->pack.level = a[2] - '0';
        } else if (a == "-s") {
            o->pack.solid = true;
        } else if (a == "-s-") {
            o->pack.solid = false;
        } else if (a == "-q") {
            o->quiet = true;
        } else if (a == "-f" || a == "--force") {
            o->force = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return -1;
        } else if (a == "--version") {
            cli::PrintVersion();
            return -1;
        } else if (a == "--follow-links") {
            o->scan.followLinks = true;
        } else if (a == "--follow-outside-links") {
            o->scan.followLinks = true;
            o->scan.followOutsideLinks = true;
        } else if (a == "--strict-dates") {
            o->scan.strictDates = true;
        } else if (a == "--mtime") {
            if (!ParseSeconds(value, &o->scan.mtime)) {
                return cli::UsageError("--mtime takes seconds since 1970, not '" + value + "'");
            }
            o->scan.setMtime = true;
        } else if (a == "--clamp-mtime") {
            o->scan.clampMtime = true;
        } else if (a == "--time-zone") {
            if (value.empty()) return cli::UsageError("--time-zone needs a zone name");
            o->timeZone = value;
        } else if (a == "--no-product-check") {
            o->productCheck = false;
        } else if (a == "--exclude") {
            o->scan.excludes.push_back(value);
        } else if (a == "--order") {
            o->orderFile = value;
        } else if (a == "--codepage") {
            unsigned long n = 0;
            if (!ParseNumber(value.c_str(), 99999, &n) ||
                pack::FindCodePage(static_cast<int>(n)) == nullptr) {
                return cli::UsageError("unsupported code page '" + value +
                                       "' (supported: " + pack::SupportedCodePages() + ")");
            }
            o->codePage = static_cast<int>(n);
        } else if (a == "--install-folder-allowance") {
            unsigned long n = 0;
            if (!ParseNumber(value.c_str(), pack::kMaxInstallPath - 1, &n) || n < 4) {
                return cli::UsageError("--install-folder-allowance takes 4 to 258 bytes, not '" + value +
                                       "'");
            }
            o->installFolderAllowance = n;
        } else {
            return cli::UsageError("unknown option '" + a + "'");
        }
    }
    return 0;
}

// False with the system's reason in *error when the file cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>* lines, std::string* error) {
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = cli::Reason(errno != 0 ? errno : ENOENT);
        return false;
    }
    std::string line;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            lines->push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty()) lines->push_back(line);
    std::fclose(f);
    return true;
}

// The packing progress: files and bytes read out of all, and the ratio of
// what is written to what it packs. The packer writes a member once its
// packed data is complete, often several files behind the input, so the
// ratio is taken over the files written (their sizes summed in packing
// order), not over the bytes read: it changes only when a member is written,
// and shows "--" until the first one is. Every field has a fixed width.
struct PackProgressLine {
    cli::ProgressLine* line;
    std::vector<uint64_t> inputBefore;  // [i]: the sizes of files 0..i-1
};

void ShowProgress(void* user, const pack::PackProgress& p) {
    auto* state = static_cast<PackProgressLine*>(user);
    char ratio[16] = "  --";
    uint64_t written = p.filesDone < state->inputBefore.size() ? state->inputBefore[p.filesDone] : 0;
    if (p.filesDone > 0 && written > 0) {
        uint64_t percent = (p.bytesOut * 100 + written / 2) / written;
        std::snprintf(ratio, sizeof ratio, "%3u%%", static_cast<unsigned>(percent > 999 ? 999 : percent));
    }
    unsigned done = p.bytesTotal > 0 ? static_cast<unsigned>(p.bytesIn * 100 / p.bytesTotal) : 100;
    char text[160];
    std::snprintf(text, sizeof text,
                  "packing   %3u%%  files %7" PRIu32 "/%-7" PRIu32 "  bytes %12" PRIu64 "/%-12" PRIu64
                  "  ratio %s",
                  done, p.filesDone, p.filesTotal, p.bytesIn, p.bytesTotal, ratio);
    state->line->Show(text, p.filesDone == p.filesTotal);
}

bool EqualsIgnoringAsciiCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; i++) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

void CheckProductFiles(const std::string& dir, const pack::TreeListing& listing,
                       std::vector<std::string>* problems) {
    for (const char* const* required = RequiredProductFiles(); *required != nullptr; required++) {
        bool found = false;
        for (const pack::TreeEntry& e : listing.files) {
            if (EqualsIgnoringAsciiCase(e.name, *required)) found = true;
        }
        if (!found) {
            problems->push_back(dir + ": the setup needs " + *required +
                                " at the top of the product folder and it is missing"
                                " (--no-product-check packs other payloads)");
        }
    }
}

// Scans DIR, converts and checks every name, and orders the files. Prints
// every problem on a line of its own and returns false when there was one.
bool Collect(const Options& o, const std::string& dir, bool isSetup, pack::TreeListing* listing) {
    pack::ScanReport report;
    pack::ScanTree(dir, o.scan, listing, &report);
    pack::NameRules rules = {pack::FindCodePage(o.codePage), o.installFolderAllowance};
    if (report.problems.empty()) pack::ConvertAndCheckNames(listing, rules, &report.problems);
    if (report.problems.empty() && isSetup && o.productCheck)
        CheckProductFiles(dir, *listing, &report.problems);
    for (const std::string& w : report.warnings) std::fprintf(stderr, "rarpack: warning: %s\n", w.c_str());
    for (const std::string& p : report.problems) Fail(p);
    if (!report.problems.empty()) {
        Fail(std::to_string(report.problems.size()) + " problem" + (report.problems.size() == 1 ? "" : "s") +
             " in " + dir + "; nothing written");
        return false;
    }
    if (!o.orderFile.empty()) {
        std::vector<std::string> lines;
        std::string error;
        if (!ReadLines(o.orderFile, &lines, &error)) return Fail(o.orderFile + ": " + error), false;
        if (!pack::ApplyOrder(lines, &listing->files, &error)) return Fail(o.orderFile + ": " + error), false;
    }
    return true;
}

struct VerifyTally {
    int failed;
    int done;
    int total;
    cli::ProgressLine* line;
};

void NoteMember(void* user, const ExtractionContext* ctx, int result) {
    auto* tally = static_cast<VerifyTally*>(user);
    tally->done++;
    char text[96];
    std::snprintf(text, sizeof text, "verifying %3d%%  members %7d/%-7d", tally->done * 100 / tally->total,
                  tally->done, tally->total);
    tally->line->Show(text, tally->done == tally->total);
    if (result == kExtractOk) return;
    tally->failed++;
    tally->line->Finish();
    cli::Error("member " + cli::DisplayPath(ctx->memberName) + " does not verify (result " +
               std::to_string(result) + ")");
}

// Decodes every member of the written file; members counts the files and
// folders, for the progress line.
bool Verify(const std::string& path, size_t members, cli::ProgressLine* line) {
    VerifyTally tally = {0, 0, members > 0 ? static_cast<int>(members) : 1, line};
    int result = TestArchive(path.c_str(), NoteMember, &tally);
    line->Finish();
    return result == 0 && tally.failed == 0;
}

#ifdef RARPACK_TEST_HOOKS
// Fault injection for the tests of the output handling (built only into the
// tests' copy of the program): RARPACK_TEST_HOOK=interrupt raises SIGINT,
// =terminate raises SIGTERM, and =corrupt flips one byte in the middle of the
// written file, each after the file is written and before it is verified.
void TestHookAfterWrite(const std::string& path) {
    const char* hook = std::getenv("RARPACK_TEST_HOOK");
    if (hook == nullptr) return;
    if (std::strcmp(hook, "interrupt") == 0) std::raise(SIGINT);
    if (std::strcmp(hook, "terminate") == 0) std::raise(SIGTERM);
    if (std::strcmp(hook, "corrupt") == 0) {
        FILE* f = std::fopen(path.c_str(), "r+b");
        if (f == nullptr) return;
        std::fseek(f, 0, SEEK_END);
        long middle = std::ftell(f) / 2;
        std::fseek(f, middle, SEEK_SET);
        int c = std::fgetc(f);
        std::fseek(f, middle, SEEK_SET);
        std::fputc(c ^ 0x55, f);
        std::fclose(f);
    }
}

// RARPACK_TEST_HOOK=stall waits, with the temporary file created, until a
// signal arrives (at most 30 seconds), so that a test can interrupt a run
// from outside at a known point.
void TestHookAfterCreate() {
    const char* hook = std::getenv("RARPACK_TEST_HOOK");
    if (hook == nullptr || std::strcmp(hook, "stall") != 0) return;
#ifndef _WIN32
    for (int i = 0; i < 300; i++) usleep(100000);
#endif
}

uint64_t TestFileLimit() {
    const char* limit = std::getenv("RARPACK_TEST_FILE_LIMIT");
    return limit != nullptr ? std::strtoull(limit, nullptr, 10) : pack::kMaxFileBytes;
}
#endif

// Writes [stub] + archive to a temporary file beside output, verifies it and
// renames it into place.
int Pack(const Options& o, const std::vector<uint8_t>& stub, const std::vector<std::string>& inputs,
         const std::string& output, const std::string& dir) {
    pack::InstallInterruptCleanup();
    pack::TreeListing listing;
    if (!Collect(o, dir, !stub.empty(), &listing)) return 1;

    pack::PackOptions packOptions = o.pack;
    packOptions.startOffset = stub.size();
#ifdef RARPACK_TEST_HOOKS
    packOptions.fileLimit = TestFileLimit();
#endif
    std::string error;
    if (!pack::CheckFileLimit(listing, packOptions, &error))
        return Fail(output + ": " + error + "; nothing written");
    std::vector<std::string> allInputs = inputs;
    for (const pack::TreeEntry& e : listing.files) allInputs.push_back(e.path);
    if (!pack::CheckOutputPath(output, dir, allInputs, &error)) return Fail(error);
    struct stat existing;
    if (!o.force && stat(output.c_str(), &existing) == 0)
        return Fail(output + ": already exists (use -f to replace it); nothing written");

    pack::TempOutput temp;
    if (!pack::CreateTempOutput(output, &temp, &error)) return Fail(error);
#ifdef RARPACK_TEST_HOOKS
    TestHookAfterCreate();
#endif
    bool ok = stub.empty() || std::fwrite(stub.data(), 1, stub.size(), temp.file) == stub.size();
    if (!ok) error = temp.path + ": cannot write the stub: " + cli::Reason(errno);
    cli::ProgressLine line(stdout, !o.quiet);
    PackProgressLine progress = {&line, {0}};
    for (const pack::TreeEntry& e : listing.files)
        progress.inputBefore.push_back(progress.inputBefore.back() + e.size);
    ok = ok && pack::WriteArchive(temp.file, listing, packOptions, line.Active() ? ShowProgress : nullptr,
                                  &progress, &error);
    line.Finish();
    if (ok && !pack::CloseTempOutput(&temp, &error)) ok = false;
    if (!ok) {
        pack::DiscardTempOutput(&temp);
        return Fail(output + ": " + error + "; the output is unchanged");
    }
#ifdef RARPACK_TEST_HOOKS
    TestHookAfterWrite(temp.path);
#endif
    if (!Verify(temp.path, listing.files.size() + listing.folders.size(), &line)) {
        pack::DiscardTempOutput(&temp);
        return Fail(output +
                    ": VERIFICATION FAILED: the archive does not decode correctly; the output is unchanged");
    }
    if (!pack::CommitTempOutput(&temp, &error)) return Fail(error);
    if (!o.quiet) {
        std::printf("%s: %zu files, %zu folders, verified\n", output.c_str(), listing.files.size(),
                    listing.folders.size());
    }
    return 0;
}

int SfxCommand(const Options& o) {
    const std::string& stubPath = o.operands[0];
    std::vector<uint8_t> stub;
    std::string error;
    // The reader says the stub cannot be opened; the system says why.
    errno = 0;
    if (FILE* f = std::fopen(stubPath.c_str(), "rb")) {
        std::fclose(f);
    } else {
        return Fail(stubPath + ": " + cli::Reason(errno != 0 ? errno : ENOENT));
    }
    if (!pack::ReadStub(stubPath, &stub, &error)) return Fail(error);
    if (!pack::CheckStub(stub, &error)) return Fail(stubPath + ": " + error);
    if (pack::StubCarriesSignature(stub)) {
        cli::Warning(
            stubPath +
            ": carries a signature, which the appended archive breaks; sign the finished setup instead");
    }
    std::vector<std::string> inputs = {stubPath};
    if (!o.orderFile.empty()) inputs.push_back(o.orderFile);
    return Pack(o, stub, inputs, o.operands[1], o.operands[2]);
}

}  // namespace

// The folder to pack, with the system's reason when it cannot be.
bool CheckFolder(const std::string& dir) {
    struct stat st;
    errno = 0;
    if (stat(dir.c_str(), &st) != 0) return Fail(dir + ": " + cli::Reason(errno)), false;
    if (!S_ISDIR(st.st_mode)) return Fail(dir + ": " + cli::Reason(ENOTDIR)), false;
    return true;
}

int main(int argc, char** argv) {
    cli::SetProgram("rarpack");
    if (argc < 2) return cli::UsageError("no command given");
    std::string command = argv[1];
    if (cli::AnswerHelpOrVersion(command, kUsage)) return 0;
    if (command != "a" && command != "sfx") {
        if (command.size() > 1 && command[0] == '-')
            return cli::UsageError("unknown option '" + command + "'");
        return cli::UsageError("unknown command '" + command + "'");
    }
    Options o;
    if (int status = ParseOptions(argc, argv, &o)) return status < 0 ? 0 : status;
    if (int status = SettleTimes(&o)) return status;
    size_t wanted = command == "a" ? 2 : 3;
    if (o.operands.size() < wanted)
        return cli::UsageError(command == "a" ? "a needs an ARCHIVE and a DIR"
                                              : "sfx needs a STUB, an OUTPUT and a DIR");
    if (o.operands.size() > wanted) return cli::UsageError("unexpected operand '" + o.operands[wanted] + "'");
    for (const std::string& operand : o.operands) {
        if (operand.empty()) return cli::UsageError("empty file name");
    }
    if (!CheckFolder(o.operands.back())) return 1;
    if (command == "a") {
        std::vector<std::string> inputs;
        if (!o.orderFile.empty()) inputs.push_back(o.orderFile);
        return Pack(o, {}, inputs, o.operands[0], o.operands[1]);
    }
    return SfxCommand(o);
}
