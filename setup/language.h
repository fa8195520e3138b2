// The language-pack selection rules that need no dialog: which system
// languages count as German, the German preselection and the rule that
// German or English is always chosen.
#pragma once

#include <cstdint>

// True for the five German language ids (Germany, Switzerland, Austria,
// Luxembourg, Liechtenstein).
bool IsGermanLanguageId(uint16_t languageId);

// Selects German and deselects English and the additional languages.
void PreselectGerman();

// True for an entry of a single language (German, English), false for the
// additional-languages entry, whose code holds '?' after the underscore.
bool IsSingleLanguageEntry(const char* code);

// When neither German nor English is selected, adds one to English's count
// and returns true; otherwise changes nothing and returns false.
bool SelectEnglishIfNoMainLanguage();
