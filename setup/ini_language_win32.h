// The language-pack selection as the installed product sees it: the
// "Language" value of its INI file.
#pragma once

// Brings the INI file's "Language" value in line with the selection.
void UpdateIniLanguage(const char* iniPath);
