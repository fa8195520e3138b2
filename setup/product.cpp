// The product constants, the language-pack table, the language of setup's own
// texts and the install-file error text.
#include "setup/product.h"

#include <cstring>

// A writable array because CutFilePattern writes a NUL over the '*', after which the text reads
// "QXTV".
char filePattern[] = "QXTV*.*";
const char* const keptSettingsFile = "TAVPACK.SET";

const char* const productTitle = "QX Tavrin";
const char* const makerFolder = "Brenlow";
const char* const programFile = "QXTV.EXE";
const char* const shortName = "Tavrin";
const char* const shellName = "QX Tavrin";
const char* const setupCaption = "  Setup ";
const char* const successSuffix = " has been successfully installed.";
const char* const legacyFolderValue = "Dir";
const char* const iniLanguageKey = "Language";
const char* const programFilesEnglish = "Program Files";
const char* const programFilesGerman = "Programme";
const char* const uninstallRoot = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char* const displayNameValue = "DisplayName";
const char* const uninstallStringValue = "UninstallString";
const char* const programId = "QX Tavrin";
const char* const legacyKey = "Software\\QXTavrin";
const char* const makerKey = "Software\\Brenlow";
const char* const folderValue = "tv";
const char* const licenseDoc = "LICENSE.TXT";
const char* const licenseDocLink = "License";
const char* const orderDoc = "ORDER.HTM";
const char* const orderDocLink = "Order";
// Writable because RunInstall empties its first byte when the German box is unchecked.
char germanOrderDoc[] = "BESTELL.HTM";
const char* const germanOrderDocLink = "Bestellung";
const char* const uninstallerFile = "UnInst.exe";
const char* const titleSeparator = "  ";
const char* const versionText = "3.96";

namespace {

const UiTexts kEnglishTexts = {
    "Install to:",          "Exit", "Language", "Put entry to Start Menu", "Put icon to Desktop",
    "Additional languages",
};

const UiTexts kGermanTexts = {
    "Zielpfad:",        "Beenden", "Sprache", "Programmgruppe erstellen", "Desktop-Icon erstellen",
    "Weitere Sprachen",
};

}  // namespace

// Every pack starts selected with count 1, and the box ids equal kGermanBoxId, kEnglishBoxId and
// kMoreLanguagesBoxId, which is how the selection code finds entries. All three codes are three
// characters long, and LanguagePackOf relies on this because it takes the first code's length as
// the length of every code. The null row ends each loop over the table.
LanguageEntry LanguageTable[] = {
    {"_DE", 201, 1},
    {"_US", 202, 1},
    {"_??", 203, 1},
    {nullptr, 0, 0},
};

// Until this is set to 1 or 2, every text function returns null, so the setup's error boxes are
// skipped.
int32_t UiLanguage = kUiNone;

// A second call finds no '*' and leaves the cut text as it is.
void CutFilePattern() {
    char* star = strchr(filePattern, '*');
    if (star != nullptr) {
        *star = '\0';
    }
}

// The pointers refer to static tables, so callers may keep them for the program's whole run.
const UiTexts* CurrentUiTexts() {
    switch (UiLanguage) {
        case kUiEnglish:
            return &kEnglishTexts;
        case kUiGerman:
            return &kGermanTexts;
        default:
            return nullptr;
    }
}

const char* CreatePathErrorText() {
    switch (UiLanguage) {
        case kUiEnglish:
            return "Cannot create path.";
        case kUiGerman:
            return "Kann nicht Verzeichnis erstellen.";
        default:
            return nullptr;
    }
}

// German in Windows-1252, like every text of the setup: "beschädigt oder
// unvollständig".
const char* DamagedSetupErrorText() {
    switch (UiLanguage) {
        case kUiEnglish:
            return "Setup file is damaged or incomplete.";
        case kUiGerman:
            return "Setup-Datei ist besch\xE4"
                   "digt oder unvollst\xE4"
                   "ndig.";
        default:
            return nullptr;
    }
}

// The length test comes first, so a shorter code such as "_" is never read past its terminator,
// and it returns false.
bool IsAdditionalLanguagesCode(const char* code) {
    return strlen(code) >= 3 && code[1] == '?' && code[2] == '?';
}

// Undoes the counts that detection added and the 1s and 0s read from the boxes.
void ResetLanguageTable() {
    for (LanguageEntry* entry = LanguageTable; entry->code != nullptr; ++entry) {
        entry->selectionCount = 1;
    }
}

// The same switch as the other error texts, so kUiNone yields null and ShowInstallFileError then
// shows nothing.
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
