// Where things go: the special folders of the shell, the install folder that
// the dialog proposes, the folder dialog behind the browse button, and the
// place of the product's INI file.
#pragma once

#include <windows.h>

// Replaces the path by its full form; a failure (or a full form that would
// not fit in 260 bytes) leaves it unchanged.
void MakeFullPath(char* path);

// The path of a shell special folder (a CSIDL number) in 260 bytes; empty on
// failure.
void SpecialFolderPath(int csidl, char* out);

// The system's program-files folder from the registry; empty when missing.
void QueryProgramFilesDir(char* out);

// The folder the dialog proposes: the remembered one (whose language packs
// are then detected), else a "Tavrin" folder under the program-files folder.
void DefaultInstallFolder(char* out);

// Runs the folder dialog for the edit control, starting at its folder (or the
// folder's parent) and writing the chosen folder back.
void BrowseForInstallFolder(HWND dialog, int editId);

// Preselects the item ID list given as data once the folder dialog is up.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM param, LPARAM data);

// Keeps an INI path whose file exists; otherwise moves it to the
// application-data folder (sub-folder "Brenlow", created when missing).
void ResolveIniLocation(char* iniPath);

// The application-data (or Windows) folder + "Brenlow" + the INI's file name;
// empty when no base folder can be found or the result would not fit.
void IniFallbackPath(char* iniPath);
