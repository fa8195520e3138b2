// The setup's entry point: runs the setup dialog and ends with code 0.
#include <windows.h>
#include <stdlib.h>

#include "setup/dialog_win32.h"
#include "setup/product_win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    AppInstance = instance;
    DialogBoxParamA(instance, MAKEINTRESOURCEA(kSetupDialogId), nullptr, SetupDialogProc, 0);
    return 0;
}

// Where the image starts, in place of the C runtime's start-up code: the
// setup has no static constructors, no thread-local storage, no imported
// data and uses no command-line arguments, and msvcrt.dll sets itself up
// when it is loaded, so that code (about 10 KB with its exception filter and
// TLS callbacks) would only add to the image. exit() still runs msvcrt's own
// shutdown, which flushes and closes any stream left open. The system enters
// here with a stack that is only 4-byte aligned.
extern "C" __attribute__((force_align_arg_pointer)) void WinMainCRTStartup() {
    exit(WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWDEFAULT));
}
