// Visible windows: the state table, thread affinity, creation and destruction of the state and
// its peer, and the default behaviour of visible windows.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/ui/visible_internal.h"

namespace tavo::ui {

namespace {

// Keeps one WndState per window handle in a table guarded by StateMutex() and carries calls over
// to the thread that owns a window. WindowCreating fills the state and enters it before the peer
// is made, WindowCreated then sends the first size and shows the window, and WindowGone takes the
// state out before tearing the rest down. The owning thread works on the state through StateOf
// without the lock, while Locked and GeometryOf serve other threads under it. Focus, activation
// and capture are kept per thread, the foreground window once for the process. Messages a window
// leaves unhandled get their default answers in DefUiWindowProc.
std::map<HWND, std::unique_ptr<WndState>> g_states;  // under StateMutex()
std::atomic<HWND> g_foreground{nullptr};

// The state of a window without the owner check; under the lock.
WndState* FindLocked(HWND hwnd) {
    // Takes no lock itself: callers hold StateMutex(), a plain std::mutex that a thread must not
    // lock twice.
    auto it = g_states.find(hwnd);
    return it == g_states.end() ? nullptr : it->second.get();
}

// Threads other than the UI thread paint in their GetMessage loop's idle hook.
void EnsurePaintHook() {
    // One flag per thread, so each thread installs its hook once, at its first window.
    thread_local bool installed = false;
    if (installed) return;
    installed = true;
    SetThreadIdleHook(PaintIdleHook, nullptr);
}

}  // namespace

std::mutex& StateMutex() {
    static std::mutex m;
    return m;
}

DWORD ThreadOf(HWND hwnd) {
    return GetWindowThreadProcessId(hwnd, nullptr);
}

bool RunOnWindowThread(HWND hwnd, const std::function<void()>& fn) {
    DWORD owner = ThreadOf(hwnd);
    // An owner of 0 means the window no longer exists, so fn does not run.
    if (owner == 0) return false;
    if (owner == GetCurrentThreadId()) {
        fn();
        return true;
    }
    // Set only by the call itself, so it stays false when the message was never handled;
    // SendMessage's result could not tell that apart from a plain 0.
    bool ran = false;
    std::function<void()> call = [&] {
        fn();
        ran = true;
    };
    // The message carries a pointer to a local, which works because SendMessage returns only after
    // the owner has handled it. A posted message would leave the pointer dangling.
    SendMessage(hwnd, kRunOnOwner, 0, reinterpret_cast<LPARAM>(&call));
    return ran;
}

void RefuseCrossThread(const char* call, HWND hwnd) {
    std::fprintf(stderr,
                 "tavo: %s on window %#lx of thread %lu from thread %lu refused: only the "
                 "window's thread may do that\n",
                 call, static_cast<unsigned long>(HandleToUlong(hwnd)),
                 static_cast<unsigned long>(ThreadOf(hwnd)),
                 static_cast<unsigned long>(GetCurrentThreadId()));
    SetLastError(ERROR_ACCESS_DENIED);
}

// f runs with the mutex held, so calling GeometryOf, StateOf or anything else here that locks it
// would deadlock.
bool Locked(HWND hwnd, const std::function<void(WndState&)>& f) {
    std::lock_guard lock(StateMutex());
    WndState* st = FindLocked(hwnd);
    if (st) f(*st);
    return st != nullptr;
}

bool GeometryOf(HWND hwnd, Geometry& out) {
    std::lock_guard lock(StateMutex());
    WndState* st = FindLocked(hwnd);
    if (!st) return false;
    out.rect = st->rect;
    out.topLevel = st->topLevel;
    out.minimized = st->minimized;
    out.maximized = st->maximized;
    return true;
}

void SetStateRect(WndState& st, const RECT& r) {
    std::lock_guard lock(StateMutex());
    st.rect = r;
}

// The client area is the whole window rectangle moved to the origin: {10, 20, 110, 70} gives {0,
// 0, 100, 50}.
RECT ClientRectOf(const WndState& st) {
    return RECT{0, 0, st.rect.right - st.rect.left, st.rect.bottom - st.rect.top};
}

bool IsChildStyle(HWND hwnd) {
    return (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) != 0;
}

HWND TopLevelOf(HWND hwnd) {
    HWND h = hwnd;
    // The style test comes first because GetParent also returns the owner of an owned popup;
    // without it the climb would run on from a dialog into its owner.
    while (h && IsChildStyle(h) && GetParent(h))
        h = GetParent(h);
    return h;
}

namespace {

// The windows whose state passes the test (under the lock), in creation order.
std::vector<HWND> Collect(const std::function<bool(const WndState&)>& pass) {
    // The creation number is the first of the pair, so the sort below orders by creation; the map
    // itself is ordered by handle.
    std::vector<std::pair<unsigned long long, HWND>> found;
    {
        std::lock_guard lock(StateMutex());
        for (auto& [h, st] : g_states) {
            if (pass(*st)) found.emplace_back(st->order, h);
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<HWND> out;
    for (auto& [order, h] : found)
        out.push_back(h);
    return out;
}

}  // namespace

std::vector<HWND> ChildrenOf(HWND parent) {
    std::vector<HWND> out;
    for (HWND h : Collect([](const WndState&) { return true; })) {
        // Asked after Collect has released the lock, since these calls go out of the state table.
        // The style test keeps owned top-level windows out of the children.
        if (GetParent(h) == parent && IsChildStyle(h)) out.push_back(h);
    }
    return out;
}

std::vector<HWND> WindowsOfThisThread() {
    DWORD self = GetCurrentThreadId();
    return Collect([self](const WndState& st) { return st.thread == self; });
}

std::vector<HWND> TopLevelWindows() {
    return Collect([](const WndState& st) { return st.topLevel; });
}

HWND OwnerOf(HWND hwnd) {
    std::lock_guard lock(StateMutex());
    WndState* st = FindLocked(hwnd);
    return st ? st->owner : nullptr;
}

InputState& Input() {
    thread_local InputState state;
    return state;
}

void SetForeground(HWND hwnd) {
    g_foreground = hwnd;
}

HWND Foreground() {
    return g_foreground;
}

void ForgetInput(HWND hwnd) {
    InputState& in = Input();
    if (in.focus == hwnd) in.focus = nullptr;
    if (in.active == hwnd) in.active = nullptr;
    if (in.capture == hwnd) in.capture = nullptr;
    if (in.mouseWnd == hwnd) in.mouseWnd = nullptr;
    // Clears the foreground only if it is still this window, so a window another thread has just
    // set is kept. A failed exchange overwrites expected, hence the copy.
    HWND expected = hwnd;
    g_foreground.compare_exchange_strong(expected, nullptr);
}

WndState* StateOf(HWND hwnd) {
    if (!hwnd) return nullptr;
    WndState* st;
    {
        // The lock covers only the lookup. The caller uses the pointer without it, which is why
        // debug builds abort when another thread asks.
        std::lock_guard lock(StateMutex());
        st = FindLocked(hwnd);
    }
#ifndef NDEBUG
    if (st && st->thread != GetCurrentThreadId()) {
        std::fprintf(
            stderr, "tavo: the state of window %#lx (thread %lu) was reached from thread %lu\n",
            static_cast<unsigned long>(HandleToUlong(hwnd)), static_cast<unsigned long>(st->thread),
            static_cast<unsigned long>(GetCurrentThreadId()));
        std::abort();
    }
#endif
    return st;
}

wxWindow* ClientWidgetOf(HWND hwnd) {
    WndState* st = StateOf(hwnd);
    return st ? st->client : nullptr;
}

bool WindowCreating(HWND hwnd, const CREATESTRUCT* cs) {
    auto st = std::make_unique<WndState>();
    st->hwnd = hwnd;
    st->thread = GetCurrentThreadId();
    st->cls = cs ? FindUiClass(cs->lpszClass) : nullptr;
    DWORD style = cs ? static_cast<DWORD>(cs->style) : 0;
    st->topLevel = !(style & WS_CHILD);
    if (cs) {
        // Default positions become 0, default sizes 640 by 480, and negative sizes 0. For example
        // x default, y 20, cx -5 and cy default give {0, 20, 0, 500}.
        int x = cs->x == CW_USEDEFAULT ? 0 : cs->x;
        int y = cs->y == CW_USEDEFAULT ? 0 : cs->y;
        int w = cs->cx == CW_USEDEFAULT ? 640 : std::max(cs->cx, 0);
        int h = cs->cy == CW_USEDEFAULT ? 480 : std::max(cs->cy, 0);
        st->rect = RECT{x, y, x + w, y + h};
        // For a top-level window hwndParent names the owner; a child's owner stays unset, and its
        // parent is found through GetParent.
        if (st->topLevel) st->owner = cs->hwndParent;
        st->topMost = (cs->dwExStyle & WS_EX_TOPMOST) != 0;
    }
    bool uiThread = IsUiThread();
    if (!uiThread && UiThreadId() != 0 && st->cls && st->cls->makePeer) {
        // The toolkit's own widgets (edits, combo boxes, rich edits, browsers) exist on the UI
        // thread only.
        std::fprintf(stderr,
                     "tavo: a window of class \"%s\" can only be made on the user-interface "
                     "thread; thread %lu asked\n",
                     st->cls->name.c_str(), static_cast<unsigned long>(st->thread));
        // Refused before the state enters the table, so there is nothing to take back.
        return false;
    }
    WndState* raw = st.get();
    {
        static unsigned long long created = 0;
        std::lock_guard lock(StateMutex());
        // The counter is shared by all threads and changes only under this lock. The state is
        // entered before the peer is made, so StateOf already finds the window meanwhile.
        raw->order = ++created;
        g_states[hwnd] = std::move(st);
    }
    // Without creation data the window keeps a state but gets no peer.
    if (!cs) return true;
    if (uiThread) {
        CreateWxPeer(*raw, *cs);
    } else {
        EnsurePaintHook();
        if (!raw->topLevel) xpeer::CreateChild(*raw, cs->hwndParent);
    }
    return true;
}

void WindowCreated(HWND hwnd) {
    WndState* st = StateOf(hwnd);
    if (!st) return;
    RECT c = ClientRectOf(*st);
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
    // Read after WM_SIZE, so a style change made by its handler counts.
    DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    if (style & WS_VISIBLE) {
        // The bit is cleared first so that ShowWindow starts from a hidden window and does the
        // whole showing.
        SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(style & ~WS_VISIBLE));
        ShowWindow(hwnd, SW_SHOW);
    }
}

void WindowGone(HWND hwnd) {
    std::unique_ptr<WndState> st;
    {
        std::lock_guard lock(StateMutex());
        auto it = g_states.find(hwnd);
        if (it == g_states.end()) return;
        // From here StateOf finds nothing for this handle, while the local pointer keeps the state
        // alive until the teardown ends. The lock is released before any of the calls below; a
        // second call for the same window returns above.
        st = std::move(it->second);
        g_states.erase(it);
    }
    MenusOfWindowGone(hwnd, st->topLevel ? st->menu : nullptr);
    // Must be read before ForgetInput clears the active window; the keyboard is passed on only
    // once the peers are gone.
    const bool hadKeyboard = st->topLevel && Input().active == hwnd;
    if (st->topLevel) ForgetWindow(hwnd);
    ForgetInput(hwnd);
    DestroyWxPeer(*st);
    xpeer::Destroy(*st);
    if (hadKeyboard) PassKeyboardOn(hwnd);
}

LRESULT SendInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessage(hwnd, message, wParam, lParam);
}

wxString ToWx(LPCSTR gbk) {
    if (!gbk) return wxString();
    return wxString::FromUTF8(text::GbkToUtf8(gbk));
}

std::string FromWx(const wxString& s) {
    return text::Utf8ToGbk(std::string(s.utf8_str()));
}

LRESULT DefUiWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // Begin and end validate the update area even though nothing is drawn; otherwise
            // WM_PAINT would keep coming.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            WndState* st = StateOf(hwnd);
            // 0 reports that the background was not erased.
            if (!st || !st->cls || !st->cls->background) return 0;
            RECT c = ClientRectOf(*st);
            FillRect(reinterpret_cast<HDC>(wParam), &c, st->cls->background);
            return 1;
        }
        case WM_SETCURSOR: {
            HWND parent = IsChildStyle(hwnd) ? GetParent(hwnd) : nullptr;
            // The parent is asked first, and a nonzero answer means it has set the cursor, so the
            // class cursor must not replace it.
            if (parent && SendMessage(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
            if (LOWORD(lParam) == HTCLIENT) {
                WndState* st = StateOf(hwnd);
                HCURSOR c = st && st->cls ? st->cls->cursor : nullptr;
                if (c) SetCursor(c);
            }
            return FALSE;
        }
        case WM_SETTEXT: {
            LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
            WndState* st = StateOf(hwnd);
            // A child's text is only stored by DefWindowProc; a top-level window also shows it as
            // its title.
            if (st && st->topLevel) {
                if (st->peer) st->peer->SetLabel(ToWx(reinterpret_cast<LPCSTR>(lParam)));
                xpeer::SetTitle(*st, reinterpret_cast<LPCSTR>(lParam));
            }
            return r;
        }
        case WM_SETFONT: {
            if (WndState* st = StateOf(hwnd)) st->font = reinterpret_cast<HFONT>(wParam);
            if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case WM_GETFONT: {
            WndState* st = StateOf(hwnd);
            return reinterpret_cast<LRESULT>(st ? st->font : nullptr);
        }
        case WM_MOUSEACTIVATE: {
            HWND parent = IsChildStyle(hwnd) ? GetParent(hwnd) : nullptr;
            if (parent) {
                LRESULT r = SendMessage(parent, WM_MOUSEACTIVATE, wParam, lParam);
                if (r) return r;
            }
            return MA_ACTIVATE;
        }
        case WM_RBUTTONUP: {
            // The signed macros keep negative coordinates. WM_CONTEXTMENU wants screen
            // coordinates: (5, 7) in a client area at (100, 200) becomes (105, 207).
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(hwnd, &p);
            SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
            return 0;
        }
        case WM_CONTEXTMENU:
        case WM_MOUSEWHEEL: {
            HWND parent = IsChildStyle(hwnd) ? GetParent(hwnd) : nullptr;
            // Each child with this default hands the message to its parent, until one handles it
            // or a top-level window answers 0. Both messages carry screen coordinates, so lParam
            // needs no conversion.
            return parent ? SendMessage(parent, message, wParam, lParam) : 0;
        }
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC: {
            auto dc = reinterpret_cast<HDC>(wParam);
            bool face = message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORDLG ||
                        message == WM_CTLCOLORBTN || message == WM_CTLCOLORMSGBOX;
            int bk = face ? COLOR_BTNFACE : COLOR_WINDOW;
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(bk));
            // The brush belongs to the system, so the receiver must not delete it.
            return reinterpret_cast<LRESULT>(GetSysColorBrush(bk));
        }
        case WM_GETDLGCODE:
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace tavo::ui
