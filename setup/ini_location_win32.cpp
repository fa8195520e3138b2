// Where the product's INI file lives: in the install folder when it is there
// already, else under the user's application-data folder.
#include "setup/ini_location_win32.h"

#include <windows.h>
#include <shlobj.h>

#include "archive/file_paths.h"
#include "setup/paths.h"
#include "setup/product.h"
#include "setup/shell_folders_win32.h"

void IniFallbackPath(char* iniPath) {
    char base[MAX_PATH + 1];  // room for the backslash behind a full-length folder
    SpecialFolderPath(CSIDL_APPDATA, base);
    if (base[0] == '\0') {
        UINT length = GetWindowsDirectoryA(base, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) {
            base[0] = '\0';
        }
    }
    // Without a base, or when the path would not fit whole, the INI step is
    // skipped: an empty path names no file.
    if (base[0] == '\0') {
        iniPath[0] = '\0';
        return;
    }
    AddTrailingBackslash(base);
    if (AppendBounded(base, makerFolder, MAX_PATH) != kAppendWhole) {
        iniPath[0] = '\0';
        return;
    }
    if (FileExists(base) != kPathExists) {
        CreatePathRecursive(base);
    }
    AddTrailingBackslash(base);
    if (AppendBounded(base, iniPath + FileNameOffset(iniPath), MAX_PATH) != kAppendWhole) {
        iniPath[0] = '\0';
        return;
    }
    lstrcpyA(iniPath, base);
}

void ResolveIniLocation(char* iniPath) {
    if (FileExists(iniPath) == kPathExists) {
        return;
    }
    IniFallbackPath(iniPath);
}
