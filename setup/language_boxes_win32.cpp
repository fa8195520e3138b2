// Keeps the language check boxes and the LanguageTable in step.
#include "setup/language_boxes_win32.h"

#include "setup/language.h"
#include "setup/product.h"

bool IsGermanSystemLanguage() {
    return IsGermanLanguageId(GetSystemDefaultLangID());
}

// A box whose entry is unselected keeps whatever state it has, so only a call after
// ReadLanguageBoxes leaves boxes and table equal.
void CheckSelectedLanguageBoxes(HWND dialog) {
    for (const LanguageEntry* entry = LanguageTable; entry->code != nullptr; ++entry) {
        if (entry->selectionCount != 0) {
            CheckDlgButton(dialog, entry->checkBoxId, BST_CHECKED);
        }
    }
}

// Counts above one, left by detecting an earlier install, become 1 here.
void ReadLanguageBoxes(HWND dialog) {
    for (LanguageEntry* entry = LanguageTable; entry->code != nullptr; ++entry) {
        bool checked = IsDlgButtonChecked(dialog, entry->checkBoxId) == BST_CHECKED;
        entry->selectionCount = checked ? 1 : 0;
    }
}

// English is the only entry that SelectEnglishIfNoMainLanguage changes, so only its box is newly
// checked.
void EnsureMainLanguage(HWND dialog) {
    if (SelectEnglishIfNoMainLanguage()) {
        CheckSelectedLanguageBoxes(dialog);
    }
}
