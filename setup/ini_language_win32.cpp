// Makes the product's INI "Language" value name a language that is installed.
#include "setup/ini_language_win32.h"

#include <windows.h>

#include <cstring>

#include "setup/product.h"

namespace {

constexpr DWORD kValueSize = 16;

void WriteLanguage(const char* iniPath, const char* value) {
    WritePrivateProfileStringA(programId, iniLanguageKey, value, iniPath);
}

}  // namespace

void UpdateIniLanguage(const char* iniPath) {
    if (iniPath[0] == '\0') {
        return;  // no place for the INI could be found
    }
    char value[kValueSize];
    GetPrivateProfileStringA(programId, iniLanguageKey, "", value, kValueSize, iniPath);
    // "GR" is the old name of German in the product's INI.
    if (value[0] == 'G' && value[1] == 'R') {
        strcpy(value, "DE");
        WriteLanguage(iniPath, value);
    }
    int selected = 0;
    const LanguageEntry* last = nullptr;
    bool matched = false;
    for (const LanguageEntry* entry = LanguageTable; entry->code != nullptr; ++entry) {
        if (entry->selectionCount == 0) {
            continue;
        }
        ++selected;
        last = entry;
        if (strcmp(value, entry->code + 1) == 0) {
            matched = true;
        }
    }
    if (matched) {
        return;
    }
    // With two or more packs the user's own choice among them is kept.
    if (selected == 1) {
        WriteLanguage(iniPath, last->code + 1);
    }
}
