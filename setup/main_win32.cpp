// The setup's entry point: runs the setup dialog and ends with code 0.
#include <windows.h>

#include "setup/dialog_win32.h"
#include "setup/product_win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    AppInstance = instance;
    DialogBoxParamA(instance, MAKEINTRESOURCEA(kSetupDialogId), nullptr, SetupDialogProc, 0);
    return 0;
}
