// The language-pack selection as the dialog and the installed product see
// it: the system language, the check boxes, the help files of an earlier
// install and the product's INI language value.
#pragma once

#include <windows.h>

// True when the system default language is one of the German ones.
bool IsGermanSystemLanguage();

// Checks the box of every selected entry; never unchecks one.
void CheckSelectedLanguageBoxes(HWND dialog);

// Copies the three boxes into the entries' selection counts (1 or 0).
void ReadLanguageBoxes(HWND dialog);

// When neither German nor English is selected, selects and checks English.
void EnsureMainLanguage(HWND dialog);

// Sets the selection from the help files found in an existing install folder;
// a missing folder changes nothing.
void DetectInstalledLanguagePacks(const char* folder);

// Brings the INI file's "Language" value in line with the selection.
void UpdateIniLanguage(const char* iniPath);
