// The window stack: the order of the UI thread's top-level windows (plain, waiting for an answer,
// modal; each above the window it stands on), which of them takes the input and where the
// keyboard goes as they go, the modal loops that run for them, the menus' loops and the mouse's
// capture (which a modal window opening ends), and the close of the main window in its named
// states, with the signals and the other closes that cannot be refused.
#include "platform/ui/window_stack.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/ui/visible_internal.h"

namespace tavo::ui {

namespace {

// A modal loop's window, and the depth its loop runs at (LoopDepth).
struct Modal {
    HWND window;
    int depth;
};

// What the stack knows. UI thread only.
struct Stack {
    // --- the order ---
    std::vector<HWND> answers;  // kAnswer windows, the first raised first
    std::vector<Modal> modals;  // the modal loops running, the outermost first
    int restacking = 0;         // a restack runs (raising reports activations)

    // --- the menus ---
    // The popup menus' loops running, the outermost first; ended: by a modal window opened
    // over them.
    struct OpenMenu {
        const MenuLoop* loop;
        std::function<void()> takeOff;
        bool ended;
    };
    std::vector<OpenMenu> menus;

    // --- the keyboard ---
    // Top-level windows in the order they last took the keyboard or were to take it (shown or
    // activated while a modal window kept it), the latest last.
    std::vector<HWND> activations;

    // --- the close ---
    CloseState state = CloseState::kNone;
    int closeHolds = 0;   // MainWindowClose objects held (1: one close; more: nested ones)
    int signalSends = 0;  // a signal's WM_CLOSE is being handled by the main window
    HWND closeWindow = nullptr;
    int closeDepth = 0;                 // the loop depth the running close began at
    const char* withdrawnBy = nullptr;  // the running close's questions were withdrawn
    const char* keptBecause = nullptr;  // the program kept the window through the running close
    int joinedSignal = 0;               // a SIGINT whose close runs (its own or the one it joined)
    const char* unaskedCause = nullptr;
    int unaskedSignal = 0;
    bool signalEndedQuestion = false;  // the unasked signal ended a question or kept one away
    bool beginPending = false;         // an unasked close waits for the loops to return
};

Stack& S() {
    static Stack stack;
    return stack;
}

const char kSignalCause[] = "a signal closes the program without asking";

bool Closing() {
    return S().closeHolds > 0 || S().signalSends > 0;
}

// The UI thread's main window (nullptr: none).
HWND MainWindow() {
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

// ---- the order ----

// Raises a shown top-level window above the others without activating it. (The toolkit's own
// raise presents the window, which focuses it: raising two windows in order made them take the
// focus from each other, each activation raising the other again.)
void RaiseOne(HWND w) {
    WndState* st = StateOf(w);
    if (!st || !st->topLevel || !IsWindowVisible(w)) return;
    if (st->peer) {
        if (GtkWidget* widget = st->peer->GetHandle()) {
            if (GdkWindow* window = gtk_widget_get_window(widget)) gdk_window_raise(window);
        }
    }
    xpeer::Raise(*st);
}

// The window a top-level window of the UI thread stays above (nullptr: none): its owner's
// top-level window. A window made with a child window as its parent (a dialog of the table
// view) is owned by that child's top-level window, as on Windows. A window without an owner of
// its own (made without a parent, or with the desktop as its parent: the popups of the table)
// stays above the main window: the main window is the bottom of the program's windows, and
// raising it never covers them. The one place of this rule: the order (RaiseOwnedWindows) and
// the input (BelongsTo) both ask it.
HWND StandsAbove(HWND w) {
    const HWND owner = OwnerOf(w);
    if (owner && owner != GetDesktopWindow()) return TopLevelOf(owner);
    const HWND mainWindow = MainWindow();
    return mainWindow != w && IsWindow(mainWindow) ? mainWindow : nullptr;
}

// Owned windows stay above their owner without a window manager too: a raised window's shown
// owned windows (and theirs) are raised after it.
void RaiseOwnedWindows(HWND owner, int depth = 0) {
    if (depth > 8) return;
    for (HWND w : TopLevelWindows()) {
        if (w == owner || StandsAbove(w) != owner || !IsWindowVisible(w) ||
            GetWindowThreadProcessId(w, nullptr) != GetCurrentThreadId())
            continue;
        RaiseOne(w);
        RaiseOwnedWindows(w, depth + 1);
    }
}

// The shown window whose modal loop runs innermost (nullptr: none), but `except`. A modal
// window not shown (being made, or the withdrawn question's) holds nothing.
HWND TopModal(HWND except = nullptr) {
    for (auto it = S().modals.rbegin(); it != S().modals.rend(); ++it)
        if (it->window != except && IsWindow(it->window) && IsWindowVisible(it->window))
            return it->window;
    return nullptr;
}

// Whether a window belongs to top: it is a child of top or of a window that stands above top,
// or such a window itself (top's popup menu, a dialog it opens).
bool BelongsTo(HWND hwnd, HWND top) {
    int depth = 0;
    for (HWND h = TopLevelOf(hwnd); h && depth < 16; h = StandsAbove(h), ++depth)
        if (h == top) return true;
    return false;
}

}  // namespace

bool BeneathModal(HWND hwnd) {
    if (!hwnd || !IsUiThread() || GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId())
        return false;
    const HWND top = TopModal();
    return top && !BelongsTo(hwnd, top);
}

void RestackWindows() {
    if (!IsUiThread() || S().restacking) return;
    ++S().restacking;
    // Each raised after the windows it must stand above: what waits for an answer, then the
    // modal windows from the outermost loop in, each with the windows it owns.
    for (HWND w : std::vector<HWND>(S().answers))
        RaiseOne(w);
    for (const Modal& m : std::vector<Modal>(S().modals)) {
        RaiseOne(m.window);
        RaiseOwnedWindows(m.window);
    }
    --S().restacking;
}

void RaiseAboveRaised(HWND hwnd) {
    RaiseOwnedWindows(hwnd);
    RestackWindows();
}

void RaiseWindow(HWND hwnd) {
    if (!IsUiThread()) return;
    RaiseOne(hwnd);
    RaiseAboveRaised(hwnd);
}

bool TakesInput(HWND hwnd) {
    if (!IsWindow(hwnd)) return false;
    for (HWND h = hwnd; h; h = IsChildStyle(h) ? GetParent(h) : nullptr) {
        if (GetWindowLong(h, GWL_STYLE) & WS_DISABLED) return false;
    }
    return !BeneathModal(hwnd);
}

void InputRefused(bool key) {
    const HWND top = TopModal();
    if (!top) return;  // a disabled window's: nothing comes to the front
    RestackWindows();
    // A key reaches a window beneath only when the toolkit's keyboard went there (a window
    // manager gave it on a click): the modal window takes it back for the next key.
    if (WndState* st = StateOf(top); key && st && st->peer) st->peer->Raise();
}

void SetWindowRank(HWND window, WindowRank rank) {
    if (!IsUiThread() || !IsWindow(window) || rank == WindowRank::kModal) return;
    std::erase(S().answers, window);
    if (rank == WindowRank::kAnswer) S().answers.push_back(window);
    RestackWindows();
}

void ForgetWindow(HWND window) {
    if (!IsUiThread()) return;
    std::erase(S().answers, window);
    std::erase_if(S().modals, [window](const Modal& m) { return m.window == window; });
    std::erase(S().activations, window);
}

void ActivationAsked(HWND window) {
    if (!IsUiThread() || !window || TopLevelOf(window) != window) return;
    std::erase(S().activations, window);
    S().activations.push_back(window);
}

namespace {

// The active window takes the X server's keyboard (again): it went elsewhere without the
// program's knowing (to the root with a menu's window; nowhere a window manager would mend).
void TakeXKeyboard(HWND active) {
    if (WndState* st = StateOf(active); st && st->peer) st->peer->Raise();
    RaiseAboveRaised(active);
}

}  // namespace

bool MouseActivates(HWND hwnd, UINT message) {
    const HWND top = TopLevelOf(hwnd);
    if (!IsChildStyle(hwnd) && top == GetActiveWindow()) return false;
    const LRESULT answer = SendMessage(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                       MAKELPARAM(HTCLIENT, message));
    if (answer != MA_NOACTIVATE && answer != MA_NOACTIVATEANDEAT && IsWindow(top)) {
        if (top != GetActiveWindow()) {
            SetActiveWindow(top);
        } else if (WndState* st = StateOf(top); st && st->peer) {
            // Active in the program, not in the toolkit: the X keyboard is elsewhere.
            if (auto* frame = dynamic_cast<wxTopLevelWindow*>(st->peer);
                frame && !frame->IsActive())
                TakeXKeyboard(top);
        }
    }
    return answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
}

void PassKeyboardOn(HWND leaving) {
    if (!IsUiThread() || GetCloseState() == CloseState::kQuitting) return;
    const HWND mainWindow = MainWindow();
    // The main window going ends the program's windows with it.
    if (leaving && leaving == mainWindow) return;
    const auto takes = [leaving](HWND w) {
        return w && w != leaving && IsWindow(w) && IsWindowVisible(w) && TakesInput(w) &&
               GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId();
    };
    // What waits for an answer: the innermost modal window, then the answer windows, the last
    // ranked first; then the plain window the player used last; then the main window.
    HWND next = TopModal(leaving);
    for (auto it = S().answers.rbegin(); !next && it != S().answers.rend(); ++it)
        if (takes(*it)) next = *it;
    for (auto it = S().activations.rbegin(); !next && it != S().activations.rend(); ++it)
        if (takes(*it)) next = *it;
    if (!next && takes(mainWindow)) next = mainWindow;
    if (!next) return;  // none takes input now: WindowEnabled passes the keyboard on later
    if (next != GetActiveWindow()) {
        SetActiveWindow(next);
        return;
    }
    // The window that keeps the keyboard in the program (a menu over it closed) takes the X
    // server's keyboard back, which went to the menu's window and with it to the screen's root.
    TakeXKeyboard(next);
}

void WindowEnabled(HWND window) {
    if (!IsUiThread() || GetActiveWindow() || !IsWindowVisible(window) ||
        GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId())
        return;
    PassKeyboardOn(nullptr);
}

namespace {

// A modal window opens: the windows beneath it stop what they were doing with the mouse, as
// Windows cancels it (WM_CANCELMODE). Every open menu goes off the screen, the innermost first
// (its grab would keep the clicks and keys from the modal window; its loop ends once the modal
// loop inside it has returned), then the window holding the capture is told and loses it (its
// capture would take the modal window's clicks, and its release would never come).
void CancelMouseModes() {
    for (std::size_t i = S().menus.size(); i-- > 0;) {
        if (i >= S().menus.size() || S().menus[i].ended) continue;
        S().menus[i].ended = true;
        if (const std::function<void()> takeOff = S().menus[i].takeOff) takeOff();
    }
    if (const HWND holder = GetCapture()) {
        ::SendMessage(holder, WM_CANCELMODE, 0, 0);
        if (GetCapture() == holder) ReleaseCapture();
    }
}

}  // namespace

MenuLoop::MenuLoop(HWND owner, std::function<void()> takeOff) : owner_(owner) {
    S().menus.push_back(Stack::OpenMenu{this, std::move(takeOff), false});
}

MenuLoop::~MenuLoop() {
    std::erase_if(S().menus, [this](const Stack::OpenMenu& m) { return m.loop == this; });
    // The last menu's window held the X server's keyboard and left it at the screen's root: the
    // keyboard passes on by the stack's order.
    if (S().menus.empty()) PassKeyboardOn(nullptr);
}

bool MenuLoop::Ended() const {
    // Its window went, or nobody is left to choose: a close that cannot be refused, the end.
    const CloseState state = GetCloseState();
    if ((owner_ && !IsWindow(owner_)) || state == CloseState::kUnasked ||
        state == CloseState::kQuitting)
        return true;
    for (const Stack::OpenMenu& m : S().menus)
        if (m.loop == this) return m.ended;
    return true;
}

void ModalWindow::Begin(HWND window) {
    if (!IsUiThread() || !IsWindow(window) || window_) return;
    CancelMouseModes();
    window_ = window;
    std::erase(S().answers, window);
    S().modals.push_back(Modal{window, LoopDepth() + 1});  // the loop it runs next
    RestackWindows();
}

ModalWindow::~ModalWindow() {
    if (!window_) return;
    std::erase_if(S().modals, [this](const Modal& m) { return m.window == window_; });
}

// ---- the close ----

namespace {

void EndSignalClose(int signo, HWND hwnd);

// Begins the unasked close once every loop inside the program's own has returned, so that no
// window goes while a loop or box of its own still runs (they end as they see the state).
void BeginUnaskedClose() {
    if (!S().beginPending || LoopDepth() > 1) return;  // LoopsReturned queues it again
    S().beginPending = false;
    if (Closing() || GetCloseState() != CloseState::kUnasked) return;
    const HWND hwnd = MainWindow();
    if (hwnd && IsWindow(hwnd)) ::SendMessage(hwnd, WM_CLOSE, 0, 0);
}

void CloseOnSignal(int signo) {
    Stack& s = S();
    const HWND hwnd = MainWindow();
    const CloseState state = GetCloseState();
    if (state == CloseState::kUnasked || state == CloseState::kQuitting || !hwnd ||
        !IsWindow(hwnd)) {
        // An unasked close that has not ended, the program quitting, or no window to close
        // (starting, or a box of its own loop before the frame): the signal's default action
        // ends the process.
        std::fprintf(stderr, "tavo: signal %d: ending at once\n", signo);
        signal(signo, SIG_DFL);
        raise(signo);
        return;
    }
    if (state == CloseState::kAsking) {
        if (signo == SIGINT && !s.joinedSignal) {
            // The window's close runs already (its user's, or a box's going), asking its
            // question: Ctrl-C joins it and leaves the close to the answer.
            s.joinedSignal = signo;
            std::fprintf(stderr,
                         "tavo: signal %d: the close that runs waits for the answer to its "
                         "question\n",
                         signo);
            return;
        }
        // A second signal, or SIGTERM: the close cannot wait for the answer.
        std::fprintf(stderr, "tavo: signal %d: closing without waiting for the answer\n", signo);
        CloseUnaskedBySignal(signo);
        return;
    }
    std::fprintf(stderr, "tavo: signal %d: closing the main window\n", signo);
    if (signo != SIGINT) {
        // SIGTERM does not ask: the loops up now end, and the close then goes on unasked.
        CloseUnaskedBySignal(signo);
        return;
    }
    // SIGINT (Ctrl-C) closes as the window's close button does: a question before leaving
    // waits for its answer.
    s.joinedSignal = signo;
    s.keptBecause = nullptr;
    ++s.signalSends;
    if (s.state == CloseState::kNone) s.state = CloseState::kAsking;
    ::SendMessage(hwnd, WM_CLOSE, 0, 0);
    --s.signalSends;
    if (s.state == CloseState::kAsking && !Closing()) s.state = CloseState::kNone;
    if (s.joinedSignal) EndSignalClose(std::exchange(s.joinedSignal, 0), hwnd);
    s.keptBecause = nullptr;
}

// The end of a Ctrl-C's close that left the window: the program kept it, or its user answered
// the close's question by playing on (scripts/demo reads both lines by their common start).
void EndSignalClose(int signo, HWND hwnd) {
    if (!IsWindow(hwnd) || GetCloseState() == CloseState::kUnasked ||
        GetCloseState() == CloseState::kQuitting)
        return;
    if (S().keptBecause) {
        std::fprintf(stderr,
                     "tavo: signal %d: the close was called off by the program (%s); the "
                     "program goes on\n",
                     signo, S().keptBecause);
    } else {
        std::fprintf(stderr, "tavo: signal %d: the close was called off; the program goes on\n",
                     signo);
    }
}

// GLib's signal source, in the toolkit's main context. The close is queued, not run inside the
// source's callback: GLib does not dispatch a source again while its callback runs, so a second
// signal during a question of the close would wait for the question.
gboolean OnStopSignal(gpointer data) {
    const int signo = GPOINTER_TO_INT(data);
    QueueOnUiLoop([signo] { CloseOnSignal(signo); });
    return G_SOURCE_CONTINUE;
}

}  // namespace

CloseState GetCloseState() {
    if (QuitReceived()) return CloseState::kQuitting;
    return S().state;
}

MainWindowClose::MainWindowClose(HWND window) : nested_(S().closeHolds > 0) {
    Stack& s = S();
    ++s.closeHolds;
    if (nested_) return;
    s.closeWindow = window;
    s.closeDepth = LoopDepth();
    s.withdrawnBy = nullptr;
    if (!s.signalSends) s.keptBecause = nullptr;
    if (s.state == CloseState::kNone) s.state = CloseState::kAsking;
}

MainWindowClose::~MainWindowClose() {
    Stack& s = S();
    --s.closeHolds;
    if (nested_) return;
    s.withdrawnBy = nullptr;
    if (s.state == CloseState::kAsking && !s.signalSends) s.state = CloseState::kNone;
    // A Ctrl-C that joined this close (not one whose own WM_CLOSE this is: that one ends as
    // its send returns).
    if (s.joinedSignal && !s.signalSends)
        EndSignalClose(std::exchange(s.joinedSignal, 0), s.closeWindow);
    if (!s.signalSends) s.keptBecause = nullptr;
    s.closeWindow = nullptr;
}

namespace {

// The state becomes kUnasked for why (the first cause holds), with the signal that made it so.
bool Unasked(const char* why, int signo) {
    Stack& s = S();
    if (!IsUiThread() || GetCloseState() == CloseState::kQuitting) return false;
    if (s.state != CloseState::kUnasked) {
        s.state = CloseState::kUnasked;
        s.unaskedCause = why ? why : "the close cannot wait";
        s.unaskedSignal = signo;
    }
    // Every loop inside the program's own looks at its condition again, and ends.
    WakeUi();
    if (!Closing() && !s.beginPending) {
        s.beginPending = true;
        QueueOnUiLoop(BeginUnaskedClose);
    }
    return true;
}

}  // namespace

void CloseUnaskedBySignal(int signo) {
    Unasked(kSignalCause, signo);
}

bool CloseUnasked(const char* why) {
    return Unasked(why, 0);
}

const char* CloseUnaskedBecause() {
    return S().state == CloseState::kUnasked ? S().unaskedCause : nullptr;
}

int CloseUnaskedBecauseOfSignal() {
    return S().state == CloseState::kUnasked ? S().unaskedSignal : 0;
}

bool WithdrawCloseQuestions(const char* why) {
    Stack& s = S();
    if (!IsUiThread() || s.closeHolds == 0 || GetCloseState() != CloseState::kAsking) return false;
    if (!s.withdrawnBy) s.withdrawnBy = why ? why : "the question no longer holds";
    // The question no longer holds: its window leaves the screen at once, also while a window
    // opened over it (a report) keeps its loop from ending until that window is answered.
    for (const Modal& m : std::vector<Modal>(s.modals))
        if (m.depth == s.closeDepth + 1 && IsWindowVisible(m.window)) ShowWindow(m.window, SW_HIDE);
    WakeUi();
    return true;
}

const char* CloseQuestionsWithdrawnBecause() {
    return S().closeHolds > 0 ? S().withdrawnBy : nullptr;
}

void CloseKeptByProgram(const char* why) {
    S().keptBecause = why;
}

const char* CloseKeptBecause() {
    return Closing() ? S().keptBecause : nullptr;
}

namespace {

// Why a loop at depth (1: the program's own) may not run: it is a loop the running close
// began (its question), and the close's questions were withdrawn (nullptr: it may run). A loop
// inside the question's (a report opened over it) runs until it is answered.
const char* WithdrawnAt(int depth) {
    const Stack& s = S();
    return s.withdrawnBy && s.closeHolds > 0 && depth == s.closeDepth + 1 ? s.withdrawnBy : nullptr;
}

}  // namespace

bool LoopMustEnd(int depth) {
    if (S().state == CloseState::kUnasked && depth > 1) return true;
    return WithdrawnAt(depth) != nullptr;
}

void LoopEndedByClose() {
    Stack& s = S();
    if (s.state == CloseState::kUnasked && s.unaskedSignal) s.signalEndedQuestion = true;
}

void LoopsReturned() {
    if (S().beginPending) QueueOnUiLoop(BeginUnaskedClose);
}

namespace {

// What a line of the terminal names, its start where it is long (a box's whole text).
std::string Shortened(const std::string& what) {
    constexpr std::size_t kMostCharacters = 60;
    const std::u32string characters = text::Utf8ToUtf32(what);
    if (characters.size() <= kMostCharacters) return what;
    return text::Utf32ToUtf8(characters.substr(0, kMostCharacters)) + "...";
}

}  // namespace

bool ModalMayShow(const std::function<std::string()>& what) {
    Stack& s = S();
    const CloseState state = GetCloseState();
    const char* why = nullptr;
    if (state == CloseState::kUnasked) {
        why = s.unaskedCause;
        if (s.unaskedSignal) s.signalEndedQuestion = true;
    } else if (state == CloseState::kQuitting) {
        why = "the program ends";
    } else {
        why = WithdrawnAt(LoopDepth() + 1);  // the loop it would run
    }
    if (!why) return true;
    if (s.unaskedSignal && state == CloseState::kUnasked) {
        std::fprintf(stderr, "tavo: signal %d: %s is not shown\n", s.unaskedSignal,
                     Shortened(what()).c_str());
    } else {
        std::fprintf(stderr, "tavo: %s: %s is not shown\n", why, Shortened(what()).c_str());
    }
    return false;
}

int ProgramExitCode(int quitCode) {
    const Stack& s = S();
    return s.signalEndedQuestion && s.unaskedSignal ? 128 + s.unaskedSignal : quitCode;
}

void TopLevelDestroyedFromOutside(HWND hwnd) {
    if (!IsWindow(hwnd)) return;
    if (MainWindow() != hwnd) {
        // Another window (a dialog) closes as by its close button.
        PostMessage(hwnd, WM_CLOSE, 0, 0);
        return;
    }
    if (CloseUnaskedBecause()) return;
    // Nothing the close would ask could be shown on it, nor an answer be given: the program
    // closes without asking, as SIGTERM closes it.
    static const char kCause[] = "the main window was destroyed by another program";
    std::fprintf(stderr, "tavo: %s: closing without asking\n", kCause);
    CloseUnasked(kCause);
}

void ClearWindowStackForTesting() {
    Stack& s = S();
    const std::vector<HWND> answers = s.answers, activations = s.activations;
    const std::vector<Modal> modals = s.modals;
    std::vector<Stack::OpenMenu> menus = std::move(s.menus);
    s = Stack{};
    s.answers = answers;
    s.modals = modals;
    s.menus = std::move(menus);
    s.activations = activations;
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

}  // namespace tavo::ui
