// The folder dialog behind the browse button.
#pragma once

#include <windows.h>

// Runs the folder dialog for the edit control, starting at its folder (or the
// folder's parent) and writing the chosen folder back.
void BrowseForInstallFolder(HWND dialog, int editId);

// Preselects the item ID list given as data once the folder dialog is up.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM param, LPARAM data);
