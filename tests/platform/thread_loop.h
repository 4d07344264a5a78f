// The message loop of a thread that a test starts beside its own: it runs until the test sets
// done (and posts the thread a message to wake it), bounded by the test's limit. A loop that
// waits in vain fails the test saying what it waited for, and returns, so that the test's join
// of the thread returns too.
#pragma once

#include <gtest/gtest.h>

#include <atomic>

#include "platform/win/window.h"
#include "tests/platform/test_limit.h"

inline void RunThreadLoopUntil(const std::atomic<bool>& done, const char* waitingFor) {
    const UINT_PTR limit = SetTimer(nullptr, 0, static_cast<UINT>(WithinTestLimit(60000)), nullptr);
    MSG msg;
    while (!done && GetMessage(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_TIMER && !msg.hwnd && msg.wParam == limit) {
            ADD_FAILURE() << "the thread's loop waited in vain for " << waitingFor;
            break;
        }
        DispatchMessage(&msg);
    }
    KillTimer(nullptr, limit);
}
