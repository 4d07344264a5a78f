// The window stack: the one owner, on the UI thread, of the windows the program raises over its
// main window and of the close of that window. It knows which of those windows are up, in what
// order they stand, which loops run for them, and how a close ends them (docs/platform-ui.md,
// "The window stack").
#pragma once

#include "platform/win/types.h"

struct HWND__;

namespace tavo::ui {

// ---- The order of the top-level windows --------------------------------------------------

// Where a top-level window of the UI thread stands. The main window and the windows shown
// beside it (popups, the result dialog, a player's details) are kPlain: their user raises them
// over each other. A box that waits for an answer without a loop of its own (a count-down box)
// is kAnswer: it stays above every plain window. A window whose loop runs (a modal dialog, a
// message box) is kModal while the loop runs, set by the loop itself: it stands above all
// others, the last opened on top, and takes the keyboard as it opens; a window shown or
// focused by the program meanwhile does not take the keyboard from it (its user's click does).
enum class WindowRank { kPlain, kAnswer, kModal };
void SetWindowRank(HWND__* window, WindowRank rank);

// ---- The close of the main window ----------------------------------------------------------

// What the close of the main window is doing. kUnasked and kQuitting stay until the program
// ends (ClearQuitForTesting resets them for the next test).
enum class CloseState {
    // No close of the main window runs.
    kNone,
    // It runs and may ask its player (a question before leaving, a box); a further close that
    // can be refused waits for the answer.
    kAsking,
    // A close that cannot be refused came (UnaskedCloseCause): a signal that waits for no
    // answer, the main window destroyed by another program, the connection to the server lost.
    // Every loop inside the program's own ends at once, message boxes and reports included,
    // and no window that would wait for an answer is shown any more. The running close goes on
    // without asking; when none runs, one is begun once those loops have returned.
    kUnasked,
    // The program ends without its close (WM_QUIT: the hall is gone): every loop ends, and a
    // close that runs sends nothing more.
    kQuitting,
};
CloseState GetCloseState();

// Held by the main window's close (its WM_CLOSE handler) for as long as it runs, as a local of
// the handler. Nested(): a close of the main window runs already (this WM_CLOSE came while it
// asked): the handler must not run a second close; it decides what the further close means (a
// close that cannot be refused calls CloseUnasked, one that can waits for the answer).
class MainWindowClose {
public:
    explicit MainWindowClose(HWND__* window);
    ~MainWindowClose();
    MainWindowClose(const MainWindowClose&) = delete;
    MainWindowClose& operator=(const MainWindowClose&) = delete;
    bool Nested() const { return nested_; }

private:
    bool nested_;
};

// A close that cannot be refused came, with why (a text that lives as long as the program, a
// literal): the state becomes kUnasked (the first cause holds). False when the program quits
// already.
bool CloseUnasked(const char* why);
// Why the close goes on without asking (nullptr: it does not).
const char* UnaskedCloseCause();
// The signal that made the close unasked (0: none did).
int UnaskedCloseSignal();

// Ends the loops of the running close's questions without an answer, which calls that close
// off: the window stays (the hand ended under the question before leaving, so that the question
// no longer holds). why: a literal, for the log. False when no close asks.
bool WithdrawCloseQuestions(const char* why);
// Why the running close's questions were withdrawn (nullptr: they were not, or none runs).
const char* CloseQuestionsWithdrawnBy();

// Called by the main window's close when the program itself keeps the window, not its user's
// answer (leaving is not allowed now, the server keeps the player), with why: a signal's close
// that leaves the window says so on standard error ("tavo: signal 2: the close was called off
// by the program (why); the program goes on"). A close that leaves the window without it was
// called off by its user ("tavo: signal 2: the close was called off; the program goes on").
// why is a literal.
void CloseKeptByProgram(const char* why);
// Why the program keeps the window through the running close (nullptr: it does not).
const char* CloseKeptBecause();

// Makes SIGTERM and SIGINT close the program the way its user does: on the UI thread (GLib's
// signal source in the toolkit's main context; nothing runs inside the signal handler).
// - SIGINT (Ctrl-C) is the close button: WM_CLOSE to the main window, whose question before
//   leaving waits for its answer; a SIGINT while the close runs joins it ("tavo: signal 2: the
//   close that runs waits for the answer to its question").
// - SIGTERM, or a second signal while a close runs, cannot be refused (CloseUnasked): the
//   close goes on without asking, and the program ends with 128 + the signal when it ended a
//   question or kept one from showing, else with 0.
// A signal while an unasked close runs, or one that finds no main window, ends the process by
// its default action. A signal the program's starter set to be ignored stays ignored. Once per
// process; AfxWinMain calls it.
void CloseMainWindowOnSignals();

}  // namespace tavo::ui
