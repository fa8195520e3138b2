// The setup's message boxes: found as the other visible dialog window of the
// setup's process; the text is the static control 0xFFFF of the box.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "commands.h"
#include "report.h"
#include "setup_windows.h"

namespace {

const int kMessageTextId = 0xFFFF;

// The setup dialog, also while it is disabled behind a modal box (it stays
// visible); nullptr when the setup is gone.
HWND SetupDialogNow() {
    return FindSetupDialog();
}

HWND WaitMessageBox(unsigned long timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND dialog = SetupDialogNow();
        if (dialog != nullptr) {
            HWND box = FindSecondaryDialog(dialog, false);
            if (box != nullptr) return box;
        }
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        SleepMs(100);
    }
}

struct StaticSearch {
    char text[1024];
};

// Fallback when the text control has another id: the first static with text.
BOOL CALLBACK FirstStaticText(HWND child, LPARAM data) {
    StaticSearch* search = reinterpret_cast<StaticSearch*>(data);
    char cls[32];
    ClassName(child, cls, sizeof cls);
    if (_stricmp(cls, "Static") != 0) return TRUE;
    WindowText(child, search->text, sizeof search->text);
    return search->text[0] == '\0';
}

void MessageText(HWND box, char* text, int size) {
    HWND control = GetDlgItem(box, kMessageTextId);
    if (control != nullptr) {
        WindowText(control, text, size);
        return;
    }
    StaticSearch search;
    search.text[0] = '\0';
    EnumChildWindows(box, FirstStaticText, reinterpret_cast<LPARAM>(&search));
    snprintf(text, size, "%s", search.text);
}

void ReportMessage(HWND box) {
    char caption[512];
    char text[1024];
    WindowText(box, caption, sizeof caption);
    MessageText(box, text, sizeof text);
    Report("message.caption", caption);
    Report("message.text", text);
    HWND owner = GetWindow(box, GW_OWNER);
    ReportNumber("message.owned_by_setup", owner != nullptr && owner == FindSetupDialog() ? 1 : 0);
}

}  // namespace

int CommandWaitMessage(int argc, char** argv) {
    unsigned long timeoutMs = TimeoutMs(argc, argv, 0, 120);
    HWND box = WaitMessageBox(timeoutMs);
    if (box == nullptr) {
        ReportTopLevelDialogs();
        return Fail("no message box of the setup within %lu s", timeoutMs / 1000);
    }
    ReportMessage(box);
    return 0;
}

int CommandNoMessage(int argc, char** argv) {
    unsigned long waitMs = TimeoutMs(argc, argv, 0, 3);
    HWND box = WaitMessageBox(waitMs);
    if (box != nullptr) {
        ReportMessage(box);
        return Fail("the setup shows a message box");
    }
    Report("message", "none");
    return 0;
}

int CommandAnswerMessage(int argc, char** argv) {
    int button = argc >= 1 ? atoi(argv[0]) : IDOK;
    HWND box = WaitMessageBox(10000);
    if (box == nullptr) return Fail("no message box of the setup to answer");
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
    DWORD start = GetTickCount();
    while (IsWindow(box)) {
        if (GetTickCount() - start >= 10000) return Fail("the message box stays after button %d", button);
        SleepMs(50);
    }
    ReportNumber("answered", button);
    return 0;
}
