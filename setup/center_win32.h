// The centring of a top-level window, the setup dialog, on the desktop
// window, so that the dialog opens in the middle of the screen.
#pragma once

#include <windows.h>

// Moves a top-level window to the middle of the desktop, keeping its size,
// z-order and activation.
void CenterOnDesktop(HWND window);
