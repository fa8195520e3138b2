// Language-pack selection rules over the LanguageTable.
#include "setup/language.h"

#include "setup/product.h"

namespace {

// A system language counts as German only when its 16-bit id equals one of these exactly; any
// other sublanguage of German is not matched.
constexpr uint16_t kGermanLanguageIds[] = {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407};

}  // namespace

bool IsGermanLanguageId(uint16_t languageId) {
    for (uint16_t id : kGermanLanguageIds) {
        if (id == languageId) {
            return true;
        }
    }
    return false;
}

// Entries are found by check-box id, not by code, and an entry with any other box id keeps its
// count.
void PreselectGerman() {
    for (LanguageEntry* entry = LanguageTable; entry->code != nullptr; ++entry) {
        if (entry->checkBoxId == kGermanBoxId) {
            entry->selectionCount = 1;
        } else if (entry->checkBoxId == kEnglishBoxId || entry->checkBoxId == kMoreLanguagesBoxId) {
            entry->selectionCount = 0;
        }
    }
}

// An empty code counts as neither a single language nor the additional languages.
bool IsSingleLanguageEntry(const char* code) {
    return code[0] != '\0' && !IsAdditionalLanguagesCode(code);
}

// Stops at the first selected single-language entry; otherwise English (noted
// on the way) is selected.
bool SelectEnglishIfNoMainLanguage() {
    LanguageEntry* english = nullptr;
    // English is noted only on the way, so the noted pointer is used only when the scan ends
    // without finding a selected single-language entry.
    for (LanguageEntry* entry = LanguageTable; entry->code != nullptr; ++entry) {
        if (entry->selectionCount != 0 && IsSingleLanguageEntry(entry->code)) {
            return false;
        }
        if (entry->checkBoxId == kEnglishBoxId) {
            english = entry;
        }
    }
    if (english == nullptr) {
        return false;
    }
    // This is reached only when English's own count was zero, because a selected English entry
    // would have returned false above, so the count goes from 0 to 1.
    english->selectionCount = static_cast<int16_t>(english->selectionCount + 1);
    return true;
}
