// Shortcut files in the Start-menu group and on the desktop. A shortcut whose
// path would not fit in MAX_PATH is not made.
#include "setup/shortcuts_win32.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "archive/file_paths.h"
#include "setup/compose.h"
#include "setup/paths.h"
#include "setup/product.h"
#include "setup/shell_folders_win32.h"

namespace {

const char* const kLinkExtension = ".lnk";

// The working folder of a shortcut: the target's folder.
void TargetFolder(const char* target, char* out) {
    strcpy(out, target);
    CutAtLastSeparator(out);
}

bool IsEmpty(const char* text) {
    return text == nullptr || text[0] == '\0';
}

// Adds a backslash and a name to a folder held in MAX_PATH bytes; false when
// the result would not fit.
bool AppendFolderName(char* folder, const char* name) {
    char joined[MAX_PATH];
    size_t length = strlen(folder);
    const char* separator = (length == 0 || folder[length - 1] == '\\') ? "" : "\\";
    if (ComposeText(joined, sizeof joined, folder, separator, name) != kComposeOk) {
        return false;
    }
    strcpy(folder, joined);
    return true;
}

// The group folder: all users' programs, or the user's own when the system
// has no all-users folder.
bool ProgramsGroupFolder(char* group) {
    SpecialFolderPath(CSIDL_COMMON_PROGRAMS, group);
    if (group[0] == '\0') {
        SpecialFolderPath(CSIDL_PROGRAMS, group);
    }
    if (group[0] == '\0' || !AppendFolderName(group, shortName)) {
        return false;
    }
    if (FileExists(group) != kPathExists) {
        CreateDirectoryA(group, nullptr);
    }
    // The group name then gets its backslash inside MAX_PATH.
    return FileExists(group) == kPathExists && AppendFolderName(group, "");
}

}  // namespace

HRESULT CreateShellLink(const char* target, const char* workingFolder, const char* linkFile,
                        const char* description) {
    IShellLinkA* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                      reinterpret_cast<void**>(&link));
    if (FAILED(result)) {
        return result;
    }
    link->SetPath(target);
    link->SetDescription(description);
    link->SetWorkingDirectory(workingFolder);
    IPersistFile* file = nullptr;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) {
        wchar_t wide[MAX_PATH];
        if (MultiByteToWideChar(CP_ACP, 0, linkFile, -1, wide, MAX_PATH) != 0) {
            result = file->Save(wide, TRUE);
        } else {
            result = E_INVALIDARG;
        }
        file->Release();
    }
    link->Release();
    return result;
}

void CreateDocumentShortcut(const char* name, const char* fileName, const char* group,
                            const char* installFolder) {
    if (IsEmpty(name) || IsEmpty(fileName)) {
        return;
    }
    char target[MAX_PATH];
    char workingFolder[MAX_PATH];
    char linkFile[MAX_PATH];
    if (ComposeText(target, sizeof target, installFolder, fileName) != kComposeOk ||
        ComposeText(linkFile, sizeof linkFile, group, name, kLinkExtension) != kComposeOk) {
        return;
    }
    TargetFolder(target, workingFolder);
    if (FileExists(target) == kPathExists) {
        CreateShellLink(target, workingFolder, linkFile, name);
    }
}

void CreateStartMenuShortcuts(const char* installFolder) {
    char group[MAX_PATH];
    if (!ProgramsGroupFolder(group)) {
        return;
    }
    CreateDocumentShortcut(shellName, programFile, group, installFolder);
    if (IsEmpty(licenseDoc)) {
        return;
    }
    CreateDocumentShortcut(licenseDocLink, licenseDoc, group, installFolder);
    if (!IsEmpty(orderDoc)) {
        CreateDocumentShortcut(orderDocLink, orderDoc, group, installFolder);
    }
    if (!IsEmpty(germanOrderDoc)) {
        CreateDocumentShortcut(germanOrderDocLink, germanOrderDoc, group, installFolder);
    }
}

// The program need not exist: the desktop shortcut is made in any case.
void CreateDesktopShortcut(const char* programPath) {
    char desktop[MAX_PATH];
    char linkFile[MAX_PATH];
    char workingFolder[MAX_PATH];
    SpecialFolderPath(CSIDL_DESKTOP, desktop);
    if (desktop[0] == '\0') {
        return;
    }
    const char* separator = desktop[strlen(desktop) - 1] == '\\' ? "" : "\\";
    char name[MAX_PATH];
    if (ComposeText(name, sizeof name, separator, shellName, kLinkExtension) != kComposeOk ||
        ComposeText(linkFile, sizeof linkFile, desktop, name) != kComposeOk) {
        return;
    }
    TargetFolder(programPath, workingFolder);
    CreateShellLink(programPath, workingFolder, linkFile, shellName);
}
