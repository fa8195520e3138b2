// The install procedure behind the OK button.
#pragma once

#include <windows.h>

constexpr int kInstallDone = 0;            // installed, success message shown
constexpr int kInstallNoFolder = 1;        // the folder box is empty; nothing done
constexpr int kInstallExtractFailed = 2;   // the extraction reported its own errors
constexpr int kInstallPathFailed = 3;      // the folder cannot be created, or a path
                                           // inside it would be too long; message shown
constexpr int kInstallArchiveDamaged = 4;  // the setup's own archive is missing, cut
                                           // or damaged; message shown, nothing done

// Creates the folder, remembers it, extracts the appended archive into it,
// makes the chosen shortcuts, registers the uninstaller, sets the INI
// language and reports success.
int RunInstall(HWND dialog);
