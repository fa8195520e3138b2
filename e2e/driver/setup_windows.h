// Finding the setup's windows from another process: its main dialog by
// caption, its message boxes and folder dialog by process, and waits with
// time-outs.
#pragma once

#include <windows.h>

extern const char kSetupCaption[];  // "  Setup QX Tavrin"
extern const char kDialogClass[];   // "#32770"

// The visible setup dialog, or nullptr.
HWND FindSetupDialog();
// Waits until the setup dialog is visible and has finished its start-up
// (it answers a message). Returns nullptr after timeoutMs.
HWND WaitSetupDialog(DWORD timeoutMs);
// Lists the top-level dialog windows as "window.N.*" lines (for failures).
void ReportTopLevelDialogs();

// True when the window answers a message within timeoutMs, i.e. its thread is
// idle in a message loop.
bool WaitIdle(HWND window, DWORD timeoutMs);

// Another visible top-level dialog of the setup's process than the main one
// (a message box, the folder dialog). withTree selects the folder dialog
// (it has a tree view), otherwise a message box (it has none).
HWND FindSecondaryDialog(HWND setupDialog, bool withTree);

// Text of a window of another process (WM_GETTEXT through the system).
void WindowText(HWND window, char* text, int size);
void ClassName(HWND window, char* text, int size);

void SleepMs(DWORD ms);
