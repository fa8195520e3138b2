// Preselects the language packs of an earlier install from its help files.
#include "setup/language_detect_win32.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "archive/file_paths.h"
#include "setup/compose.h"
#include "setup/product.h"

namespace {

constexpr size_t kPathSize = MAX_PATH;

// The "?" of the additional-languages code is a wildcard here, so its probe
// also finds the German and English help files.
bool HelpFileFound(const char* folder, const char* code) {
    char probe[kPathSize];
    char name[kPathSize];
    // A probe longer than a path can be names no file on the system.
    if (ComposeText(name, sizeof name, filePattern, code, ".HLP") != kComposeOk ||
        ComposeText(probe, sizeof probe, folder, name) != kComposeOk) {
        return false;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(probe, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    return true;
}

}  // namespace

void DetectInstalledLanguagePacks(const char* folder) {
    if (FileExists(folder) != kPathExists) {
        return;
    }
    char base[kPathSize + 1];  // room for the backslash behind a 259-character folder
    if (ComposeText(base, kPathSize, folder, "") != kComposeOk) {
        return;
    }
    AddTrailingBackslash(base);
    for (LanguageEntry* entry = LanguageTable; entry->code != nullptr; ++entry) {
        if (HelpFileFound(base, entry->code)) {
            entry->selectionCount = static_cast<int16_t>(entry->selectionCount + 1);
        } else {
            entry->selectionCount = 0;
        }
    }
}
