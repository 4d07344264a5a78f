// A window class for tests: its procedure forwards every message to the Handler given as the
// window's creation parameter (kept in GWLP_USERDATA), and to DefWindowProc when there is none.
// The class has 8 extra window bytes.
#pragma once

#include "platform/win/window.h"

#include <gtest/gtest.h>

#include <functional>

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

inline LRESULT CALLBACK TestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (handler && *handler) return (*handler)(hwnd, message, wParam, lParam);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

inline const char* TestClass() {
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = TestProc;
        wc.cbWndExtra = 8;
        wc.lpszClassName = "Test Window";
        return RegisterClass(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return "Test Window";
}

inline HWND MakeWindow(Handler* handler, HWND parent = HWND_MESSAGE, DWORD style = 0) {
    return CreateWindowEx(0, TestClass(), "title", style, 0, 0, 0, 0, parent, nullptr, nullptr,
                          handler);
}
