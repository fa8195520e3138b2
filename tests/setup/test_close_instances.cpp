// Closing running instances: repeated while a product window is there, and
// bounded when the window survives.
#include <gtest/gtest.h>

#include <windows.h>

#include "setup/close_instances_win32.h"

namespace {

// Counts every WM_DESTROY the test window receives, including the one that DestroyWindow sends
// itself. SetUp sets it back to 0.
int destroyRequests = 0;
bool endOnRequest = false;

LRESULT CALLBACK ProductWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        ++destroyRequests;
        if (endOnRequest) {
            endOnRequest = false;  // DestroyWindow sends WM_DESTROY once more
            DestroyWindow(window);
        }
        // Returning without destroying keeps the window alive, which is the surviving case unless
        // endOnRequest is set.
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class CloseInstancesTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = ProductWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "QX Tavrin";
        // Registering fails while the class is still registered, so the tests that open a window
        // first assert registered_.
        registered_ = RegisterClassA(&windowClass) != 0;
        destroyRequests = 0;
    }
    void TearDown() override {
        // endOnRequest is cleared first so that the final WM_DESTROY only counts. IsWindow skips a
        // window that has already ended.
        if (window_ != nullptr && IsWindow(window_)) {
            endOnRequest = false;
            DestroyWindow(window_);
        }
        // Lets the next test's SetUp register the same class name again.
        UnregisterClassA("QX Tavrin", GetModuleHandleA(nullptr));
    }
    HWND Open() {
        window_ = CreateWindowExA(0, "QX Tavrin", "QX Tavrin", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
        return window_;
    }
    bool registered_ = false;
    HWND window_ = nullptr;
};

TEST_F(CloseInstancesTest, NoWindowNoMessage) {
    EXPECT_EQ(CloseRunningInstances(), 0);
}

TEST_F(CloseInstancesTest, WindowThatEndsIsAskedOnce) {
    ASSERT_TRUE(registered_);
    ASSERT_NE(Open(), nullptr);
    endOnRequest = true;
    EXPECT_EQ(CloseRunningInstances(), 1);
    EXPECT_FALSE(IsWindow(window_));
}

TEST_F(CloseInstancesTest, SurvivingWindowDoesNotHoldUpTheSetup) {
    ASSERT_TRUE(registered_);
    ASSERT_NE(Open(), nullptr);
    endOnRequest = false;
    EXPECT_EQ(CloseRunningInstances(), kCloseAttempts);
    EXPECT_EQ(destroyRequests, kCloseAttempts);
    EXPECT_TRUE(IsWindow(window_));
}

}  // namespace
