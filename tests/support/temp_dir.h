// A fresh temporary folder per test, paths in the form the setup builds them,
// and the location of the real fixture archives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace archtest {

// Creates a new empty folder under the system's temporary folder and returns
// its path (with '\' separators on Windows). Empty on failure.
std::string CreateTempFolder();

// Removes the folder and everything in it, read-only files included.
void RemoveTempFolder(const std::string& path);

// base + '\' + relative: the setup's own separator. The POSIX platform layer
// reads '\' as '/', and NativePath gives the form the C library expects.
std::string JoinPath(const std::string& base, const std::string& relative);

// The path with '\' read as '/' on POSIX; unchanged on Windows.
std::string NativePath(const std::string& path);

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes);
bool PathExistsNative(const std::string& path);

// The folder of the real fixture archives (TAVRIN_FIXTURE_DIR); under Windows
// the Unix path "/a/b" is given as "Z:\a\b", where Wine maps the root. Empty
// when the folder is absent.
std::string FixtureFolder();

// The base GoogleTest fixture for tests that need a temporary folder.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string dir_;
};

}  // namespace archtest
