// Shortcut files: made for documents that exist, with the target's folder as
// working folder; skipped when a path would not fit.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "setup/shortcuts_win32.h"
#include "support/temp_dir.h"

namespace {

// These are the three fields of a shortcut that the tests compare, as read back by ReadLink.
struct LinkInfo {
    std::string target;
    std::string workingFolder;
    std::string description;
};

// Opens the shortcut file through a shell-link COM object, so COM must already be initialised;
// both fixtures call OleInitialize for that. It returns false when the object cannot be created or
// the file cannot be loaded, and it releases the interfaces in reverse order of acquisition.
bool ReadLink(const std::string& linkFile, LinkInfo* info) {
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link)))) {
        return false;
    }
    IPersistFile* file = nullptr;
    bool ok = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t wide[MAX_PATH];
        // IPersistFile::Load takes a wide path, so the ANSI name is converted with the system code
        // page. Paths longer than MAX_PATH are not supported here.
        MultiByteToWideChar(CP_ACP, 0, linkFile.c_str(), -1, wide, MAX_PATH);
        if (SUCCEEDED(file->Load(wide, STGM_READ))) {
            char text[MAX_PATH];
            // SLGP_RAWPATH returns the target as it was stored, without expanding environment
            // strings, so the target can be compared literally with the path that was written.
            link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
            info->target = text;
            link->GetWorkingDirectory(text, MAX_PATH);
            info->workingFolder = text;
            link->GetDescription(text, MAX_PATH);
            info->description = text;
            ok = true;
        }
        file->Release();
    }
    link->Release();
    return ok;
}

// Sets up two subfolders of the temporary folder, one for the install and one for the shortcut
// group. A backslash is appended only after CreateDirectoryA has run, because the tests build file
// names by plain concatenation, such as group_ + "License.lnk".
class ShortcutTest : public archtest::TempFolderTest {
protected:
    void SetUp() override {
        archtest::TempFolderTest::SetUp();
        OleInitialize(nullptr);
        install_ = archtest::JoinPath(dir_, "Tavrin");
        group_ = archtest::JoinPath(dir_, "Group");
        ASSERT_TRUE(CreateDirectoryA(install_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(group_.c_str(), nullptr));
        install_ += "\\";
        group_ += "\\";
    }
    void TearDown() override {
        // COM is shut down before the base TearDown removes the temporary folder.
        OleUninitialize();
        archtest::TempFolderTest::TearDown();
    }
    std::string install_;
    std::string group_;
};

TEST_F(ShortcutTest, DocumentShortcutPointsIntoTheInstallFolder) {
    ASSERT_TRUE(archtest::WriteWholeFile(install_ + "LICENSE.TXT", {'l'}));
    CreateDocumentShortcut("License", "LICENSE.TXT", group_.c_str(), install_.c_str());
    LinkInfo info;
    ASSERT_TRUE(ReadLink(group_ + "License.lnk", &info));
    EXPECT_EQ(info.target, install_ + "LICENSE.TXT");
    // The working folder is the install folder without its trailing backslash, hence the size() -
    // 1.
    EXPECT_EQ(info.workingFolder, install_.substr(0, install_.size() - 1));
    EXPECT_EQ(info.description, "License");
}

TEST_F(ShortcutTest, MissingOrUnnamedDocumentGetsNoShortcut) {
    // No ORDER.HTM exists yet, so no link may be made. After the file is written, an empty
    // document name and an empty title must each still produce no link.
    CreateDocumentShortcut("Order", "ORDER.HTM", group_.c_str(), install_.c_str());
    EXPECT_FALSE(archtest::PathExistsNative(group_ + "Order.lnk"));
    ASSERT_TRUE(archtest::WriteWholeFile(install_ + "ORDER.HTM", {'o'}));
    CreateDocumentShortcut("Bestellung", "", group_.c_str(), install_.c_str());
    CreateDocumentShortcut("", "ORDER.HTM", group_.c_str(), install_.c_str());
    EXPECT_FALSE(archtest::PathExistsNative(group_ + "Bestellung.lnk"));
    EXPECT_FALSE(archtest::PathExistsNative(group_ + ".lnk"));
}

TEST_F(ShortcutTest, OverlongLinkPathIsSkipped) {
    ASSERT_TRUE(archtest::WriteWholeFile(install_ + "LICENSE.TXT", {'l'}));
    // The name length is chosen so that group folder, name and ".lnk" add up to exactly 260
    // characters, one more than MAX_PATH leaves room for. For a 40-character group path the name
    // is 216 characters long.
    std::string name(260 - group_.size() - 4, 'n');  // group + name + ".lnk" is 260 characters
    CreateDocumentShortcut(name.c_str(), "LICENSE.TXT", group_.c_str(), install_.c_str());
    // The shortcut must not appear under a name cut down to 259 characters either, and the group
    // folder must remain empty.
    std::string cut = (group_ + name + ".lnk").substr(0, 259);
    EXPECT_FALSE(archtest::PathExistsNative(cut));
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((group_ + "*").c_str(), &found);
    int entries = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // This skips the "." and ".." entries, and any other name that starts with a dot.
            if (found.cFileName[0] != '.') {
                ++entries;
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    EXPECT_EQ(entries, 0);
}

TEST_F(ShortcutTest, ShellLinkWritesTargetAndWorkingFolder) {
    std::string link = group_ + "QX Tavrin.lnk";
    std::string target = install_ + "QXTV.EXE";
    // The working folder is passed explicitly as "C:\\" and must come back verbatim, unlike
    // CreateDocumentShortcut, which derives it from the install folder.
    HRESULT result = CreateShellLink(target.c_str(), "C:\\", link.c_str(), "QX Tavrin");
    EXPECT_TRUE(SUCCEEDED(result));
    LinkInfo info;
    ASSERT_TRUE(ReadLink(link, &info));
    EXPECT_EQ(info.target, target);
    EXPECT_EQ(info.workingFolder, "C:\\");
    EXPECT_EQ(info.description, "QX Tavrin");
}

}  // namespace

namespace {

// The per-user or all-users registry key where the shell looks up the paths of special folders;
// RedirectedShellFolder edits a value under it.
const char* const kUserShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// A shell folder of this prefix pointed elsewhere for one test; the value is
// put back with its type (the prefix's own values are REG_EXPAND_SZ).
class RedirectedShellFolder {
public:
    // Saves the current value, along with its type and byte size, before overwriting it. When the
    // key cannot be opened, existed_ stays false and the value is deleted on destruction instead
    // of restored.
    RedirectedShellFolder(HKEY root, const char* name, const std::string& path) : root_(root), name_(name) {
        HKEY key;
        if (RegOpenKeyExA(root_, kUserShellFolders, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            DWORD size = sizeof saved_;
            existed_ = RegQueryValueExA(key, name, nullptr, &type_, saved_, &size) == ERROR_SUCCESS;
            size_ = size;
            RegCloseKey(key);
        }
        set(path);
    }
    // Restores the saved bytes under the saved type, or deletes the value when none existed
    // before. Copying is deleted so that this restore runs exactly once.
    ~RedirectedShellFolder() {
        HKEY key;
        if (RegCreateKeyExA(root_, kUserShellFolders, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS) {
            return;
        }
        if (existed_) {
            RegSetValueExA(key, name_.c_str(), 0, type_, saved_, size_);
        } else {
            RegDeleteValueA(key, name_.c_str());
        }
        RegCloseKey(key);
    }
    RedirectedShellFolder(const RedirectedShellFolder&) = delete;
    RedirectedShellFolder& operator=(const RedirectedShellFolder&) = delete;

    // Reports only whether the new path was written, not whether the old value was saved.
    bool ok() const { return ok_; }

private:
    void set(const std::string& path) {
        HKEY key;
        if (RegCreateKeyExA(root_, kUserShellFolders, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS) {
            return;
        }
        // The size passed includes the terminating NUL, which is why it is path.size() + 1.
        ok_ = RegSetValueExA(key, name_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>(path.size() + 1)) == ERROR_SUCCESS;
        RegCloseKey(key);
    }

    HKEY root_;
    std::string name_;
    bool existed_ = false;
    bool ok_ = false;
    DWORD type_ = REG_SZ;
    DWORD size_ = 0;
    BYTE saved_[1024] = {};
};

// Resolves a CSIDL through an item-id list and returns its path. On failure it returns an empty
// string, which MissingAllUsersFolderFallsBackToTheUsersPrograms relies on once the folder is
// gone. The list is freed with CoTaskMemFree.
std::string ShellFolder(int csidl) {
    char path[MAX_PATH] = "";
    LPITEMIDLIST list = nullptr;
    if (SHGetSpecialFolderLocation(nullptr, csidl, &list) != S_OK || list == nullptr) return "";
    SHGetPathFromIDListA(list, path);
    CoTaskMemFree(list);
    return path;
}

// An install folder with the files the shortcuts point to, and the shell's
// two programs folders moved into the test's own folder. The desktop stays
// where the prefix has it (the shell keeps its path for the process); the
// test's shortcut there is removed afterwards.
class ShellFoldersTest : public archtest::TempFolderTest {
protected:
    void SetUp() override {
        archtest::TempFolderTest::SetUp();
        OleInitialize(nullptr);
        install_ = archtest::JoinPath(dir_, "Tavrin");
        common_ = archtest::JoinPath(dir_, "Common Programs");
        user_ = archtest::JoinPath(dir_, "Programs");
        desktop_ = ShellFolder(CSIDL_DESKTOP);
        ASSERT_FALSE(desktop_.empty());
        desktopLink_ = desktop_ + "\\QX Tavrin.lnk";
        // TearDown deletes this exact path, so a shortcut already present there would be lost; the
        // test stops instead.
        ASSERT_FALSE(archtest::PathExistsNative(desktopLink_)) << "left over: " << desktopLink_;
        for (const std::string* folder : {&install_, &common_, &user_}) {
            ASSERT_TRUE(CreateDirectoryA(folder->c_str(), nullptr)) << *folder;
        }
        // Only the install folder gets a trailing backslash. The two programs folders are compared
        // with ShellFolder results, which carry none.
        install_ += "\\";
        for (const char* name : {"QXTV.EXE", "LICENSE.TXT", "ORDER.HTM", "BESTELL.HTM"}) {
            ASSERT_TRUE(archtest::WriteWholeFile(install_ + name, {'x'}));
        }
        // Each redirect points a shell folder at the test folder, and the two ASSERT_EQ checks
        // below confirm that the shell actually resolves to the new paths before any shortcut is
        // made.
        commonRedirect_.reset(new RedirectedShellFolder(HKEY_LOCAL_MACHINE, "Common Programs", common_));
        userRedirect_.reset(new RedirectedShellFolder(HKEY_CURRENT_USER, "Programs", user_));
        ASSERT_TRUE(commonRedirect_->ok() && userRedirect_->ok());
        ASSERT_EQ(ShellFolder(CSIDL_COMMON_PROGRAMS), common_);
        ASSERT_EQ(ShellFolder(CSIDL_PROGRAMS), user_);
    }
    void TearDown() override {
        // The desktop link is deleted first. The redirects are then restored in reverse order of
        // creation, before COM is shut down.
        DeleteFileA(desktopLink_.c_str());
        userRedirect_.reset();
        commonRedirect_.reset();
        OleUninitialize();
        archtest::TempFolderTest::TearDown();
    }

    // The names in a folder, "-" when the folder is missing.
    static std::string Entries(const std::string& folder) {
        // Names are joined with '|' and dot entries are skipped. The result is "" for an empty
        // folder and "-" when FindFirstFileA fails, which tells an empty folder from a missing
        // one.
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return "-";
        std::string names;
        do {
            if (found.cFileName[0] == '.') continue;
            names += names.empty() ? "" : "|";
            names += found.cFileName;
        } while (FindNextFileA(search, &found));
        FindClose(search);
        return names;
    }

    std::string install_;
    std::string common_;
    std::string user_;
    std::string desktop_;
    std::string desktopLink_;
    std::unique_ptr<RedirectedShellFolder> commonRedirect_;
    std::unique_ptr<RedirectedShellFolder> userRedirect_;
};

TEST_F(ShellFoldersTest, GroupGoesToTheAllUsersProgramsFolder) {
    CreateStartMenuShortcuts(install_.c_str());
    std::string names = Entries(common_ + "\\Tavrin");
    for (const char* link : {"QX Tavrin.lnk", "License.lnk", "Order.lnk"}) {
        EXPECT_NE(names.find(link), std::string::npos) << link << " in [" << names << "]";
    }
    // The user's programs folder stays empty whenever the all-users folder is usable.
    EXPECT_EQ(Entries(user_), "");
    LinkInfo info;
    ASSERT_TRUE(ReadLink(common_ + "\\Tavrin\\QX Tavrin.lnk", &info));
    EXPECT_EQ(info.target, install_ + "QXTV.EXE");
    EXPECT_EQ(info.workingFolder, install_.substr(0, install_.size() - 1));
}

// Only a missing all-users folder sends the group to the user's own.
TEST_F(ShellFoldersTest, MissingAllUsersFolderFallsBackToTheUsersPrograms) {
    // The all-users folder is removed, so the shell resolves it to "" and the group must go to the
    // user's programs folder. Entries(common_) returning "-" shows the removed folder was not
    // recreated.
    ASSERT_TRUE(RemoveDirectoryA(common_.c_str()));
    ASSERT_EQ(ShellFolder(CSIDL_COMMON_PROGRAMS), "");
    CreateStartMenuShortcuts(install_.c_str());
    std::string names = Entries(user_ + "\\Tavrin");
    EXPECT_NE(names.find("QX Tavrin.lnk"), std::string::npos) << "[" << names << "]";
    EXPECT_NE(names.find("License.lnk"), std::string::npos) << "[" << names << "]";
    EXPECT_EQ(Entries(common_), "-");
}

// A file where the group folder belongs: no shortcut at all, and the user's
// programs folder is not tried instead.
TEST_F(ShellFoldersTest, GroupThatCannotBeCreatedGetsNoShortcuts) {
    // A plain file already named Tavrin sits where the group folder would go. It must come through
    // byte for byte unchanged, and nothing may be written to the user's folder either.
    ASSERT_TRUE(archtest::WriteWholeFile(common_ + "\\Tavrin", {'f'}));
    CreateStartMenuShortcuts(install_.c_str());
    EXPECT_EQ(Entries(common_), "Tavrin");
    EXPECT_EQ(Entries(user_), "");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(archtest::ReadWholeFile(common_ + "\\Tavrin", &bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>{'f'});
}

TEST_F(ShellFoldersTest, DesktopShortcutIsMadeWithoutTheProgram) {
    // The program is deleted first: the desktop link is still written, pointing at the missing
    // target, while the Start-menu group below leaves out the program link and keeps License.lnk.
    ASSERT_TRUE(DeleteFileA((install_ + "QXTV.EXE").c_str()));
    CreateDesktopShortcut((install_ + "QXTV.EXE").c_str());
    LinkInfo info;
    ASSERT_TRUE(ReadLink(desktopLink_, &info));
    EXPECT_EQ(info.target, install_ + "QXTV.EXE");
    EXPECT_EQ(info.workingFolder, install_.substr(0, install_.size() - 1));
    EXPECT_EQ(info.description, "QX Tavrin");
    // The Start-menu group, by contrast, only links to what is there.
    CreateStartMenuShortcuts(install_.c_str());
    std::string names = Entries(common_ + "\\Tavrin");
    EXPECT_EQ(names.find("QX Tavrin.lnk"), std::string::npos) << "[" << names << "]";
    EXPECT_NE(names.find("License.lnk"), std::string::npos) << "[" << names << "]";
}

}  // namespace
