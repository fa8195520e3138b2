// The install procedure: one synchronous run on the dialog's thread.
#include "setup/install_win32.h"

#include <windows.h>
#include <ole2.h>

#include "archive/extract.h"
#include "archive/file_paths.h"
#include "setup/compose.h"
#include "setup/extraction_win32.h"
#include "setup/ini_language_win32.h"
#include "setup/ini_location_win32.h"
#include "setup/paths.h"
#include "setup/product.h"
#include "setup/product_win32.h"
#include "setup/registration_win32.h"
#include "setup/shortcuts_win32.h"

namespace {

const char* const kIniExtension = ".INI";

// The folder buffer has one byte more than a path, because the extraction
// appends a backslash to a folder of full length in place.
constexpr int kFolderBufferSize = MAX_PATH + 1;

void ShowPathError(HWND dialog, const char* folder) {
    const char* text = CreatePathErrorText();
    if (text != nullptr) {
        MessageBoxA(dialog, text, folder, MB_ICONERROR | MB_OK);
    }
}

void ShowDamagedSetupError(HWND dialog, const char* archivePath) {
    const char* text = DamagedSetupErrorText();
    if (text != nullptr) {
        MessageBoxA(dialog, text, archivePath, MB_ICONERROR | MB_OK);
    }
}

void SwapShellBoxesForProgress(HWND dialog) {
    ShowWindow(GetDlgItem(dialog, kStartMenuBoxId), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, kDesktopBoxId), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, kProgressLabelId), SW_SHOW);
}

bool IsChecked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void CreateChosenShortcuts(HWND dialog, const char* folder, const char* programPath) {
    OleInitialize(nullptr);
    if (IsChecked(dialog, kStartMenuBoxId)) {
        CreateStartMenuShortcuts(folder);
    }
    if (IsChecked(dialog, kDesktopBoxId)) {
        CreateDesktopShortcut(programPath);
    }
    OleUninitialize();
}

// The INI is best effort: a path that does not fit, or no place for it at
// all, skips the language update.
void SetIniLanguage(const char* folder) {
    char iniPath[MAX_PATH];
    if (ComposeText(iniPath, sizeof iniPath, folder, filePattern, kIniExtension) != kComposeOk) {
        return;
    }
    ResolveIniLocation(iniPath);
    if (iniPath[0] != '\0') {
        UpdateIniLanguage(iniPath);
    }
}

void ShowSuccess(HWND dialog) {
    char message[MAX_PATH];
    ComposeText(message, sizeof message, productTitle, successSuffix);
    MessageBoxA(dialog, message, setupCaption, MB_ICONINFORMATION | MB_OK);
}

}  // namespace

int RunInstall(HWND dialog) {
    char folder[kFolderBufferSize];
    char archivePath[MAX_PATH];
    char programPath[MAX_PATH];
    char uninstallerPath[MAX_PATH];

    GetDlgItemTextA(dialog, kFolderEditId, folder, MAX_PATH);
    if (folder[0] == '\0') {
        return kInstallNoFolder;
    }
    HCURSOR previousCursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    SetErrorMode(SEM_FAILCRITICALERRORS);
    if (!IsChecked(dialog, kGermanBoxId)) {
        germanOrderDoc[0] = '\0';
    }
    // A cut download or a stub without its archive is found before the
    // folder is made or remembered: nothing is installed from it.
    GetModuleFileNameA(AppInstance, archivePath, MAX_PATH);
    if (CheckArchive(archivePath, nullptr) != kExtractOk) {
        SetCursor(previousCursor);
        ShowDamagedSetupError(dialog, archivePath);
        return kInstallArchiveDamaged;
    }
    // A relative folder would be resolved against whatever the current folder
    // happens to be and registered as such: only a drive or UNC path is taken.
    // An existing path is accepted without asking whether it is a folder.
    if (!IsAbsoluteFolder(folder) ||
        (FileExists(folder) != kPathExists && CreatePathRecursive(folder) != kCreateOk)) {
        SetCursor(previousCursor);
        ShowPathError(dialog, folder);
        return kInstallPathFailed;
    }
    RememberInstallFolder(folder);
    SwapShellBoxesForProgress(dialog);
    if (ExtractArchive(dialog, archivePath, folder) != kExtractOk) {
        SetCursor(previousCursor);
        return kInstallExtractFailed;
    }
    AddTrailingBackslash(folder);
    SetDlgItemTextA(dialog, kProgressLabelId, "");
    SetCursor(previousCursor);

    // Both paths are composed before any registration, so that a folder too
    // long for them stops the install before a shortcut or entry is made.
    if (ComposeText(programPath, sizeof programPath, folder, programFile) != kComposeOk ||
        ComposeText(uninstallerPath, sizeof uninstallerPath, folder, uninstallerFile) != kComposeOk) {
        ShowPathError(dialog, folder);
        return kInstallPathFailed;
    }
    CreateChosenShortcuts(dialog, folder, programPath);
    RegisterUninstall(uninstallerPath);
    SetIniLanguage(folder);
    ShowSuccess(dialog);
    return kInstallDone;
}
