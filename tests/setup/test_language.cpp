// Language-pack selection: German system languages, the German preselection,
// the rule that German or English is always chosen, the check boxes, the
// relabelling of the dialog and the detection of installed packs.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "setup/dialog_win32.h"
#include "setup/language.h"
#include "setup/language_boxes_win32.h"
#include "setup/language_detect_win32.h"
#include "setup/product.h"
#include "setup/test_window.h"
#include "support/temp_dir.h"

namespace {

using setuptest::TestDialog;

struct Selection {
    int16_t german;
    int16_t english;
    int16_t more;
};

void SetSelection(const Selection& s) {
    LanguageTable[0].selectionCount = s.german;
    LanguageTable[1].selectionCount = s.english;
    LanguageTable[2].selectionCount = s.more;
}

void ExpectSelection(const Selection& s, const std::string& label) {
    EXPECT_EQ(LanguageTable[0].selectionCount, s.german) << label;
    EXPECT_EQ(LanguageTable[1].selectionCount, s.english) << label;
    EXPECT_EQ(LanguageTable[2].selectionCount, s.more) << label;
}

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        CutFilePattern();
        ResetLanguageTable();
        UiLanguage = kUiNone;
    }
    void TearDown() override {
        ResetLanguageTable();
        UiLanguage = kUiNone;
    }
};

// Each true case has 7 in its low ten bits and a sublanguage of 1 to 5 in the bits above: 1031 is
// 0x0407 and 5127 is 0x1407. The false cases include 7 itself (sublanguage 0) and 6151 (0x1807,
// sublanguage 6), so a check on the primary language alone fails this table.
TEST_F(LanguageTest, GermanLanguageIds) {
    const struct {
        uint16_t id;
        bool german;
    } cases[] = {
        {1031, true},  {2055, true},  {3079, true},  {4103, true}, {5127, true},
        {1033, false}, {2057, false}, {6151, false}, {7, false},   {1036, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsGermanLanguageId(c.id), c.german) << c.id;
    }
}

// Detection leaves counts of 2 (see DetectTest). Preselection must overwrite them rather than add
// to them: German becomes 1 and the other two rows become 0.
TEST_F(LanguageTest, PreselectGermanReplacesDetection) {
    SetSelection({0, 2, 2});
    PreselectGerman();
    ExpectSelection({1, 0, 0}, "after preselection");
}

// English is set to 1, and true is returned, only when German and English are both 0. The
// additional-languages count passes through unchanged in every row, and any nonzero main count
// leaves all three counts as they were.
TEST_F(LanguageTest, SelectEnglishOnlyWithoutGermanAndEnglish) {
    const struct {
        Selection before;
        Selection after;
        bool changed;
    } cases[] = {
        {{0, 0, 0}, {0, 1, 0}, true},  {{0, 0, 1}, {0, 1, 1}, true},  {{1, 0, 1}, {1, 0, 1}, false},
        {{0, 1, 0}, {0, 1, 0}, false}, {{2, 2, 2}, {2, 2, 2}, false},
    };
    for (const auto& c : cases) {
        SetSelection(c.before);
        EXPECT_EQ(SelectEnglishIfNoMainLanguage(), c.changed);
        // The label is the three starting counts run together, for example "001", so a failure
        // names its row.
        ExpectSelection(c.after, "case " + std::to_string(c.before.german) +
                                     std::to_string(c.before.english) + std::to_string(c.before.more));
    }
}

// Boxes 201, 202 and 203 are German, English and additional languages. Reading them turns each
// checked box into a count of 1 and each unchecked box into 0, as the first ExpectSelection
// confirms.
TEST_F(LanguageTest, EnsureMainLanguageChecksEnglish) {
    TestDialog dialog;
    ASSERT_TRUE(dialog.ok());
    // Deutsch and English unchecked in turn; additional languages stays as it is.
    dialog.setChecked(201, false);
    dialog.setChecked(202, false);
    dialog.setChecked(203, true);
    ReadLanguageBoxes(dialog.handle());
    ExpectSelection({0, 0, 1}, "read");
    // The counts read on the line above are what is checked here. The call must raise English in
    // the table and also tick box 202, while leaving 201 unchecked and 203 as it is.
    EnsureMainLanguage(dialog.handle());
    ExpectSelection({0, 1, 1}, "ensured");
    EXPECT_FALSE(dialog.checked(201));
    EXPECT_TRUE(dialog.checked(202));
    EXPECT_TRUE(dialog.checked(203));

    // With German chosen nothing changes.
    dialog.setChecked(201, true);
    dialog.setChecked(202, false);
    dialog.setChecked(203, false);
    ReadLanguageBoxes(dialog.handle());
    EnsureMainLanguage(dialog.handle());
    ExpectSelection({1, 0, 0}, "german");
    EXPECT_FALSE(dialog.checked(202));
}

// Box 203 is checked while its count is 0, and it is still checked after the call. So the call
// only ticks boxes whose count is nonzero and never clears one.
TEST_F(LanguageTest, CheckSelectedBoxesNeverUnchecks) {
    TestDialog dialog;
    ASSERT_TRUE(dialog.ok());
    dialog.setChecked(203, true);
    SetSelection({1, 0, 0});
    CheckSelectedLanguageBoxes(dialog.handle());
    EXPECT_TRUE(dialog.checked(201));
    EXPECT_FALSE(dialog.checked(202));
    EXPECT_TRUE(dialog.checked(203));
}

// German labels appear only when German is checked and English is not; both boxes or neither gives
// English. Every pass rewrites labels 102 and 203, so going back to English also restores the
// English text.
TEST_F(LanguageTest, UiLanguageFollowsTheTwoBoxes) {
    TestDialog dialog;
    ASSERT_TRUE(dialog.ok());
    const struct {
        bool german;
        bool english;
        int32_t language;
        const char* pathLabel;
        const char* moreLanguages;
    } cases[] = {
        {true, true, kUiEnglish, "Install to:", "Additional languages"},
        {true, false, kUiGerman, "Zielpfad:", "Weitere Sprachen"},
        {false, true, kUiEnglish, "Install to:", "Additional languages"},
        {false, false, kUiEnglish, "Install to:", "Additional languages"},
    };
    for (const auto& c : cases) {
        dialog.setChecked(201, c.german);
        dialog.setChecked(202, c.english);
        UpdateUiLanguage(dialog.handle());
        EXPECT_EQ(UiLanguage, c.language) << c.german << c.english;
        EXPECT_EQ(dialog.text(102), c.pathLabel);
        EXPECT_EQ(dialog.text(203), c.moreLanguages);
    }
    // The full German set of labels.
    dialog.setChecked(201, true);
    dialog.setChecked(202, false);
    UpdateUiLanguage(dialog.handle());
    EXPECT_EQ(dialog.text(2), "Beenden");
    EXPECT_EQ(dialog.text(104), "Sprache");
    EXPECT_EQ(dialog.text(105), "Programmgruppe erstellen");
    EXPECT_EQ(dialog.text(106), "Desktop-Icon erstellen");
}

// Each test gets its own empty temporary folder. The ASSERT in SetUp stops the test when no folder
// could be made.
class DetectTest : public LanguageTest {
protected:
    void SetUp() override {
        LanguageTest::SetUp();
        dir_ = archtest::CreateTempFolder();
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        archtest::RemoveTempFolder(dir_);
        LanguageTest::TearDown();
    }
    // The file gets a single byte, since only its name matters to detection.
    void Touch(const std::string& name) {
        ASSERT_TRUE(archtest::WriteWholeFile(archtest::JoinPath(dir_, name), {'h'}));
    }
    std::string dir_;
};

// Each case has up to three file names, with unused slots left null. A count of 2 marks an
// installed pack. The lowercase French name shows that matching ignores case and that such a file
// counts only toward additional languages.
TEST_F(DetectTest, HelpFilesDecideTheSelection) {
    const struct {
        const char* files[3];
        Selection after;
    } cases[] = {
        {{nullptr}, {0, 0, 0}},
        // The "??" probe is a wildcard: it also finds the English help file.
        {{"QXTV_US.HLP"}, {0, 2, 2}},
        {{"QXTV_DE.HLP", "QXTV_US.HLP"}, {2, 2, 2}},
        {{"qxtv_fr.hlp"}, {0, 0, 2}},
        // Other names of the product are no help files.
        {{"QXTV.EXE", "QXTV_DE.TXT", "QXTVDE.HLP"}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The folder is recreated and the table reset for every case, so files and counts from an
        // earlier row cannot leak into the next one.
        archtest::RemoveTempFolder(dir_);
        dir_ = archtest::CreateTempFolder();
        for (const char* name : c.files) {
            if (name != nullptr) {
                Touch(name);
            }
        }
        ResetLanguageTable();
        DetectInstalledLanguagePacks(dir_.c_str());
        ExpectSelection(c.after, c.files[0] != nullptr ? c.files[0] : "no files");
    }
}

// A German help file on its own gives {2, 0, 2}: the German probe finds it, and so does the
// wildcard probe for additional languages. Both still find it when the folder path already ends
// with a backslash.
TEST_F(DetectTest, FolderWithTrailingBackslashIsProbed) {
    Touch("QXTV_DE.HLP");
    std::string folder = dir_ + "\\";
    DetectInstalledLanguagePacks(folder.c_str());
    ExpectSelection({2, 0, 2}, "trailing backslash");
}

// Counts set beforehand survive a folder that does not exist, so detection resets nothing when its
// probe finds no folder.
TEST_F(DetectTest, MissingFolderChangesNothing) {
    SetSelection({1, 0, 1});
    std::string missing = archtest::JoinPath(dir_, "absent");
    DetectInstalledLanguagePacks(missing.c_str());
    ExpectSelection({1, 0, 1}, "missing folder");
}

}  // namespace
