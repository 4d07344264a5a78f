// The UI thread: wxWidgets initialised without a command line, its loop draining the thread's
// platform/win queue and timers (see "The GUI hook" in docs/platform-win.md), painting after
// each drain, and functions run on the UI thread for other threads.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <glib.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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
// The UI thread's drain is handling messages, and a wake-up the UI thread asked for meanwhile
// was put off (RequestWake). UI thread only.
bool g_draining = false;
bool g_wakeDeferred = false;
bool g_quit = false;
int g_quitCode = 0;
HWND g_helper = nullptr;
constexpr UINT kRunFunction = WM_APP + 0x3F00;

// The functions posted to the UI thread. Made once and never destroyed: a thread of the program
// may still post while the process exits, after the exit has destroyed the statics.
struct PostedQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> functions;
};
PostedQueue& g_postedQueue = *new PostedQueue;
std::mutex& g_postedMutex = g_postedQueue.mutex;
std::deque<std::function<void()>>& g_posted = g_postedQueue.functions;

class Waker;
Waker* g_waker = nullptr;
void Drain();

// Schedules drains on the toolkit's main loop through two sources of its main context, both
// dispatched from nested loops too (a modal loop inside a handler keeps the timers going):
// - the timer source watches a timerfd armed for the exact due time of the next platform
//   timer. The main context's own timeouts round up to whole milliseconds, so a 1 ms timer
//   armed through them ticks a millisecond plus the time of its handler apart at best. Its
//   priority is just below the toolkit's layout and repainting (its frame clock): a timer whose
//   period is shorter than a pass of the loop is due again at every pass, and at the
//   toolkit's own timer priority it kept the frame clock from ever running, so a widget of the
//   toolkit (the browser's socket) that was given a size while the thread was that busy never
//   got it.
// - the wake source becomes ready at once when something is posted or sent (from any thread)
//   and when a drain left work or a due timer behind. Its priority is below input and
//   repainting, so a 1 ms timer whose handler takes longer cannot starve them.
// The toolkit repaints and lays out at G_PRIORITY_HIGH_IDLE + 20 (GDK_PRIORITY_REDRAW).
constexpr int kTimerPriority = G_PRIORITY_HIGH_IDLE + 21;

class Waker {
public:
    Waker() {
        wake_ = NewSource(G_PRIORITY_LOW, "tavo wake");
        timer_ = NewSource(kTimerPriority, "tavo timers");
        fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        // Without a timerfd the source's ready time serves, to the millisecond.
        if (fd_ >= 0) g_source_add_unix_fd(timer_, fd_, G_IO_IN);
        g_source_attach(wake_, nullptr);
        g_source_attach(timer_, nullptr);
    }
    ~Waker() {
        for (GSource* s : {wake_, timer_}) {
            g_source_destroy(s);
            g_source_unref(s);
        }
        if (fd_ >= 0) close(fd_);
    }
    // Sets the timer source for the calling thread's next platform timer; a timer already due
    // is taken at the next wake, after the toolkit has had its turn.
    void Arm() {
        ULONGLONG us = GetNextTimerDelayMicroseconds();
        if (us == 0) Wake();
        if (us == 0 || us == ~0ull) {
            SetTimer(0);
        } else {
            SetTimer(us);
        }
    }
    void Wake() {
        if (!g_wakePending.exchange(true)) g_source_set_ready_time(wake_, 0);
    }
    // A drain begins: what was asked for until now is taken by it.
    void Settle() {
        g_source_set_ready_time(wake_, -1);
        g_wakePending = false;
        g_wakeDeferred = false;
    }

private:
    static GSource* NewSource(int priority, const char* name) {
        static GSourceFuncs funcs = {&Waker::Prepare, nullptr, &Waker::Dispatch,
                                     nullptr,         nullptr, nullptr};
        GSource* s = g_source_new(&funcs, sizeof(GSource));
        g_source_set_priority(s, priority);
        g_source_set_can_recurse(s, TRUE);
        g_source_set_name(s, name);
        return s;
    }
    // 0: no timer.
    void SetTimer(ULONGLONG us) {
        if (fd_ < 0) {
            g_source_set_ready_time(timer_, us ? g_get_monotonic_time() + gint64(us) : -1);
            return;
        }
        itimerspec due{};
        due.it_value.tv_sec = static_cast<time_t>(us / 1000000);
        due.it_value.tv_nsec = static_cast<long>(us % 1000000 * 1000);
        timerfd_settime(fd_, 0, &due, nullptr);
    }
    // A loop that runs while a drain handles messages (a modal box, a nested loop of a
    // handler) takes the wake-up the drain put off: the handler may have set a timer that
    // loop waits for.
    static gboolean Prepare(GSource* source, gint* timeout) {
        *timeout = -1;
        return g_waker && source == g_waker->wake_ && g_wakeDeferred;
    }
    static gboolean Dispatch(GSource* source, GSourceFunc, gpointer) {
        // Ready times stay until changed. A timerfd stays readable until read or set again:
        // the drain ends by arming it (Arm), which clears its expiries without a read.
        if (g_waker && source == g_waker->timer_) g_source_set_ready_time(source, -1);
        Drain();
        return G_SOURCE_CONTINUE;
    }

    GSource* wake_ = nullptr;
    GSource* timer_ = nullptr;
    int fd_ = -1;
};

// A wake-up of the UI loop. One that the UI thread asks for itself while its drain handles
// messages (a handler sets a timer, posts a message, invalidates a window) is put off: the
// drain's loop finds what was posted, its end paints and arms the loop's timer for the timers
// as they are then. Waking would cost a write to the main context's wake-up, a second pass of
// the loop and a second arming of the timer, on every tick of a 1 ms timer.
void RequestWake() {
    if (IsUiThread() && g_draining) {
        g_wakeDeferred = true;
        return;
    }
    if (g_waker) g_waker->Wake();
}

void WakeHook(void*) {
    RequestWake();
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
    if (g_waker) {
        g_waker->Settle();
    } else {
        g_wakePending = false;
    }
    RunPosted();
    MSG msg;
    int budget = 512;
    const bool outer = g_draining;
    g_draining = true;
    while (budget-- > 0 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The first WM_QUIT ends the loops and gives the exit code; a later one (a window
            // destroyed on the way out) changes nothing.
            if (!g_quit) g_quitCode = ProgramExitCode(static_cast<int>(msg.wParam));
            g_quit = true;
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
    // What the handlers asked for is found above or below (see RequestWake), except functions
    // posted to the UI thread meanwhile: they run at the start of the next drain.
    g_draining = outer;
    bool posted = false;
    if (std::exchange(g_wakeDeferred, false)) {
        std::lock_guard lock(g_postedMutex);
        posted = !g_posted.empty();
    }
    // More is waiting: let wx run first.
    if ((budget < 0 || posted) && g_waker) g_waker->Wake();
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

// The loops of RunLoopUntil running now on the UI thread: 1 is the outermost (the program's),
// more are a question's or a dialog's inside it.
int g_loopDepth = 0;

}  // namespace

void QueueOnUiLoop(std::function<void()> fn) {
    {
        std::lock_guard lock(g_postedMutex);
        g_posted.push_back(std::move(fn));
    }
    PostMessage(g_helper, WM_NULL, 0, 0);  // wakes the UI loop
}

int LoopDepth() {
    return g_loopDepth;
}

BOOL InitUi() {
    DWORD self = GetCurrentThreadId();
    if (g_uiThread != 0) return g_uiThread == self ? TRUE : FALSE;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "tavo: no display for the user interface\n");
        return FALSE;
    }
    // Windows are drawn with cairo, never with OpenGL: without this the toolkit would load the
    // GL driver (for a software one, LLVM: tens of MB and a tenth of a second) at its start to
    // choose its visuals. Set before the display is opened, whose first open reads it. A value
    // the user set stays.
    setenv("GDK_GL", "disable", 0);
    // The browser engine's pages are drawn without GPU compositing: its web process then draws
    // no GL (with the software driver, LLVM) for an advert page, and needs some 40 MB less. The
    // browser's program (platform/webview) inherits it. Set here, at the start, and not when the
    // first page view is made: other threads (a download's library among them) read the
    // environment by then, and a change while they read it is a crash.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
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
    DropErrorsOnGoneOwnResources();
    ReportLostDisplay();
    FilterToolkitInput();
    wxInitAllImageHandlers();
    InitInternetLibrary();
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
    RequestWake();
}

BOOL IsUiThread() {
    return g_uiThread != 0 && g_uiThread == GetCurrentThreadId();
}

DWORD UiThreadId() {
    return g_uiThread;
}

// The wait of a loop without a time limit: about 24 days, so that one dispatch of the main
// context ends only with something to handle.
constexpr unsigned long kWaitForEvents = 0x7FFFFFFF;

bool RunLoopUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    if (!IsUiThread()) return done();
    struct Depth {
        Depth() { ++g_loopDepth; }
        ~Depth() {
            // The outermost loop is back: a close that waited for the loops inside goes on.
            if (g_loopDepth-- == 2) LoopsReturned();
        }
    } nesting;
    const int depth = g_loopDepth;
    auto start = std::chrono::steady_clock::now();
    wxEventLoopBase* outer = wxEventLoopBase::GetActive();
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    Drain();
    // A loop inside the outermost one (a question, a dialog, a box) ends once a close that
    // cannot be refused came, and one that the main window's close began ends once that
    // close's questions were withdrawn (the window stack decides).
    bool ended = false;
    while (!done() && !g_quit && !(ended = LoopMustEnd(depth))) {
        // A loop without a time limit waits for the next source of the main context: its
        // condition changes only through what the loop handles (messages, input, timers,
        // signals), and every such thing wakes it. A loop with a limit (tests, which may wait
        // for what another thread sets) looks at its condition every 50 ms as well.
        unsigned long wait = kWaitForEvents;
        if (timeoutMs != INFINITE) {
            auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
            if (spent >= static_cast<long long>(timeoutMs)) break;
            wait = std::min<unsigned long>(50, static_cast<unsigned long>(timeoutMs - spent));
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
    if (ended) LoopEndedByClose();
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
    ClearWindowStackForTesting();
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
    QueueOnUiLoop(std::move(fn));
}

}  // namespace tavo::ui
