// The registry entries of an install: the remembered folder and the
// uninstall entry.
#include "setup/registration_win32.h"

#include <windows.h>

#include <cstring>

#include "setup/compose.h"
#include "setup/product.h"

namespace {

void SetStringValue(HKEY key, const char* name, const char* text) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(strlen(text) + 1));
}

// Creates or opens a key for writing; the class string is given only to a
// key that is created.
bool CreateWritableKey(HKEY root, const char* name, const char* keyClass, HKEY* key) {
    DWORD disposition;
    return RegCreateKeyExA(root, name, 0, const_cast<char*>(keyClass), REG_OPTION_NON_VOLATILE, KEY_WRITE,
                           nullptr, key, &disposition) == ERROR_SUCCESS;
}

}  // namespace

void RememberInstallFolder(const char* folder) {
    RegDeleteKeyA(HKEY_CURRENT_USER, legacyKey);
    HKEY key;
    if (!CreateWritableKey(HKEY_CURRENT_USER, makerKey, folder, &key)) {
        return;
    }
    SetStringValue(key, folderValue, folder);
    RegCloseKey(key);
}

// The command is quoted: unquoted, a path with blanks such as
// C:\Program Files\Tavrin\UnInst.exe would be read by the system as the
// program C:\Program with arguments.
void RegisterUninstall(const char* uninstallerPath) {
    char keyName[MAX_PATH];
    char command[MAX_PATH + 2];
    if (ComposeText(keyName, sizeof keyName, uninstallRoot, shellName) != kComposeOk ||
        ComposeText(command, sizeof command, "\"", uninstallerPath, "\"") != kComposeOk) {
        return;
    }
    HKEY key;
    if (!CreateWritableKey(HKEY_LOCAL_MACHINE, keyName, shellName, &key)) {
        return;
    }
    SetStringValue(key, displayNameValue, shellName);
    SetStringValue(key, uninstallStringValue, command);
    RegCloseKey(key);
}
