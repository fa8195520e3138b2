// The product constants that the extraction reads, the language-pack table,
// the language of setup's own texts and the install-file error box.
#include "setup/product.h"

#include <cstring>

char filePattern[] = "QXTV*.*";
const char* const keptSettingsFile = "TAVPACK.SET";

LanguageEntry LanguageTable[] = {
    {"_DE", 201, 1},
    {"_US", 202, 1},
    {"_??", 203, 1},
    {nullptr, 0, 0},
};

int32_t UiLanguage = kUiNone;

void CutFilePattern() {
    char* star = strchr(filePattern, '*');
    if (star != nullptr) {
        *star = '\0';
    }
}

void ResetLanguageTable() {
    for (LanguageEntry* entry = LanguageTable; entry->code != nullptr; ++entry) {
        entry->selectionCount = 1;
    }
}

const char* InstallFileErrorText() {
    switch (UiLanguage) {
        case kUiEnglish:
            return "Cannot install file.";
        case kUiGerman:
            return "Kann nicht die Datei installieren.";
        default:
            return nullptr;
    }
}

void ShowInstallFileError(OwnerWindow owner, const char* path) {
    const char* text = InstallFileErrorText();
    if (text == nullptr) {
        return;
    }
    OsShowErrorBox(owner, text, path);
}
