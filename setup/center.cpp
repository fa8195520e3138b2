// The arithmetic of centring a window on the desktop.
#include "setup/center.h"

ScreenPoint CenteredOrigin(const ScreenRect& desktop, const ScreenRect& window) {
    int32_t roomX = desktop.right - desktop.left + window.left - window.right;
    int32_t roomY = desktop.bottom - desktop.top + window.top - window.bottom;
    // C++20 defines >> on a negative value as an arithmetic shift.
    return ScreenPoint{roomX >> 1, roomY >> 1};
}
