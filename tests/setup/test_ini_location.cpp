// Where the product's INI file goes: the install folder when it is there,
// else the application-data folder's "Brenlow".
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>

#include "setup/ini_location_win32.h"
#include "setup/shell_folders_win32.h"
#include "support/temp_dir.h"

namespace {

std::string AppData() {
    char out[MAX_PATH];
    SpecialFolderPath(CSIDL_APPDATA, out);
    return out;
}

TEST(SpecialFolderPath, AppDataExists) {
    std::string appData = AppData();
    ASSERT_FALSE(appData.empty());
    EXPECT_NE(GetFileAttributesA(appData.c_str()), INVALID_FILE_ATTRIBUTES);
}

class IniLocationTest : public archtest::TempFolderTest {};

TEST_F(IniLocationTest, PresentInInstallFolderStays) {
    std::string ini = archtest::JoinPath(dir_, "QXTV.INI");
    ASSERT_TRUE(archtest::WriteWholeFile(ini, {'[', ']'}));
    char path[MAX_PATH];
    strcpy(path, ini.c_str());
    ResolveIniLocation(path);
    EXPECT_EQ(std::string(path), ini);
}

TEST_F(IniLocationTest, AbsentGoesToAppDataBrenlow) {
    std::string maker = archtest::JoinPath(AppData(), "Brenlow");
    // Start without the maker folder when nothing else lives in it.
    RemoveDirectoryA(maker.c_str());
    std::string ini = archtest::JoinPath(dir_, "QXTV.INI");
    char path[MAX_PATH];
    strcpy(path, ini.c_str());
    ResolveIniLocation(path);
    EXPECT_EQ(std::string(path), archtest::JoinPath(maker, "QXTV.INI"));
    DWORD attributes = GetFileAttributesA(maker.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(IniLocationTest, FallbackThatWouldNotFitIsEmpty) {
    // A file name that fits on its own but not behind the application-data path.
    std::string name(250, 'q');
    char path[MAX_PATH];
    strcpy(path, name.c_str());
    IniFallbackPath(path);
    EXPECT_STREQ(path, "");
}

}  // namespace
