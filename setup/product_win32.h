// The process-wide Win32 state of the setup: its module handle, the title
// line's font record, the relabelling of the dialog for UiLanguage and the
// install-file error box.
#pragma once

#include <windows.h>

extern HINSTANCE AppInstance;

// 24-point "MS Sans Serif"; lfHeight is filled in when the dialog starts.
extern LOGFONTA TitleFont;

// Sets the six language-dependent control texts for UiLanguage; does nothing
// while UiLanguage is neither English nor German.
void ApplyUiTexts(HWND dialog);

// Shows the "Cannot install file." box (error icon, OK) owned by the window,
// with the path as caption; shows nothing while UiLanguage is 0.
void ShowInstallFileError(HWND owner, const char* path);
