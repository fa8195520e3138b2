// Where a window goes to sit in the middle of the desktop.
#pragma once

#include <cstdint>

struct ScreenRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct ScreenPoint {
    int32_t x;
    int32_t y;
};

// Half the room that the desktop leaves around the window on each axis. The
// halving is an arithmetic shift, so a negative odd room rounds down (-3 gives
// -2). The desktop's origin is not added.
ScreenPoint CenteredOrigin(const ScreenRect& desktop, const ScreenRect& window);
