// Which members an install takes: everything except the language packs that
// are not selected, and the packer settings file only when it is not there yet.
#pragma once

#include <cstdint>

// Returns how many selection rules ask for the member (0: not installed).
// A member of a deselected language pack has its file at destPath removed,
// so that the pack disappears from an earlier installation.
int32_t SelectMember(const char* memberName, const char* destPath);

// The language-pack entry a member name belongs to, or -1 for none.
int32_t LanguagePackOf(const char* memberName);

// SelectMember in the form of the extraction's selection hook
// (ExtractionHooks::selectMember); the user pointer is not used.
int32_t SelectMemberHook(void* user, const char* memberName, const char* destPath);
