// The folder dialog behind the browse button.
#include "setup/browse_win32.h"

#include <windows.h>
#include <shlobj.h>

#include "setup/paths.h"
#include "setup/shell_folders_win32.h"

namespace {

// The item ID list of a folder path, or null when the shell cannot parse it
// (as for a folder that does not exist yet).
LPITEMIDLIST ParseFolder(HWND dialog, IShellFolder* desktop, const char* path) {
    // A path that does not convert within MAX_PATH wide characters yields null rather than a cut
    // path.
    wchar_t wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) == 0) {
        return nullptr;
    }
    LPITEMIDLIST list = nullptr;
    // The list comes from the shell's allocator, so every non-null result must reach FreeItemList.
    if (FAILED(desktop->ParseDisplayName(dialog, nullptr, wide, nullptr, &list, nullptr))) {
        return nullptr;
    }
    return list;
}

// A null list is ignored, so chosen and initial can both be passed without checks.
void FreeItemList(IMalloc* allocator, LPITEMIDLIST list) {
    if (list == nullptr) {
        return;
    }
    if (allocator != nullptr) {
        allocator->Free(list);
    } else {
        CoTaskMemFree(list);  // the shell's allocator is the task allocator
    }
}

}  // namespace

int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED) {
        // The data is the item ID list stored in lParam; FALSE tells the dialog it is a list, not
        // a path text.
        SendMessageA(window, BFFM_SETSELECTIONA, FALSE, data);
    }
    return 0;
}

void BrowseForInstallFolder(HWND dialog, int editId) {
    char text[MAX_PATH];
    GetDlgItemTextA(dialog, editId, text, MAX_PATH);
    BROWSEINFOA info = {};
    info.hwndOwner = dialog;
    info.ulFlags = BIF_RETURNONLYFSDIRS;

    IMalloc* allocator = nullptr;
    // When the shell allocator cannot be had, no starting folder is parsed, and only the chosen
    // list is freed, with the task allocator.
    if (SHGetMalloc(&allocator) != S_OK) {
        allocator = nullptr;
    }
    IShellFolder* desktop = nullptr;
    LPITEMIDLIST initial = nullptr;
    if (text[0] != '\0' && allocator != nullptr && SHGetDesktopFolder(&desktop) == S_OK) {
        MakeFullPath(text);
        initial = ParseFolder(dialog, desktop, text);
        if (initial == nullptr) {
            // A folder not yet created cannot be parsed, so the dialog starts at its parent
            // instead.
            CutAtLastSeparator(text);
            initial = ParseFolder(dialog, desktop, text);
        }
        // Without a parsed list no callback is set, and the dialog opens with no preselection.
        if (initial != nullptr) {
            info.lpfn = BrowseCallback;
            info.lParam = reinterpret_cast<LPARAM>(initial);
        }
    }

    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
    if (chosen != nullptr) {
        // The chosen folder goes back to the edit box only when its list names a file-system path.
        if (SHGetPathFromIDListA(chosen, text)) {
            SetDlgItemTextA(dialog, editId, text);
        }
        FreeItemList(allocator, chosen);
    }

    // The starting list is freed only here because the callback reads it while the dialog is open.
    FreeItemList(allocator, initial);
    if (desktop != nullptr) {
        desktop->Release();
    }
    if (allocator != nullptr) {
        allocator->Release();
    }
}
