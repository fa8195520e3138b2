// The product's compiled-in constants, the language pack table, the language
// of setup's own texts and the install-file error text.
#pragma once

#include <cstdint>

struct LanguageEntry {
    const char* code;  // "_DE", "_US", "_??"; null ends the table
    int16_t checkBoxId;
    int16_t selectionCount;  // nonzero while the pack is selected
};

// The file pattern "QXTV*.*", cut at its first '*' when the dialog starts; the
// remaining text is the file prefix of the product's files.
extern char filePattern[];
extern const char* const keptSettingsFile;  // "TAVPACK.SET"
extern LanguageEntry LanguageTable[];       // three packs and the end row

// True for the additional-languages entry's code, "_??": the second and third
// characters are '?' in that entry only. The language selection and the
// member selection both recognise the entry by this one test.
bool IsAdditionalLanguagesCode(const char* code);

// Names, registry paths and texts of the product. Every one is constant
// except germanOrderDoc, which the install empties when German is not chosen.
extern const char* const productTitle;          // "QX Tavrin"
extern const char* const makerFolder;           // "Brenlow"
extern const char* const programFile;           // "QXTV.EXE"
extern const char* const shortName;             // "Tavrin"
extern const char* const shellName;             // "QX Tavrin"
extern const char* const setupCaption;          // "  Setup "
extern const char* const successSuffix;         // " has been successfully installed."
extern const char* const legacyFolderValue;     // "Dir"
extern const char* const iniLanguageKey;        // "Language"
extern const char* const programFilesEnglish;   // "Program Files"
extern const char* const programFilesGerman;    // "Programme"
extern const char* const uninstallRoot;         // "SOFTWARE\...\Uninstall\"
extern const char* const displayNameValue;      // "DisplayName"
extern const char* const uninstallStringValue;  // "UninstallString"
extern const char* const programId;             // "QX Tavrin": window class and INI section
extern const char* const legacyKey;             // "Software\QXTavrin"
extern const char* const makerKey;              // "Software\Brenlow"
extern const char* const folderValue;           // "tv"
extern const char* const licenseDoc;            // "LICENSE.TXT"
extern const char* const licenseDocLink;        // "License"
extern const char* const orderDoc;              // "ORDER.HTM"
extern const char* const orderDocLink;          // "Order"
extern char germanOrderDoc[];                   // "BESTELL.HTM"
extern const char* const germanOrderDocLink;    // "Bestellung"
extern const char* const uninstallerFile;       // "UnInst.exe"
extern const char* const titleSeparator;        // "  "
extern const char* const versionText;           // "3.96"

// Ids of the setup dialog's controls that several operations share.
constexpr int kOkButtonId = 1;
constexpr int kExitButtonId = 2;
constexpr int kBrowseButtonId = 7;
constexpr int kTitleLineId = 101;
constexpr int kPathLabelId = 102;
constexpr int kFolderEditId = 103;
constexpr int kLanguageGroupId = 104;
constexpr int kStartMenuBoxId = 105;
constexpr int kDesktopBoxId = 106;
constexpr int kProgressLabelId = 107;
constexpr int kGermanBoxId = 201;
constexpr int kEnglishBoxId = 202;
constexpr int kMoreLanguagesBoxId = 203;

// 0 none yet, 1 English, 2 German.
constexpr int32_t kUiNone = 0;
constexpr int32_t kUiEnglish = 1;
constexpr int32_t kUiGerman = 2;
extern int32_t UiLanguage;

// Cuts filePattern at its first '*' (done once at dialog start).
void CutFilePattern();

// The six language-dependent control texts and the path error text.
struct UiTexts {
    const char* pathLabel;      // control 102
    const char* exitButton;     // control 2
    const char* languageGroup;  // control 104
    const char* startMenuBox;   // control 105
    const char* desktopBox;     // control 106
    const char* moreLanguages;  // control 203
};

// The control texts for UiLanguage, or null while it is neither 1 nor 2.
const UiTexts* CurrentUiTexts();

// The localized "Cannot create path." text for UiLanguage, or null for 0.
const char* CreatePathErrorText();

// The localized text for a setup whose archive is missing, cut or damaged,
// or null for 0.
const char* DamagedSetupErrorText();

// Resets the table to its compiled state: every pack selected.
void ResetLanguageTable();

// The localized "Cannot install file." text for UiLanguage, or null for 0.
const char* InstallFileErrorText();
