// The product's compiled-in constants that the extraction reads, the language
// pack table, the language of setup's own texts and the install-file error box.
#pragma once

#include <cstdint>

#include "platform/os.h"

struct LanguageEntry {
    const char* code;       // "_DE", "_US", "_??"; null ends the table
    int16_t checkBoxId;
    int16_t selectionCount; // nonzero while the pack is selected
};

// The file pattern "QXTV*.*", cut at its first '*' when the dialog starts; the
// remaining text is the file prefix of the product's files.
extern char filePattern[];
extern const char* const keptSettingsFile;  // "TAVPACK.SET"
extern LanguageEntry LanguageTable[];       // three packs and the end row

// 0 none yet, 1 English, 2 German.
constexpr int32_t kUiNone = 0;
constexpr int32_t kUiEnglish = 1;
constexpr int32_t kUiGerman = 2;
extern int32_t UiLanguage;

// Cuts filePattern at its first '*' (done once at dialog start).
void CutFilePattern();

// Resets the table to its compiled state: every pack selected.
void ResetLanguageTable();

// The localized "Cannot install file." text for UiLanguage, or null for 0.
const char* InstallFileErrorText();

// Shows the "Cannot install file." box with the path as caption; shows nothing
// while UiLanguage is 0.
void ShowInstallFileError(OwnerWindow owner, const char* path);
