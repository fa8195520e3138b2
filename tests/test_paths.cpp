// The path operations with their documented examples, and folder creation on disk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "setup/paths.h"
#include "support/temp_dir.h"

namespace {

// Copies the input into a 260-byte local buffer, runs the in-place operation on it and returns the
// result as a string, so each input must fit in 259 characters plus its terminator.
std::string Apply(void (*op)(char*), const char* input) {
    char buffer[260];
    strcpy(buffer, input);
    op(buffer);
    return buffer;
}

struct PathCase {
    const char* input;
    const char* expected;
};

// An empty path stays empty and a path already ending in a backslash is left alone; a trailing
// forward slash does not count, so "D:/x/" still gets a backslash appended after it.
TEST(AddTrailingBackslash, Cases) {
    const PathCase cases[] = {
        {"", ""}, {"D:\\", "D:\\"}, {"D:\\a", "D:\\a\\"}, {"D:/x/", "D:/x/\\"},  // only the backslash counts
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(Apply(AddTrailingBackslash, c.input), c.expected) << c.input;
    }
}

// A drive letter followed by a colon and either slash counts, and so does a name behind a leading
// pair of backslashes; a drive-relative "C:Tavrin", a bare "C:", a single leading backslash, a
// bare pair or a triple of backslashes, a digit before the colon, and relative paths do not.
TEST(IsAbsoluteFolder, OnlyDriveRootsAndUncPathsCount) {
    struct Case {
        const char* folder;
        bool absolute;
    };
    const Case cases[] = {
        {"C:\\Tavrin", true},   {"d:/Tavrin", true},  {"C:\\", true},      {"\\\\server\\share", true},
        {"\\\\?\\C:\\x", true}, {"Tavrin", false},    {"C:Tavrin", false}, {"C:", false},
        {"\\Tavrin", false},    {"\\\\", false},      {"\\\\\\x", false},  {"", false},
        {"1:\\x", false},       {".\\Tavrin", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAbsoluteFolder(c.folder), c.absolute) << c.folder;
    }
}

// The offset is that of the first character after the last separator of either kind, or 0 when
// there is none: in "a/b\c/d" the last '/' is at index 5, so the offset is 6, and a path ending in
// a separator gives its own length.
TEST(FileNameOffset, Cases) {
    struct Case {
        const char* path;
        uint16_t offset;
    };
    const Case cases[] = {
        {"D:\\a\\b.ini", 5}, {"b.ini", 0}, {"D:\\a\\", 5}, {"a/b\\c/d", 6}, {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNameOffset(c.path), c.offset) << c.path;
    }
}

// Only backslashes are cut at, so "D:/a/b" has none and empties like "abc"; a backslash right
// behind the drive colon is kept, as in "D:\WINDOWS" to "D:\", and "ab\c" also keeps it, while
// "D:\a\b" loses it.
TEST(CutAtLastBackslash, DocumentedCuts) {
    const PathCase cases[] = {
        {"D:\\WINDOWS", "D:\\"}, {"D:\\", "D:\\"}, {"D:\\a\\b", "D:\\a"}, {"D:\\a\\b\\", "D:\\a\\b"},
        {"ab\\c", "ab\\"},       {"D:/a/b", ""},   {"abc", ""},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(Apply(CutAtLastBackslash, c.input), c.expected) << c.input;
    }
}

// Both slashes count here: "D:/a/b" becomes "D:/a" and the root "D:/" stays, but "ab\c" becomes
// "ab" without its separator, unlike CutAtLastBackslash above.
TEST(CutAtLastSeparator, DocumentedCuts) {
    const PathCase cases[] = {
        {"D:\\WINDOWS", "D:\\"}, {"D:\\", "D:\\"},   {"D:\\a\\b", "D:\\a"}, {"D:\\a\\b\\", "D:\\a\\b"},
        {"ab\\c", "ab"},         {"D:/a/b", "D:/a"}, {"abc", ""},           {"D:/", "D:/"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(Apply(CutAtLastSeparator, c.input), c.expected) << c.input;
    }
}

// The size is the whole buffer including its terminator: nine characters in a size of 10 leave no
// room and the buffer is unchanged; "abc" with "ABCDEFGH" stops at nine characters and reports
// truncation, while "ABCDEF" fits exactly; a size of 0 appends nothing yet reports the whole, and
// an empty text into an empty buffer of size 1 reports no room.
TEST(AppendBounded, Cases) {
    struct Case {
        const char* buffer;
        const char* text;
        uint32_t size;
        int result;
        const char* expected;
    };
    const Case cases[] = {
        {"123456789", "x", 10, kAppendNoRoom, "123456789"},
        {"abc", "ABCDEFGH", 10, kAppendTruncated, "abcABCDEF"},
        {"abc", "ABCDEF", 10, kAppendWhole, "abcABCDEF"},
        {"abc", "xyz", 0, kAppendWhole, "abc"},
        {"", "", 1, kAppendNoRoom, ""},
    };
    for (const Case& c : cases) {
        char buffer[32];
        // Filling the buffer with '#' before copying lets the last check see whether anything
        // reached its final byte, far beyond every case's stated size.
        memset(buffer, '#', sizeof(buffer));
        strcpy(buffer, c.buffer);
        EXPECT_EQ(AppendBounded(buffer, c.text, c.size), c.result) << c.buffer << "+" << c.text;
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[31], '#') << "wrote past the buffer";
    }
}

class PathsOnDisk : public archtest::TempFolderTest {};

TEST_F(PathsOnDisk, FileExistsForFilesAndFolders) {
    std::string file = archtest::JoinPath(dir_, "f.txt");
    EXPECT_EQ(FileExists(dir_.c_str()), kPathExists);
    EXPECT_EQ(FileExists(file.c_str()), kPathMissing);
    ASSERT_TRUE(archtest::WriteWholeFile(file, {1, 2, 3}));
    EXPECT_EQ(FileExists(file.c_str()), kPathExists);
}

// Only the deepest folder is asked for; each level between the temporary folder and it must exist
// afterwards.
TEST_F(PathsOnDisk, CreatePathRecursiveCreatesEveryMissingLevel) {
    std::string deep = archtest::JoinPath(dir_, "a\\b\\c");
    EXPECT_EQ(CreatePathRecursive(deep.c_str()), kCreateOk);
    EXPECT_TRUE(archtest::PathExistsNative(archtest::JoinPath(dir_, "a")));
    EXPECT_TRUE(archtest::PathExistsNative(archtest::JoinPath(dir_, "a\\b")));
    EXPECT_TRUE(archtest::PathExistsNative(deep));
}

// A folder that already exists is reported as a failure, not as success.
TEST_F(PathsOnDisk, CreatePathRecursiveOnAnExistingFolderReturns2) {
    EXPECT_EQ(CreatePathRecursive(dir_.c_str()), kCreateFailed);
}

TEST_F(PathsOnDisk, TrailingBackslashWithMissingParentReturns3) {
    // The parent of x\y\ is x\y: the recursion creates the folder itself and
    // the final creation then finds it existing.
    std::string folder = archtest::JoinPath(dir_, "x\\y\\");
    EXPECT_EQ(CreatePathRecursive(folder.c_str()), kCreateInnerFailed);
    EXPECT_TRUE(archtest::PathExistsNative(archtest::JoinPath(dir_, "x\\y")));
}

TEST_F(PathsOnDisk, ShortParentIsNotCreated) {
    // A missing folder whose parent is three characters or fewer is not climbed.
    EXPECT_EQ(CreatePathRecursive("q:\\no\\such"), kCreateFailed);
}

// A name containing '?' must not come back as success, and nothing may be left on disk under it.
TEST_F(PathsOnDisk, NamesWindowsRefusesAreRefusedEverywhere) {
    std::string folder = archtest::JoinPath(dir_, "what?");
    EXPECT_NE(CreatePathRecursive(folder.c_str()), kCreateOk);
    EXPECT_FALSE(archtest::PathExistsNative(folder));
}

}  // namespace
