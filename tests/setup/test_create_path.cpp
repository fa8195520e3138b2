// Folder creation codes as the install procedure sees them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "archive/file_paths.h"
#include "support/temp_dir.h"

namespace {

class CreatePathTest : public archtest::TempFolderTest {};

bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The fixture has already created dir_, so the call finds it in place and gives 2 instead of 0.
TEST_F(CreatePathTest, ExistingFolderGivesTwo) {
    EXPECT_EQ(CreatePathRecursive(dir_.c_str()), 2);
}

TEST_F(CreatePathTest, NestedFoldersAreCreated) {
    std::string deep = dir_ + "\\a\\b\\c";
    EXPECT_EQ(CreatePathRecursive(deep.c_str()), 0);
    EXPECT_TRUE(IsFolder(dir_ + "\\a"));
    EXPECT_TRUE(IsFolder(dir_ + "\\a\\b"));
    EXPECT_TRUE(IsFolder(deep));
}

// The missing parents are still made, but the trailing backslash changes the result to 3, although
// the folder exists afterwards.
TEST_F(CreatePathTest, TrailingBackslashWithMissingParentGivesThree) {
    std::string folder = dir_ + "\\a\\b\\";
    EXPECT_EQ(CreatePathRecursive(folder.c_str()), 3);
    EXPECT_TRUE(IsFolder(dir_ + "\\a\\b"));
}

}  // namespace
