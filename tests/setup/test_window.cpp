/*
 * A hidden popup window that stands in for the setup dialog in tests, with twelve child controls
 * created under fixed ids and window classes. checked, setChecked and text reach the children by
 * id through the dialog-item functions, so any code that takes an HWND and control ids can run
 * against it. If a single child cannot be created, the whole window is destroyed and ok() returns
 * false.
 */
#include "setup/test_window.h"

namespace setuptest {

namespace {

struct ChildControl {
    int id;
    const char* windowClass;
    DWORD style;
};

// Each entry gives an id, a window class and a style; ids 201 to 203 are the three auto check
// boxes used by the language tests.
const ChildControl kChildren[] = {
    {1, "BUTTON", BS_PUSHBUTTON},     {2, "BUTTON", BS_PUSHBUTTON},     {101, "STATIC", SS_CENTER},
    {102, "STATIC", SS_RIGHT},        {103, "EDIT", ES_AUTOHSCROLL},    {104, "BUTTON", BS_GROUPBOX},
    {105, "BUTTON", BS_AUTOCHECKBOX}, {106, "BUTTON", BS_AUTOCHECKBOX}, {107, "STATIC", SS_LEFT},
    {201, "BUTTON", BS_AUTOCHECKBOX}, {202, "BUTTON", BS_AUTOCHECKBOX}, {203, "BUTTON", BS_AUTOCHECKBOX},
};

}  // namespace

TestDialog::TestDialog() {
    window_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    if (window_ == nullptr) {
        return;
    }
    for (const ChildControl& child : kChildren) {
        // The child id is passed through the menu-handle parameter, which is how CreateWindowExA
        // assigns ids to child windows.
        HWND control = CreateWindowExA(0, child.windowClass, "", WS_CHILD | child.style, 0, 0, 50, 10,
                                       window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(child.id)),
                                       GetModuleHandleA(nullptr), nullptr);
        if (control == nullptr) {
            // Destroying the parent also destroys the children made so far.
            DestroyWindow(window_);
            window_ = nullptr;
            return;
        }
    }
}

TestDialog::~TestDialog() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

bool TestDialog::checked(int id) const {
    return IsDlgButtonChecked(window_, id) == BST_CHECKED;
}

void TestDialog::setChecked(int id, bool on) const {
    CheckDlgButton(window_, id, on ? BST_CHECKED : BST_UNCHECKED);
}

std::string TestDialog::text(int id) const {
    char buffer[260];
    // Text longer than 259 characters is truncated to fit the buffer.
    GetDlgItemTextA(window_, id, buffer, sizeof buffer);
    return buffer;
}

}  // namespace setuptest
