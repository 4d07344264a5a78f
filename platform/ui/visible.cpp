// Visible windows: their state (geometry, update area, backing picture), their wx peers, and
// the Win32 user calls on them (showing, moving, painting, focus, capture, mouse tracking).
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ui/wnd_internal.h"

namespace tavo::ui {

namespace {

std::mutex g_stateMutex;
std::map<HWND, std::unique_ptr<WndState>> g_states;

// Read from any thread (GetFocus, GetCapture, ...), changed on the UI thread.
std::atomic<HWND> g_focus{nullptr};
std::atomic<HWND> g_active{nullptr};
std::atomic<HWND> g_capture{nullptr};
std::atomic<HWND> g_mouseWnd{nullptr};  // the window under the mouse (for TME_LEAVE)
std::atomic<bool> g_paintScheduled{false};

DWORD ThreadOf(HWND hwnd) {
    return GetWindowThreadProcessId(hwnd, nullptr);
}

// Runs f on the thread that owns the window's widgets: the UI thread for its windows, the
// caller for the others.
template <class F>
auto OnOwner(HWND hwnd, F f) -> decltype(f()) {
    if (UiThreadId() != 0 && !IsUiThread() && ThreadOf(hwnd) == UiThreadId()) {
        decltype(f()) result{};
        RunOnUiThread([&] { result = f(); });
        return result;
    }
    return f();
}

bool IsChildStyle(HWND hwnd) {
    return (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) != 0;
}

RECT ClientRectOf(const WndState& st) {
    return RECT{0, 0, st.rect.right - st.rect.left, st.rect.bottom - st.rect.top};
}

RECT Clip(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) return RECT{0, 0, 0, 0};
    return r;
}

bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

RECT Bounds(const std::vector<RECT>& rects) {
    RECT b{0, 0, 0, 0};
    bool any = false;
    for (const RECT& r : rects) {
        if (Empty(r)) continue;
        if (!any) {
            b = r;
            any = true;
        } else {
            b.left = std::min(b.left, r.left);
            b.top = std::min(b.top, r.top);
            b.right = std::max(b.right, r.right);
            b.bottom = std::max(b.bottom, r.bottom);
        }
    }
    return b;
}

void EnsureBacking(WndState& st) {
    RECT c = ClientRectOf(st);
    int w = std::max<int>(c.right, 0), h = std::max<int>(c.bottom, 0);
    if (st.backing.width == w && st.backing.height == h && (w == 0 || st.backing.row0)) return;
    gdi::Surface next;
    next.Allocate(w, h, gdi::ToPixel(GetSysColor(COLOR_BTNFACE)));
    for (int y = 0; y < std::min(h, st.backing.height); ++y) {
        std::copy_n(st.backing.Row(y), std::min(w, st.backing.width), next.Row(y));
    }
    st.backing = std::move(next);
}

void ScheduleWake() {
    if (g_paintScheduled) return;
    g_paintScheduled = true;
    PostToUiThread([] {});
    WakeUi();
}

int VirtualKeyOf(int wxKey) {
    if (wxKey >= 'a' && wxKey <= 'z') return wxKey - 'a' + 'A';
    if ((wxKey >= 'A' && wxKey <= 'Z') || (wxKey >= '0' && wxKey <= '9')) return wxKey;
    switch (wxKey) {
        case WXK_BACK:
            return VK_BACK;
        case WXK_TAB:
            return VK_TAB;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            return VK_RETURN;
        case WXK_ESCAPE:
            return VK_ESCAPE;
        case WXK_SPACE:
            return VK_SPACE;
        case WXK_SHIFT:
            return VK_SHIFT;
        case WXK_CONTROL:
            return VK_CONTROL;
        case WXK_ALT:
            return VK_MENU;
        case WXK_PAGEUP:
            return VK_PRIOR;
        case WXK_PAGEDOWN:
            return VK_NEXT;
        case WXK_END:
            return VK_END;
        case WXK_HOME:
            return VK_HOME;
        case WXK_LEFT:
            return VK_LEFT;
        case WXK_UP:
            return VK_UP;
        case WXK_RIGHT:
            return VK_RIGHT;
        case WXK_DOWN:
            return VK_DOWN;
        case WXK_INSERT:
            return VK_INSERT;
        case WXK_DELETE:
            return VK_DELETE;
        default:
            break;
    }
    if (wxKey >= WXK_F1 && wxKey <= WXK_F24) return VK_F1 + (wxKey - WXK_F1);
    return wxKey < 0x100 ? wxKey : 0;
}

UINT KeysOf(const wxMouseState& m) {
    UINT k = 0;
    if (m.LeftIsDown()) k |= MK_LBUTTON;
    if (m.RightIsDown()) k |= MK_RBUTTON;
    if (m.MiddleIsDown()) k |= MK_MBUTTON;
    if (m.ShiftDown()) k |= MK_SHIFT;
    if (m.ControlDown()) k |= MK_CONTROL;
    return k;
}

// The painted widget of a window: shows its backing picture and turns input into messages.
class Canvas : public wxWindow {
public:
    Canvas(wxWindow* parent, HWND hwnd)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(1, 1),
                   wxWANTS_CHARS | wxBORDER_NONE),
          hwnd_(hwnd) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &Canvas::OnPaintEvent, this);
        Bind(wxEVT_MOTION, &Canvas::OnMouse, this);
        Bind(wxEVT_LEFT_DOWN, &Canvas::OnMouse, this);
        Bind(wxEVT_LEFT_UP, &Canvas::OnMouse, this);
        Bind(wxEVT_LEFT_DCLICK, &Canvas::OnMouse, this);
        Bind(wxEVT_RIGHT_DOWN, &Canvas::OnMouse, this);
        Bind(wxEVT_RIGHT_UP, &Canvas::OnMouse, this);
        Bind(wxEVT_RIGHT_DCLICK, &Canvas::OnMouse, this);
        Bind(wxEVT_MIDDLE_DOWN, &Canvas::OnMouse, this);
        Bind(wxEVT_MIDDLE_UP, &Canvas::OnMouse, this);
        Bind(wxEVT_MOUSEWHEEL, &Canvas::OnMouse, this);
        Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) { MouseLeftWidget(hwnd_); });
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
            if (g_capture == hwnd_) g_capture = nullptr;
        });
        Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) { Key(e, WM_KEYDOWN); });
        Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) { Key(e, WM_KEYUP); });
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) {
            if (g_focus != hwnd_ && IsWindow(hwnd_)) ::SetFocus(hwnd_);
        });
    }

private:
    void OnPaintEvent(wxPaintEvent&) {
        wxPaintDC dc(this);
        WndState* st = StateOf(hwnd_);
        if (!st) return;
        EnsureBacking(*st);
        const gdi::Surface& s = st->backing;
        for (wxRegionIterator it(GetUpdateRegion()); it; ++it) {
            wxRect r = it.GetRect();
            int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
            int x1 = std::min(r.x + r.width, s.width), y1 = std::min(r.y + r.height, s.height);
            if (x1 <= x0 || y1 <= y0) continue;
            wxImage img(x1 - x0, y1 - y0, false);
            unsigned char* d = img.GetData();
            for (int y = y0; y < y1; ++y) {
                const std::uint32_t* row = s.Row(y);
                for (int x = x0; x < x1; ++x) {
                    std::uint32_t p = row[x];
                    *d++ = static_cast<unsigned char>(p >> 16);
                    *d++ = static_cast<unsigned char>(p >> 8);
                    *d++ = static_cast<unsigned char>(p);
                }
            }
            dc.DrawBitmap(wxBitmap(img), x0, y0);
        }
    }

    void OnMouse(wxMouseEvent& e) {
        UINT message = 0;
        wxEventType t = e.GetEventType();
        if (t == wxEVT_MOTION)
            message = WM_MOUSEMOVE;
        else if (t == wxEVT_LEFT_DOWN)
            message = WM_LBUTTONDOWN;
        else if (t == wxEVT_LEFT_UP)
            message = WM_LBUTTONUP;
        else if (t == wxEVT_LEFT_DCLICK)
            message = WM_LBUTTONDBLCLK;
        else if (t == wxEVT_RIGHT_DOWN)
            message = WM_RBUTTONDOWN;
        else if (t == wxEVT_RIGHT_UP)
            message = WM_RBUTTONUP;
        else if (t == wxEVT_RIGHT_DCLICK)
            message = WM_RBUTTONDBLCLK;
        else if (t == wxEVT_MIDDLE_DOWN)
            message = WM_MBUTTONDOWN;
        else if (t == wxEVT_MIDDLE_UP)
            message = WM_MBUTTONUP;
        else if (t == wxEVT_MOUSEWHEEL)
            message = WM_MOUSEWHEEL;
        int delta = 0;
        if (message == WM_MOUSEWHEEL) {
            int per = e.GetWheelDelta() ? e.GetWheelDelta() : WHEEL_DELTA;
            delta = e.GetWheelRotation() * WHEEL_DELTA / per;
            if (e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) return;
        }
        if (message) MouseFromWidget(hwnd_, message, e.GetX(), e.GetY(), KeysOf(e), delta);
        e.Skip(message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN);
    }

    void Key(wxKeyEvent& e, UINT message) {
        if (!KeyFromWidget(hwnd_, e.GetKeyCode(), message)) e.Skip();
    }

    HWND hwnd_;
};

// The widget of a top-level window: a frame whose one child (the canvas) is the client area.
class TopFrame : public wxFrame {
public:
    TopFrame(HWND hwnd, const wxString& title, long style)
        : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style), hwnd_(hwnd) {
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            if (IsWindow(hwnd_) && e.CanVeto()) {
                e.Veto();
                PostMessage(hwnd_, WM_CLOSE, 0, 0);
            } else {
                e.Skip();
            }
        });
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            e.Skip();
            WndState* st = StateOf(hwnd_);
            if (!st || applying) return;
            wxSize c = GetClientSize();
            if (c.x == st->rect.right - st->rect.left && c.y == st->rect.bottom - st->rect.top)
                return;
            wxPoint p = GetPosition();
            SetWindowPos(hwnd_, nullptr, p.x, p.y, c.x, c.y, SWP_NOZORDER | SWP_NOACTIVATE);
        });
        Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
            e.Skip();
            if (e.GetActive() && g_active != hwnd_ && IsWindow(hwnd_)) SetActiveWindow(hwnd_);
        });
    }
    bool applying = false;

private:
    HWND hwnd_;
};

long FrameStyleOf(DWORD style, DWORD exStyle) {
    long s = 0;
    if ((style & WS_CAPTION) == WS_CAPTION) s |= wxCAPTION;
    if (style & WS_SYSMENU) s |= wxSYSTEM_MENU | wxCLOSE_BOX;
    if (style & WS_THICKFRAME) s |= wxRESIZE_BORDER;
    if (style & WS_MINIMIZEBOX) s |= wxMINIMIZE_BOX;
    if (style & WS_MAXIMIZEBOX) s |= wxMAXIMIZE_BOX;
    if ((style & WS_CAPTION) != WS_CAPTION) s |= wxBORDER_NONE | wxFRAME_NO_TASKBAR;
    if (exStyle & WS_EX_TOPMOST) s |= wxSTAY_ON_TOP;
    if (exStyle & WS_EX_TOOLWINDOW) s |= wxFRAME_TOOL_WINDOW;
    return s;
}

void ApplyGeometry(WndState& st) {
    if (!st.peer) return;
    int w = std::max<int>(st.rect.right - st.rect.left, 0);
    int h = std::max<int>(st.rect.bottom - st.rect.top, 0);
    if (st.topLevel) {
        auto* f = dynamic_cast<TopFrame*>(st.peer);
        if (f) f->applying = true;
        st.peer->Move(st.rect.left, st.rect.top);
        st.peer->SetClientSize(std::max(w, 1), std::max(h, 1));
        if (st.client && st.client != st.peer) st.client->SetSize(0, 0, w, h);
        if (f) f->applying = false;
    } else {
        st.peer->SetSize(st.rect.left, st.rect.top, w, h);
    }
}

void InvalidateTree(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        InvalidateTree(c);
}

std::vector<HWND> ChildrenOf(HWND parent) {
    std::vector<std::pair<unsigned long long, HWND>> found;
    {
        std::lock_guard lock(g_stateMutex);
        for (auto& [h, st] : g_states)
            found.emplace_back(st->order, h);
    }
    std::sort(found.begin(), found.end());
    std::vector<HWND> out;
    for (auto& [order, h] : found) {
        if (GetParent(h) == parent && IsChildStyle(h)) out.push_back(h);
    }
    return out;
}

}  // namespace

wxWindow* CreateCanvasPeer(HWND hwnd, wxWindow* parent) {
    return new Canvas(parent, hwnd);
}

WndState* StateOf(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard lock(g_stateMutex);
    auto it = g_states.find(hwnd);
    return it == g_states.end() ? nullptr : it->second.get();
}

wxWindow* ClientWidgetOf(HWND hwnd) {
    WndState* st = StateOf(hwnd);
    return st ? st->client : nullptr;
}

void WindowCreating(HWND hwnd, const CREATESTRUCT* cs) {
    auto st = std::make_unique<WndState>();
    st->hwnd = hwnd;
    st->cls = cs ? FindUiClass(cs->lpszClass) : nullptr;
    DWORD style = cs ? static_cast<DWORD>(cs->style) : 0;
    st->topLevel = !(style & WS_CHILD);
    if (cs) {
        int x = cs->x == CW_USEDEFAULT ? 0 : cs->x;
        int y = cs->y == CW_USEDEFAULT ? 0 : cs->y;
        int w = cs->cx == CW_USEDEFAULT ? 640 : std::max(cs->cx, 0);
        int h = cs->cy == CW_USEDEFAULT ? 480 : std::max(cs->cy, 0);
        st->rect = RECT{x, y, x + w, y + h};
        if (st->topLevel) st->owner = cs->hwndParent;
        st->topMost = (cs->dwExStyle & WS_EX_TOPMOST) != 0;
    }
    WndState* raw = st.get();
    {
        static unsigned long long created = 0;
        std::lock_guard lock(g_stateMutex);
        raw->order = ++created;
        g_states[hwnd] = std::move(st);
    }
    if (!IsUiThread() || !cs) return;  // a window of another thread has no widget
    wxWindow* parentWidget = raw->topLevel ? nullptr : ClientWidgetOf(cs->hwndParent);
    if (!raw->topLevel && !parentWidget) return;
    if (raw->cls && raw->cls->makePeer) {
        raw->peer = raw->cls->makePeer(hwnd, *cs, parentWidget);
        raw->client = raw->peer;
        raw->painted = dynamic_cast<Canvas*>(raw->peer) != nullptr;
    } else if (raw->topLevel) {
        auto* frame = new TopFrame(hwnd, ToWx(cs->lpszName), FrameStyleOf(style, cs->dwExStyle));
        raw->peer = frame;
        raw->client = new Canvas(frame, hwnd);
    } else {
        raw->peer = raw->client = new Canvas(parentWidget, hwnd);
    }
    if (raw->peer) {
        raw->peer->Hide();
        ApplyGeometry(*raw);
    }
}

void WindowCreated(HWND hwnd) {
    WndState* st = StateOf(hwnd);
    if (!st) return;
    RECT c = ClientRectOf(*st);
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
    DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    if (style & WS_VISIBLE) {
        SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(style & ~WS_VISIBLE));
        ShowWindow(hwnd, SW_SHOW);
    }
}

void WindowGone(HWND hwnd) {
    std::unique_ptr<WndState> st;
    {
        std::lock_guard lock(g_stateMutex);
        auto it = g_states.find(hwnd);
        if (it == g_states.end()) return;
        st = std::move(it->second);
        g_states.erase(it);
    }
    MenusOfWindowGone(hwnd, st->topLevel ? st->menu : nullptr);
    if (g_focus == hwnd) g_focus = nullptr;
    if (g_active == hwnd) g_active = nullptr;
    if (g_mouseWnd == hwnd) g_mouseWnd = nullptr;
    if (g_capture == hwnd) {
        g_capture = nullptr;
        if (st->client && st->client->HasCapture()) st->client->ReleaseMouse();
    }
    if (st->peer) {
        if (st->client && st->client != st->peer && st->client->HasCapture())
            st->client->ReleaseMouse();
        if (st->peer->HasCapture()) st->peer->ReleaseMouse();
        st->peer->Hide();
        st->peer->Destroy();
    }
}

LRESULT SendInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessage(hwnd, message, wParam, lParam);
}

namespace {

bool InputEnabled(HWND hwnd) {
    for (HWND h = hwnd; h; h = IsChildStyle(h) ? GetParent(h) : nullptr) {
        if (GetWindowLong(h, GWL_STYLE) & WS_DISABLED) return false;
    }
    return true;
}

HWND TopLevelOf(HWND hwnd) {
    HWND h = hwnd;
    while (h && IsChildStyle(h) && GetParent(h))
        h = GetParent(h);
    return h;
}

}  // namespace

void MouseFromWidget(HWND hwnd, UINT message, int x, int y, UINT keys, int wheelDelta) {
    if (!IsWindow(hwnd)) return;
    POINT pt{x, y};
    HWND target = hwnd;
    if (g_capture && g_capture != hwnd && IsWindow(g_capture)) {
        ClientToScreen(hwnd, &pt);
        ScreenToClient(g_capture, &pt);
        target = g_capture;
    }
    if (!g_capture && !InputEnabled(hwnd)) return;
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
    if (!g_capture) {
        if (g_mouseWnd != hwnd) {
            if (WndState* old = StateOf(g_mouseWnd); old && old->trackLeave) {
                old->trackLeave = false;
                PostMessage(g_mouseWnd, WM_MOUSELEAVE, 0, 0);
            }
            g_mouseWnd = hwnd;
        }
        bool buttonDown = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN ||
                          message == WM_MBUTTONDOWN || message == WM_LBUTTONDBLCLK ||
                          message == WM_RBUTTONDBLCLK;
        if (buttonDown) {
            HWND top = TopLevelOf(hwnd);
            if (IsChildStyle(hwnd) || top != g_active) {
                LRESULT ma = SendMessage(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                         MAKELPARAM(HTCLIENT, message));
                if (ma != MA_NOACTIVATE && ma != MA_NOACTIVATEANDEAT && top != g_active)
                    SetActiveWindow(top);
                if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
            }
        }
        SendMessage(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                    MAKELPARAM(HTCLIENT, message));
    }
    PostMessage(target, message, keys, MAKELPARAM(pt.x, pt.y));
}

bool KeyFromWidget(HWND hwnd, int wxKey, UINT message) {
    int vk = VirtualKeyOf(wxKey);
    if (!vk) return false;
    LPARAM lp = MAKELPARAM(1, message == WM_KEYUP ? 0xC000 : 0);
    HWND focus = g_focus;
    PostMessage(focus ? focus : hwnd, message, static_cast<WPARAM>(vk), lp);
    return true;
}

void SimulateMouseForTesting(HWND hwnd, UINT message, int x, int y, UINT keys) {
    RunOnUiThread([&] { MouseFromWidget(hwnd, message, x, y, keys, 0); });
}

void SimulateMouseLeaveForTesting(HWND hwnd) {
    RunOnUiThread([&] { MouseLeftWidget(hwnd); });
}

void MouseLeftWidget(HWND hwnd) {
    if (g_mouseWnd != hwnd || g_capture == hwnd) return;
    if (WndState* st = StateOf(hwnd); st && st->trackLeave) {
        st->trackLeave = false;
        PostMessage(hwnd, WM_MOUSELEAVE, 0, 0);
    }
    g_mouseWnd = nullptr;
}

void PaintPending() {
    g_paintScheduled = false;
    std::vector<HWND> todo;
    {
        std::lock_guard lock(g_stateMutex);
        for (auto& [h, st] : g_states) {
            if (!st->invalid.empty() && ThreadOf(h) == GetCurrentThreadId()) todo.push_back(h);
        }
    }
    for (HWND h : todo) {
        WndState* st = StateOf(h);
        if (!st || st->invalid.empty() || !IsWindowVisible(h)) continue;
        SendMessage(h, WM_PAINT, 0, 0);
        if ((st = StateOf(h)) != nullptr) st->invalid.clear();  // a handler that did not paint
    }
}

void PresentBacking(HWND hwnd, const RECT& r) {
    WndState* st = StateOf(hwnd);
    if (!st || !st->client || !st->painted || Empty(r)) return;
    st->client->RefreshRect(wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top), false);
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
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            WndState* st = StateOf(hwnd);
            if (!st || !st->cls || !st->cls->background) return 0;
            RECT c = ClientRectOf(*st);
            FillRect(reinterpret_cast<HDC>(wParam), &c, st->cls->background);
            return 1;
        }
        case WM_SETCURSOR: {
            HWND parent = IsChildStyle(hwnd) ? GetParent(hwnd) : nullptr;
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
            if (st && st->peer && st->topLevel)
                st->peer->SetLabel(ToWx(reinterpret_cast<LPCSTR>(lParam)));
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
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(hwnd, &p);
            SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
            return 0;
        }
        case WM_CONTEXTMENU:
        case WM_MOUSEWHEEL: {
            HWND parent = IsChildStyle(hwnd) ? GetParent(hwnd) : nullptr;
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
            return reinterpret_cast<LRESULT>(GetSysColorBrush(bk));
        }
        case WM_GETDLGCODE:
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace tavo::ui

using namespace tavo::ui;
namespace gdi = tavo::gdi;

// --- rectangles --------------------------------------------------------------------------------

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
    if (!r) return FALSE;
    *r = RECT{left, top, right, bottom};
    return TRUE;
}
BOOL SetRectEmpty(LPRECT r) {
    return SetRect(r, 0, 0, 0, 0);
}
BOOL CopyRect(LPRECT dst, const RECT* src) {
    if (!dst || !src) return FALSE;
    *dst = *src;
    return TRUE;
}
BOOL IsRectEmpty(const RECT* r) {
    return !r || r->right <= r->left || r->bottom <= r->top;
}
BOOL PtInRect(const RECT* r, POINT p) {
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}
BOOL InflateRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    RECT r = Clip(*a, *b);
    *dst = r;
    return !Empty(r);
}
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    if (Empty(*a))
        *dst = *b;
    else if (Empty(*b))
        *dst = *a;
    else
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                    std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    return !Empty(*dst);
}
BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}

// --- geometry and showing ----------------------------------------------------------------------

BOOL IsWindowVisible(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    for (HWND h = hwnd; h; h = IsChildStyle(h) ? GetParent(h) : nullptr) {
        if (!(GetWindowLong(h, GWL_STYLE) & WS_VISIBLE)) return FALSE;
    }
    return TRUE;
}

BOOL IsIconic(HWND hwnd) {
    WndState* st = StateOf(hwnd);
    return st && st->minimized;
}

BOOL IsZoomed(HWND hwnd) {
    WndState* st = StateOf(hwnd);
    return st && st->maximized;
}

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
        if (!st) return was;
        if (st->peer) st->peer->Show(show);
        if (st->topLevel && st->peer) {
            auto* frame = dynamic_cast<wxTopLevelWindow*>(st->peer);
            if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED ||
                command == SW_SHOWMINNOACTIVE) {
                if (frame) frame->Iconize(true);
                if (!st->minimized) {
                    st->minimized = true;
                    SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
                }
            } else if (command == SW_SHOWMAXIMIZED) {
                st->minimized = false;
                if (frame && frame->IsIconized()) frame->Iconize(false);
                RECT work{};
                SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
                st->maximized = true;
                SetWindowPos(hwnd, nullptr, work.left, work.top, work.right - work.left,
                             work.bottom - work.top, SWP_NOZORDER | SWP_NOACTIVATE);
            } else if (show && (st->minimized || command == SW_RESTORE)) {
                if (frame && frame->IsIconized()) frame->Iconize(false);
                if (st->minimized) {
                    st->minimized = false;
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
        if (!show && g_active == hwnd) g_active = nullptr;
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
        wp.cx = std::max(wp.cx, 0);
        wp.cy = std::max(wp.cy, 0);
        RECT next{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
        bool sized = next.right - next.left != st->rect.right - st->rect.left ||
                     next.bottom - next.top != st->rect.bottom - st->rect.top;
        bool moved = next.left != st->rect.left || next.top != st->rect.top;
        st->rect = next;
        if (sized || moved) ApplyGeometry(*st);
        if (!(wp.flags & SWP_NOZORDER) && st->peer) {
            if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
                bool top = insertAfter == HWND_TOPMOST;
                st->topMost = top;
                DWORD ex = static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE));
                SetWindowLong(hwnd, GWL_EXSTYLE,
                              static_cast<LONG>(top ? ex | WS_EX_TOPMOST : ex & ~WS_EX_TOPMOST));
                if (st->topLevel) {
                    long s = st->peer->GetWindowStyleFlag();
                    st->peer->SetWindowStyleFlag(top ? s | wxSTAY_ON_TOP : s & ~wxSTAY_ON_TOP);
                }
                if (top) st->peer->Raise();
            } else if (insertAfter == HWND_BOTTOM) {
                st->peer->Lower();
            } else if (insertAfter == HWND_TOP) {
                st->peer->Raise();
            }
        }
        if (sized) {
            InvalidateRect(hwnd, nullptr, TRUE);
            RECT c = ClientRectOf(*st);
            SendMessage(hwnd, WM_SIZE, st->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                        MAKELPARAM(c.right, c.bottom));
        }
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
    WndState* st = StateOf(hwnd);
    if (!r) return FALSE;
    if (!st) {
        if (hwnd == GetDesktopWindow()) {
            SIZE s = gdi::ScreenSize();
            *r = RECT{0, 0, s.cx, s.cy};
            return TRUE;
        }
        *r = RECT{0, 0, 0, 0};
        return IsWindow(hwnd);
    }
    *r = ClientRectOf(*st);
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
        WndState* st = StateOf(h);
        if (!st) return IsWindow(hwnd) || hwnd == GetDesktopWindow();
        pt->x += st->rect.left;
        pt->y += st->rect.top;
        if (st->topLevel) break;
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
        if (!enable && g_focus == hwnd) SetFocus(nullptr);
        SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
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
        case GW_OWNER: {
            WndState* st = StateOf(hwnd);
            return st ? st->owner : nullptr;
        }
        default:
            return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd) {
    return GetWindow(hwnd, GW_CHILD);
}

HWND GetForegroundWindow() {
    return g_active;
}

HWND GetActiveWindow() {
    return g_active;
}

HWND SetActiveWindow(HWND hwnd) {
    return OnOwner(hwnd, [&]() -> HWND {
        HWND old = g_active;
        if (old == hwnd) return old;
        g_active = hwnd;
        if (old && IsWindow(old))
            SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0),
                        reinterpret_cast<LPARAM>(hwnd));
        if (hwnd) {
            WndState* st = StateOf(hwnd);
            if (st && st->peer && st->topLevel) st->peer->Raise();
            SendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, st && st->minimized),
                        reinterpret_cast<LPARAM>(old));
            if (g_active == hwnd && (!g_focus || TopLevelOf(g_focus) != hwnd)) SetFocus(hwnd);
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
    return OnOwner(GetDesktopWindow(), [&]() -> HWND {
        std::vector<std::pair<HWND, bool>> all;
        {
            std::lock_guard lock(g_stateMutex);
            for (auto& [h, st] : g_states)
                all.emplace_back(h, st->topLevel);
        }
        HWND best = nullptr;
        for (auto it = all.rbegin(); it != all.rend() && !best; ++it) {
            if (!it->second || !IsWindowVisible(it->first)) continue;
            RECT r{};
            GetWindowRect(it->first, &r);
            if (PtInRect(&r, pt)) best = it->first;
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
    });
}

// --- focus, capture, mouse tracking -------------------------------------------------------------

HWND SetFocus(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    return OnOwner(hwnd ? hwnd : GetDesktopWindow(), [&]() -> HWND {
        HWND old = g_focus;
        if (old == hwnd) return old;
        g_focus = hwnd;
        if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
        if (hwnd && g_focus == hwnd) {
            HWND top = TopLevelOf(hwnd);
            if (top != g_active && IsWindowVisible(top)) SetActiveWindow(top);
            if (WndState* st = StateOf(hwnd); st && st->client && IsWindowVisible(hwnd))
                st->client->SetFocus();
            SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        }
        return old;
    });
}

HWND GetFocus() {
    return g_focus;
}

HWND SetCapture(HWND hwnd) {
    return OnOwner(hwnd, [&]() -> HWND {
        HWND old = g_capture;
        if (old == hwnd) return old;
        if (old) ReleaseCapture();
        g_capture = hwnd;
        if (WndState* st = StateOf(hwnd);
            st && st->client && st->client->IsShownOnScreen() && !st->client->HasCapture())
            st->client->CaptureMouse();
        return old;
    });
}

BOOL ReleaseCapture() {
    HWND old = g_capture;
    if (!old) return TRUE;
    return OnOwner(old, [&]() -> BOOL {
        g_capture = nullptr;
        if (WndState* st = StateOf(old); st && st->client && st->client->HasCapture())
            st->client->ReleaseMouse();
        return TRUE;
    });
}

HWND GetCapture() {
    return g_capture;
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
        if (g_mouseWnd != hwnd) {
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

// --- painting ---------------------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase) {
    if (!hwnd) return FALSE;
    if (UiThreadId() != 0 && !IsUiThread() && ThreadOf(hwnd) == UiThreadId()) {
        bool whole = r == nullptr;
        RECT copy = r ? *r : RECT{};
        PostToUiThread([=] { InvalidateRect(hwnd, whole ? nullptr : &copy, erase); });
        return TRUE;
    }
    WndState* st = StateOf(hwnd);
    if (!st) return IsWindow(hwnd);
    RECT c = ClientRectOf(*st);
    RECT want = r ? Clip(*r, c) : c;
    if (Empty(want)) return TRUE;
    st->invalid.push_back(want);
    if (st->invalid.size() > 32) st->invalid = {Bounds(st->invalid)};
    if (erase) st->erase = true;
    ScheduleWake();
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* r) {
    WndState* st = StateOf(hwnd);
    if (!st) return IsWindow(hwnd);
    if (!r) {
        st->invalid.clear();
        st->erase = false;
        return TRUE;
    }
    std::vector<RECT> left;
    for (const RECT& a : st->invalid) {
        RECT cut = Clip(a, *r);
        if (Empty(cut)) {
            left.push_back(a);
            continue;
        }
        if (a.top < cut.top) left.push_back(RECT{a.left, a.top, a.right, cut.top});
        if (cut.bottom < a.bottom) left.push_back(RECT{a.left, cut.bottom, a.right, a.bottom});
        if (a.left < cut.left) left.push_back(RECT{a.left, cut.top, cut.left, cut.bottom});
        if (cut.right < a.right) left.push_back(RECT{cut.right, cut.top, a.right, cut.bottom});
    }
    st->invalid = std::move(left);
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT r, BOOL) {
    WndState* st = StateOf(hwnd);
    RECT b = st ? Bounds(st->invalid) : RECT{0, 0, 0, 0};
    if (r) *r = b;
    return !Empty(b);
}

BOOL UpdateWindow(HWND hwnd) {
    return OnOwner(hwnd, [&]() -> BOOL {
        WndState* st = StateOf(hwnd);
        if (!st) return IsWindow(hwnd);
        if (!st->invalid.empty() && IsWindowVisible(hwnd)) {
            SendMessage(hwnd, WM_PAINT, 0, 0);
            if ((st = StateOf(hwnd)) != nullptr) st->invalid.clear();
        }
        return TRUE;
    });
}

BOOL RedrawWindow(HWND hwnd, const RECT* r, HRGN region, UINT flags) {
    RECT box{};
    const RECT* area = r;
    if (!r && region && GetRgnBox(region, &box) != RGN_ERROR) area = &box;
    if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, area, (flags & RDW_ERASE) ? TRUE : FALSE);
    if (flags & RDW_VALIDATE) ValidateRect(hwnd, area);
    if (flags & RDW_ALLCHILDREN) {
        for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            RedrawWindow(c, nullptr, nullptr, flags);
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
    return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    WndState* st = StateOf(hwnd);
    if (!st || !ps) return nullptr;
    *ps = PAINTSTRUCT{};
    EnsureBacking(*st);
    std::vector<RECT> area = st->invalid;
    if (area.empty()) area.push_back(RECT{0, 0, 0, 0});
    st->invalid.clear();
    HDC dc = gdi::CreateSurfaceDC(gdi::Dc::Type::Window, &st->backing, hwnd,
                                  [hwnd](gdi::Dc& d) { PresentBacking(hwnd, d.touched); });
    gdi::SetBaseClip(dc, area);
    if (st->font) SelectObject(dc, st->font);
    ps->hdc = dc;
    ps->rcPaint = Bounds(area);
    if (st->erase) {
        st->erase = false;
        ps->fErase =
            SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    }
    return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
    if (!ps || !ps->hdc) return FALSE;
    gdi::ReleaseSurfaceDC(ps->hdc);
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    if (!hwnd || hwnd == GetDesktopWindow()) return GetScreenDC();
    WndState* st = StateOf(hwnd);
    if (!st) return nullptr;
    EnsureBacking(*st);
    HDC dc = gdi::CreateSurfaceDC(gdi::Dc::Type::Window, &st->backing, hwnd,
                                  [hwnd](gdi::Dc& d) { PresentBacking(hwnd, d.touched); });
    if (st->font) SelectObject(dc, st->font);
    return dc;
}

HDC GetWindowDC(HWND hwnd) {
    return GetDC(hwnd);
}

int ReleaseDC(HWND, HDC dc) {
    if (!gdi::GetDc(dc)) return 0;
    gdi::ReleaseSurfaceDC(dc);
    return 1;
}
