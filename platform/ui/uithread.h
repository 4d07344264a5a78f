// The UI thread: the thread that runs the wxWidgets loop and, from it, its platform/win message
// queue and timers. Programs start it through AfxWinMain; tests (and tools) through InitUi and
// RunLoopUntil from their main thread.
#pragma once

#include <functional>

#include "platform/win/types.h"

struct HMENU__;
struct HWND__;

namespace tavo::ui {

// Makes the calling thread the UI thread: initialises wxWidgets (no command line needed) and
// hooks the thread's message queue into the wx loop. FALSE without a display. Once per process;
// later calls on the same thread return TRUE.
BOOL InitUi();
BOOL IsUiThread();
DWORD UiThreadId();

// Runs the UI loop (wx events, posted and sent messages, timers, painting) until done() is
// true, WM_QUIT arrives or timeoutMs pass; returns done(). On the UI thread only; may nest (a
// modal loop).
bool RunLoopUntil(const std::function<bool()>& done, DWORD timeoutMs = INFINITE);
// Handles what is waiting now (messages, painting, wx events) and returns.
void PumpPending();
// TRUE once WM_QUIT reached the UI loop; its exit code.
BOOL QuitReceived(int* exitCode = nullptr);
void ClearQuitForTesting();

// A question to the user with a loop of its own (a message box) while it is open: a signal's
// close that does not wait for answers (SIGTERM's, or a second signal forcing a Ctrl-C's close)
// ends it through `end`, as if the user had cancelled it.
class ScopedQuestion {
public:
    explicit ScopedQuestion(std::function<void()> end);
    ~ScopedQuestion();
    ScopedQuestion(const ScopedQuestion&) = delete;
    ScopedQuestion& operator=(const ScopedQuestion&) = delete;

private:
    std::function<void()> end_;
};
// The signal whose close ends every question (0: none has come): a question asked after it is
// not shown, so that the program ends instead of waiting for an answer nobody gives.
int SignalEndsQuestions();
// Asked before a question with a loop of its own (a modal dialog) is made: true when a signal's
// close has ended the questions, so that it is not made at all (nobody would answer it, and the
// log would tell of a box that never showed). A signal's close that runs now ends as if the
// question had been asked (WM_QUIT, 128 + the signal).
bool QuestionGoesUnasked();

// Held by the main window's close (its WM_CLOSE handler) for as long as it runs, as a local of
// the handler; a WM_CLOSE that comes meanwhile must not run a second close (the handler decides
// what it means). Only the outermost one held counts. While it is held:
// - a signal sends the window no WM_CLOSE of its own: SIGINT (Ctrl-C) leaves the close to the
//   answer of its question ("tavo: signal 2: the close that runs waits for the answer to its
//   question"; should the window stay, the line of a close called off follows, as for a
//   signal's own close); a second signal, or SIGTERM, forces it as a second signal forces a
//   signal's own close (the loops end with WM_QUIT, 128 + the signal, and it goes on
//   unanswered);
// - EndQuestionsOfClose ends the questions it asks.
class ScopedMainWindowClose {
public:
    explicit ScopedMainWindowClose(HWND__* window);
    ~ScopedMainWindowClose();
    ScopedMainWindowClose(const ScopedMainWindowClose&) = delete;
    ScopedMainWindowClose& operator=(const ScopedMainWindowClose&) = delete;

private:
    bool outermost_;
};
// Called by the main window's close when a close that cannot wait for an answer comes while it
// asks its question (the connection is lost): the loops the running close began (a modal
// dialog's, CDialog::DoModal then returns -1) return, the boxes it opened end as cancelled, and
// until it returns it shows no dialog or box (they answer as cancelled, unseen). why: a text
// that lives until the close returns, for standard error. False when no close runs.
bool EndQuestionsOfClose(const char* why);
// Why the running close's questions were ended (nullptr: they were not, or no close runs).
const char* QuestionsOfCloseEndedBy();

// Test hook of MessageBox: called with the box's text (GBK) on the UI thread, inside the box's
// own loop once the box shows; when it returns true the box ends as cancelled (IDCANCEL), else
// it stays for the user. A box answered by TAVO_MESSAGEBOX_ANSWER never shows. nullptr removes
// the hook.
using MessageBoxShownHook = bool (*)(const char* text, void* context);
void SetMessageBoxShownHookForTesting(MessageBoxShownHook hook, void* context);

// Test hook of TrackPopupMenu: the menu is laid out and drawn as for showing (owner-drawn
// items are measured and drawn through the owner), then this answers with the command chosen
// (0: none) instead of the user. nullptr shows menus again.
using PopupChooser = std::function<UINT(HMENU__* menu)>;
void SetPopupChooserForTesting(PopupChooser chooser);

// Test support: mouse input as the window's widget reports it (client coordinates of hwnd):
// capture, WM_MOUSEACTIVATE, WM_SETCURSOR and mouse-leave tracking apply, and the message is
// posted to the thread's queue as real input is. message: WM_MOUSEMOVE, WM_LBUTTONDOWN, ...
void SimulateMouseForTesting(HWND__* hwnd, UINT message, int x, int y, UINT keys);
void SimulateMouseLeaveForTesting(HWND__* hwnd);

// Makes SIGTERM and SIGINT close the program the way its user does: on the UI thread (GLib's
// signal source in the toolkit's main context; nothing runs inside the signal handler) a
// signal sends WM_CLOSE to the main window (AfxGetMainWnd).
// - SIGINT (Ctrl-C) is the close button: a question that the close asks before leaving waits
//   for its answer. A second signal while that close runs forces it: the question's loops end
//   with WM_QUIT (exit code 128 + the second signal) and the close goes on unanswered.
// - SIGTERM does not ask: a loop that its close runs ends at once with WM_QUIT (128 + the
//   signal), so that the close goes on unanswered and the program ends.
// A close without a question ends the program as the user's close does (exit code 0). A signal
// while a forced close runs, or one that finds no main window, ends the process by its default
// action. A signal the program's starter set to be ignored stays ignored. Once per process;
// AfxWinMain calls it.
void CloseMainWindowOnSignals();

// Called by the main window's close (WM_CLOSE) when the program itself keeps the window, not
// its user's answer (leaving is not allowed now, the server keeps the player), with why: a
// signal's close that leaves the window says so on standard error ("tavo: signal 2: the close
// was called off by the program (why); the program goes on"). A close that leaves the window
// without it was called off by its user ("tavo: signal 2: the close was called off; the program
// goes on"). why is a text that lives until the close returns (a literal).
void CloseKeptByProgram(const char* why);

// Why the program closes without asking its user, a text for its log: another X client
// destroyed the main window's X window (`xdotool windowclose`, a window manager's kill), so that
// nothing the close would ask can be shown. nullptr until then. It makes the main window close
// once every loop inside the outermost one has returned (they end at once: a question's or a
// dialog's) and every open box has ended as cancelled; no box is shown after it. The program
// then ends as its user's close ends it (exit code 0). The close reads it to ask nothing.
const char* CloseWithoutAskingCause();

// Called once as the connection to the X display is lost (the X server ended, or another client
// killed this program's connection: `xdotool windowkill`), with a line naming the cause, for the
// program's own log; the layer writes the line to standard error too, and the program ends with
// 1 (nothing of the user interface can go on). nullptr: none. Any thread may lose it: the report
// must not wait for the UI thread.
using DisplayLostReport = void (*)(const char* line);
void SetDisplayLostReport(DisplayLostReport report);

// The toolkit's X connection (an Xlib Display*) for tests that make requests on it, on the UI
// thread; nullptr without one.
void* ToolkitXDisplayForTesting();

// Runs fn on the UI thread and returns when it is done (directly when called there). Messages
// sent to the calling thread are handled while it waits.
void RunOnUiThread(const std::function<void()>& fn);
// Queues fn to the UI thread and returns at once.
void PostToUiThread(std::function<void()> fn);

}  // namespace tavo::ui
