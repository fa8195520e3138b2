// The setup dialog: its procedure, the choice of setup's own text language,
// the centring on the desktop and the closing of running product instances.
#pragma once

#include <windows.h>

constexpr int kSetupDialogId = 100;

// Handles WM_INITDIALOG and WM_COMMAND; returns FALSE for every message.
INT_PTR CALLBACK SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// English unless Deutsch is checked and English is not; relabels the dialog
// when that changes UiLanguage.
void UpdateUiLanguage(HWND dialog);

// Moves a top-level window to the middle of the desktop, keeping its size,
// z-order and activation.
void CenterOnDesktop(HWND window);

// Sends WM_DESTROY to each window of the product's class until none is left,
// at most kCloseAttempts times. Returns the number of messages sent.
constexpr int kCloseAttempts = 50;
int CloseRunningInstances();
