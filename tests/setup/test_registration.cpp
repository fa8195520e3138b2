// The registry entries an install writes: the remembered folder (with the
// earlier version's key deleted) and the uninstall entry.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "setup/registration_win32.h"
#include "setup/registry_fixture.h"

namespace {

using setuptest::KeyExists;
using setuptest::ReadString;
using setuptest::WriteString;

// An uninstall key under the local-machine root. Each test deletes it afterwards only when the
// test itself created it, so an entry that was already there is left in place.
const char* const kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QX Tavrin";

TEST(RegisterUninstall, WritesNameAndQuotedCommand) {
    bool existed = KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey);
    // The path contains a space, which is why the expected command is wrapped in double quotes.
    RegisterUninstall("C:\\Program Files\\Tavrin\\UnInst.exe");
    std::string name;
    std::string command;
    ASSERT_TRUE(ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName", &name));
    ASSERT_TRUE(ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString", &command));
    EXPECT_EQ(name, "QX Tavrin");
    EXPECT_EQ(command, "\"C:\\Program Files\\Tavrin\\UnInst.exe\"");
    if (!existed) {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey);
    }
}

TEST(RegisterUninstall, FullLengthPathStillQuoted) {
    bool existed = KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey);
    // The length is 3 + 245 + 11 = 259 characters, the longest that fits MAX_PATH together with
    // its terminator. The quoted command is 261 characters, so this test shows the quotes are not
    // cut off at MAX_PATH.
    std::string path = "C:\\" + std::string(245, 'p') + "\\UnInst.exe";  // 259 characters
    ASSERT_EQ(path.size(), 259u);
    RegisterUninstall(path.c_str());
    std::string command;
    ASSERT_TRUE(ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString", &command));
    EXPECT_EQ(command, "\"" + path + "\"");
    if (!existed) {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey);
    }
}

TEST(RememberInstallFolder, WritesFolderAndDeletesLegacyKey) {
    setuptest::SavedValue saved(HKEY_CURRENT_USER, "Software\\Brenlow", "tv");
    // The legacy key is written first so that its removal by RememberInstallFolder can be
    // observed. The new folder is then read back from a different key's "tv" value.
    ASSERT_TRUE(WriteString(HKEY_CURRENT_USER, "Software\\QXTavrin", "Dir", "E:\\Old"));
    ASSERT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\QXTavrin"));
    RememberInstallFolder("D:\\Tools\\Tv");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\QXTavrin"));
    std::string folder;
    ASSERT_TRUE(ReadString(HKEY_CURRENT_USER, "Software\\Brenlow", "tv", &folder));
    EXPECT_EQ(folder, "D:\\Tools\\Tv");
}

TEST(RememberInstallFolder, FolderIsStoredAsTyped) {
    setuptest::SavedValue saved(HKEY_CURRENT_USER, "Software\\Brenlow", "tv");
    // The forward slashes and the trailing slash come back unchanged, so the folder is stored
    // without any normalising.
    RememberInstallFolder("D:/Apps/Tavrin/");
    std::string folder;
    ASSERT_TRUE(ReadString(HKEY_CURRENT_USER, "Software\\Brenlow", "tv", &folder));
    EXPECT_EQ(folder, "D:/Apps/Tavrin/");
}

}  // namespace
