// The language-pack selection as the dialog sees it: the system language and
// the check boxes, kept in step with the LanguageTable.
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
