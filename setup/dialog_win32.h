// The setup dialog: its procedure and the choice of setup's own text
// language.
#pragma once

#include <windows.h>

constexpr int kSetupDialogId = 100;

// Handles WM_INITDIALOG and WM_COMMAND; returns FALSE for every message.
INT_PTR CALLBACK SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// English unless Deutsch is checked and English is not; relabels the dialog
// when that changes UiLanguage.
void UpdateUiLanguage(HWND dialog);
