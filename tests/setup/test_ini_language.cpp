// The product's INI "Language" value after an install, for the selections
// and earlier values that matter.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "setup/ini_language_win32.h"
#include "setup/product.h"
#include "support/temp_dir.h"

namespace {

// Marks an absent INI file, as the before value or as the expected after value.
constexpr const char* kMissing = nullptr;

struct IniCase {
    const char* name;
    const char* before;  // the value before the install; null: no INI file
    int16_t german;
    int16_t english;
    int16_t more;
    const char* after;  // null: the file is still absent
};

std::string ReadLanguage(const std::string& ini) {
    char value[64];
    GetPrivateProfileStringA("QX Tavrin", "Language", "<none>", value, sizeof value, ini.c_str());
    return value;
}

class IniLanguageTest : public archtest::TempFolderTest {
protected:
    void TearDown() override {
        ResetLanguageTable();
        archtest::TempFolderTest::TearDown();
    }
};

TEST_F(IniLanguageTest, Cases) {
    // The rows show these rules. Nothing selected, or all three packs with no earlier file, writes
    // no file. German alone or English alone gives DE or US. An earlier value beginning with GR
    // becomes DE while German is chosen. An earlier FR with the additional pack stays FR.
    const IniCase cases[] = {
        {"missing value, all selected", kMissing, 1, 1, 1, kMissing},
        {"missing value, only English", kMissing, 0, 1, 0, "US"},
        {"missing value, only German", kMissing, 1, 0, 0, "DE"},
        {"GR, German and English", "GR", 1, 1, 0, "DE"},
        {"GR, only English", "GR", 0, 1, 0, "US"},
        {"GR with more letters", "GRX", 1, 1, 1, "DE"},
        {"FR, German and additional", "FR", 1, 0, 1, "FR"},
        {"de, only German", "de", 1, 0, 0, "DE"},
        {"US, English and additional", "US", 0, 1, 1, "US"},
        {"DE, only English", "DE", 0, 1, 0, "US"},
        {"nothing selected writes nothing", "FR", 0, 0, 0, "FR"},
        {"nothing selected, no file", kMissing, 0, 0, 0, kMissing},
    };
    int index = 0;
    for (const IniCase& c : cases) {
        // Each case gets a file of its own, QXTV0.INI, QXTV1.INI and so on, so a value left by one
        // case cannot feed the next.
        std::string ini = archtest::JoinPath(dir_, "QXTV" + std::to_string(index++) + ".INI");
        if (c.before != nullptr) {
            ASSERT_TRUE(WritePrivateProfileStringA("QX Tavrin", "Language", c.before, ini.c_str()));
        }
        // The counts are set directly in place of the dialog's boxes. TearDown resets the table.
        LanguageTable[0].selectionCount = c.german;
        LanguageTable[1].selectionCount = c.english;
        LanguageTable[2].selectionCount = c.more;
        UpdateIniLanguage(ini.c_str());
        if (c.after == nullptr) {
            // Not even an empty file may be created when nothing is written.
            EXPECT_FALSE(archtest::PathExistsNative(ini)) << c.name;
        } else {
            EXPECT_EQ(ReadLanguage(ini), c.after) << c.name;
        }
    }
}

TEST_F(IniLanguageTest, OtherKeysStay) {
    std::string ini = archtest::JoinPath(dir_, "QXTV.INI");
    ASSERT_TRUE(WritePrivateProfileStringA("QX Tavrin", "Language", "GR", ini.c_str()));
    // Panels is an unrelated key in the same section. The update may change only Language.
    ASSERT_TRUE(WritePrivateProfileStringA("QX Tavrin", "Panels", "2", ini.c_str()));
    LanguageTable[0].selectionCount = 0;
    LanguageTable[1].selectionCount = 1;
    LanguageTable[2].selectionCount = 0;
    UpdateIniLanguage(ini.c_str());
    EXPECT_EQ(ReadLanguage(ini), "US");
    char panels[16];
    GetPrivateProfileStringA("QX Tavrin", "Panels", "", panels, sizeof panels, ini.c_str());
    EXPECT_STREQ(panels, "2");
}

}  // namespace
