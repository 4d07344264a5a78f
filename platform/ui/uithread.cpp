// The UI thread: wxWidgets initialised without a command line, its loop draining the thread's
// platform/win queue and timers (see "The GUI hook" in docs/platform-win.md), painting after
// each drain, and functions run on the UI thread for other threads.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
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
            if (!g_quit) g_quitCode = static_cast<int>(msg.wParam);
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

// CloseMainWindowOnSignals: the signal whose close of the main window runs now and ends the
// questions it asks (0: none), whether a signal's close is running at all, and whether a
// second signal has already forced the running close.
int g_closingSignal = 0;
bool g_signalCloseRuns = false;
bool g_signalCloseForced = false;
// Why the program itself kept the main window through the close running now (CloseKeptByProgram;
// nullptr: it did not).
const char* g_closeKeptBecause = nullptr;
// The open questions (ScopedQuestion) and the signal that ended them for good (0: none).
std::vector<std::function<void()>*> g_openQuestions;
int g_questionsEndedBy = 0;

int g_closeAfterQuestions = 0;  // a signal whose close waits for the boxes it ended
void QueueClose(int signo);

// The loops of RunLoopUntil running now on the UI thread: 1 is the outermost (the program's),
// more are a question's or a dialog's inside it.
int g_loopDepth = 0;

// The main window's X window was destroyed by another X client: why the program closes without
// asking (nullptr: it was not), and whether its close waits for the loops and boxes then open
// to return.
const char* g_unaskedCause = nullptr;
bool g_unaskedClosePending = false;

// The close of the main window running now (ScopedMainWindowClose): whether one runs, its window,
// the loop depth it runs at (its questions' loops are deeper), the questions it opened
// (ScopedQuestion), why they were ended (EndQuestionsOfClose; nullptr: they were not), and the
// signal that came meanwhile and joined it (0: none).
bool g_mainCloseRuns = false;
HWND g_mainCloseWindow = nullptr;
int g_mainCloseDepth = 0;
std::vector<std::function<void()>*> g_mainCloseQuestions;
const char* g_mainCloseEndedBy = nullptr;
int g_signalJoinedClose = 0;

void EndQuestionList(const std::vector<std::function<void()>*>& list) {
    const std::vector<std::function<void()>*> open = list;
    for (std::function<void()>* end : open)
        (*end)();
}

void EndOpenQuestions() {
    EndQuestionList(g_openQuestions);
}

// A signal whose close must not wait: every open question ends, and later ones are not asked.
void EndQuestions(int signo) {
    if (g_questionsEndedBy == 0) g_questionsEndedBy = signo;
    EndOpenQuestions();
}

// Queues fn on the UI loop (run by its next drain, whichever loop drains).
void QueueOnLoop(std::function<void()> fn) {
    {
        std::lock_guard lock(g_postedMutex);
        g_posted.push_back(std::move(fn));
    }
    PostMessage(g_helper, WM_NULL, 0, 0);  // wakes the UI loop
}

// The close of a main window whose X window is gone. It runs from the outermost loop with no
// box open, so that no window goes while a loop or a box of its own still runs: until then it
// waits (the loops end as they see the cause, the boxes were ended), and runs again when the
// last of them has returned.
void CloseUnasked() {
    if (!g_unaskedCause) return;  // (cleared for a test)
    if (g_loopDepth > 1 || !g_openQuestions.empty()) {
        g_unaskedClosePending = true;
        return;
    }
    g_unaskedClosePending = false;
    CWnd* main = AfxGetMainWnd();
    const HWND hwnd = main ? main->GetSafeHwnd() : nullptr;
    // (A close the window's user began has gone on once its question ended.)
    if (hwnd && IsWindow(hwnd)) ::SendMessage(hwnd, WM_CLOSE, 0, 0);
}

void EndSignalClose(int signo, HWND hwnd);

// A signal that does not wait for the answer of the close's question: the question's loops
// end (WM_QUIT, 128 + the signal) and the close goes on unanswered.
void ForceSignalClose(int signo) {
    std::fprintf(stderr, "tavo: signal %d: closing without waiting for the answer\n", signo);
    g_signalCloseForced = true;
    PostQuitMessage(128 + signo);
    EndQuestions(signo);
}

void CloseOnSignal(int signo) {
    CWnd* main = AfxGetMainWnd();
    const HWND hwnd = main ? main->GetSafeHwnd() : nullptr;
    if (g_signalCloseRuns && !g_signalCloseForced) {
        // The close of an earlier SIGINT waits on its question to the player: this signal
        // forces it.
        ForceSignalClose(signo);
        return;
    }
    if (g_signalCloseRuns || !hwnd || !IsWindow(hwnd)) {
        // No window to close (starting, or a box of its own loop before the frame), or a
        // forced close that has not ended: the signal's default action ends the process.
        std::fprintf(stderr, "tavo: signal %d: ending at once\n", signo);
        signal(signo, SIG_DFL);
        raise(signo);
        return;
    }
    if (signo != SIGINT && !g_openQuestions.empty()) {
        // A box was up before the signal (a report the program shows): it ends as cancelled,
        // and the close is queued once the last box has returned (~ScopedQuestion), so that no
        // window goes while a box it owns still runs or its caller still uses it.
        std::fprintf(stderr, "tavo: signal %d: ending the boxes first\n", signo);
        g_closeAfterQuestions = signo;
        EndQuestions(signo);
        return;
    }
    if (g_mainCloseRuns) {
        // The window's close runs already (its user's, or a box's going), asking its question:
        // the signal joins it instead of closing the window a second time. SIGINT leaves the
        // answer to the question; SIGTERM forces the close as a second signal does.
        g_signalCloseRuns = true;
        g_signalJoinedClose = signo;
        if (signo == SIGINT) {
            std::fprintf(stderr,
                         "tavo: signal %d: the close that runs waits for the answer to its "
                         "question\n",
                         signo);
            return;
        }
        ForceSignalClose(signo);
        return;
    }
    std::fprintf(stderr, "tavo: signal %d: closing the main window\n", signo);
    // SIGINT (Ctrl-C) closes as the window's close button does: a question before leaving
    // waits for its answer. SIGTERM does not ask: its question ends unanswered.
    g_signalCloseRuns = true;
    g_closingSignal = signo == SIGINT ? 0 : signo;
    if (signo != SIGINT) EndQuestions(signo);
    g_closeKeptBecause = nullptr;
    ::SendMessage(hwnd, WM_CLOSE, 0, 0);
    EndSignalClose(signo, hwnd);
}

// The end of a signal's close of the main window, its own or the one it joined.
void EndSignalClose(int signo, HWND hwnd) {
    // The window stays: the program kept it, or its user answered the close's question by
    // playing on (scripts/demo reads both lines by their common start).
    if (IsWindow(hwnd) && !g_signalCloseForced && !QuitReceived()) {
        if (g_closeKeptBecause) {
            std::fprintf(stderr,
                         "tavo: signal %d: the close was called off by the program (%s); the "
                         "program goes on\n",
                         signo, g_closeKeptBecause);
        } else {
            std::fprintf(stderr, "tavo: signal %d: the close was called off; the program goes on\n",
                         signo);
        }
    }
    g_closeKeptBecause = nullptr;
    g_closingSignal = 0;
    g_signalCloseRuns = false;
    g_signalCloseForced = false;
}

// GLib's signal source, in the toolkit's main context. The close is queued, not run inside the
// source's callback: GLib does not dispatch a source again while its callback runs, so a second
// signal during a question of the close would wait for the question.
void QueueClose(int signo) {
    QueueOnLoop([signo] { CloseOnSignal(signo); });
}

gboolean OnStopSignal(gpointer data) {
    QueueClose(GPOINTER_TO_INT(data));
    return G_SOURCE_CONTINUE;
}

}  // namespace

void TopLevelDestroyedFromOutside(HWND hwnd) {
    if (!IsWindow(hwnd)) return;
    CWnd* main = AfxGetMainWnd();
    if (!main || main->GetSafeHwnd() != hwnd) {
        // Another window (a dialog) closes as by its close button.
        PostMessage(hwnd, WM_CLOSE, 0, 0);
        return;
    }
    if (g_unaskedCause) return;
    // Nothing the close would ask could be shown on it, nor an answer be given: the program
    // closes without asking, as SIGTERM closes it.
    g_unaskedCause = "the main window was destroyed by another program";
    std::fprintf(stderr, "tavo: %s: closing without asking\n", g_unaskedCause);
    EndOpenQuestions();
    QueueOnLoop(CloseUnasked);
}

void CloseKeptByProgram(const char* why) {
    g_closeKeptBecause = why;
}

const char* CloseWithoutAskingCause() {
    return g_unaskedCause;
}

void CloseMainWindowOnSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signo : {SIGTERM, SIGINT}) {
        struct sigaction now {};
        if (sigaction(signo, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        g_unix_signal_add(signo, OnStopSignal, GINT_TO_POINTER(signo));
    }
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

namespace {
// A loop inside a signal's close that does not wait: the program asks its user something (a
// question before leaving), which nobody will answer. The loops end, the close goes on.
void EndSignalCloseAtQuestion() {
    if (!g_closingSignal) return;
    std::fprintf(stderr, "tavo: signal %d: the close asks a question; ending without it\n",
                 g_closingSignal);
    PostQuitMessage(128 + g_closingSignal);
    g_closingSignal = 0;
}
}  // namespace

bool QuestionGoesUnasked() {
    if (!IsUiThread() || g_questionsEndedBy == 0) return false;
    if (g_closingSignal) {
        // No loop of the question takes this WM_QUIT before the close goes on, and the main
        // window's end posts one of its own (0): the loops end with the signal's code, as if
        // the question's loop had taken it first.
        const int code = 128 + g_closingSignal;
        EndSignalCloseAtQuestion();
        if (!g_quit) g_quitCode = code;
        g_quit = true;
    }
    return true;
}

bool RunLoopUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    if (!IsUiThread()) return done();
    struct Depth {
        Depth() { ++g_loopDepth; }
        ~Depth() {
            // The outermost loop is back: a close that waited for this loop goes on.
            if (g_loopDepth-- == 2 && g_unaskedClosePending) QueueOnLoop(CloseUnasked);
        }
    } nesting;
    const int depth = g_loopDepth;
    EndSignalCloseAtQuestion();
    auto start = std::chrono::steady_clock::now();
    wxEventLoopBase* outer = wxEventLoopBase::GetActive();
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    Drain();
    // A loop inside the outermost one (a question, a dialog) ends once the main window's X
    // window is gone: nobody can answer it, and the close waits for it. A loop that the main
    // window's running close began ends once that close's questions were ended.
    const auto unwinds = [depth] {
        return (g_unaskedCause && depth > 1) ||
               (g_mainCloseEndedBy && g_mainCloseRuns && depth > g_mainCloseDepth);
    };
    while (!done() && !g_quit && !unwinds()) {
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
    g_questionsEndedBy = 0;
    g_closeAfterQuestions = 0;
    g_unaskedCause = nullptr;
    g_unaskedClosePending = false;
}

ScopedQuestion::ScopedQuestion(std::function<void()> end) : end_(std::move(end)) {
    g_openQuestions.push_back(&end_);
    if (g_mainCloseRuns) g_mainCloseQuestions.push_back(&end_);
}

ScopedQuestion::~ScopedQuestion() {
    std::erase(g_openQuestions, &end_);
    std::erase(g_mainCloseQuestions, &end_);
    if (g_openQuestions.empty() && g_closeAfterQuestions) {
        // Queued: it runs after the box's caller has returned to the loop.
        QueueClose(g_closeAfterQuestions);
        g_closeAfterQuestions = 0;
    }
    if (g_openQuestions.empty() && g_unaskedClosePending) QueueOnLoop(CloseUnasked);
}

int SignalEndsQuestions() {
    return g_questionsEndedBy;
}

ScopedMainWindowClose::ScopedMainWindowClose(HWND window) : outermost_(!g_mainCloseRuns) {
    if (!outermost_) return;
    g_mainCloseRuns = true;
    g_mainCloseWindow = window;
    g_mainCloseDepth = g_loopDepth;
    g_mainCloseEndedBy = nullptr;
    g_closeKeptBecause = nullptr;
}

ScopedMainWindowClose::~ScopedMainWindowClose() {
    if (!outermost_) return;
    g_mainCloseRuns = false;
    g_mainCloseEndedBy = nullptr;
    g_mainCloseQuestions.clear();
    if (const int signo = g_signalJoinedClose) {
        g_signalJoinedClose = 0;
        EndSignalClose(signo, g_mainCloseWindow);
    }
    g_mainCloseWindow = nullptr;
}

bool EndQuestionsOfClose(const char* why) {
    if (!IsUiThread() || !g_mainCloseRuns) return false;
    if (!g_mainCloseEndedBy) {
        g_mainCloseEndedBy = why ? why : "the close cannot wait";
        std::fprintf(stderr, "tavo: %s: the close goes on without waiting for its question\n",
                     g_mainCloseEndedBy);
    }
    EndQuestionList(g_mainCloseQuestions);
    return true;
}

const char* QuestionsOfCloseEndedBy() {
    return g_mainCloseRuns ? g_mainCloseEndedBy : nullptr;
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
