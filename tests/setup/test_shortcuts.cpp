// Shortcut files: made for documents that exist, with the target's folder as
// working folder; skipped when a path would not fit.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <string>

#include "setup/shortcuts_win32.h"
#include "support/temp_dir.h"

namespace {

struct LinkInfo {
    std::string target;
    std::string workingFolder;
    std::string description;
};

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
        MultiByteToWideChar(CP_ACP, 0, linkFile.c_str(), -1, wide, MAX_PATH);
        if (SUCCEEDED(file->Load(wide, STGM_READ))) {
            char text[MAX_PATH];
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
    EXPECT_EQ(info.workingFolder, install_.substr(0, install_.size() - 1));
    EXPECT_EQ(info.description, "License");
}

TEST_F(ShortcutTest, MissingOrUnnamedDocumentGetsNoShortcut) {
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
    std::string name(260 - group_.size() - 4, 'n');  // group + name + ".lnk" is 260 characters
    CreateDocumentShortcut(name.c_str(), "LICENSE.TXT", group_.c_str(), install_.c_str());
    std::string cut = (group_ + name + ".lnk").substr(0, 259);
    EXPECT_FALSE(archtest::PathExistsNative(cut));
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((group_ + "*").c_str(), &found);
    int entries = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do {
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
    HRESULT result = CreateShellLink(target.c_str(), "C:\\", link.c_str(), "QX Tavrin");
    EXPECT_TRUE(SUCCEEDED(result));
    LinkInfo info;
    ASSERT_TRUE(ReadLink(link, &info));
    EXPECT_EQ(info.target, target);
    EXPECT_EQ(info.workingFolder, "C:\\");
    EXPECT_EQ(info.description, "QX Tavrin");
}

}  // namespace
