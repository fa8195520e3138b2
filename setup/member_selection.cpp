// Decides by name whether a member is installed. Language-pack files are
// named prefix + code + "." + extension, for example "QXTV_DE.CHM"; every pack
// that is not German or English is the additional-languages pack ("_??").
#include "setup/member_selection.h"

#include <cstring>

#include "archive/file_paths.h"
#include "archive/member_path.h"
#include "setup/product.h"

namespace {

// The file prefix: the file pattern up to its first '*'. Taking it this way
// gives "QXTV" whether or not the pattern has been cut yet.
size_t PrefixLength() {
    return strcspn(filePattern, "*");
}

char FoldCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithIgnoringCase(const char* name, const char* text, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (text[i] == '\0' || FoldCase(name[i]) != FoldCase(text[i])) {
            return false;
        }
    }
    return true;
}

// Does the name belong to this entry's pack? The comparison text is the prefix
// and "_" for the additional languages, else the prefix and the entry's code.
bool MatchesEntry(const char* name, const LanguageEntry& entry, size_t prefixLength, size_t codeLength) {
    char text[64];
    size_t entryCodeLength = strlen(entry.code);
    if (prefixLength + entryCodeLength + 1 > sizeof(text)) {
        return false;
    }
    memcpy(text, filePattern, prefixLength);
    size_t count;
    if (IsAdditionalLanguagesCode(entry.code)) {
        text[prefixLength] = '_';
        text[prefixLength + 1] = '\0';
        count = prefixLength + 1;
    } else {
        memcpy(text + prefixLength, entry.code, entryCodeLength + 1);
        count = prefixLength + codeLength;
    }
    return StartsWithIgnoringCase(name, text, count);
}

}  // namespace

int32_t LanguagePackOf(const char* memberName) {
    if (LanguageTable[0].code == nullptr) {
        return -1;
    }
    size_t prefixLength = PrefixLength();
    size_t codeLength = strlen(LanguageTable[0].code);
    size_t dotPosition = prefixLength + codeLength;
    // A name too short to have a character at the dot position has no dot there.
    if (strlen(memberName) <= dotPosition || memberName[dotPosition] != '.') {
        return -1;
    }
    for (int32_t i = 0; LanguageTable[i].code != nullptr; ++i) {
        if (MatchesEntry(memberName, LanguageTable[i], prefixLength, codeLength)) {
            return i;
        }
    }
    return -1;
}

int32_t SelectMember(const char* memberName, const char* destPath) {
    if (strcmp(memberName, keptSettingsFile) == 0) {
        return FileExists(destPath) == kPathMissing ? 1 : 0;
    }
    int32_t pack = LanguagePackOf(memberName);
    if (pack < 0) {
        return 1;  // not a language file: always installed
    }
    if (LanguageTable[pack].selectionCount != 0) {
        return 1;
    }
    if (FileExists(destPath) == kPathExists) {
        RemoveInstalledFile(destPath);
    }
    return 0;
}

int32_t SelectMemberHook(void* user, const char* memberName, const char* destPath) {
    (void)user;
    return SelectMember(memberName, destPath);
}
