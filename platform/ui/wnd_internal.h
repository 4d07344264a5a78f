// Inside of the window machinery, shared by the platform/ui sources (never included above
// platform/): the UI thread, the per-window visible state and the wx peers of window classes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/afxwin.h"
#include "platform/ui/gdi_internal.h"
#include "platform/ui/text_internal.h"
#include "platform/ui/uithread.h"
#include "platform/ui/window_stack.h"
#include "platform/ui/wx_internal.h"

namespace tavo::ui {

// Starts the download library once (inet.cpp). Called on the UI thread as the UI starts: its
// first start loads the TLS library's configuration, which must never run on a download thread
// while the program is ending.
void InitInternetLibrary();

// Drops the BadWindow, BadDrawable, BadPixmap, BadGC and RENDER BadPicture errors on every
// resource this connection made (those come when another X client destroyed the window),
// which would end the process; and makes a lost connection to the X display end the program
// with a line naming the cause (xgone.cpp, xerrors.cpp).
// Called on the UI thread as the UI starts.
void DropErrorsOnGoneOwnResources();
void ReportLostDisplay();
// Makes every mouse and key event of the toolkit's widgets ask the window stack whether its
// window takes input now (TakesInput) before anything handles it (peer.cpp).
void FilterToolkitInput();

// Makes the widget of a window of a class (a button, an edit, ...) under the parent widget
// (nullptr for a top-level window). The widget's geometry is set afterwards from the window's.
using PeerFactory = std::function<wxWindow*(HWND hwnd, const CREATESTRUCT& cs, wxWindow* parent)>;

struct UiClass {
    std::string name;  // as registered (compared without case)
    ATOM atom = 0;
    UINT style = 0;               // CS_...
    WNDPROC classProc = nullptr;  // the class behaviour; nullptr: DefUiWindowProc
    PeerFactory makePeer;         // nullptr: a window painted through WM_PAINT
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};

// Registers a window class of visible windows. Its windows' procedure is CWnd::AfxWndProc,
// which hands messages to an attached CWnd (whose DefWindowProc reaches classProc) or else to
// classProc directly. A classProc passes what it does not handle to DefUiWindowProc.
ATOM RegisterUiClass(const UiClass& cls);
const UiClass* FindUiClass(LPCSTR nameOrAtom);

// The default behaviour of visible windows (painting, erasing, cursor, text, font, closing),
// then platform/win's DefWindowProc.
LRESULT DefUiWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

namespace xpeer {
struct Peer;
}
}  // namespace tavo::ui

struct _cairo_surface;  // cairo_surface_t, for the visible windows' present (peer.cpp)

namespace tavo::ui {

// What the UI layer knows of a window of a UI class. Lives from WM_NCCREATE to WM_NCDESTROY and
// is touched on the window's thread only (StateOf checks that in debug builds), except the
// fields marked "locked": those are written under StateMutex() (visible_internal.h) and read by
// other threads under it.
struct WndState {
    HWND hwnd = nullptr;
    DWORD thread = 0;              // the owner
    unsigned long long order = 0;  // creation order: siblings are listed in it (the z order)
    const UiClass* cls = nullptr;
    RECT rect{0, 0, 0, 0};  // locked. child: in the parent's client area; top-level: on screen
    bool topLevel = true;
    wxWindow* peer = nullptr;           // UI thread: the widget (a frame for a top-level window)
    wxWindow* client = nullptr;         // where children go and what WM_PAINT paints (may be peer)
    bool painted = true;                // the client shows the backing picture
    xpeer::Peer* xpeer = nullptr;       // other threads: the plain X window
    gdi::Surface backing;               // what WM_PAINT and GetDC draw into
    _cairo_surface* surface = nullptr;  // UI thread: cairo's view of the backing picture
    const void* surfacePixels = nullptr;  // the backing it was made over
    bool surfaceHoldsBacking = false;     // the backing's pixels are the surface's own
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    std::vector<RECT> invalid;  // locked: the update area
    bool erase = false;         // locked
    HFONT font = nullptr;
    HMENU menu = nullptr;
    HWND owner = nullptr;
    bool trackLeave = false;
    bool mouseInside = false;
    bool minimized = false;  // locked
    bool maximized = false;  // locked
    bool topMost = false;
    SIZE leastSize{0, 0};  // top-level: WM_GETMINMAXINFO's least size, as the toolkit was told
};

// Steps of a window's life, called by the window procedure: at WM_NCCREATE (makes the state and
// the widget; false when the window cannot exist on this thread, which fails its creation),
// after a successful WM_CREATE (WM_SIZE, showing) and after WM_NCDESTROY.
bool WindowCreating(HWND hwnd, const CREATESTRUCT* cs);
void WindowCreated(HWND hwnd);
void WindowGone(HWND hwnd);
// The painted widget of visible windows, for classes that draw through WM_PAINT themselves.
wxWindow* CreateCanvasPeer(HWND hwnd, wxWindow* parent);

// The state of a window of the calling thread (nullptr when it is none of ours). Debug builds
// stop the program when the window belongs to another thread.
WndState* StateOf(HWND hwnd);
// The owner of a top-level window (nullptr: none); any thread.
HWND OwnerOf(HWND hwnd);
// The widget under which a window's children go (nullptr: none).
wxWindow* ClientWidgetOf(HWND hwnd);

// Input from a widget: the message is sent to the window and the result returned (on the UI
// thread). Mouse positions in client coordinates; wheel positions on the screen.
LRESULT SendInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Mouse messages from a widget: capture, WM_SETCURSOR, WM_MOUSEACTIVATE and TME_LEAVE are
// handled here, then the message goes to the window under the mouse (or the capture).
void MouseFromWidget(HWND hwnd, UINT message, int x, int y, UINT keys, int wheelDelta = 0);
void MouseLeftWidget(HWND hwnd);
// A key pressed (WM_KEYDOWN) or released (WM_KEYUP) in a widget: posted with its virtual-key
// code to the focus window (the widget's window when none has the focus), where
// PreTranslateMessage sees it. FALSE for keys without a virtual-key code (left to wx).
bool KeyFromWidget(HWND hwnd, int wxKey, UINT message);
// Enter, Escape and Tab in a widget of the toolkit's own (an edit, a combo box; a rich edit in a
// dialog box) are posted to its window as WM_KEYDOWN, where the dialog or form view around it
// sees them (native_controls.cpp); other keys stay the widget's.
void PassDialogKeys(wxWindow* widget, HWND hwnd);

// Deletes the calling thread's stand-in GDI objects and DCs made by FromHandle; called when a
// thread's outermost loop has nothing left to do.
void DeleteTempObjects();

// Wakes the UI loop so that it drains its queue and paints.
void WakeUi();
// Queues fn on the UI loop: its next drain runs it, whichever loop drains (any thread).
void QueueOnUiLoop(std::function<void()> fn);
// The loops of RunLoopUntil running now on the UI thread: 1 is the outermost (the program's),
// more are a dialog's, a box's or a menu's inside it; 0 outside every loop.
int LoopDepth();

// A DC over a copy of the screen (the desktop window's DC).
HDC GetScreenDC();
// The pixels of a screen area as the display shows them now (0x00RRGGBB); false without one.
bool ReadScreen(const RECT& area, gdi::Surface& out);

// Paints every visible window of the calling thread that has an invalid area (WM_PAINT).
void PaintPending();
// Shows the backing picture of a window on its widget (after drawing).
void PresentBacking(HWND hwnd, const RECT& r);

// The wx text of a GBK string and back.
wxString ToWx(LPCSTR gbk);
std::string FromWx(const wxString& s);

// A window went: its menu bar and system menu go with it, as on Windows.
void MenusOfWindowGone(HWND hwnd, HMENU bar);
// The menu, among those being shown by TrackPopupMenu, that holds a command (owner-drawn
// items are measured through it).
HMENU TrackedMenuContaining(UINT id);

}  // namespace tavo::ui
