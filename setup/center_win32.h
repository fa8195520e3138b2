// The centring of the setup dialog on the desktop window.
#pragma once

#include <windows.h>

// Moves a top-level window to the middle of the desktop, keeping its size,
// z-order and activation.
void CenterOnDesktop(HWND window);
