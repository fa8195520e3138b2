// rarpack: writes solid (or non-solid) archives of a folder tree with the
// RAR 2.0 method, plain or behind a setup stub, and verifies the result with
// the setup's own reader and decoder before reporting success.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define PACK_ISATTY _isatty
#define PACK_FILENO _fileno
#else
#include <unistd.h>
#define PACK_ISATTY isatty
#define PACK_FILENO fileno
#endif

#include "archive/context.h"
#include "archive/extract.h"
#include "pack/archive_pack.h"
#include "pack/sfx_stub.h"
#include "pack/tree_scan.h"

namespace {

const char kUsage[] =
    "usage: rarpack a [options] ARCHIVE DIR\n"
    "       rarpack sfx [options] STUB OUTPUT DIR\n"
    "\n"
    "  a      write an archive of DIR's tree to ARCHIVE\n"
    "  sfx    write STUB followed by the archive of DIR to OUTPUT\n"
    "\n"
    "options:\n"
    "  -m0 .. -m5        store only (0), fastest (1) to best (5); default -m3\n"
    "  -s, -s-           solid archive (default) or one stream per file\n"
    "  --exclude PATTERN leave out paths matching the glob (on the relative path\n"
    "                    with '/' separators, or on the name alone); repeatable\n"
    "  --order FILE      pack the files listed in FILE (one relative path per\n"
    "                    line) first, in that order; the rest follow sorted\n"
    "  -q                no progress output\n"
    "  --help            show this text\n"
    "\n"
    "The archive is verified with the setup's own decoder after writing.\n";

struct Options {
    pack::PackOptions pack = {3, true};
    std::vector<std::string> excludes;
    std::string orderFile;
    bool quiet = false;
    std::vector<std::string> operands;
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "rarpack: %s\n", message.c_str());
    return 1;
}

// Returns 0 when the options parse, else the exit status to use.
int ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        if (a.size() == 3 && a[0] == '-' && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') {
            o->pack.level = a[2] - '0';
        } else if (a == "-s") {
            o->pack.solid = true;
        } else if (a == "-s-") {
            o->pack.solid = false;
        } else if (a == "-q") {
            o->quiet = true;
        } else if ((a == "--exclude" || a == "--order") && i + 1 < argc) {
            if (a == "--exclude") o->excludes.push_back(argv[++i]);
            else o->orderFile = argv[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "rarpack: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else {
            o->operands.push_back(a);
        }
    }
    return 0;
}

bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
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

struct ProgressLine {
    bool shown;
    std::clock_t last;
};

void ShowProgress(void* user, const pack::PackProgress& p) {
    auto* line = static_cast<ProgressLine*>(user);
    std::clock_t now = std::clock();
    if (line->shown && now - line->last < CLOCKS_PER_SEC / 4 && p.filesDone < p.filesTotal) return;
    line->last = now;
    line->shown = true;
    double ratio = p.bytesIn > 0 ? 100.0 * static_cast<double>(p.bytesOut) / static_cast<double>(p.bytesIn) : 0.0;
    std::fprintf(stderr, "\rfiles %" PRIu32 "/%" PRIu32 "  bytes %" PRIu64 "/%" PRIu64 "  ratio %.1f%%   ",
                 p.filesDone, p.filesTotal, p.bytesIn, p.bytesTotal, ratio);
    std::fflush(stderr);
}

bool Collect(const Options& o, const std::string& dir, pack::TreeListing* listing) {
    std::string error;
    if (!pack::ScanTree(dir, o.excludes, listing, &error)) return Fail(error), false;
    if (!o.orderFile.empty()) {
        std::vector<std::string> lines;
        if (!ReadLines(o.orderFile, &lines)) return Fail("cannot read order file " + o.orderFile), false;
        if (!pack::ApplyOrder(lines, &listing->files, &error)) return Fail(error), false;
    }
    return true;
}

struct VerifyTally {
    int failed;
};

void NoteMember(void* user, const ExtractionContext* ctx, int result) {
    if (result == kExtractOk) return;
    static_cast<VerifyTally*>(user)->failed++;
    std::fprintf(stderr, "rarpack: member %s does not verify (result %d)\n", ctx->memberName, result);
}

bool Verify(const std::string& path) {
    VerifyTally tally = {0};
    int result = TestArchive(path.c_str(), NoteMember, &tally);
    if (result != 0 || tally.failed != 0) {
        Fail("VERIFICATION FAILED for " + path + ": the archive does not decode correctly");
        return false;
    }
    return true;
}

// Writes [stub] + archive to output and verifies it.
int Pack(const Options& o, const std::vector<uint8_t>& stub, const std::string& output,
         const std::string& dir) {
    pack::TreeListing listing;
    if (!Collect(o, dir, &listing)) return 1;
    FILE* out = std::fopen(output.c_str(), "wb");
    if (out == nullptr) return Fail("cannot create " + output);
    bool ok = stub.empty() || std::fwrite(stub.data(), 1, stub.size(), out) == stub.size();
    ProgressLine line = {false, 0};
    bool showProgress = !o.quiet && PACK_ISATTY(PACK_FILENO(stderr));
    std::string error = ok ? "" : "cannot write " + output;
    ok = ok && pack::WriteArchive(out, listing, o.pack, showProgress ? ShowProgress : nullptr, &line, &error);
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        error = "cannot write " + output;
    }
    if (line.shown) std::fputc('\n', stderr);
    if (!ok) {
        std::remove(output.c_str());
        return Fail(error);
    }
    if (!Verify(output)) return 1;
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
    if (!pack::ReadStub(stubPath, &stub, &error) || !pack::CheckStub(stub, &error)) return Fail(error);
    return Pack(o, stub, o.operands[1], o.operands[2]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    Options o;
    std::string command = argv[1];
    for (int i = 2; i < argc; i++) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (int status = ParseOptions(argc, argv, &o)) return status;
    if (command == "a" && o.operands.size() == 2) return Pack(o, {}, o.operands[0], o.operands[1]);
    if (command == "sfx" && o.operands.size() == 3) return SfxCommand(o);
    std::fputs(kUsage, stderr);
    return 2;
}
