// The toolkit's widgets of the UI thread's windows: a canvas that shows a window's backing
// picture and turns the toolkit's input into messages, and the frame of a top-level window.
#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "platform/ui/visible_internal.h"

namespace tavo::ui {

namespace {

// Copies the rows both pictures share.
void CopyRows(const gdi::Surface& from, std::uint32_t* to, std::ptrdiff_t toPitch) {
    for (int y = 0; y < from.height; ++y)
        std::copy_n(from.Row(y), from.width, to + y * toPitch);
}

// The cairo surface a window's backing picture is shown through, made again only when the
// backing is (a size change). Where the paint's target is on the X display, the backing picture
// moves into an image made like that target: the toolkit's shared-memory image, which the X
// server copies from by itself, so showing a frame costs this process no copy of it. Elsewhere
// it is an RGB24 image surface over the backing's own pixels (their layout, 0x00RRGGBB words,
// is cairo's RGB24 on little-endian machines).
cairo_surface_t* BackingSurface(WndState& st, cairo_surface_t* target) {
    gdi::Surface& b = st.backing;
    if (st.surface && st.surfacePixels == b.row0 && st.surfaceWidth == b.width &&
        st.surfaceHeight == b.height)
        return st.surface;
    ReleaseBackingSurface(st);
    if (!b.row0 || b.width <= 0 || b.height <= 0 || b.pitch <= 0) return nullptr;
    int stride = static_cast<int>(b.pitch * 4);
    if (stride != cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, b.width)) return nullptr;
    cairo_surface_t* shared = nullptr;
    if (target && cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_XLIB)
        shared = cairo_surface_create_similar_image(target, CAIRO_FORMAT_RGB24, b.width, b.height);
    if (shared && (cairo_surface_status(shared) != CAIRO_STATUS_SUCCESS ||
                   cairo_surface_get_type(shared) != CAIRO_SURFACE_TYPE_IMAGE ||
                   cairo_image_surface_get_stride(shared) != stride ||
                   !cairo_image_surface_get_data(shared))) {
        cairo_surface_destroy(shared);
        shared = nullptr;
    }
    if (shared) {
        cairo_surface_flush(shared);
        auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(shared));
        CopyRows(b, pixels, b.width);
        cairo_surface_mark_dirty(shared);
        b.owned.clear();
        b.owned.shrink_to_fit();
        b.row0 = pixels;
        b.pitch = b.width;
        st.surface = shared;
        st.surfaceHoldsBacking = true;
    } else {
        st.surface =
            cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(b.row0),
                                                CAIRO_FORMAT_RGB24, b.width, b.height, stride);
        if (cairo_surface_status(st.surface) != CAIRO_STATUS_SUCCESS) {
            ReleaseBackingSurface(st);
            return nullptr;
        }
    }
    st.surfacePixels = b.row0;
    st.surfaceWidth = b.width;
    st.surfaceHeight = b.height;
    return st.surface;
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
            if (Input().capture == hwnd_) Input().capture = nullptr;
        });
        Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) { Key(e, WM_KEYDOWN); });
        Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) { Key(e, WM_KEYUP); });
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) {
            if (Input().focus != hwnd_ && IsWindow(hwnd_)) {
                FollowingToolkit following;
                ::SetFocus(hwnd_);
            }
        });
    }

    HWND Window() const { return hwnd_; }

private:
    // Shows the backing picture through the window's persistent cairo surface over the same
    // pixels, clipped to the area to repaint: no conversion and no allocation per frame.
    void OnPaintEvent(wxPaintEvent&) {
        // The toolkit's own context of this paint: no device context of the toolkit is built.
        cairo_t* cr = GTKPaintContext();
        WndState* st = StateOf(hwnd_);
        if (!st) return;
        EnsureBacking(*st);
        cairo_surface_t* picture = BackingSurface(*st, cr ? cairo_get_target(cr) : nullptr);
        if (!cr || !picture) return;
        cairo_surface_mark_dirty(picture);  // drawn into since the last paint
        cairo_save(cr);
        for (wxRegionIterator it(GetUpdateRegion()); it; ++it) {
            wxRect r = it.GetRect();
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_clip(cr);
        // Where the picture covers the area a plain copy is enough (it is opaque).
        wxSize size = GetClientSize();
        if (st->backing.width >= size.x && st->backing.height >= size.y)
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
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

HWND WindowOfWidget(wxWindow* widget);

// The child window of container whose own widget (a control of the toolkit's) holds widget
// (nullptr: none).
HWND ControlOfWidget(HWND container, wxWindow* widget) {
    for (HWND child : ChildrenOf(container)) {
        const WndState* st = StateOf(child);
        for (wxWindow* w = widget; st && st->peer && w; w = w->GetParent())
            if (w == st->peer) return child;
    }
    return nullptr;
}

// The painted window that a press given to a top-level window itself went to (PressOnTheFrame),
// for its release; nullptr: none.
HWND g_pressOnTheFrame = nullptr;

// The point of the gesture's current event on the screen, and whether the toolkit gives that
// event to the top-level window's own widget: no widget inside it is there in the toolkit's
// layout.
bool EventOnTheFrameItself(GtkGesture* gesture, wxPoint* at) {
    GdkEvent* event = gtk_get_current_event();
    if (!event) return false;
    gdouble x = 0, y = 0;
    const bool placed = gdk_event_get_root_coords(event, &x, &y);
    const bool itself = placed && gtk_get_event_widget(event) == gtk_event_controller_get_widget(
                                                                     GTK_EVENT_CONTROLLER(gesture));
    gdk_event_free(event);
    *at = wxPoint(static_cast<int>(x), static_cast<int>(y));
    return itself;
}

// A press the toolkit gives the top-level window itself where the program has a painted window
// (the window grew, and the toolkit lays the widgets inside out at a later frame, which a busy
// machine puts off: until then no widget is there, and the press would reach nothing) goes to
// that window, as Windows finds the window under the pointer by the windows' places; its release
// goes there too. False when the press is not such a one.
bool PressOnTheFrame(GtkGesture* gesture, UINT message) {
    wxPoint at;
    if (!message || !EventOnTheFrameItself(gesture, &at)) return false;
    auto* canvas = dynamic_cast<Canvas*>(wxFindWindowAtPoint(at));
    if (!canvas || !IsWindow(canvas->Window())) return false;
    const HWND hwnd = canvas->Window();
    POINT pt{at.x, at.y};
    ScreenToClient(hwnd, &pt);
    const UINT button = message == WM_LBUTTONDOWN   ? MK_LBUTTON
                        : message == WM_RBUTTONDOWN ? MK_RBUTTON
                                                    : MK_MBUTTON;
    g_pressOnTheFrame = hwnd;
    MouseFromWidget(hwnd, message, pt.x, pt.y, KeysOf(wxGetMouseState()) | button, 0);
    gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_CLAIMED);
    return true;
}

// The button message of the gesture's current button, pressed or let go (0: another button).
UINT ButtonMessageOf(GtkGestureMultiPress* gesture, bool down) {
    switch (gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture))) {
        case 1:
            return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        case 2:
            return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        case 3:
            return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        default:
            return 0;
    }
}

void OnReleaseInFrame(GtkGestureMultiPress* gesture, gint, gdouble, gdouble, gpointer) {
    const HWND hwnd = g_pressOnTheFrame;
    g_pressOnTheFrame = nullptr;
    const UINT message = ButtonMessageOf(gesture, false);
    wxPoint at;
    if (!hwnd || !message || !IsWindow(hwnd)) return;
    EventOnTheFrameItself(GTK_GESTURE(gesture), &at);
    POINT pt{at.x, at.y};
    ScreenToClient(hwnd, &pt);
    MouseFromWidget(hwnd, message, pt.x, pt.y, KeysOf(wxGetMouseState()), 0);
}

// A press of the pointer's buttons in a top-level window, seen before the widget under the
// pointer sees it: on a control of the toolkit's own (an edit, a combo box: the chat's input)
// that takes input, it gives the keyboard as a press on a painted window does (MouseFromWidget):
// the window stack's MouseActivates, then the control takes the focus, as a control of the layer
// does on its WM_LBUTTONDOWN. The toolkit's controls use their presses up, and a combo box's
// edit reports none, so the press is asked for in the toolkit's capture phase, from the
// top-level window down. A press given to the top-level window itself goes to the painted
// window there (PressOnTheFrame).
void OnPressInFrame(GtkGestureMultiPress* gesture, gint, gdouble, gdouble, gpointer) {
    const UINT message = ButtonMessageOf(gesture, true);
    if (PressOnTheFrame(GTK_GESTURE(gesture), message)) return;
    wxWindow* widget = wxFindWindowAtPoint(wxGetMousePosition());
    // A canvas's press becomes a message (MouseFromWidget); a window of the toolkit's own (a
    // popup menu's) is none of the stack's windows.
    bool control = widget && !dynamic_cast<Canvas*>(widget);
    for (wxWindow* w = widget; control && w && !dynamic_cast<Canvas*>(w); w = w->GetParent())
        control = !w->IsTopLevel();
    const HWND hwnd = control ? WindowOfWidget(widget) : nullptr;
    const bool eaten = message && hwnd && TakesInput(hwnd) && MouseActivates(hwnd, message);
    if (const HWND clicked = message && hwnd && !eaten ? ControlOfWidget(hwnd, widget) : nullptr;
        clicked && TakesInput(clicked) && GetFocus() != clicked)
        SetFocus(clicked);
    gtk_gesture_set_state(GTK_GESTURE(gesture),
                          eaten ? GTK_EVENT_SEQUENCE_CLAIMED : GTK_EVENT_SEQUENCE_DENIED);
}

// The widget of a top-level window: a frame whose one child (the canvas) is the client area.
class TopFrame : public wxFrame {
public:
    // An owned window (a dialog, a message box) is made with its owner's frame as parent and
    // floats on it: the toolkit marks it transient for the owner, so that window managers keep
    // it above its owner.
    TopFrame(HWND hwnd, const wxString& title, long style, wxWindow* owner)
        : wxFrame(owner, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                  owner ? style | wxFRAME_FLOAT_ON_PARENT : style),
          hwnd_(hwnd) {
        // The client canvas covers the client area and paints it. Erasing it first would build
        // a device context of the toolkit (fonts, colours, style lookups) on every frame drawn
        // in the window; only what the canvas leaves uncovered, while sizes settle, is filled.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintUncovered(); });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            if (IsWindow(hwnd_) && e.CanVeto()) {
                e.Veto();
                PostMessage(hwnd_, WM_CLOSE, 0, 0);
            } else {
                e.Skip();
            }
        });
        // Another X client may destroy the frame's X window (a window manager's kill,
        // `xdotool windowclose`). The toolkit would then destroy the frame's widget and leave
        // the window on without one; instead the window closes: a main window without asking
        // (TopLevelDestroyedFromOutside), another as by its close button. (The widget stays
        // until the window is destroyed; nothing draws to the gone X window.)
        g_signal_connect(GetHandle(), "destroy-event", G_CALLBACK(OnDestroyedFromOutside), hwnd_);
        GtkGesture* press = gtk_gesture_multi_press_new(GetHandle());
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);  // every button
        gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
        g_signal_connect(press, "pressed", G_CALLBACK(OnPressInFrame), nullptr);
        g_signal_connect(press, "released", G_CALLBACK(OnReleaseInFrame), nullptr);
        // The gesture lives as long as the frame's widget.
        g_object_set_data_full(G_OBJECT(GetHandle()), "tavo-press", press, g_object_unref);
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
        // A move from outside (the user dragging the window, the window manager placing it,
        // `xdotool windowmove`) is the window's too: its rectangle follows and it gets WM_MOVE.
        Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
            e.Skip();
            WndState* st = StateOf(hwnd_);
            if (!st || applying) return;
            wxPoint p = GetPosition();
            if (p.x == st->rect.left && p.y == st->rect.top) return;
            SetWindowPos(hwnd_, nullptr, p.x, p.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        });
        Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
            e.Skip();
            if (e.GetActive() && Input().active != hwnd_ && IsWindow(hwnd_)) {
                FollowingToolkit following;
                SetActiveWindow(hwnd_);
            }
        });
    }
    bool applying = false;
    HWND Window() const { return hwnd_; }

private:
    static gboolean OnDestroyedFromOutside(GtkWidget*, GdkEvent*, gpointer data) {
        TopLevelDestroyedFromOutside(static_cast<HWND>(data));
        return TRUE;
    }

    void PaintUncovered() {
        wxRegion area = GetUpdateRegion();
        WndState* st = StateOf(hwnd_);
        if (st && st->client && st->client != this) area.Subtract(st->client->GetRect());
        cairo_t* cr = GTKPaintContext();
        if (area.IsEmpty() || !cr) return;
        COLORREF c = GetSysColor(COLOR_BTNFACE);
        cairo_save(cr);
        for (wxRegionIterator it(area); it; ++it) {
            wxRect r = it.GetRect();
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_clip(cr);
        cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
        cairo_paint(cr);
        cairo_restore(cr);
    }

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

}  // namespace

void ApplyWxGeometry(WndState& st) {
    if (!st.peer) return;
    int w = std::max<int>(st.rect.right - st.rect.left, 0);
    int h = std::max<int>(st.rect.bottom - st.rect.top, 0);
    if (st.topLevel) {
        auto* f = dynamic_cast<TopFrame*>(st.peer);
        if (f) f->applying = true;
        // The window manager keeps the window at least this large.
        if (st.leastSize.cx > 0 || st.leastSize.cy > 0)
            st.peer->SetMinClientSize(
                wxSize(std::max<int>(st.leastSize.cx, 1), std::max<int>(st.leastSize.cy, 1)));
        st.peer->Move(st.rect.left, st.rect.top);
        st.peer->SetClientSize(std::max(w, 1), std::max(h, 1));
        if (st.client && st.client != st.peer) st.client->SetSize(0, 0, w, h);
        if (f) f->applying = false;
    } else {
        st.peer->SetSize(st.rect.left, st.rect.top, w, h);
    }
}

void ResizeWxWindowAgain(WndState& st) {
    if (!st.peer || !st.topLevel) return;
    // The toolkit asked its window for this size before and takes it for done, so it would not
    // ask again: the X window is resized directly, and the toolkit follows its configure event.
    GdkWindow* window = gtk_widget_get_window(st.peer->GetHandle());
    const int w = std::max<int>(st.rect.right - st.rect.left, 1);
    const int h = std::max<int>(st.rect.bottom - st.rect.top, 1);
    if (window && (gdk_window_get_width(window) != w || gdk_window_get_height(window) != h))
        gdk_window_resize(window, w, h);
}

bool KeyFromWidget(HWND hwnd, int wxKey, UINT message) {
    int vk = VirtualKeyOf(wxKey);
    if (!vk) return false;
    LPARAM lp = MAKELPARAM(1, message == WM_KEYUP ? 0xC000 : 0);
    HWND focus = Input().focus;
    const HWND target = focus ? focus : hwnd;
    if (!TakesInput(target)) {
        if (message == WM_KEYDOWN) InputRefused(true);
        return true;
    }
    PostMessage(target, message, static_cast<WPARAM>(vk), lp);
    return true;
}

namespace {

// The window a widget of the toolkit shows (a canvas or a frame of ours), or the window whose
// client widget holds it (an edit, a combo box, a rich edit, a menu of that window); nullptr for
// widgets outside the windows.
HWND WindowOfWidget(wxWindow* widget) {
    for (wxWindow* w = widget; w; w = w->GetParent()) {
        if (auto* canvas = dynamic_cast<Canvas*>(w)) return canvas->Window();
        if (auto* frame = dynamic_cast<TopFrame*>(w)) return frame->Window();
    }
    return nullptr;
}

bool IsMouseOrKey(wxEventType t) {
    return t == wxEVT_LEFT_DOWN || t == wxEVT_LEFT_UP || t == wxEVT_LEFT_DCLICK ||
           t == wxEVT_MIDDLE_DOWN || t == wxEVT_MIDDLE_UP || t == wxEVT_MIDDLE_DCLICK ||
           t == wxEVT_RIGHT_DOWN || t == wxEVT_RIGHT_UP || t == wxEVT_RIGHT_DCLICK ||
           t == wxEVT_AUX1_DOWN || t == wxEVT_AUX1_UP || t == wxEVT_AUX1_DCLICK ||
           t == wxEVT_AUX2_DOWN || t == wxEVT_AUX2_UP || t == wxEVT_AUX2_DCLICK ||
           t == wxEVT_MOTION || t == wxEVT_MOUSEWHEEL || t == wxEVT_KEY_DOWN || t == wxEVT_KEY_UP ||
           t == wxEVT_CHAR || t == wxEVT_CHAR_HOOK;
}

// Asks the window stack of every mouse and key event of the toolkit's widgets, before the
// widget or a handler of ours sees it. An event the filter uses up never reaches the toolkit's
// own handling either: a native button beneath a modal window is not pressed, and an edit
// beneath it neither takes the focus on a click nor the keys.
class InputFilter : public wxEventFilter {
public:
    int FilterEvent(wxEvent& e) override {
        const wxEventType t = e.GetEventType();
        if (!IsMouseOrKey(t)) return Event_Skip;
        const HWND hwnd = WindowOfWidget(dynamic_cast<wxWindow*>(e.GetEventObject()));
        if (!hwnd || TakesInput(hwnd)) return Event_Skip;
        if (t == wxEVT_LEFT_DOWN || t == wxEVT_MIDDLE_DOWN || t == wxEVT_RIGHT_DOWN ||
            t == wxEVT_KEY_DOWN)
            InputRefused(t == wxEVT_KEY_DOWN);
        return Event_Processed;
    }
};

}  // namespace

void FilterToolkitInput() {
    // Never removed: it stays while the toolkit may send events, to the process's end.
    static InputFilter* filter = nullptr;
    if (filter) return;
    filter = new InputFilter;
    wxEvtHandler::AddFilter(filter);
}

wxWindow* CreateCanvasPeer(HWND hwnd, wxWindow* parent) {
    return new Canvas(parent, hwnd);
}

void CreateWxPeer(WndState& st, const CREATESTRUCT& cs) {
    DWORD style = static_cast<DWORD>(cs.style);
    wxWindow* parentWidget = st.topLevel ? nullptr : ClientWidgetOf(cs.hwndParent);
    if (!st.topLevel && !parentWidget) return;
    if (st.cls && st.cls->makePeer) {
        st.peer = st.cls->makePeer(st.hwnd, cs, parentWidget);
        st.client = st.peer;
        st.painted = dynamic_cast<Canvas*>(st.peer) != nullptr;
    } else if (st.topLevel) {
        WndState* owner =
            st.owner && GetWindowThreadProcessId(st.owner, nullptr) == GetCurrentThreadId()
                ? StateOf(st.owner)
                : nullptr;
        wxWindow* ownerFrame = owner && owner->topLevel ? owner->peer : nullptr;
        auto* frame =
            new TopFrame(st.hwnd, ToWx(cs.lpszName), FrameStyleOf(style, cs.dwExStyle), ownerFrame);
        st.peer = frame;
        st.client = new Canvas(frame, st.hwnd);
    } else {
        st.peer = st.client = new Canvas(parentWidget, st.hwnd);
    }
    if (st.peer) {
        st.peer->Hide();
        ApplyWxGeometry(st);
    }
}

void ReleaseBackingSurface(WndState& st) {
    if (st.surface && st.surfaceHoldsBacking && st.backing.row0 == st.surfacePixels) {
        // The picture stays with the window, in memory of its own.
        gdi::Surface own;
        own.Allocate(st.backing.width, st.backing.height);
        CopyRows(st.backing, own.row0, own.pitch);
        st.backing = std::move(own);
    }
    if (st.surface) cairo_surface_destroy(st.surface);
    st.surface = nullptr;
    st.surfacePixels = nullptr;
    st.surfaceHoldsBacking = false;
}

void BeforeDrawingOnBacking(WndState& st) {
    // The X server may still be copying the last frame out of the shared image.
    if (st.surface && st.surfaceHoldsBacking) cairo_surface_flush(st.surface);
}

void DestroyWxPeer(WndState& st) {
    ReleaseBackingSurface(st);
    if (!st.peer) return;
    if (st.client && st.client->HasCapture()) st.client->ReleaseMouse();
    if (st.peer->HasCapture()) st.peer->ReleaseMouse();
    // A window whose X window another client destroyed is not hidden: the toolkit would unmap
    // widgets whose animations need the gone window's frame clock, and complain of each.
    GdkWindow* window = gtk_widget_get_window(st.peer->GetHandle());
    if (!window || !gdk_window_is_destroyed(window)) st.peer->Hide();
    st.peer->Destroy();
    st.peer = st.client = nullptr;
}

void FlushWx(WndState& st) {
    if (st.client && st.painted) st.client->Update();
}

void PresentWx(WndState& st, const RECT& r) {
    if (!st.client || !st.painted) return;
    st.client->RefreshRect(wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top), false);
}

}  // namespace tavo::ui
