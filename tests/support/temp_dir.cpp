/*
 * Gives tests a fresh temporary folder and file helpers that take paths in the setup's form, with
 * '\' separators. CreateTempFolder returns a folder path in that form, and JoinPath extends it
 * with '\'. The file helpers and RemoveTempFolder convert the path with NativePath before touching
 * the disk. TempFolderTest creates the folder in SetUp, keeps it in dir_ and removes it in
 * TearDown.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace archtest {

namespace {

std::string WithSetupSeparators(const std::string& path) {
#ifdef _WIN32
    std::string out = path;
    for (char& c : out) {
        if (c == '/') {
            c = '\\';
        }
    }
    return out;
#else
    return path;
#endif
}

}  // namespace

std::string CreateTempFolder() {
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        return std::string();
    }
    // The steady-clock stamp plus a process-wide counter make the names distinct. A name that is
    // taken fails create_directory, and the loop tries the next counter value, up to 100 times.
    auto stamp = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate =
            base / ("tavrin-test-" + std::to_string(stamp) + "-" + std::to_string(counter.fetch_add(1)));
        if (fs::create_directory(candidate, ec) && !ec) {
            std::string text = candidate.string();
            // Trailing separators are dropped so JoinPath adds exactly one; the size() > 1 test
            // keeps a bare root.
            while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) {
                text.pop_back();
            }
            return WithSetupSeparators(text);
        }
    }
    return std::string();
}

void RemoveTempFolder(const std::string& path) {
    if (path.empty()) {
        return;
    }
    std::error_code ec;
    fs::path root(NativePath(path));
    // Read-only files resist removal on Windows: give every entry write rights first.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root, ec);
}

std::string JoinPath(const std::string& base, const std::string& relative) {
    // For example, "/tmp/x" and "setup.exe" give "/tmp/x\setup.exe", which NativePath turns into
    // "/tmp/x/setup.exe" on POSIX. An empty base yields the relative part alone.
    if (base.empty() || base.back() == '\\') {
        return base + relative;
    }
    return base + "\\" + relative;
}

std::string NativePath(const std::string& path) {
#ifdef _WIN32
    return path;
#else
    std::string out = path;
    for (char& c : out) {
        if (c == '\\') {
            c = '/';
        }
    }
    return out;
#endif
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(NativePath(path).c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    // fwrite is skipped for an empty vector, so an empty file still counts as fully written.
    size_t written = bytes.empty() ? 0 : fwrite(bytes.data(), 1, bytes.size(), f);
    // fclose is checked too, because buffered bytes can fail only when they are flushed.
    bool ok = fclose(f) == 0 && written == bytes.size();
    return ok;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    bytes->clear();
    FILE* f = fopen(NativePath(path).c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    fclose(f);
    return true;
}

bool PathExistsNative(const std::string& path) {
    struct stat info;
    return stat(NativePath(path).c_str(), &info) == 0;
}

std::string FixtureFolder() {
#ifdef TAVRIN_FIXTURE_DIR
    std::string unix = TAVRIN_FIXTURE_DIR;
#else
    std::string unix;
#endif
    if (unix.empty()) {
        return std::string();
    }
#ifdef _WIN32
    std::string path = "Z:" + unix;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
#else
    std::string path = unix;
#endif
    // A configured folder that does not exist yields empty, just as an unset one does.
    return PathExistsNative(path) ? path : std::string();
}

void TempFolderTest::SetUp() {
    dir_ = CreateTempFolder();
    // The ASSERT stops the test before its body runs when no folder could be created.
    ASSERT_FALSE(dir_.empty()) << "cannot create a temporary folder";
}

void TempFolderTest::TearDown() {
    RemoveTempFolder(dir_);
}

}  // namespace archtest
