// Inside of the visible windows, shared by the files that build them: visible.cpp (the state
// table, thread affinity, creation and destruction, default behaviour), peer.cpp (the toolkit's
// widgets on the UI thread), xpeer.cpp (plain X windows on other threads), geometry.cpp
// (showing, moving, relations, activation), input.cpp (mouse, keys, focus, capture) and
// paint.cpp (update areas, painting, DCs).
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "platform/ui/wnd_internal.h"

namespace tavo::ui {

// --- thread affinity (the table of cross-thread calls is in docs/platform-ui.md) ---------------

DWORD ThreadOf(HWND hwnd);
// Runs fn on the thread that owns the window: at once when that is the caller, else as a message
// sent to the window (the owner runs it in its message loop; the caller handles the messages
// sent to it meanwhile). False when the window or its thread is gone.
bool RunOnWindowThread(HWND hwnd, const std::function<void()>& fn);
// The message that carries such a call (handled first by CWnd::AfxWndProc).
constexpr UINT kRunOnOwner = WM_APP + 0x3F02;
// f() on the window's thread; its default value when the window or its thread is gone.
template <class F>
auto OnOwner(HWND hwnd, F f) -> decltype(f()) {
    if (ThreadOf(hwnd) == GetCurrentThreadId() || !IsWindow(hwnd)) return f();
    decltype(f()) result{};
    RunOnWindowThread(hwnd, [&] { result = f(); });
    return result;
}
// A call that cannot reach another thread's window fails: ERROR_ACCESS_DENIED and a log line.
void RefuseCrossThread(const char* call, HWND hwnd);

// Guards the state table, the fields that other threads read (geometry) and the update areas.
// Never held while a window procedure or the toolkit runs.
std::mutex& StateMutex();

// Runs f on a window's state under the lock, from any thread; f touches only the locked fields
// (and must not call out). False when the window has no state.
bool Locked(HWND hwnd, const std::function<void(WndState&)>& f);

// A copy of a window's geometry made under the state lock; any thread may ask.
struct Geometry {
    RECT rect{0, 0, 0, 0};  // child: in the parent's client area; top-level: on the screen
    bool topLevel = true;
    bool minimized = false;
    bool maximized = false;
};
bool GeometryOf(HWND hwnd, Geometry& out);
// Sets a window's rectangle (on its thread) under the lock.
void SetStateRect(WndState& st, const RECT& r);
RECT ClientRectOf(const WndState& st);

bool IsChildStyle(HWND hwnd);
HWND TopLevelOf(HWND hwnd);
// The child windows in creation order (the z order of siblings); any thread.
std::vector<HWND> ChildrenOf(HWND parent);
// Every window of a UI class on the calling thread, in creation order.
std::vector<HWND> WindowsOfThisThread();
// Every top-level window of a UI class, in creation order; any thread.
std::vector<HWND> TopLevelWindows();
// Sets a window's minimized and maximized state (on its thread) under the lock.
void SetMinMax(WndState& st, bool minimized, bool maximized);

// --- per-thread input state (each thread has its own focus, active window and capture) ------

struct InputState {
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    HWND mouseWnd = nullptr;  // the window under the mouse (for TME_LEAVE)
    // Above zero while the thread follows a focus or an activation the toolkit reported: the
    // window is the toolkit's active one already, so activating it does not present it again.
    int followingToolkit = 0;
};
InputState& Input();
// Held while a focus or activation reported by the toolkit is applied. Presenting the window
// again from there made two top-level windows of a thread hand the focus to each other for
// ever, each on the other's stale report (a result box over its frame, under load).
struct FollowingToolkit {
    FollowingToolkit() { ++Input().followingToolkit; }
    ~FollowingToolkit() { --Input().followingToolkit; }
    FollowingToolkit(const FollowingToolkit&) = delete;
    FollowingToolkit& operator=(const FollowingToolkit&) = delete;
};
// The window last activated on any thread.
void SetForeground(HWND hwnd);
HWND Foreground();
// A window went: the calling thread's input state forgets it.
void ForgetInput(HWND hwnd);

// --- peers ------------------------------------------------------------------------------------

// The toolkit's widget for a window of the UI thread (a frame for a top-level window, else a
// canvas or the class's own widget); nothing for other threads.
void CreateWxPeer(WndState& st, const CREATESTRUCT& cs);
// The geometry of the window's widget after its rectangle changed.
void ApplyWxGeometry(WndState& st);
// A top-level window whose toolkit window has another size than the window (a size forced on
// it from outside and turned back to the one the window already had) gets the window's size.
void ResizeWxWindowAgain(WndState& st);
void DestroyWxPeer(WndState& st);
// Lets go of the cairo surface over the backing picture (made again at the next paint); a
// picture that lived in the surface moves to memory of the window's own.
void ReleaseBackingSurface(WndState& st);
// Before the software GDI draws into the backing picture: waits until the display has read a
// picture it shows from shared memory.
void BeforeDrawingOnBacking(WndState& st);
// Shows the backing picture's rectangle r on the widget (when the toolkit next paints).
void PresentWx(WndState& st, const RECT& r);
// Has the toolkit paint what waits to be shown now.
void FlushWx(WndState& st);

// Plain X windows of the windows of threads other than the UI thread, each on its thread's own
// display connection; the software GDI draws what they show. A top-level window gets its X
// window (and its children theirs) when it is first shown; a child made later gets one at once.
namespace xpeer {
struct Peer;
// Makes the X windows of a top-level window and its children; false without a display.
bool Ensure(HWND topLevel);
// Makes the X window of a child whose parent has one.
void CreateChild(WndState& st, HWND parent);
void Show(WndState& st, bool show);
void ApplyGeometry(WndState& st);
void SetTitle(WndState& st, LPCSTR gbk);
void Raise(WndState& st);
void Present(WndState& st, const RECT& r);
void Destroy(WndState& st);
}  // namespace xpeer

// --- painting ---------------------------------------------------------------------------------

// Makes the backing picture the size of the client area (keeping what it held).
void EnsureBacking(WndState& st);
// Asks the window's thread to paint soon (the UI loop, or the idle hook of another thread).
void SchedulePaint(HWND hwnd);
// The idle hook of threads other than the UI thread: paints their windows (PaintPending).
void PaintIdleHook(void*);
// Marks the whole window and its children for painting.
void InvalidateTree(HWND hwnd);

}  // namespace tavo::ui
