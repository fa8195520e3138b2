// The setup dialog's procedure: start-up work in a fixed order, then the
// reactions to its buttons.
#include "setup/dialog_win32.h"

#include <cstdint>

#include "archive/file_paths.h"
#include "setup/browse_win32.h"
#include "setup/center_win32.h"
#include "setup/close_instances_win32.h"
#include "setup/compose.h"
#include "setup/install_folder_win32.h"
#include "setup/install_win32.h"
#include "setup/language.h"
#include "setup/language_boxes_win32.h"
#include "setup/product.h"
#include "setup/product_win32.h"

namespace {

constexpr int kTitlePoints = 24;
constexpr int kPointsPerInch = 72;

// Proposes the folder; a folder not there yet means a first install, for
// which both shell shortcuts are offered checked.
void ProposeInstallFolder(HWND dialog) {
    char folder[MAX_PATH];
    DefaultInstallFolder(folder);
    SetDlgItemTextA(dialog, kFolderEditId, folder);
    if (FileExists(folder) != kPathExists) {
        CheckDlgButton(dialog, kStartMenuBoxId, BST_CHECKED);
        CheckDlgButton(dialog, kDesktopBoxId, BST_CHECKED);
    }
}

void SetTitleFontHeight(HWND dialog) {
    HDC context = GetDC(dialog);
    TitleFont.lfHeight = MulDiv(-kTitlePoints, GetDeviceCaps(context, LOGPIXELSY), kPointsPerInch);
    ReleaseDC(dialog, context);
}

void SetTitleAndCaption(HWND dialog) {
    char text[MAX_PATH];
    ComposeText(text, sizeof text, productTitle, titleSeparator, versionText);
    SetDlgItemTextA(dialog, kTitleLineId, text);
    ComposeText(text, sizeof text, setupCaption, productTitle);
    SetWindowTextA(dialog, text);
}

// The font lives until the process ends; without it the title keeps the
// dialog font.
void ApplyTitleFont(HWND dialog) {
    HFONT font = CreateFontIndirectA(&TitleFont);
    if (font != nullptr) {
        SendDlgItemMessageA(dialog, kTitleLineId, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
}

void InitSetupDialog(HWND dialog) {
    CutFilePattern();
    CenterOnDesktop(dialog);
    ProposeInstallFolder(dialog);
    if (IsGermanSystemLanguage()) {
        PreselectGerman();
    }
    SetTitleFontHeight(dialog);
    SetTitleAndCaption(dialog);
    ApplyTitleFont(dialog);
    CloseRunningInstances();
    ShowWindow(dialog, SW_SHOW);
    SetFocus(GetDlgItem(dialog, kFolderEditId));
    CheckSelectedLanguageBoxes(dialog);
    UpdateUiLanguage(dialog);
    EnsureMainLanguage(dialog);
}

void HandleCommand(HWND dialog, int id) {
    switch (id) {
        case kOkButtonId:
            ReadLanguageBoxes(dialog);
            if (RunInstall(dialog) == kInstallDone) {
                EndDialog(dialog, 0);
            }
            break;
        case kExitButtonId:
            EndDialog(dialog, 0);
            break;
        case kBrowseButtonId:
            BrowseForInstallFolder(dialog, kFolderEditId);
            break;
        case kGermanBoxId:
        case kEnglishBoxId:
            UpdateUiLanguage(dialog);
            ReadLanguageBoxes(dialog);
            EnsureMainLanguage(dialog);
            break;
        default:
            break;  // the additional-languages box is read at the next click or at OK
    }
}

}  // namespace

void UpdateUiLanguage(HWND dialog) {
    int32_t candidate = kUiEnglish;
    if (IsDlgButtonChecked(dialog, kGermanBoxId) == BST_CHECKED) {
        candidate = kUiGerman;
    }
    if (IsDlgButtonChecked(dialog, kEnglishBoxId) == BST_CHECKED) {
        candidate = kUiEnglish;
    }
    if (candidate != UiLanguage) {
        UiLanguage = candidate;
        ApplyUiTexts(dialog);
    }
}

// Returning FALSE from WM_INITDIALOG keeps the dialog manager from setting
// the focus: the initialisation puts it into the folder box itself.
INT_PTR CALLBACK SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        InitSetupDialog(dialog);
    } else if (message == WM_COMMAND) {
        HandleCommand(dialog, LOWORD(wParam));
    }
    return FALSE;
}
