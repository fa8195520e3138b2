// The centring arithmetic: half the room left around the window, rounded
// down (an arithmetic shift), without the desktop's origin.
#include <gtest/gtest.h>

#include "setup/center.h"

namespace {

struct CenterCase {
    ScreenRect desktop;
    ScreenRect window;
    int32_t x;
    int32_t y;
};

TEST(CenteredOrigin, Cases) {
    const CenterCase cases[] = {
        {{0, 0, 1024, 768}, {0, 0, 400, 300}, 312, 234},
        // The window's own position does not matter, only its size.
        {{0, 0, 1024, 768}, {500, 600, 900, 900}, 312, 234},
        // Odd room is halved downwards.
        {{0, 0, 1024, 768}, {0, 0, 401, 301}, 311, 233},
        // A window larger than the desktop: negative odd room rounds down.
        {{0, 0, 100, 100}, {0, 0, 203, 105}, -52, -3},
        {{0, 0, 100, 100}, {0, 0, 101, 101}, -1, -1},
        // The desktop's origin is not added.
        {{100, 50, 1124, 818}, {0, 0, 400, 300}, 312, 234},
    };
    for (const CenterCase& c : cases) {
        ScreenPoint p = CenteredOrigin(c.desktop, c.window);
        EXPECT_EQ(p.x, c.x) << c.window.right - c.window.left;
        EXPECT_EQ(p.y, c.y) << c.window.bottom - c.window.top;
    }
}

}  // namespace
