// The install's shortcuts: the Start-menu group with the program and its
// documents, and the program on the desktop. They are best effort: they
// report nothing and never stop the install.
#pragma once

#include <windows.h>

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
