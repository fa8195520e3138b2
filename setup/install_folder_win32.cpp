// The install folder that the dialog proposes when it opens.
#include "setup/install_folder_win32.h"

#include <windows.h>

#include "archive/file_paths.h"
#include "setup/compose.h"
#include "setup/language_detect_win32.h"
#include "setup/product.h"

namespace {

const char* const kWindowsVersionKey = "Software\\Microsoft\\Windows\\CurrentVersion";
const char* const kProgramFilesValue = "ProgramFilesDir";

// Reads a string value into out (MAX_PATH bytes). The registry does not
// promise a terminating NUL, so one is put behind the data; a value that
// fills the buffer without one is treated as too long, not cut.
LONG QueryStringValue(HKEY key, const char* name, char* out) {
    DWORD size = MAX_PATH;
    LONG status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(out), &size);
    if (status != ERROR_SUCCESS) {
        out[0] = '\0';
        return status;
    }
    if (size < MAX_PATH) {
        out[size] = '\0';
    } else if (out[MAX_PATH - 1] != '\0') {
        out[0] = '\0';
        return ERROR_MORE_DATA;
    }
    return status;
}

// The folder last remembered by this setup, else the one an earlier version
// wrote. Returns the result of the last registry call made.
LONG ReadRememberedFolder(char* out) {
    out[0] = '\0';
    HKEY key;
    LONG status = RegOpenKeyExA(HKEY_CURRENT_USER, makerKey, 0, KEY_READ, &key);
    if (status == ERROR_SUCCESS) {
        status = QueryStringValue(key, folderValue, out);
        RegCloseKey(key);
    }
    if (out[0] != '\0') {
        return status;
    }
    status = RegOpenKeyExA(HKEY_CURRENT_USER, legacyKey, 0, KEY_READ, &key);
    if (status == ERROR_SUCCESS) {
        status = QueryStringValue(key, legacyFolderValue, out);
        RegCloseKey(key);
    }
    return status;
}

// The drive root of the Windows folder + "Programme" when that exists, else
// + "Program Files".
void GuessProgramFilesDir(char* out) {
    char windows[MAX_PATH + 1];
    UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        out[0] = '\0';
        return;
    }
    CutAtLastBackslash(windows);
    AddTrailingBackslash(windows);
    if (ComposeText(out, MAX_PATH, windows, programFilesGerman) == kComposeOk &&
        FileExists(out) == kPathExists) {
        return;
    }
    ComposeText(out, MAX_PATH, windows, programFilesEnglish);
}

}  // namespace

void QueryProgramFilesDir(char* out) {
    out[0] = '\0';
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kWindowsVersionKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return;
    }
    QueryStringValue(key, kProgramFilesValue, out);
    RegCloseKey(key);
}

void DefaultInstallFolder(char* out) {
    if (ReadRememberedFolder(out) == ERROR_SUCCESS && out[0] != '\0') {
        DetectInstalledLanguagePacks(out);
        return;
    }
    char base[MAX_PATH + 1];  // room for a backslash behind a full-length folder
    QueryProgramFilesDir(base);
    if (base[0] == '\0') {
        GuessProgramFilesDir(base);
    }
    AddTrailingBackslash(base);
    // A proposal that would not fit is left empty for the user to fill in.
    ComposeText(out, MAX_PATH, base, shortName);
}
