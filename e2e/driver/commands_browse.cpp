// The folder dialog behind the browse button. Its selection is read from
// its tree view; the item texts live in the setup's process, so the request
// record and the text buffer are placed in that process's memory.
#include <stdio.h>
#include <string.h>

#include <windows.h>
#include <commctrl.h>

#include "commands.h"
#include "report.h"
#include "setup_windows.h"

namespace {

// One block allocated inside the setup's process holds the TVITEMA request and the text buffer it
// points at. A single WriteProcessMemory or ReadProcessMemory moves both, and the tree view writes
// the item text where the pointer leads in its own address space.
struct RemoteItem {
    TVITEMA item;
    char text[260];
};

// Both fields start as nullptr, so CloseRemote can run after OpenRemote failed half way, which
// ReportSelection relies on.
struct RemoteBuffer {
    HANDLE process;
    RemoteItem* remote;
};

bool OpenRemote(HWND tree, RemoteBuffer* buffer) {
    DWORD pid = 0;
    GetWindowThreadProcessId(tree, &pid);
    // VM_OPERATION is needed for VirtualAllocEx and VirtualFreeEx; VM_READ and VM_WRITE are needed
    // for the memory copies in ItemText.
    buffer->process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (buffer->process == nullptr) return false;
    buffer->remote = static_cast<RemoteItem*>(
        VirtualAllocEx(buffer->process, nullptr, sizeof(RemoteItem), MEM_COMMIT, PAGE_READWRITE));
    return buffer->remote != nullptr;
}

void CloseRemote(RemoteBuffer* buffer) {
    if (buffer->remote != nullptr) VirtualFreeEx(buffer->process, buffer->remote, 0, MEM_RELEASE);
    if (buffer->process != nullptr) CloseHandle(buffer->process);
}

bool ItemText(HWND tree, RemoteBuffer* buffer, HTREEITEM handle, char* text, int size) {
    RemoteItem local;
    ZeroMemory(&local, sizeof local);
    local.item.mask = TVIF_TEXT | TVIF_HANDLE;
    local.item.hItem = handle;
    // The address of the remote text field is only valid in the setup's process; the control
    // writes at most cchTextMax (260) chars there.
    local.item.pszText = buffer->remote->text;
    local.item.cchTextMax = sizeof local.text;
    SIZE_T done = 0;
    if (!WriteProcessMemory(buffer->process, buffer->remote, &local, sizeof local, &done)) return false;
    DWORD_PTR result = 0;
    // The 5 s time-out keeps a hung dialog from blocking the driver. A failed send and a
    // TVM_GETITEMA result of 0 (a bad item handle) both count as failure.
    if (!SendMessageTimeoutA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(buffer->remote), SMTO_NORMAL,
                             5000, &result) ||
        result == 0) {
        return false;
    }
    if (!ReadProcessMemory(buffer->process, buffer->remote, &local, sizeof local, &done)) return false;
    // Forces a terminator in case the control filled all 260 bytes.
    local.text[sizeof local.text - 1] = '\0';
    snprintf(text, size, "%s", local.text);
    return true;
}

// Returns nullptr when no such item exists, and also when the message times out (result stays 0).
// Either case ends the parent walk in ReportSelection.
HTREEITEM TreeItem(HWND tree, UINT which, HTREEITEM from) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(tree, TVM_GETNEXTITEM, which, reinterpret_cast<LPARAM>(from), SMTO_NORMAL, 5000,
                        &result);
    return reinterpret_cast<HTREEITEM>(result);
}

// The selected item and its ancestors, root first, joined with '|'.
int ReportSelection(HWND tree) {
    RemoteBuffer buffer = {nullptr, nullptr};
    if (tree == nullptr) return Fail("the folder dialog has no tree view");
    if (!OpenRemote(tree, &buffer)) {
        CloseRemote(&buffer);
        return Fail("cannot reach the folder dialog's memory");
    }
    HTREEITEM item = TreeItem(tree, TVGN_CARET, nullptr);
    char chain[2048] = "";
    char text[260];
    bool first = true;
    // Walks from the caret item up through its parents and prepends each text. For a selection C
    // under B under root A, the chain goes "C", then "B|C", then "A|B|C".
    for (HTREEITEM i = item; i != nullptr; i = TreeItem(tree, TVGN_PARENT, i)) {
        if (!ItemText(tree, &buffer, i, text, sizeof text)) break;
        if (first) Report("browse.selection", text);
        char joined[2048];
        // A temporary is used because chain cannot be both the source and the destination of
        // snprintf; a longer path is cut at 2047 chars.
        snprintf(joined, sizeof joined, "%s%s%s", text, first ? "" : "|", chain);
        snprintf(chain, sizeof chain, "%s", joined);
        first = false;
    }
    // This runs when nothing is selected or the first text read failed, so browse.selection is
    // still printed, as empty.
    if (first) Report("browse.selection", "");
    Report("browse.chain", chain);
    CloseRemote(&buffer);
    return 0;
}

// Polls every 100 ms for the setup dialog's secondary dialog and returns it only once it answers
// within 1 s. The unsigned tick difference stays correct across a GetTickCount wrap.
HWND WaitBrowseDialog(unsigned long timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND dialog = FindSetupDialog();
        if (dialog != nullptr) {
            HWND browse = FindSecondaryDialog(dialog, true);
            if (browse != nullptr && WaitIdle(browse, 1000)) return browse;
        }
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        SleepMs(100);
    }
}

}  // namespace

int CommandBrowseState(int argc, char** argv) {
    unsigned long timeoutMs = TimeoutMs(argc, argv, 0, 30);
    HWND browse = WaitBrowseDialog(timeoutMs);
    if (browse == nullptr) {
        ReportTopLevelDialogs();
        return Fail("no folder dialog of the setup within %lu s", timeoutMs / 1000);
    }
    char caption[512];
    WindowText(browse, caption, sizeof caption);
    Report("browse.caption", caption);
    HWND owner = GetWindow(browse, GW_OWNER);
    // Prints 1 only when the owner is the setup dialog found right now.
    ReportNumber("browse.owned_by_setup", owner != nullptr && owner == FindSetupDialog() ? 1 : 0);
    // The dialog fills and selects its tree after it shows; give it a moment.
    SleepMs(500);
    // When FindWindowExA finds no tree it returns nullptr, which ReportSelection turns into a
    // failure.
    return ReportSelection(FindWindowExA(browse, nullptr, "SysTreeView32", nullptr));
}

namespace {

// Ends the folder dialog with one of its buttons and waits until it is gone.
int EndBrowseDialog(int button, const char* done) {
    // Posting keeps the driver free while the dialog closes. The loop then polls IsWindow every 50
    // ms for up to 10 s.
    HWND browse = WaitBrowseDialog(5000);
    if (browse == nullptr) return Fail("no folder dialog of the setup to end with %s", done);
    PostMessageA(browse, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    DWORD start = GetTickCount();
    while (IsWindow(browse)) {
        if (GetTickCount() - start >= 10000) return Fail("the folder dialog stays after %s", done);
        SleepMs(50);
    }
    Report("browse", done);
    return 0;
}

}  // namespace

// Takes no arguments; any argument makes it return 2.
int CommandBrowseCancel(int argc, char**) {
    if (argc != 0) return 2;
    return EndBrowseDialog(IDCANCEL, "cancelled");
}

int CommandBrowseOk(int argc, char**) {
    if (argc != 0) return 2;
    return EndBrowseDialog(IDOK, "ok");
}
