// Fuzz target: the whole archive walk on arbitrary file contents.
// Each input runs three ways: the reader alone (locate, main header, header
// walk), a test run (every member decoded into the counting sink), and an
// install run into a fresh folder that is removed afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/context.h"
#include "archive/extract.h"
#include "archive/run.h"
#include "archive/stream.h"
#include "fuzz/fuzz_common.h"
#include "fuzz/reseal.h"
#include "setup/member_selection.h"

namespace {

// A walk advances by at least one byte per block, so it can never see more
// blocks than the file has bytes; the bound turns a walk that stands still
// into a crash instead of a time-out.
void WalkHeaders(const std::string& path, size_t size) {
    ExtractionContext* ctx = CreateRun(path.c_str());
    if (ctx == nullptr) {
        return;
    }
    if (OpenRun(ctx) != kArchiveNone) {
        size_t blocks = 0;
        while (NextMember(ctx)) {
            if (++blocks > size + 1) {
                abort();
            }
            SeekStream(ctx->archiveStream, ctx->nextBlock, kSeekFromStart);
        }
    }
    FreeRun(ctx);
}

struct TestTally {
    size_t members;
};

void CountMember(void* user, const ExtractionContext*, int) {
    static_cast<TestTally*>(user)->members++;
}

void TestRun(const std::string& path) {
    TestTally tally = {0};
    TestArchive(path.c_str(), CountMember, &tally);
}

void InstallRun(const std::string& path) {
    std::string dest = fuzzsupport::MakeDestinationFolder();
    // Room for the trailing backslash that the run appends.
    std::vector<char> destText(dest.begin(), dest.end());
    destText.resize(dest.size() + 2, '\0');
    ExtractionHooks hooks = {nullptr, SelectMemberHook, nullptr, nullptr};
    InstallArchive(&hooks, path.c_str(), destText.data());
    fuzzsupport::RemoveTree(dest);
}

void RunAllWays(const uint8_t* data, size_t size) {
    std::string path = fuzzsupport::WriteInputFile(data, size);
    WalkHeaders(path, size);
    TestRun(path);
    InstallRun(path);
}

}  // namespace

// Each input runs as it is, then with its header checksums made right, so
// that mutated header fields reach the extraction behind the checks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunAllWays(data, size);
    std::vector<uint8_t> resealed(data, data + size);
    fuzzsupport::ResealHeaders(&resealed);
    if (size > 0 && memcmp(resealed.data(), data, size) != 0) {
        RunAllWays(resealed.data(), resealed.size());
    }
    return 0;
}
