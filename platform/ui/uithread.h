// The UI thread: the thread that runs the wxWidgets loop and, from it, its platform/win message
// queue and timers. Programs start it through AfxWinMain; tests (and tools) through InitUi and
// RunLoopUntil from their main thread.
#pragma once

#include <functional>

#include "platform/ui/window_stack.h"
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
