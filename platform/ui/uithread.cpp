// The UI thread: wxWidgets initialised without a command line, its loop draining the thread's
// platform/win queue and timers (see "The GUI hook" in docs/platform-win.md), painting after
// each drain, and functions run on the UI thread for other threads.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/ui/wnd_internal.h"

namespace tavo::ui {

namespace {

class TavoWxApp : public wxApp {
public:
    bool OnInit() override { return true; }
    // Messages decide when the program ends, not the last frame closing.
    int OnRun() override { return 0; }
};

std::atomic<DWORD> g_uiThread{0};
std::atomic<bool> g_wakePending{false};
bool g_quit = false;
int g_quitCode = 0;
HWND g_helper = nullptr;
constexpr UINT kRunFunction = WM_APP + 0x3F00;

std::mutex g_postedMutex;
std::deque<std::function<void()>> g_posted;

class Waker;
Waker* g_waker = nullptr;
void Drain();

class Waker : public wxEvtHandler {
public:
    Waker() {
        timer_.Bind(wxEVT_TIMER, [](wxTimerEvent&) { Drain(); });
    }
    ~Waker() override { timer_.Stop(); }
    void Arm() {
        DWORD delay = GetNextTimerDelay();
        if (delay == INFINITE) {
            timer_.Stop();
            return;
        }
        timer_.StartOnce(static_cast<int>(delay == 0 ? 1 : delay));
    }
    void Wake() {
        if (!g_wakePending.exchange(true)) CallAfter([] { Drain(); });
    }

private:
    wxTimer timer_;
};

void WakeHook(void*) {
    if (g_waker) g_waker->Wake();
}

LRESULT CALLBACK HelperProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunFunction) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void RunPosted() {
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(g_postedMutex);
            if (g_posted.empty()) return;
            fn = std::move(g_posted.front());
            g_posted.pop_front();
        }
        fn();
    }
}

// One bounded round: posted functions, then the messages waiting (sent ones are handled inside
// PeekMessage), then painting; then the loop's timer is set for the next due platform timer.
void Drain() {
    g_wakePending = false;
    RunPosted();
    MSG msg;
    int budget = 512;
    while (budget-- > 0 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            g_quit = true;
            g_quitCode = static_cast<int>(msg.wParam);
            // RunLoopUntil (every loop of this layer) ends on it.
            break;
        }
        CWinThread* thread = AfxGetThread();
        if (!msg.hwnd && thread) {
            AFX_MSGCALL call{msg.message, 0, 0, msg.wParam, msg.lParam, 0};
            if (thread->DispatchMessageEntry(call)) continue;
        }
        BOOL eaten =
            thread ? thread->PreTranslateMessage(&msg) : CWnd::WalkPreTranslateTree(nullptr, &msg);
        if (!eaten) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    if (budget < 0 && g_waker) g_waker->Wake();  // more is waiting: let wx run first
    PaintPending();
    if (g_waker) g_waker->Arm();
}

// Opens the toolkit's display before the toolkit starts, a few times if need be: while the X
// server is busy with many programs connecting at once, opening it may fail for a moment, and
// a toolkit that failed to start cannot be started again in the same process. GTK's drawing
// kit keeps the display opened here as its default one, which the toolkit then takes.
bool OpenDisplay() {
    // Threads other than this one open the display too (platform/ui/xpeer.cpp).
    XInitThreads();
    using InitCheck = int (*)(int*, char***);
    auto initCheck = reinterpret_cast<InitCheck>(dlsym(RTLD_DEFAULT, "gdk_init_check"));
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        bool open = false;
        if (initCheck) {
            open = initCheck(nullptr, nullptr) != 0;
        } else if (Display* probe = XOpenDisplay(nullptr)) {
            XCloseDisplay(probe);
            open = true;
        }
        if (open) return true;
        std::fprintf(stderr, "tavo: the X display \"%s\" does not answer (attempt %d of %d)\n",
                     XDisplayName(nullptr), attempt, kAttempts);
        if (attempt == kAttempts) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
    }
}

}  // namespace

BOOL InitUi() {
    DWORD self = GetCurrentThreadId();
    if (g_uiThread != 0) return g_uiThread == self ? TRUE : FALSE;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "tavo: no display for the user interface\n");
        return FALSE;
    }
    if (!OpenDisplay()) return FALSE;
    wxApp::SetInstance(new TavoWxApp);
    static char name[] = "tavo";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "tavo: the user interface toolkit did not start\n");
        return FALSE;
    }
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    g_uiThread = self;
    if (wxDisplay::GetCount() > 0) {
        wxRect r = wxDisplay(0u).GetGeometry();
        gdi::SetScreenSize(SIZE{r.width, r.height});
    }
    g_waker = new Waker;
    WNDCLASS wc{};
    wc.lpfnWndProc = HelperProc;
    wc.lpszClassName = "TavoUiThread";
    RegisterClass(&wc);
    g_helper = CreateWindowEx(0, "TavoUiThread", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                              nullptr);
    SetThreadWakeHook(WakeHook, nullptr);
    GetDesktopWindow();  // made now, on this thread: later askers never wait for this thread
    return TRUE;
}

void WakeUi() {
    if (g_waker) g_waker->Wake();
}

BOOL IsUiThread() {
    return g_uiThread != 0 && g_uiThread == GetCurrentThreadId();
}

DWORD UiThreadId() {
    return g_uiThread;
}

bool RunLoopUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    if (!IsUiThread()) return done();
    static int depth = 0;
    struct Depth {
        Depth() { ++depth; }
        ~Depth() { --depth; }
    } nesting;
    auto start = std::chrono::steady_clock::now();
    wxEventLoopBase* outer = wxEventLoopBase::GetActive();
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    Drain();
    while (!done() && !g_quit) {
        unsigned long wait = 50;
        if (timeoutMs != INFINITE) {
            auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
            if (spent >= static_cast<long long>(timeoutMs)) break;
            wait = std::min<unsigned long>(wait, static_cast<unsigned long>(timeoutMs - spent));
        }
        loop.DispatchTimeout(wait);
        wxTheApp->ProcessPendingEvents();
        if (g_wakePending) Drain();
        // The outermost loop is idle: what FromHandle made for the handlers goes.
        MSG peek;
        if (depth == 1 && !g_wakePending && !PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE))
            DeleteTempObjects();
    }
    (void)outer;
    return done();
}

void PumpPending() {
    if (!IsUiThread()) return;
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    if (active) {
        while (active->Pending())
            active->Dispatch();
    } else {
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        while (loop.Pending())
            loop.Dispatch();
    }
    wxTheApp->ProcessPendingEvents();
    Drain();
}

BOOL QuitReceived(int* exitCode) {
    if (exitCode) *exitCode = g_quitCode;
    return g_quit ? TRUE : FALSE;
}

void ClearQuitForTesting() {
    g_quit = false;
    g_quitCode = 0;
}

void RunOnUiThread(const std::function<void()>& fn) {
    if (g_uiThread == 0 || IsUiThread()) {
        fn();
        return;
    }
    SendMessage(g_helper, kRunFunction, 0, reinterpret_cast<LPARAM>(&fn));
}

void PostToUiThread(std::function<void()> fn) {
    if (g_uiThread == 0 || IsUiThread()) {
        fn();
        return;
    }
    {
        std::lock_guard lock(g_postedMutex);
        g_posted.push_back(std::move(fn));
    }
    PostMessage(g_helper, WM_NULL, 0, 0);  // wakes the UI loop
}

}  // namespace tavo::ui
