// Reading and operating the setup dialog. Actions are posted, not sent: OK
// runs the whole install inside the dialog's command handling and then
// shows a modal message box, so a sent message would not return until the
// user (this driver) answered that box.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "commands.h"
#include "report.h"
#include "setup_windows.h"

namespace {

// Every control of the dialog template; the check boxes also report their
// check state.
const int kControlIds[] = {1, 2, 101, 102, 103, 7, 104, 201, 202, 203, 105, 106, 107};
const int kCheckBoxIds[] = {201, 202, 203, 105, 106};

bool IsCheckBox(int id) {
    for (int c : kCheckBoxIds) {
        if (c == id) return true;
    }
    return false;
}

HWND RequireDialog() {
    HWND dialog = WaitSetupDialog(10000);
    if (dialog == nullptr) {
        ReportTopLevelDialogs();
        Fail("no visible, idle setup dialog with caption \"%s\"", kSetupCaption);
    }
    return dialog;
}

void ReportControl(HWND dialog, int id) {
    char key[64];
    char text[1024];
    HWND control = GetDlgItem(dialog, id);
    snprintf(key, sizeof key, "ctl.%d.exists", id);
    ReportNumber(key, control != nullptr ? 1 : 0);
    if (control == nullptr) return;
    WindowText(control, text, sizeof text);
    snprintf(key, sizeof key, "ctl.%d.text", id);
    Report(key, text);
    snprintf(key, sizeof key, "ctl.%d.visible", id);
    ReportNumber(key, IsWindowVisible(control) ? 1 : 0);
    if (IsCheckBox(id)) {
        snprintf(key, sizeof key, "ctl.%d.checked", id);
        ReportNumber(key, IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0);
    }
}

}  // namespace

int CommandWaitDialog(int argc, char** argv) {
    unsigned long timeoutMs = TimeoutMs(argc, argv, 0, 60);
    HWND dialog = WaitSetupDialog(timeoutMs);
    if (dialog == nullptr) {
        ReportTopLevelDialogs();
        return Fail("no visible, idle setup dialog with caption \"%s\" within %lu s", kSetupCaption,
                    timeoutMs / 1000);
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(dialog, &pid);
    ReportNumber("dialog_pid", pid);
    return 0;
}

int CommandDialogState(int argc, char**) {
    if (argc != 0) return 2;
    HWND dialog = RequireDialog();
    if (dialog == nullptr) return 1;
    char caption[512];
    WindowText(dialog, caption, sizeof caption);
    Report("caption", caption);
    RECT r;
    GetWindowRect(dialog, &r);
    char rect[96];
    snprintf(rect, sizeof rect, "%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
    Report("rect", rect);
    for (int id : kControlIds) ReportControl(dialog, id);
    return 0;
}

int CommandClick(int argc, char** argv) {
    if (argc != 1) return 2;
    HWND dialog = RequireDialog();
    if (dialog == nullptr) return 1;
    int id = atoi(argv[0]);
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) return Fail("the dialog has no control %d", id);
    PostMessageA(control, BM_CLICK, 0, 0);
    ReportNumber("clicked", id);
    // Quick reactions (check boxes) are finished when the dialog answers
    // again; OK or the browse button keep it busy, which is not an error.
    ReportNumber("idle", WaitIdle(dialog, 2000) ? 1 : 0);
    return 0;
}

int CommandCommand(int argc, char** argv) {
    if (argc != 1) return 2;
    HWND dialog = RequireDialog();
    if (dialog == nullptr) return 1;
    int id = atoi(argv[0]);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    ReportNumber("command", id);
    return 0;
}

int CommandKey(int argc, char** argv) {
    if (argc != 1) return 2;
    HWND dialog = RequireDialog();
    if (dialog == nullptr) return 1;
    WPARAM key;
    if (strcmp(argv[0], "escape") == 0) {
        key = VK_ESCAPE;
    } else if (strcmp(argv[0], "return") == 0) {
        key = VK_RETURN;
    } else {
        return Fail("unknown key %s", argv[0]);
    }
    // The key goes where a keyboard would send it: to the focused control,
    // through the dialog's message loop (IsDialogMessage).
    GUITHREADINFO info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
    HWND target = dialog;
    if (GetGUIThreadInfo(thread, &info) && info.hwndFocus != nullptr) target = info.hwndFocus;
    ReportNumber("focus_id", target == dialog ? 0 : GetDlgCtrlID(target));
    PostMessageA(target, WM_KEYDOWN, key, 1);
    PostMessageA(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    return 0;
}

int CommandSetText(int argc, char** argv) {
    if (argc != 2) return 2;
    HWND dialog = RequireDialog();
    if (dialog == nullptr) return 1;
    int id = atoi(argv[0]);
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) return Fail("the dialog has no control %d", id);
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[1]), SMTO_NORMAL, 5000,
                             &result)) {
        return Fail("control %d does not answer WM_SETTEXT", id);
    }
    char text[1024];
    WindowText(control, text, sizeof text);
    Report("text", text);
    return strcmp(text, argv[1]) == 0 ? 0 : Fail("control %d holds \"%s\" after WM_SETTEXT", id, text);
}
