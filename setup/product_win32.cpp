// The module handle, the title font record, the language-dependent labels and
// the install-file error box.
#include "setup/product_win32.h"

#include "setup/product.h"

HINSTANCE AppInstance = nullptr;

LOGFONTA TitleFont = {
    0,                   // lfHeight: set from the dialog's resolution at start
    0,                   // lfWidth
    0,                   // lfEscapement
    0,                   // lfOrientation
    FW_NORMAL,           // lfWeight
    0,                   // lfItalic
    0,                   // lfUnderline
    0,                   // lfStrikeOut
    ANSI_CHARSET,        // lfCharSet
    OUT_STRING_PRECIS,   // lfOutPrecision
    CLIP_STROKE_PRECIS,  // lfClipPrecision
    DRAFT_QUALITY,       // lfQuality
    VARIABLE_PITCH | FF_SWISS,
    "MS Sans Serif",
};

void ShowInstallFileError(HWND owner, const char* path) {
    const char* text = InstallFileErrorText();
    if (text != nullptr) {
        MessageBoxA(owner, text, path, MB_ICONERROR | MB_OK);
    }
}

void ApplyUiTexts(HWND dialog) {
    const UiTexts* texts = CurrentUiTexts();
    if (texts == nullptr) {
        return;
    }
    SetDlgItemTextA(dialog, kPathLabelId, texts->pathLabel);
    SetDlgItemTextA(dialog, kExitButtonId, texts->exitButton);
    SetDlgItemTextA(dialog, kLanguageGroupId, texts->languageGroup);
    SetDlgItemTextA(dialog, kStartMenuBoxId, texts->startMenuBox);
    SetDlgItemTextA(dialog, kDesktopBoxId, texts->desktopBox);
    SetDlgItemTextA(dialog, kMoreLanguagesBoxId, texts->moreLanguages);
}
