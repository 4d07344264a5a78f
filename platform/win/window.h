// Windows as message targets, message queues and timers under the Win32 names.
//
// A window belongs to the thread that created it. Every thread gets a message queue on its
// first message call (GetMessage, PeekMessage, CreateWindowEx, MsgWaitForMultipleObjects,
// SetThreadWakeHook, a cross-thread SendMessage); PostThreadMessage to a thread without one
// fails with ERROR_INVALID_THREAD_ID, as on Windows.
//
// SendMessage to a window of the calling thread calls its window procedure at once. To another
// thread's window it queues the message and waits; the owner handles sent messages inside
// GetMessage, PeekMessage and its own SendMessage waits, and a thread waiting in SendMessage
// handles the messages sent to it meanwhile, so two threads sending to each other do not
// deadlock. Waits of WaitForSingleObject/WaitForMultipleObjects handle no messages.
//
// Messages to an unknown or destroyed window fail: PostMessage returns FALSE, SendMessage 0,
// SendMessageTimeout 0, each with GetLastError() == ERROR_INVALID_WINDOW_HANDLE.
//
// An HWND is a positive 32-bit id. Windows of another process of the same user are reached with
// the same calls (the hall link, described in docs/platform-win.md): PostMessage, SendMessage,
// SendMessageTimeout (WM_COPYDATA carries its block across) and IsWindow, which is FALSE once
// that process has ended.
//
// GUI integration. A thread that runs another event loop (the wxWidgets UI thread) drives its
// queue from that loop:
//   1. SetThreadWakeHook(hook, context) once on that thread. The hook is called from any
//      thread, with no lock of this layer held, whenever a message is posted or sent to the
//      thread, PostQuitMessage is called, or one of its timers is set, reset or killed; also
//      on the UI thread itself, from inside those calls. It must be quick and must not block
//      or call back into this layer: schedule a wake-up of the event loop and return.
//   2. On wake-up (and when the loop's own timer expires), on that thread: drain with
//      PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE) / TranslateMessage / DispatchMessage.
//      Sent messages are handled inside PeekMessage. A due timer yields one WM_TIMER per
//      PeekMessage that finds no posted message, so bound one drain (for example: at most as
//      many messages as were queued plus one round of timers) and let the loop run between
//      drains. A WM_QUIT from PeekMessage ends the UI loop.
//   3. Then arm the loop's one-shot timer with GetNextTimerDelay() (INFINITE: none).
//
// Painting on other threads. A thread whose windows are painted by the GUI layer but that runs
// a plain GetMessage loop sets an idle hook (SetThreadIdleHook). RequestThreadIdle(threadId)
// from any thread marks that something waits to be painted and wakes the thread; its next
// GetMessage or PeekMessage that finds no posted message and no WM_QUIT calls the hook (with no
// lock held, before due timers, so a fast timer cannot starve painting), then looks again.
#pragma once

#include "platform/win/types.h"

// Opaque handles of the window machinery (values are ids or constants, never pointers).
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void(CALLBACK*)(HWND, UINT, UINT_PTR, DWORD);

// A class name given as an atom, as RegisterClass returns it.
inline LPCSTR MAKEINTATOM(ATOM atom) {
    return reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(atom));
}

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
using WNDCLASSA = WNDCLASS;
using LPWNDCLASS = WNDCLASS*;

struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};
using LPCREATESTRUCT = CREATESTRUCT*;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

// The block of WM_COPYDATA (lParam). The data lives only for the call.
struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    LPVOID lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

// Window messages (the Windows values).
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// The parent that makes a message-only window.
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-3));

// Window and class value indexes of Get/SetWindowLongPtr (non-negative: extra window bytes).
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

// PeekMessage options.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// SendMessageTimeout options (the time-out applies whatever the option).
constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

// MsgWaitForMultipleObjects input kinds.
constexpr DWORD QS_KEY = 0x0001;
constexpr DWORD QS_MOUSEMOVE = 0x0002;
constexpr DWORD QS_MOUSEBUTTON = 0x0004;
constexpr DWORD QS_POSTMESSAGE = 0x0008;
constexpr DWORD QS_TIMER = 0x0010;
constexpr DWORD QS_PAINT = 0x0020;
constexpr DWORD QS_SENDMESSAGE = 0x0040;
constexpr DWORD QS_HOTKEY = 0x0080;
constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
constexpr DWORD QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr DWORD QS_INPUT = QS_MOUSE | QS_KEY;
constexpr DWORD QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr DWORD QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

// Errors of this part (the Win32 values).
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_INDEX = 1413;

// Window classes. Names compare without regard to case. UnregisterClass fails while windows
// of the class exist.
ATOM RegisterClass(const WNDCLASS* windowClass);
BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, LPWNDCLASS windowClass);

// Creates a window owned by the calling thread: WM_NCCREATE (0 fails the creation), then
// WM_CREATE (-1 fails it and destroys the window), each with lParam = CREATESTRUCT*. Nothing
// is shown or laid out here: a visible window's procedure does that.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    LPVOID param);
inline HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                         int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menu,
                          instance, param);
}
// Only the owning thread may destroy a window (else ERROR_ACCESS_DENIED). WM_DESTROY goes to the
// window, then its child and owned windows are destroyed, then WM_NCDESTROY; its timers and the
// messages still posted to it are dropped.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
LONG GetWindowLong(HWND hwnd, int index);
LONG SetWindowLong(HWND hwnd, int index, LONG value);
HWND GetParent(HWND hwnd);
// Whether hwnd is a child window of parent or of one of its child windows, as on Windows: a
// top-level window made with parent as its parent (a dialog it owns) is none.
BOOL IsChild(HWND parent, HWND hwnd);
// The id of the window's thread (0 for an unknown window); *processId gets the process id.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
BOOL SetWindowText(HWND hwnd, LPCSTR text);
int GetWindowText(HWND hwnd, LPSTR buffer, int size);
int GetWindowTextLength(HWND hwnd);

// Messages. PostMessage with a null window posts a thread message to the calling thread.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Returns non-zero when the message was handled within the time-out (its result in *result);
// 0 on a time-out (ERROR_TIMEOUT) or a bad window. A message that timed out before its
// receiver began to handle it is withdrawn.
LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                           UINT timeoutMs, PDWORD_PTR result);
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Returns 0 for WM_QUIT, -1 for a bad window filter, else non-zero. A filter window of
// (HWND)-1 takes thread messages only. WM_QUIT passes every filter.
BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Nothing to translate here (no keyboard layout): returns FALSE.
BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure (or, for WM_TIMER with a timer procedure, that procedure).
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int exitCode);
// Waits for the objects or for new input of the given kinds (arrived since the thread last
// looked at its queue); returns WAIT_OBJECT_0 + count for input.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask);

// Timers of the window's thread. A window timer's id is its own (id 0 allowed, SetTimer then
// returns 1); with no window a new id is returned. Any period from 1 ms; 0 counts as 1 ms.
// WM_TIMER is made when the queue holds no posted message and the timer is due; a late
// timer gives one WM_TIMER, not a backlog; the next one is due a period after it was taken.
// Due timers come out in due order, ties in the order they were set.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// GUI integration (see the top of this file).
using ThreadWakeHook = void (*)(void* context);
void SetThreadWakeHook(ThreadWakeHook hook, void* context);
// Painting on other threads (see the top of this file). The hook runs on the thread that set
// it; RequestThreadIdle fails (ERROR_INVALID_THREAD_ID) for a thread without a queue.
using ThreadIdleHook = void (*)(void* context);
void SetThreadIdleHook(ThreadIdleHook hook, void* context);
BOOL RequestThreadIdle(DWORD threadId);
// Records that travel in posted messages (a pointer in wParam or lParam that the receiver frees)
// would be lost when the message is dropped unread: when its window is destroyed or its thread
// ends first. A release function given here for a message number is called, with the message's
// wParam and lParam, for every such message that is dropped. It runs with the platform's lock
// held: it frees memory and calls nothing of this layer. One function per message number; a
// null function removes it.
using PostedMessageRelease = void (*)(WPARAM wParam, LPARAM lParam);
void SetPostedMessageRelease(UINT message, PostedMessageRelease release);

// Milliseconds until the calling thread's next timer is due: 0 when one is due, INFINITE when
// it has none.
DWORD GetNextTimerDelay();
// The same in microseconds, for loops that can wait more finely than a millisecond: 0 when
// one is due, ~0ull when it has none.
ULONGLONG GetNextTimerDelayMicroseconds();

// Test support: moves the clock of GetTickCount and of every timer forward (never back).
// Time-outs of waits keep real time.
void AdvanceTickCountForTesting(DWORD milliseconds);
// Test support: while frozen, the clock of GetTickCount and of every timer stands still but for
// AdvanceTickCountForTesting, so a slow run adds no timer expiries of its own. A wait for a
// timer that is not due then wakes as the time it would take passes (at least a millisecond),
// finds it still not due and waits again: it never spins and never waits for good past a
// time-out. Thawing goes on from where the clock stood.
void FreezeTickCountForTesting(bool frozen);
