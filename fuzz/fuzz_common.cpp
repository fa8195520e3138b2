// Scratch files of the fuzz targets. A run may leave read-only files and
// folders behind (member attributes are applied), so removal first gives
// every folder its permissions back.
#include "fuzz_common.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

namespace {

const char* ScratchBase() {
    struct stat info;
    return stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : "/tmp";
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

// Pre-order pass: folders get their permissions back before the removal
// pass has to look inside them.
int OpenFolder(const char* path, const struct stat* info, int type, struct FTW*) {
    if (type == FTW_D || type == FTW_DNR) {
        chmod(path, 0700);
    } else if (S_ISREG(info->st_mode)) {
        chmod(path, 0600);
    }
    return 0;
}

std::string& ScratchRootPath() {
    static std::string root;
    return root;
}

// At a normal exit (libFuzzer's at the end of its time or runs) the scratch
// folder goes with the process; after a crash it stays, with the input that
// caused it.
void RemoveScratchRoot() {
    if (!ScratchRootPath().empty()) RemoveTree(ScratchRootPath());
}

}  // namespace

const std::string& ScratchRoot() {
    std::string& root = ScratchRootPath();
    if (root.empty()) {
        std::string pattern = std::string(ScratchBase()) + "/tavrin-fuzz-XXXXXX";
        char* made = mkdtemp(pattern.data());
        if (made == nullptr) {
            perror("mkdtemp");
            abort();
        }
        root = made;
        atexit(RemoveScratchRoot);
    }
    return root;
}

std::string WriteInputFile(const uint8_t* data, size_t size) {
    std::string path = ScratchRoot() + "/input.bin";
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        perror("fopen");
        abort();
    }
    if (size > 0 && fwrite(data, 1, size, f) != size) {
        perror("fwrite");
        abort();
    }
    fclose(f);
    return path;
}

std::string MakeDestinationFolder() {
    std::string path = ScratchRoot() + "/dest";
    RemoveTree(path);
    if (mkdir(path.c_str(), 0700) != 0) {
        perror("mkdir");
        abort();
    }
    return path;
}

void RemoveTree(const std::string& path) {
    // Two passes: nftw cannot descend into a folder it may not read, so the
    // permissions are restored top-down first and the entries removed
    // bottom-up afterwards. Symbolic links are never followed.
    nftw(path.c_str(), OpenFolder, 16, FTW_PHYS);
    nftw(path.c_str(), RemoveEntry, 16, FTW_PHYS | FTW_DEPTH);
}

}  // namespace fuzzsupport
