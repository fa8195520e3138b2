// Window lookup across processes. Every wait polls with a short sleep and
// ends at its time-out, so that a hanging setup makes a failure line instead
// of a stuck test run.
#include "setup_windows.h"

#include <stdio.h>
#include <string.h>

#include "report.h"

const char kSetupCaption[] = "  Setup QX Tavrin";
const char kDialogClass[] = "#32770";

namespace {

// Pause between two polls of a wait loop.
const DWORD kPollMs = 100;

// State for one EnumWindows pass: the main dialog to skip, the setup's process id, which kind of
// dialog is wanted, and the first match, which stays nullptr when nothing matches.
struct SecondarySearch {
    HWND setupDialog;
    DWORD processId;
    bool withTree;
    HWND found;
};

// A window matches when it is visible, is not the main dialog, belongs to the same process, has
// the dialog class, and has a tree-view child exactly when withTree is set. Returning FALSE ends
// the enumeration at the first match.
BOOL CALLBACK TestSecondary(HWND window, LPARAM data) {
    SecondarySearch* search = reinterpret_cast<SecondarySearch*>(data);
    char cls[64];
    DWORD pid = 0;
    if (window == search->setupDialog || !IsWindowVisible(window)) return TRUE;
    GetWindowThreadProcessId(window, &pid);
    if (pid != search->processId) return TRUE;
    ClassName(window, cls, sizeof cls);
    if (strcmp(cls, kDialogClass) != 0) return TRUE;
    bool hasTree = FindWindowExA(window, nullptr, "SysTreeView32", nullptr) != nullptr;
    if (hasTree != search->withTree) return TRUE;
    search->found = window;
    return FALSE;
}

struct DialogList {
    int count;
};

// Numbers the dialogs from 1 in enumeration order, including hidden ones and those of any process.
BOOL CALLBACK ReportDialog(HWND window, LPARAM data) {
    DialogList* list = reinterpret_cast<DialogList*>(data);
    char cls[64];
    char key[64];
    char caption[512];
    DWORD pid = 0;
    ClassName(window, cls, sizeof cls);
    if (strcmp(cls, kDialogClass) != 0) return TRUE;
    GetWindowThreadProcessId(window, &pid);
    WindowText(window, caption, sizeof caption);
    list->count++;
    snprintf(key, sizeof key, "window.%d.caption", list->count);
    Report(key, caption);
    snprintf(key, sizeof key, "window.%d.visible", list->count);
    ReportNumber(key, IsWindowVisible(window) ? 1 : 0);
    snprintf(key, sizeof key, "window.%d.pid", list->count);
    ReportNumber(key, pid);
    return TRUE;
}

}  // namespace

void SleepMs(DWORD ms) {
    Sleep(ms);
}

void WindowText(HWND window, char* text, int size) {
    text[0] = '\0';
    DWORD_PTR result = 0;
    // WM_GETTEXT with a time-out: a busy setup must not block the driver.
    if (!SendMessageTimeoutA(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000,
                             &result)) {
        text[0] = '\0';
        return;
    }
    // Ensures the caller always gets a terminated string, even when the text filled the buffer.
    text[size - 1] = '\0';
}

void ClassName(HWND window, char* text, int size) {
    if (GetClassNameA(window, text, size) == 0) text[0] = '\0';
}

HWND FindSetupDialog() {
    HWND dialog = FindWindowA(kDialogClass, kSetupCaption);
    // A hidden dialog counts as absent.
    if (dialog == nullptr || !IsWindowVisible(dialog)) return nullptr;
    return dialog;
}

bool WaitIdle(HWND window, DWORD timeoutMs) {
    DWORD_PTR result = 0;
    // WM_NULL does nothing; a nonzero result only shows that the window's thread handled a message
    // within the time-out.
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
}

HWND WaitSetupDialog(DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND dialog = FindSetupDialog();
        // Each idle check can block for up to one second, so the whole wait can last that much
        // longer than timeoutMs.
        if (dialog != nullptr && WaitIdle(dialog, 1000)) return dialog;
        // Unsigned subtraction keeps the elapsed time correct across a tick-count wrap.
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        SleepMs(kPollMs);
    }
}

void ReportTopLevelDialogs() {
    DialogList list = {0};
    EnumWindows(ReportDialog, reinterpret_cast<LPARAM>(&list));
    ReportNumber("windows", list.count);
}

HWND FindSecondaryDialog(HWND setupDialog, bool withTree) {
    SecondarySearch search = {setupDialog, 0, withTree, nullptr};
    // The process id comes from the main dialog, so only windows of the setup's own process can
    // match.
    GetWindowThreadProcessId(setupDialog, &search.processId);
    EnumWindows(TestSecondary, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
