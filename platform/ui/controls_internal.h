// Inside of the standard controls drawn by this layer (buttons, statics, list views, headers):
// window classes of platform/win whose procedures keep the control's state, paint through the
// software GDI and notify their parent with WM_COMMAND and WM_NOTIFY.
#pragma once

#include <unordered_map>

#include "platform/ui/ctlconst.h"
#include "platform/ui/winuser.h"
#include "platform/win/cstring.h"

namespace tavo::ui {

// Registers the window classes "Button", "Static", "SysListView32" and "SysHeader32" (drawn
// here) and "Edit" and "ComboBox" (wx widgets) once per process.
void RegisterControlClasses();
void RegisterNativeControlClasses();  // the widget ones, called by RegisterControlClasses

// Shows `text` as the toolkit tooltip of a window's widget (none when empty).
void SetWidgetTip(HWND hwnd, const CString& text, int maxWidth);

// The font a control draws with: its WM_SETFONT font, else the default GUI font.
HFONT ControlFont(HFONT font);

// WM_SETFONT (redrawing when lParam says so) and WM_GETFONT of a control keeping `font`.
LRESULT FontMessage(HWND hwnd, HFONT& font, UINT message, WPARAM wParam, LPARAM lParam);

// Asks the parent for the colours of a control (WM_CTLCOLORBTN, WM_CTLCOLORSTATIC, ...) with
// the DC prepared as Windows prepares it; returns the brush the parent gave, or null when the
// parent left it to the default (the caller then fills with COLOR_BTNFACE).
HBRUSH AskParentColors(HWND control, UINT message, HDC dc);

// Sends WM_COMMAND (id, code) from a control to its parent.
void NotifyParentCommand(HWND control, UINT code);

// Sends WM_NOTIFY from a control to its parent with the record's header filled in.
LRESULT NotifyParent(HWND control, NMHDR& header, UINT code);

// Per-window state of a control class, deleted at WM_NCDESTROY.
// Controls live on the UI thread only.
template <class T>
std::unordered_map<HWND, T*>& ControlStates() {
    static auto* states = new std::unordered_map<HWND, T*>;
    return *states;
}
template <class T>
T* ControlState(HWND hwnd) {
    auto& states = ControlStates<T>();
    auto it = states.find(hwnd);
    return it == states.end() ? nullptr : it->second;
}
// The state of a window, made on its first message (the class behaviour may not see the
// window's first messages when an object subclassed it at creation).
template <class T>
T* EnsureControlState(HWND hwnd, UINT message) {
    if (T* s = ControlState<T>(hwnd)) return s;
    if (message == WM_NCDESTROY || !IsWindow(hwnd)) return nullptr;
    auto* s = new T;
    ControlStates<T>()[hwnd] = s;
    return s;
}
template <class T>
void DetachControlState(HWND hwnd) {
    auto& states = ControlStates<T>();
    auto it = states.find(hwnd);
    if (it == states.end()) return;
    delete it->second;
    states.erase(it);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK HeaderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace tavo::ui
