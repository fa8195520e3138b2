// The install's registrations with the system: the remembered install folder,
// the uninstall entry and the shortcuts. All are best effort: they report
// nothing and never stop the install.
#pragma once

#include <windows.h>

// Writes the folder as typed to HKCU "Software\Brenlow" "tv" and deletes the
// key of an earlier version.
void RememberInstallFolder(const char* folder);

// Writes the uninstall entry under HKLM with the uninstaller's path quoted.
void RegisterUninstall(const char* uninstallerPath);

// Saves a shortcut file; returns the COM result of the last step.
HRESULT CreateShellLink(const char* target, const char* workingFolder, const char* linkFile,
                        const char* description);

// A shortcut "group + name.lnk" to "installFolder + fileName" when that file
// exists. Both folders end in a backslash.
void CreateDocumentShortcut(const char* name, const char* fileName, const char* group,
                            const char* installFolder);

// The "Tavrin" group with the program and its documents (the folder ends in a
// backslash). Needs OLE initialised.
void CreateStartMenuShortcuts(const char* installFolder);

// "QX Tavrin" on the desktop for the program. Needs OLE initialised.
void CreateDesktopShortcut(const char* programPath);
