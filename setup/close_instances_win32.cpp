// Asks a running product to end before its files are replaced.
#include "setup/close_instances_win32.h"

#include <windows.h>

#include "setup/product.h"

namespace {

// A product window that survives WM_DESTROY, or does not answer, must not
// hold up the setup for ever: each send waits at most kAnswerWaitMs, and a
// pause of kEndWaitMs gives the product's process time to end. With 50
// attempts the wait is bounded by 5 seconds.
constexpr UINT kAnswerWaitMs = 50;
constexpr DWORD kEndWaitMs = 50;

}  // namespace

int CloseRunningInstances() {
    int sent = 0;
    while (sent < kCloseAttempts) {
        HWND running = FindWindowA(programId, nullptr);
        if (running == nullptr) {
            break;
        }
        DWORD_PTR answer;
        SendMessageTimeoutA(running, WM_DESTROY, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, kAnswerWaitMs,
                            &answer);
        ++sent;
        if (FindWindowA(programId, nullptr) != nullptr) {
            Sleep(kEndWaitMs);
        }
    }
    return sent;
}
