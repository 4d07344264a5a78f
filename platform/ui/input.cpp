// Input: mouse and keys from the toolkit's widgets as messages, focus, capture and mouse-leave
// tracking. Each thread has its own focus, active window and capture, as on Windows.
#include "platform/ui/visible_internal.h"

namespace tavo::ui {

void MouseFromWidget(HWND hwnd, UINT message, int x, int y, UINT keys, int wheelDelta) {
    if (!IsWindow(hwnd)) return;
    POINT pt{x, y};
    HWND target = hwnd;
    if (Input().capture && Input().capture != hwnd && IsWindow(Input().capture)) {
        ClientToScreen(hwnd, &pt);
        ScreenToClient(Input().capture, &pt);
        target = Input().capture;
    }
    const bool buttonDown = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN ||
                            message == WM_MBUTTONDOWN || message == WM_LBUTTONDBLCLK ||
                            message == WM_RBUTTONDBLCLK;
    // A disabled window, and every window beneath a modal loop's, takes no mouse (the window
    // stack decides); a click on one brings the modal window to the front.
    if (!TakesInput(target)) {
        if (buttonDown) InputRefused(false);
        return;
    }
    if (message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK) {
        // Double clicks only for windows whose class asks for them.
        WndState* st = StateOf(target);
        if (!st || !st->cls || !(st->cls->style & CS_DBLCLKS))
            message = message == WM_LBUTTONDBLCLK ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    }
    if (message == WM_MOUSEWHEEL) {
        POINT screen{x, y};
        ClientToScreen(hwnd, &screen);
        PostMessage(target, WM_MOUSEWHEEL, MAKEWPARAM(keys, wheelDelta),
                    MAKELPARAM(screen.x, screen.y));
        return;
    }
    if (!Input().capture) {
        if (Input().mouseWnd != hwnd) {
            if (WndState* old = StateOf(Input().mouseWnd); old && old->trackLeave) {
                old->trackLeave = false;
                PostMessage(Input().mouseWnd, WM_MOUSELEAVE, 0, 0);
            }
            Input().mouseWnd = hwnd;
        }
        // The click gives the keyboard (the window stack's rule).
        if (buttonDown && MouseActivates(hwnd, message)) return;
        SendMessage(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                    MAKELPARAM(HTCLIENT, message));
    }
    PostMessage(target, message, keys, MAKELPARAM(pt.x, pt.y));
}

void SimulateMouseForTesting(HWND hwnd, UINT message, int x, int y, UINT keys) {
    RunOnWindowThread(hwnd, [&] { MouseFromWidget(hwnd, message, x, y, keys, 0); });
}

void SimulateMouseLeaveForTesting(HWND hwnd) {
    RunOnWindowThread(hwnd, [&] { MouseLeftWidget(hwnd); });
}

void MouseLeftWidget(HWND hwnd) {
    if (Input().mouseWnd != hwnd || Input().capture == hwnd) return;
    if (WndState* st = StateOf(hwnd); st && st->trackLeave) {
        st->trackLeave = false;
        PostMessage(hwnd, WM_MOUSELEAVE, 0, 0);
    }
    Input().mouseWnd = nullptr;
}

}  // namespace tavo::ui

using namespace tavo::ui;

HWND SetFocus(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    return OnOwner(hwnd, [&]() -> HWND {
        HWND old = Input().focus;
        if (old == hwnd) return old;
        // A control of another window than the innermost modal one does not take the keyboard
        // from it (SetActiveWindow keeps the modal window active).
        if (BeneathModal(hwnd)) return old;
        Input().focus = hwnd;
        if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
        if (hwnd && Input().focus == hwnd) {
            HWND top = TopLevelOf(hwnd);
            if (top != Input().active && IsWindowVisible(top)) SetActiveWindow(top);
            if (WndState* st = StateOf(hwnd); st && st->client && IsWindowVisible(hwnd)) {
                st->client->SetFocus();
                // The toolkit presents the top-level window of a widget that takes the focus
                // while it does not know that window active yet (it learns that from the X
                // server, later): what the window owns and what is ranked above it go back on
                // top.
                RaiseAboveRaised(top);
            }
            SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        }
        return old;
    });
}

HWND GetFocus() {
    return Input().focus;
}

namespace {

// The window holding the capture lets go of it, and is told (WM_CAPTURECHANGED), as on Windows:
// a control that tracks a press ends it. On the holder's thread.
void LetGoOfCapture(HWND taking) {
    const HWND old = Input().capture;
    Input().capture = nullptr;
    if (WndState* st = StateOf(old); st && st->client && st->client->HasCapture())
        st->client->ReleaseMouse();
    if (IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(taking));
}

}  // namespace

HWND SetCapture(HWND hwnd) {
    return OnOwner(hwnd, [&]() -> HWND {
        HWND old = Input().capture;
        if (old == hwnd) return old;
        if (old) LetGoOfCapture(hwnd);
        Input().capture = hwnd;
        if (WndState* st = StateOf(hwnd);
            st && st->client && st->client->IsShownOnScreen() && !st->client->HasCapture())
            st->client->CaptureMouse();
        return old;
    });
}

BOOL ReleaseCapture() {
    HWND old = Input().capture;
    if (!old) return TRUE;
    return OnOwner(old, [&]() -> BOOL {
        LetGoOfCapture(nullptr);
        return TRUE;
    });
}

HWND GetCapture() {
    return Input().capture;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
    if (!track || !IsWindow(track->hwndTrack)) return FALSE;
    HWND hwnd = track->hwndTrack;
    return OnOwner(hwnd, [&]() -> BOOL {
        WndState* st = StateOf(hwnd);
        if (!st) return FALSE;
        if (!(track->dwFlags & TME_LEAVE)) return TRUE;
        if (track->dwFlags & TME_CANCEL) {
            st->trackLeave = false;
            return TRUE;
        }
        if (Input().mouseWnd != hwnd) {
            PostMessage(hwnd, WM_MOUSELEAVE, 0, 0);  // the mouse is not over it now
            st->trackLeave = false;
        } else {
            st->trackLeave = true;
        }
        return TRUE;
    });
}

BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT track) {
    return TrackMouseEvent(track);
}
