// Showing, moving and sizing windows, their rectangles, relations and activation.
#include <algorithm>

#include "platform/ui/visible_internal.h"

namespace tavo::ui {

void SetMinMax(WndState& st, bool minimized, bool maximized) {
    std::lock_guard lock(StateMutex());
    st.minimized = minimized;
    st.maximized = maximized;
}

}  // namespace tavo::ui

using namespace tavo::ui;
namespace gdi = tavo::gdi;

BOOL IsWindowVisible(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    for (HWND h = hwnd; h; h = IsChildStyle(h) ? GetParent(h) : nullptr) {
        if (!(GetWindowLong(h, GWL_STYLE) & WS_VISIBLE)) return FALSE;
    }
    return TRUE;
}

BOOL IsIconic(HWND hwnd) {
    Geometry g;
    return GeometryOf(hwnd, g) && g.minimized;
}

BOOL IsZoomed(HWND hwnd) {
    Geometry g;
    return GeometryOf(hwnd, g) && g.maximized;
}

namespace {

// The peer of a top-level window follows its minimized state.
void Iconize(WndState& st, bool iconic) {
    if (auto* frame = dynamic_cast<wxTopLevelWindow*>(st.peer)) {
        if (frame->IsIconized() != iconic) frame->Iconize(iconic);
    }
}

}  // namespace

BOOL ShowWindow(HWND hwnd, int command) {
    return OnOwner(hwnd, [&]() -> BOOL {
        WndState* st = StateOf(hwnd);
        if (!IsWindow(hwnd)) return FALSE;
        DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
        BOOL was = (style & WS_VISIBLE) ? TRUE : FALSE;
        bool show = command != SW_HIDE;
        if (static_cast<bool>(was) != show)
            SendMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
        SetWindowLong(hwnd, GWL_STYLE,
                      static_cast<LONG>(show ? style | WS_VISIBLE : style & ~WS_VISIBLE));
        if (!(st = StateOf(hwnd))) return was;
        // A top-level window of another thread than the UI thread gets its X window now.
        if (show && st->topLevel && !st->peer && !IsUiThread()) xpeer::Ensure(hwnd);
        if (st->peer) st->peer->Show(show);
        xpeer::Show(*st, show);
        if (st->topLevel) {
            if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED ||
                command == SW_SHOWMINNOACTIVE) {
                Iconize(*st, true);
                if (!st->minimized) {
                    SetMinMax(*st, true, st->maximized);
                    SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
                }
            } else if (command == SW_SHOWMAXIMIZED) {
                Iconize(*st, false);
                SetMinMax(*st, false, true);
                RECT work{};
                SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
                SetWindowPos(hwnd, nullptr, work.left, work.top, work.right - work.left,
                             work.bottom - work.top, SWP_NOZORDER | SWP_NOACTIVATE);
            } else if (show && (st->minimized || command == SW_RESTORE)) {
                Iconize(*st, false);
                if (st->minimized) {
                    SetMinMax(*st, false, st->maximized);
                    RECT c = ClientRectOf(*st);
                    SendMessage(hwnd, WM_SIZE, st->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                                MAKELPARAM(c.right, c.bottom));
                }
            }
        }
        if (show && !was) InvalidateTree(hwnd);
        bool activate = show && st->topLevel && command != SW_SHOWNOACTIVATE &&
                        command != SW_SHOWNA && command != SW_SHOWMINNOACTIVE &&
                        command != SW_MINIMIZE;
        if (activate) SetActiveWindow(hwnd);
        // A window shown on top (the X server maps it there) stays below what is ranked above
        // it.
        if (show && st->topLevel && !activate) RestackWindows();
        if (!show && Input().active == hwnd) {
            Input().active = nullptr;
            if (st->topLevel) PassKeyboardOn(hwnd);
        }
        return was;
    });
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return OnOwner(hwnd, [&]() -> BOOL {
        WndState* st = StateOf(hwnd);
        if (!st) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
        if (flags & SWP_NOMOVE) {
            wp.x = st->rect.left;
            wp.y = st->rect.top;
        }
        if (flags & SWP_NOSIZE) {
            wp.cx = st->rect.right - st->rect.left;
            wp.cy = st->rect.bottom - st->rect.top;
        }
        SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        if ((st = StateOf(hwnd)) == nullptr) return FALSE;
        bool turnedBack = false;
        if (st->topLevel) {
            // Never below the window's least size, whoever asks (the program or, through the
            // toolkit's size event, the user and the window manager).
            MINMAXINFO info{};
            SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
            if ((st = StateOf(hwnd)) == nullptr) return FALSE;
            st->leastSize = SIZE{std::max<LONG>(info.ptMinTrackSize.x, 0),
                                 std::max<LONG>(info.ptMinTrackSize.y, 0)};
            turnedBack = wp.cx < st->leastSize.cx || wp.cy < st->leastSize.cy;
            wp.cx = std::max<int>(wp.cx, st->leastSize.cx);
            wp.cy = std::max<int>(wp.cy, st->leastSize.cy);
        }
        wp.cx = std::max(wp.cx, 0);
        wp.cy = std::max(wp.cy, 0);
        RECT next{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
        bool sized = next.right - next.left != st->rect.right - st->rect.left ||
                     next.bottom - next.top != st->rect.bottom - st->rect.top;
        bool moved = next.left != st->rect.left || next.top != st->rect.top;
        SetStateRect(*st, next);
        if (sized || moved) {
            ApplyWxGeometry(*st);
            xpeer::ApplyGeometry(*st);
        } else if (turnedBack) {
            // A size below the least size forced from outside, which the toolkit's size event
            // or the X server's configure event carries here, is turned back on the X window
            // too when the window already had its least size.
            ResizeWxWindowAgain(*st);
            xpeer::ApplyGeometry(*st);
        }
        if (!(wp.flags & SWP_NOZORDER)) {
            if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
                bool top = insertAfter == HWND_TOPMOST;
                st->topMost = top;
                DWORD ex = static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE));
                SetWindowLong(hwnd, GWL_EXSTYLE,
                              static_cast<LONG>(top ? ex | WS_EX_TOPMOST : ex & ~WS_EX_TOPMOST));
                if (st->topLevel && st->peer) {
                    long s = st->peer->GetWindowStyleFlag();
                    st->peer->SetWindowStyleFlag(top ? s | wxSTAY_ON_TOP : s & ~wxSTAY_ON_TOP);
                }
                if (top && st->peer) st->peer->Raise();
                if (top) xpeer::Raise(*st);
                if (top && st->topLevel) RestackWindows();
            } else if (insertAfter == HWND_BOTTOM) {
                if (st->peer) st->peer->Lower();
            } else if (insertAfter == HWND_TOP) {
                // A top-level window only comes to the front: it takes the keyboard by its
                // activation below, where the flags ask for one and the window stack lets it.
                if (st->topLevel) {
                    RaiseWindow(hwnd);
                } else {
                    if (st->peer) st->peer->Raise();
                    xpeer::Raise(*st);
                }
            }
        }
        if (sized) {
            InvalidateRect(hwnd, nullptr, TRUE);
            RECT c = ClientRectOf(*st);
            SendMessage(hwnd, WM_SIZE, st->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                        MAKELPARAM(c.right, c.bottom));
        }
        // The client area's new top left (on the screen for a top-level window, in the
        // parent's client area for a child), after WM_SIZE: a handler that places something
        // against the window's children finds them laid out for the new size already.
        if (moved) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(next.left, next.top));
        if (wp.flags & SWP_SHOWWINDOW)
            ShowWindow(hwnd, (wp.flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
        if (wp.flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
        if (!(wp.flags & SWP_NOACTIVATE) && !(wp.flags & SWP_NOZORDER) && st->topLevel &&
            IsWindowVisible(hwnd))
            SetActiveWindow(hwnd);
        return TRUE;
    });
}

BOOL GetClientRect(HWND hwnd, LPRECT r) {
    if (!r) return FALSE;
    Geometry g;
    if (!GeometryOf(hwnd, g)) {
        if (hwnd == GetDesktopWindow()) {
            SIZE s = gdi::ScreenSize();
            *r = RECT{0, 0, s.cx, s.cy};
            return TRUE;
        }
        *r = RECT{0, 0, 0, 0};
        return IsWindow(hwnd);
    }
    *r = RECT{0, 0, g.rect.right - g.rect.left, g.rect.bottom - g.rect.top};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT r) {
    if (!r) return FALSE;
    if (!GetClientRect(hwnd, r)) return FALSE;
    POINT tl{0, 0};
    ClientToScreen(hwnd, &tl);
    OffsetRect(r, tl.x, tl.y);
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
    if (!pt) return FALSE;
    for (HWND h = hwnd; h;) {
        Geometry g;
        if (!GeometryOf(h, g)) return IsWindow(hwnd) || hwnd == GetDesktopWindow();
        pt->x += g.rect.left;
        pt->y += g.rect.top;
        if (g.topLevel) break;
        h = GetParent(h);
    }
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
    if (!pt) return FALSE;
    POINT origin{0, 0};
    if (!ClientToScreen(hwnd, &origin)) return FALSE;
    pt->x -= origin.x;
    pt->y -= origin.y;
    return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    return OnOwner(hwnd, [&]() -> BOOL {
        DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
        BOOL wasDisabled = (style & WS_DISABLED) ? TRUE : FALSE;
        if (static_cast<bool>(wasDisabled) == !enable) return wasDisabled;
        SetWindowLong(hwnd, GWL_STYLE,
                      static_cast<LONG>(enable ? style & ~WS_DISABLED : style | WS_DISABLED));
        if (WndState* st = StateOf(hwnd); st && st->peer) st->peer->Enable(enable != FALSE);
        if (!enable && Input().focus == hwnd) SetFocus(nullptr);
        SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
        if (enable) WindowEnabled(hwnd);
        return wasDisabled;
    });
}

BOOL IsWindowEnabled(HWND hwnd) {
    return IsWindow(hwnd) && !(GetWindowLong(hwnd, GWL_STYLE) & WS_DISABLED);
}

HWND GetDlgItem(HWND hwnd, int id) {
    for (HWND c : ChildrenOf(hwnd)) {
        if (GetWindowLongPtr(c, GWLP_ID) == id) return c;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    return static_cast<int>(GetWindowLongPtr(hwnd, GWLP_ID));
}

HWND GetWindow(HWND hwnd, UINT relation) {
    switch (relation) {
        case GW_CHILD: {
            auto kids = ChildrenOf(hwnd);
            return kids.empty() ? nullptr : kids.front();
        }
        case GW_HWNDNEXT:
        case GW_HWNDPREV:
        case GW_HWNDFIRST:
        case GW_HWNDLAST: {
            HWND parent = IsChildStyle(hwnd) ? GetParent(hwnd) : nullptr;
            if (!parent) return nullptr;
            auto kids = ChildrenOf(parent);
            auto it = std::find(kids.begin(), kids.end(), hwnd);
            if (it == kids.end() || kids.empty()) return nullptr;
            if (relation == GW_HWNDFIRST) return kids.front();
            if (relation == GW_HWNDLAST) return kids.back();
            if (relation == GW_HWNDNEXT) return ++it == kids.end() ? nullptr : *it;
            return it == kids.begin() ? nullptr : *--it;
        }
        case GW_OWNER:
            return OwnerOf(hwnd);
        default:
            return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd) {
    return GetWindow(hwnd, GW_CHILD);
}

HWND GetForegroundWindow() {
    return Foreground();
}

HWND GetActiveWindow() {
    return Input().active;
}

HWND SetActiveWindow(HWND hwnd) {
    return OnOwner(hwnd, [&]() -> HWND {
        InputState& in = Input();
        HWND old = in.active;
        ActivationAsked(hwnd);
        if (old == hwnd) return old;
        // While a modal loop runs, its window keeps the keyboard from every window beneath it,
        // whether the program activates one or the toolkit reports it active (a window manager
        // gave it the keyboard): such a window takes no input. The order stays: what must be
        // answered is on top.
        if (BeneathModal(hwnd)) {
            RestackWindows();
            return old;
        }
        in.active = hwnd;
        if (hwnd) SetForeground(hwnd);
        if (old && IsWindow(old))
            SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0),
                        reinterpret_cast<LPARAM>(hwnd));
        if (hwnd) {
            WndState* st = StateOf(hwnd);
            // The toolkit activated it already when it reported the activation.
            if (st && st->peer && st->topLevel && !in.followingToolkit) st->peer->Raise();
            if (st && st->topLevel) xpeer::Raise(*st);
            const bool topLevel = st && st->topLevel;
            SendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, st && st->minimized),
                        reinterpret_cast<LPARAM>(old));
            if (in.active == hwnd && (!in.focus || TopLevelOf(in.focus) != hwnd)) SetFocus(hwnd);
            // Last, after the focus: the toolkit presents a window again as a widget of it
            // takes the focus, which would cover the windows it owns and those ranked above.
            if (topLevel && in.active == hwnd && IsWindow(hwnd)) RaiseAboveRaised(hwnd);
        }
        return old;
    });
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    SetActiveWindow(TopLevelOf(hwnd));
    return TRUE;
}

HWND WindowFromPoint(POINT pt) {
    // Visible top-level windows, the last made first, then the deepest child under the point.
    std::vector<HWND> tops = TopLevelWindows();
    HWND best = nullptr;
    for (auto it = tops.rbegin(); it != tops.rend() && !best; ++it) {
        if (!IsWindowVisible(*it)) continue;
        RECT r{};
        GetWindowRect(*it, &r);
        if (PtInRect(&r, pt)) best = *it;
    }
    for (bool deeper = best != nullptr; deeper;) {
        deeper = false;
        for (HWND c : ChildrenOf(best)) {
            RECT r{};
            GetWindowRect(c, &r);
            if (IsWindowVisible(c) && PtInRect(&r, pt)) {
                best = c;
                deeper = true;
            }
        }
    }
    return best;
}
