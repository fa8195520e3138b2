// The proposed install folder from the registry values of this Wine prefix,
// each put back after the test.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "setup/install_folder_win32.h"
#include "setup/product.h"
#include "setup/registry_fixture.h"
#include "support/temp_dir.h"

namespace {

using setuptest::SavedValue;
using setuptest::WriteString;

const char* const kMakerKey = "Software\\Brenlow";
const char* const kLegacyKey = "Software\\QXTavrin";
const char* const kVersionKey = "Software\\Microsoft\\Windows\\CurrentVersion";

class InstallFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ResetLanguageTable gives each test the start state that the checks of an untouched
        // selection compare with, one per pack.
        CutFilePattern();
        ResetLanguageTable();
    }
    void TearDown() override { ResetLanguageTable(); }

    std::string Proposal() {
        char out[MAX_PATH];
        DefaultInstallFolder(out);
        return out;
    }

    // These three guards put back the remembered folder, the earlier version's folder and
    // ProgramFilesDir after each test, whatever the test wrote or deleted.
    SavedValue remembered_{HKEY_CURRENT_USER, kMakerKey, "tv"};
    SavedValue legacy_{HKEY_CURRENT_USER, kLegacyKey, "Dir"};
    SavedValue programFiles_{HKEY_LOCAL_MACHINE, kVersionKey, "ProgramFilesDir"};
};

TEST_F(InstallFolderTest, RememberedFolderIsReturnedUnchanged) {
    ASSERT_TRUE(WriteString(HKEY_CURRENT_USER, kMakerKey, "tv", "D:\\Tools\\Tv"));
    // Both values are set, and the maker key's value wins over the earlier version's.
    ASSERT_TRUE(WriteString(HKEY_CURRENT_USER, kLegacyKey, "Dir", "E:\\Old"));
    EXPECT_EQ(Proposal(), "D:\\Tools\\Tv");
    // The folder does not exist, so the selection is not touched.
    EXPECT_EQ(LanguageTable[0].selectionCount, 1);
    EXPECT_EQ(LanguageTable[1].selectionCount, 1);
    EXPECT_EQ(LanguageTable[2].selectionCount, 1);
}

TEST_F(InstallFolderTest, EmptyRememberedFolderFallsThroughToLegacy) {
    // An empty remembered value counts as none, so the next source in line is used.
    ASSERT_TRUE(WriteString(HKEY_CURRENT_USER, kMakerKey, "tv", ""));
    ASSERT_TRUE(WriteString(HKEY_CURRENT_USER, kLegacyKey, "Dir", "E:\\Old Tavrin"));
    EXPECT_EQ(Proposal(), "E:\\Old Tavrin");
}

TEST_F(InstallFolderTest, ProgramFilesDirGetsTheSubFolder) {
    setuptest::DeleteValue(HKEY_CURRENT_USER, kMakerKey, "tv");
    setuptest::DeleteValue(HKEY_CURRENT_USER, kLegacyKey, "Dir");
    const struct {
        const char* programFiles;
        const char* proposal;
    } cases[] = {
        {"D:\\Program Files", "D:\\Program Files\\Tavrin"},
        {"D:\\Apps\\", "D:\\Apps\\Tavrin"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, kVersionKey, "ProgramFilesDir", c.programFiles));
        EXPECT_EQ(Proposal(), c.proposal);
    }
}

TEST_F(InstallFolderTest, WithoutRegistryTheWindowsDriveIsUsed) {
    setuptest::DeleteValue(HKEY_CURRENT_USER, kMakerKey, "tv");
    setuptest::DeleteValue(HKEY_CURRENT_USER, kLegacyKey, "Dir");
    setuptest::DeleteValue(HKEY_LOCAL_MACHINE, kVersionKey, "ProgramFilesDir");
    char windows[MAX_PATH];
    ASSERT_NE(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    // The first three characters of the Windows folder are its drive root.
    std::string root(windows, 3);  // "C:\"
    std::string german = root + "Programme";
    // The test works whether or not Programme exists beforehand. Without it, the English default
    // is checked first, then the folder is created to show that it is preferred. Only a folder
    // made here is removed.
    bool germanExisted = GetFileAttributesA(german.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!germanExisted) {
        EXPECT_EQ(Proposal(), root + "Program Files\\Tavrin");
        ASSERT_TRUE(CreateDirectoryA(german.c_str(), nullptr));
    }
    EXPECT_EQ(Proposal(), root + "Programme\\Tavrin");
    if (!germanExisted) {
        RemoveDirectoryA(german.c_str());
    }
}

TEST_F(InstallFolderTest, RememberedFolderDetectsItsLanguagePacks) {
    // A real folder holding only the English help file. Proposing it sets German to 0 and leaves
    // English and the additional pack selected.
    std::string dir = archtest::CreateTempFolder();
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(archtest::WriteWholeFile(archtest::JoinPath(dir, "QXTV_US.HLP"), {'h'}));
    ASSERT_TRUE(WriteString(HKEY_CURRENT_USER, kMakerKey, "tv", dir));
    EXPECT_EQ(Proposal(), dir);
    EXPECT_EQ(LanguageTable[0].selectionCount, 0);
    EXPECT_NE(LanguageTable[1].selectionCount, 0);
    EXPECT_NE(LanguageTable[2].selectionCount, 0);
    archtest::RemoveTempFolder(dir);
}

TEST_F(InstallFolderTest, RegistryValueWithoutTerminatorIsNotOverread) {
    // 260 characters without a NUL: too long for a path, so it is not used.
    std::string tooLong(260, 'x');
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kMakerKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The 260 bytes are written without a NUL, so reading the value as a C string would run past
    // them.
    ASSERT_EQ(RegSetValueExA(key, "tv", 0, REG_SZ, reinterpret_cast<const BYTE*>(tooLong.data()), 260),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // With the earlier version's value gone as well, ProgramFilesDir is the next source, and the
    // expected proposal comes from it.
    setuptest::DeleteValue(HKEY_CURRENT_USER, kLegacyKey, "Dir");
    ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, kVersionKey, "ProgramFilesDir", "D:\\Program Files"));
    EXPECT_EQ(Proposal(), "D:\\Program Files\\Tavrin");
}

}  // namespace
