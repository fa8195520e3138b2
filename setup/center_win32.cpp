// Centres a window on the desktop window.
#include "setup/center_win32.h"

#include "setup/center.h"

namespace {

ScreenRect ToScreenRect(const RECT& r) {
    return ScreenRect{r.left, r.top, r.right, r.bottom};
}

}  // namespace

void CenterOnDesktop(HWND window) {
    RECT desktop;
    RECT own;
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(window, &own);
    // For example, a desktop 1920 wide and a window 800 wide leave 1120, so x becomes 560.
    ScreenPoint origin = CenteredOrigin(ToScreenRect(desktop), ToScreenRect(own));
    // SWP_NOSIZE makes the zero width and height ignored.
    SetWindowPos(window, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
