// The dialog's start-up run on the stand-in dialog: the language boxes that
// come out of the remembered install, the system language and the rule that
// German or English is always chosen, and the title line's font.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "setup/dialog_win32.h"
#include "setup/language_boxes_win32.h"
#include "setup/product.h"
#include "setup/product_win32.h"
#include "setup/registry_fixture.h"
#include "setup/test_window.h"
#include "support/temp_dir.h"

namespace {

using setuptest::SavedValue;
using setuptest::TestDialog;
using setuptest::WriteString;

const char* const kMakerKey = "Software\\Brenlow";
const char* const kLegacyKey = "Software\\QXTavrin";

class DialogInitTest : public archtest::TempFolderTest {
protected:
    void SetUp() override {
        archtest::TempFolderTest::SetUp();
        ResetLanguageTable();
        UiLanguage = kUiNone;
        setuptest::DeleteValue(HKEY_CURRENT_USER, kLegacyKey, "Dir");
    }
    void TearDown() override {
        ResetLanguageTable();
        UiLanguage = kUiNone;
        archtest::TempFolderTest::TearDown();
    }

    // Remembers the temporary folder as the earlier install, with the given
    // help files in it, and runs the start-up on a fresh stand-in dialog.
    void StartWithRememberedFolder(const std::vector<std::string>& helpFiles) {
        for (const std::string& name : helpFiles) {
            ASSERT_TRUE(archtest::WriteWholeFile(archtest::JoinPath(dir_, name), {'h'}));
        }
        ASSERT_TRUE(WriteString(HKEY_CURRENT_USER, kMakerKey, "tv", dir_));
        ASSERT_TRUE(dialog_.ok());
        SetupDialogProc(dialog_.handle(), WM_INITDIALOG, 0, 0);
    }

    void ExpectBoxes(bool german, bool english, bool more, const std::string& label) {
        EXPECT_EQ(dialog_.checked(201), german) << label << ": Deutsch";
        EXPECT_EQ(dialog_.checked(202), english) << label << ": English";
        EXPECT_EQ(dialog_.checked(203), more) << label << ": additional languages";
    }

    SavedValue remembered_{HKEY_CURRENT_USER, kMakerKey, "tv"};
    SavedValue legacy_{HKEY_CURRENT_USER, kLegacyKey, "Dir"};
    TestDialog dialog_;
};

// On a German system the German preselection replaces what the help files
// say; elsewhere the help files decide.
TEST_F(DialogInitTest, EnglishHelpOnlyOfAnEarlierInstall) {
    StartWithRememberedFolder({"QXTV_US.HLP"});
    EXPECT_EQ(dialog_.text(103), dir_);
    if (IsGermanSystemLanguage()) {
        ExpectBoxes(true, false, false, "German system, English help only");
        EXPECT_EQ(UiLanguage, kUiGerman);
    } else {
        ExpectBoxes(false, true, true, "English help only");
        EXPECT_EQ(UiLanguage, kUiEnglish);
    }
    // The folder exists: an update, so no shortcuts are offered.
    EXPECT_FALSE(dialog_.checked(105));
    EXPECT_FALSE(dialog_.checked(106));
}

// No help file clears all three packs; English is then chosen at start-up.
TEST_F(DialogInitTest, EarlierInstallWithoutHelpFilesGetsEnglish) {
    StartWithRememberedFolder({"QXTV.EXE", "QXTV_DE.TXT"});
    if (IsGermanSystemLanguage()) {
        ExpectBoxes(true, false, false, "German system, no help files");
    } else {
        ExpectBoxes(false, true, false, "no help files");
        EXPECT_EQ(LanguageTable[0].selectionCount, 0);
        EXPECT_NE(LanguageTable[1].selectionCount, 0);
        EXPECT_EQ(LanguageTable[2].selectionCount, 0);
        EXPECT_EQ(dialog_.text(102), "Install to:");
    }
}

TEST_F(DialogInitTest, TitleLineGetsTheTitleFont) {
    // The height as the process starts with it: the start-up sets it.
    TitleFont.lfHeight = 0;
    StartWithRememberedFolder({});
    HFONT font = reinterpret_cast<HFONT>(SendDlgItemMessageA(dialog_.handle(), 101, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr) << "the title line has no font of its own";
    LOGFONTA record;
    ASSERT_EQ(GetObjectA(font, sizeof record, &record), static_cast<int>(sizeof record));
    EXPECT_STREQ(record.lfFaceName, "MS Sans Serif");
    HDC context = GetDC(dialog_.handle());
    int expected = MulDiv(-24, GetDeviceCaps(context, LOGPIXELSY), 72);
    ReleaseDC(dialog_.handle(), context);
    EXPECT_EQ(record.lfHeight, expected);
    EXPECT_LT(record.lfHeight, 0) << "a character height, not a cell height";
    // The other static texts keep the dialog's font.
    EXPECT_NE(reinterpret_cast<HFONT>(SendDlgItemMessageA(dialog_.handle(), 102, WM_GETFONT, 0, 0)), font);
    EXPECT_EQ(dialog_.text(101), "QX Tavrin  3.96");
}

}  // namespace
