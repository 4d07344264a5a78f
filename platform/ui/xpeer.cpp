// Plain X windows for the windows of threads other than the UI thread. Each such thread has its
// own connection to the display; a watcher thread waits on the connection and posts a message to
// the thread's helper window when the display has something to say, so expose, resize and
// close events reach the window's own thread through its message queue. What the X windows show
// is the windows' backing pictures, drawn by the software GDI, put to the display as they change.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ui/region.h"
#include "platform/ui/visible_internal.h"

namespace tavo::ui::xpeer {

struct Peer {
    Window window = 0;
};

namespace {

constexpr UINT kXEvents = WM_APP + 0x3F03;

LRESULT CALLBACK HelperProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The calling thread's connection to the display, made with its first X window and closed when
// the thread ends.
class ThreadDisplay {
public:
    static ThreadDisplay* Get();
    ~ThreadDisplay();

    Display* dpy = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    Atom wmProtocols = 0, wmDelete = 0, netWmName = 0, utf8 = 0, motifHints = 0;
    std::map<Window, HWND> windows;

    void Drain();
    void Flush();

private:
    bool Open();
    void Watch();

    HWND helper_ = nullptr;
    int wake_[2] = {-1, -1};  // a pipe that wakes the watcher
    std::atomic<bool> posted_{false};
    std::atomic<bool> stop_{false};
    std::thread watcher_;
};

thread_local std::unique_ptr<ThreadDisplay> t_display;
thread_local bool t_failed = false;

void RegisterHelperClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = HelperProc;
        wc.lpszClassName = "TavoXEvents";
        RegisterClass(&wc);
    });
}

ThreadDisplay* ThreadDisplay::Get() {
    if (t_display) return t_display.get();
    if (t_failed) return nullptr;
    auto d = std::make_unique<ThreadDisplay>();
    if (!d->Open()) {
        t_failed = true;
        return nullptr;
    }
    t_display = std::move(d);
    return t_display.get();
}

bool ThreadDisplay::Open() {
    static std::once_flag threads;
    std::call_once(threads, [] { XInitThreads(); });
    if (!std::getenv("DISPLAY")) return false;
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr,
                     "tavo: thread %lu cannot open the X display \"%s\"; its windows stay "
                     "hidden\n",
                     static_cast<unsigned long>(GetCurrentThreadId()), XDisplayName(nullptr));
        return false;
    }
    int screen = DefaultScreen(dpy);
    visual = DefaultVisual(dpy, screen);
    depth = DefaultDepth(dpy, screen);
    // The backing pictures are 0x00RRGGBB words, which a true-colour display of 24 bits in 32
    // takes as they are.
    bool direct = (depth == 24 || depth == 32) && visual->red_mask == 0xFF0000 &&
                  visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF &&
                  ImageByteOrder(dpy) == LSBFirst;
    if (!direct) {
        std::fprintf(stderr,
                     "tavo: the X display is not a 24-bit true-colour display; windows "
                     "of other threads than the user-interface thread stay hidden\n");
        XCloseDisplay(dpy);
        dpy = nullptr;
        return false;
    }
    gc = XCreateGC(dpy, DefaultRootWindow(dpy), 0, nullptr);
    wmProtocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    wmDelete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    netWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
    utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    motifHints = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
    RegisterHelperClass();
    helper_ = CreateWindowEx(0, "TavoXEvents", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                             nullptr);
    if (!helper_ || pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (helper_) DestroyWindow(helper_);
        XFreeGC(dpy, gc);
        XCloseDisplay(dpy);
        dpy = nullptr;
        return false;
    }
    SetWindowLongPtr(helper_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    watcher_ = std::thread([this] { Watch(); });
    return true;
}

ThreadDisplay::~ThreadDisplay() {
    if (!dpy) return;
    stop_ = true;
    char byte = 0;
    (void)!write(wake_[1], &byte, 1);
    if (watcher_.joinable()) watcher_.join();
    close(wake_[0]);
    close(wake_[1]);
    if (IsWindow(helper_)) DestroyWindow(helper_);
    XFreeGC(dpy, gc);
    XCloseDisplay(dpy);  // the server destroys the windows still there
}

// On the watcher thread: waits until the display has something to read, then has the owner
// thread drain it, and waits again only once the owner has.
void ThreadDisplay::Watch() {
    pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (!stop_) {
        fds[0].events = posted_ ? 0 : POLLIN;
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) {
            char buf[64];
            while (read(wake_[0], buf, sizeof buf) > 0) {
            }
        }
        if (fds[0].revents && !posted_.exchange(true) && !PostMessage(helper_, kXEvents, 0, 0))
            return;  // the owner thread has ended
    }
}

// On the owner thread: handles every event that has come.
void ThreadDisplay::Drain() {
    posted_ = false;
    while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        Window w = ev.xany.window;
        auto it = windows.find(w);
        if (it == windows.end()) continue;
        HWND hwnd = it->second;
        switch (ev.type) {
            case Expose: {
                RECT r{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width,
                       ev.xexpose.y + ev.xexpose.height};
                if (WndState* st = StateOf(hwnd)) Present(*st, r);
                break;
            }
            case ConfigureNotify: {
                // The window manager resized (or, in a synthetic event, moved) a top-level window.
                WndState* st = StateOf(hwnd);
                if (!st || !st->topLevel) break;
                const XConfigureEvent& c = ev.xconfigure;
                RECT now = st->rect;
                bool moved = c.send_event && (c.x != now.left || c.y != now.top);
                bool sized = c.width != now.right - now.left || c.height != now.bottom - now.top;
                if (moved || sized)
                    SetWindowPos(hwnd, nullptr, moved ? c.x : now.left, moved ? c.y : now.top,
                                 c.width, c.height, SWP_NOZORDER | SWP_NOACTIVATE);
                break;
            }
            case ClientMessage:
                if (ev.xclient.message_type == wmProtocols &&
                    static_cast<Atom>(ev.xclient.data.l[0]) == wmDelete)
                    PostMessage(hwnd, WM_CLOSE, 0, 0);
                break;
            default:
                break;
        }
    }
    char byte = 0;
    (void)!write(wake_[1], &byte, 1);  // the watcher looks at the connection again
}

// Sends what was asked; events that came meanwhile are handled soon after.
void ThreadDisplay::Flush() {
    XFlush(dpy);
    if (XQLength(dpy) > 0 && !posted_.exchange(true)) PostMessage(helper_, kXEvents, 0, 0);
}

LRESULT CALLBACK HelperProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kXEvents) {
        if (auto* d = reinterpret_cast<ThreadDisplay*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)))
            d->Drain();
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void SetUtf8Title(ThreadDisplay& d, Window w, LPCSTR gbk) {
    std::string utf8 = text::GbkToUtf8(gbk ? gbk : "");
    XChangeProperty(d.dpy, w, d.netWmName, d.utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
    XStoreName(d.dpy, w, utf8.c_str());
}

// Makes the X window of a window whose parent (or, for a top-level window, the screen) is ready.
void Create(ThreadDisplay& d, WndState& st, Window parent) {
    XSetWindowAttributes a{};
    a.background_pixmap = None;  // the backing picture covers it all: no clearing, no flicker
    a.bit_gravity = NorthWestGravity;
    a.event_mask = ExposureMask | (st.topLevel ? StructureNotifyMask : 0);
    int w = std::max<int>(st.rect.right - st.rect.left, 1);
    int h = std::max<int>(st.rect.bottom - st.rect.top, 1);
    Window x = XCreateWindow(d.dpy, parent, st.rect.left, st.rect.top, static_cast<unsigned>(w),
                             static_cast<unsigned>(h), 0, d.depth, InputOutput, d.visual,
                             CWBackPixmap | CWBitGravity | CWEventMask, &a);
    if (!x) return;
    st.xpeer = new Peer{x};
    d.windows[x] = st.hwnd;
    DWORD style = static_cast<DWORD>(GetWindowLong(st.hwnd, GWL_STYLE));
    if (st.topLevel) {
        XSetWMProtocols(d.dpy, x, &d.wmDelete, 1);
        XSizeHints hints{};
        hints.flags = USPosition | USSize | PPosition | PSize;
        hints.x = st.rect.left;
        hints.y = st.rect.top;
        hints.width = w;
        hints.height = h;
        XSetWMNormalHints(d.dpy, x, &hints);
        char title[256] = "";
        GetWindowText(st.hwnd, title, sizeof title);
        SetUtf8Title(d, x, title);
        if ((style & WS_CAPTION) != WS_CAPTION) {
            // No caption: no decorations from the window manager.
            long motif[5] = {2, 0, 0, 0, 0};
            XChangeProperty(d.dpy, x, d.motifHints, d.motifHints, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(motif), 5);
        }
        if (WndState* owner = st.owner ? StateOf(st.owner) : nullptr; owner && owner->xpeer)
            XSetTransientForHint(d.dpy, x, owner->xpeer->window);
    } else if (style & WS_VISIBLE) {
        XMapWindow(d.dpy, x);
    }
}

void CreateTree(ThreadDisplay& d, HWND hwnd, Window parent) {
    WndState* st = StateOf(hwnd);
    if (!st) return;
    if (!st->xpeer) Create(d, *st, parent);
    if (!st->xpeer) return;
    for (HWND c : ChildrenOf(hwnd))
        CreateTree(d, c, st->xpeer->window);
}

}  // namespace

bool Ensure(HWND topLevel) {
    ThreadDisplay* d = ThreadDisplay::Get();
    if (!d) return false;
    CreateTree(*d, topLevel, DefaultRootWindow(d->dpy));
    d->Flush();
    return true;
}

void CreateChild(WndState& st, HWND parent) {
    WndState* p = StateOf(parent);
    if (!p || !p->xpeer || !t_display) return;
    Create(*t_display, st, p->xpeer->window);
    t_display->Flush();
}

void Show(WndState& st, bool show) {
    if (!st.xpeer || !t_display) return;
    if (show)
        XMapRaised(t_display->dpy, st.xpeer->window);
    else
        XUnmapWindow(t_display->dpy, st.xpeer->window);
    t_display->Flush();
}

void ApplyGeometry(WndState& st) {
    if (!st.xpeer || !t_display) return;
    int w = std::max<int>(st.rect.right - st.rect.left, 1);
    int h = std::max<int>(st.rect.bottom - st.rect.top, 1);
    XMoveResizeWindow(t_display->dpy, st.xpeer->window, st.rect.left, st.rect.top,
                      static_cast<unsigned>(w), static_cast<unsigned>(h));
    t_display->Flush();
}

void SetTitle(WndState& st, LPCSTR gbk) {
    if (!st.xpeer || !t_display) return;
    SetUtf8Title(*t_display, st.xpeer->window, gbk);
    t_display->Flush();
}

void Raise(WndState& st) {
    if (!st.xpeer || !t_display) return;
    XRaiseWindow(t_display->dpy, st.xpeer->window);
    t_display->Flush();
}

void Present(WndState& st, const RECT& r) {
    if (!st.xpeer || !t_display || !st.backing.row0) return;
    const gdi::Surface& s = st.backing;
    RECT area = region::Intersect(r, RECT{0, 0, s.width, s.height});
    if (region::Empty(area) || s.pitch <= 0) return;
    ThreadDisplay& d = *t_display;
    XImage* image =
        XCreateImage(d.dpy, d.visual, static_cast<unsigned>(d.depth), ZPixmap, 0,
                     reinterpret_cast<char*>(s.row0), static_cast<unsigned>(s.width),
                     static_cast<unsigned>(s.height), 32, static_cast<int>(s.pitch * 4));
    if (!image) return;
    XPutImage(d.dpy, st.xpeer->window, d.gc, image, area.left, area.top, area.left, area.top,
              static_cast<unsigned>(area.right - area.left),
              static_cast<unsigned>(area.bottom - area.top));
    image->data = nullptr;  // the picture is the window's, not the image's
    XDestroyImage(image);
    d.Flush();
}

void Destroy(WndState& st) {
    if (!st.xpeer) return;
    if (t_display) {
        t_display->windows.erase(st.xpeer->window);
        XDestroyWindow(t_display->dpy, st.xpeer->window);
        t_display->Flush();
    }
    delete st.xpeer;
    st.xpeer = nullptr;
}

}  // namespace tavo::ui::xpeer
