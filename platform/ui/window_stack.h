// The window stack: the one owner, on the UI thread, of the windows the program raises over its
// main window and of the close of that window. It knows which of those windows are up, in what
// order they stand, which loops run for them (modal windows' and menus'), what a modal window
// opening ends (menus, the mouse's capture), and how a close ends them (docs/platform-ui.md,
// "The window stack").
//
// The first part is what the program calls (the framework and the table client). The part
// marked "Inside platform/ui" is how the layer's own windows, loops and signals use the stack;
// nothing above platform/ calls it.
#pragma once

#include <functional>
#include <string>

#include "platform/win/types.h"

struct HWND__;

namespace tavo::ui {

// ---- The order of the top-level windows --------------------------------------------------

// Where a top-level window of the UI thread stands. The main window and the windows shown
// beside it (popups, the result dialog, a player's details) are kPlain: their user raises them
// over each other. A box that waits for an answer without a loop of its own (a count-down box)
// is kAnswer: it stays above every plain window. A window whose loop runs (a modal dialog, a
// message box) is kModal while the loop runs, set by the loop itself (ModalWindow below): it
// stands above all others, the last opened on top, and takes the keyboard as it opens; a window
// shown or focused by the program meanwhile does not take the keyboard from it.
enum class WindowRank { kPlain, kAnswer, kModal };
// kPlain or kAnswer (a window's loop alone makes it kModal: asked for here, nothing changes).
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
    // A close that cannot be refused came (CloseUnaskedBecause): a signal that waits for no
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

// Each of the three ways a close turns is set with why (a text that lives as long as the
// program, a literal) and read back by its ...Because() getter: why, or nullptr when the close
// did not turn that way.

// A close that cannot be refused came: the state becomes kUnasked (the first cause holds).
// False when the program quits already.
bool CloseUnasked(const char* why);
const char* CloseUnaskedBecause();
// The signal that made the close unasked (0: none did, or the close is not unasked).
int CloseUnaskedBecauseOfSignal();

// Withdraws the running close's questions, which calls that close off: the window stays (the
// hand ended under the question before leaving, so that the question no longer holds). The
// question's window leaves the screen at once and its loop ends; a window opened over it (a
// report, a message box) stays until it is answered, and the question's loop ends once that
// window's loop has returned. False when no close asks.
bool WithdrawCloseQuestions(const char* why);
// Why the running close's questions were withdrawn (nullptr: they were not, or none runs).
const char* CloseQuestionsWithdrawnBecause();

// Called by the main window's close when the program itself keeps the window, not its user's
// answer (leaving is not allowed now, the server keeps the player): a signal's close that
// leaves the window says so on standard error ("tavo: signal 2: the close was called off by
// the program (why); the program goes on"). A close that leaves the window without it was
// called off by its user ("tavo: signal 2: the close was called off; the program goes on").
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

// ==== Inside platform/ui =======================================================================
// The layer's windows, loops, input and signals ask the stack here (window_stack.cpp keeps the
// rules).

// -- The order --

// A top-level window of the UI thread stands on its owner's top-level window (a window made
// with a child window as its parent: on that child's top-level window); one without an owner of
// its own (made without a parent, or with the desktop as its parent: the table's popups) stands
// on the main window. It stays above the window it stands on, and belongs to it for the input.

// After a top-level window was raised: raises the windows that stand above it, then puts the
// ranked windows back above it (what waits for an answer, then the modal windows).
void RaiseAboveRaised(HWND__* window);
// Raises a shown top-level window above the others without taking the keyboard (the
// toolkit's raise would), then as RaiseAboveRaised.
void RaiseWindow(HWND__* window);
// Puts the ranked windows above the others, in their order.
void RestackWindows();
// A top-level window went: the stack forgets it.
void ForgetWindow(HWND__* window);

// -- Modal loops --

// Held by a modal loop for as long as it runs (CDialog::DoModal): from Begin, as its window is
// made, the window is kModal (on top, with the keyboard); as its window goes after the loop,
// the keyboard passes on (PassKeyboardOn). Begin first ends what the windows beneath were doing
// with the mouse, as Windows cancels it (WM_CANCELMODE): every open menu (MenuLoop below) goes
// off the screen, and the window holding the mouse's capture gets WM_CANCELMODE and loses the
// capture (WM_CAPTURECHANGED). So the modal window takes the next click and key at once.
class ModalWindow {
public:
    ModalWindow() = default;
    ~ModalWindow();
    ModalWindow(const ModalWindow&) = delete;
    ModalWindow& operator=(const ModalWindow&) = delete;
    void Begin(HWND__* window);

private:
    HWND__* window_ = nullptr;
};
// Whether a window with a loop of its own may be shown now; false (with a line on standard
// error that names it by what(), called only then) when nobody would answer it.
bool ModalMayShow(const std::function<std::string()>& what);

// -- Menus --

// Held by a popup menu's loop (TrackPopupMenu) for as long as it runs: a menu's loop is one of
// the stack's loops. It ends (Ended) when the window it belongs to (its owner) goes, when a
// modal window opens over it (ModalWindow::Begin, which calls takeOff to take the menu off the
// screen at once, before the modal window shows), and at a close that cannot be refused or the
// program's end. A menu ended so chooses nothing: TrackPopupMenu returns 0, as on Windows. Its
// end is no question's: a signal's close that ends only menus leaves the exit code at 0.
class MenuLoop {
public:
    MenuLoop(HWND__* owner, std::function<void()> takeOff);
    ~MenuLoop();
    MenuLoop(const MenuLoop&) = delete;
    MenuLoop& operator=(const MenuLoop&) = delete;
    bool Ended() const;

private:
    HWND__* owner_;
};

// -- Input and the keyboard --

// Which window takes the input:
// - While a modal loop's window is shown, only that window and what belongs to it (its
//   children, and the windows that stand above it: its popup menu, a dialog it opens) take the
//   mouse and the keyboard; a disabled window (or one in a disabled parent) takes none at any
//   time.
// - A modal window takes the keyboard as it opens, and keeps it: the activation of a window
//   beneath it, asked by the program or reported by the toolkit (a window manager gave that
//   window the keyboard), and the focus of that window's controls are refused.
// - A click gives the keyboard, as Windows' mouse activation does, whether or not a window
//   manager runs: a button pressed on a window that takes input activates its top-level window
//   (unless the window answers WM_MOUSEACTIVATE with MA_NOACTIVATE...; an active window whose
//   X keyboard went elsewhere takes it back), and the control clicked takes the focus (a
//   control of the layer on its WM_LBUTTONDOWN, one of the toolkit's own as it is clicked). The
//   painted windows' presses come from MouseFromWidget, those of the toolkit's own controls
//   from the top-level window's frame before the control sees them (peer.cpp). So a click on
//   the chat's input beneath the result dialog gives the chat's input the keys, not the dialog.
// - The keyboard's order: when the window that held the keyboard goes (hidden or destroyed), or
//   a popup menu that held it closes, the keyboard goes to the window now on top that waits for
//   an answer (the innermost modal window, then the answer windows, the last ranked first),
//   else to the plain window that last took the keyboard or was to take it (ActivationAsked),
//   else to the main window. When none of them takes input (the withdrawn question's window
//   went while its loop kept the main window disabled), the keyboard goes on by the same order
//   as soon as a window is enabled again. The X server's keyboard follows: the window given the
//   keyboard takes it, also where no window manager runs.

// Whether a window takes the mouse and the keyboard now (the rules above). Every path of input
// asks it: the painted windows' mouse and keys (input.cpp, peer.cpp), the toolkit's own widgets
// (the input filter, peer.cpp), activation and focus.
bool TakesInput(HWND__* window);
// Whether a window of the UI thread stands beneath the innermost shown modal window (not that
// window, nor one that belongs to it): it takes no input, and its activation and its controls'
// focus leave the keyboard with the modal window.
bool BeneathModal(HWND__* window);
// A click (key false) or a key reached a window that takes no input: the modal window comes to
// the front, and for a key takes the toolkit's keyboard back.
void InputRefused(bool key);
// A button (message: WM_LBUTTONDOWN...) went down on a window that takes input: the click gives
// the keyboard (WM_MOUSEACTIVATE, then the activation of its top-level window). True when the
// window's answer eats the click (MA_ACTIVATEANDEAT, MA_NOACTIVATEANDEAT).
bool MouseActivates(HWND__* window, UINT message);
// A top-level window was activated, or was to be while a modal window kept the keyboard.
void ActivationAsked(HWND__* window);
// The window that held the keyboard goes (hidden or destroyed); leaving nullptr: a popup menu,
// a window of the toolkit's own that held the X server's keyboard, closed (the menu's loop
// calls it as the menu's window has gone). The keyboard goes on by the keyboard's order.
void PassKeyboardOn(HWND__* leaving);
// A window was enabled: where the keyboard found no window to take it, it goes on now.
void WindowEnabled(HWND__* window);

// -- Loops and closes --

// A signal's close that cannot wait for an answer (SIGTERM, or a second signal while a close
// runs): what the signal's handler on the UI thread calls.
void CloseUnaskedBySignal(int signo);
// The X window of a top-level window of the UI thread was destroyed by another X client
// (peer.cpp): the main window closes without asking (CloseUnasked), another one gets a posted
// WM_CLOSE, as from its close button.
void TopLevelDestroyedFromOutside(HWND__* window);
// Whether the loop at depth must end now: an unasked close ends every loop inside the
// outermost; withdrawn questions end the loops the running close began.
bool LoopMustEnd(int depth);
// A loop ended because LoopMustEnd said so (the program's exit code may follow from it).
void LoopEndedByClose();
// The loops inside the outermost one have returned.
void LoopsReturned();
// The program's exit code for the first WM_QUIT's: 128 + the signal whose unasked close ended
// a question or kept one from showing, else the quit's own.
int ProgramExitCode(int quitCode);
void ClearWindowStackForTesting();

}  // namespace tavo::ui
