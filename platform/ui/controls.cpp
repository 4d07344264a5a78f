// Buttons and statics drawn through the software GDI, and what the drawn controls share.
#include <mutex>
#include <string>

#include "platform/ui/controls_internal.h"
#include "platform/ui/wnd_internal.h"

namespace tavo::ui {

namespace {

std::string TextOf(HWND hwnd) {
    int n = GetWindowTextLength(hwnd);
    // One extra character leaves room for the terminating null that GetWindowText writes. The
    // resize then cuts the string to the count really copied.
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    s.resize(static_cast<std::size_t>(GetWindowText(hwnd, s.data(), n + 1)));
    return s;
}

DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
}

POINT PointOf(LPARAM lParam) {
    // The macros keep the sign. While the mouse is captured it may be left of the control, and x =
    // -5 must not read as 65531.
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

// Puts the parent's picture under the control into the control's DC first, so that a control
// whose parent leaves its background alone (a null brush) shows the parent through it, as a
// child window over its parent's drawing does on Windows.
void DrawParentBackground(HWND hwnd, HDC dc) {
    HWND parent = GetParent(hwnd);
    WndState* st = StateOf(hwnd);
    if (!parent || !st) return;
    HDC under = GetDC(parent);
    if (!under) return;
    // The source position is the control's rectangle in its parent, and the target starts at the
    // control's own corner. A control at (20, 30) copies the parent's picture from (20, 30) to its
    // (0, 0).
    BitBlt(dc, 0, 0, st->rect.right - st->rect.left, st->rect.bottom - st->rect.top, under,
           st->rect.left, st->rect.top, SRCCOPY);
    ReleaseDC(parent, under);
}

// ---- Buttons ---------------------------------------------------------------------------

struct ButtonState {
    HFONT font = nullptr;
    UINT check = BST_UNCHECKED;
    bool pushed = false;    // drawn pressed
    // Separate from pushed: dragging off the button clears pushed but keeps tracking, so coming
    // back presses it again. The space key sets pushed alone.
    bool tracking = false;  // the left button went down on it and is still down
};

bool IsCheckBox(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
}

void DrawLabel(HDC dc, HWND hwnd, HFONT font, RECT r, UINT format) {
    std::string text = TextOf(hwnd);
    if (text.empty()) return;
    // The font and background mode are put back afterwards, but the text color is not. Callers set
    // their color first, and a disabled control overrides it with gray.
    HGDIOBJ old = SelectObject(dc, ControlFont(font));
    int mode = SetBkMode(dc, TRANSPARENT);
    if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
    SetBkMode(dc, mode);
    SelectObject(dc, old);
}

void PaintButton(HWND hwnd, ButtonState& st, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    DWORD style = StyleOf(hwnd);
    DWORD type = style & BS_TYPEMASK;
    // The parent paints the whole button; nothing is drawn here before or after it.
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (st.pushed ? ODS_SELECTED : 0) | (GetFocus() == hwnd ? ODS_FOCUS : 0) |
                        (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = rc;
        // Saving the DC undoes whatever fonts, brushes or colors the parent's handler leaves
        // selected.
        int saved = SaveDC(dc);
        SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        RestoreDC(dc, saved);
        return;
    }
    if (IsCheckBox(type)) {
        DrawParentBackground(hwnd, dc);
        // The parent may set the text color in this call as well as return a brush, and the label
        // drawn below then uses that color.
        HBRUSH brush = AskParentColors(hwnd, WM_CTLCOLORSTATIC, dc);
        FillRect(dc, &rc, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        constexpr int kBox = 13;
        // The box is centered vertically: in a control 20 high its top is (20 - 13) / 2 = 3 and
        // its bottom 16.
        RECT box{0, (rc.bottom - kBox) / 2, kBox, (rc.bottom - kBox) / 2 + kBox};
        FillRect(dc, &box, GetSysColorBrush(IsWindowEnabled(hwnd) ? COLOR_WINDOW : COLOR_BTNFACE));
        DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT);
        if (st.check == BST_CHECKED) {
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
            HGDIOBJ old = SelectObject(dc, pen);
            // Each pass draws the same two strokes one pixel lower. With the box at (0, 3), the
            // first goes from (3, 8) to (5, 10) and on to (10, 5).
            for (int i = 0; i < 3; ++i) {  // a tick three pixels thick
                MoveToEx(dc, box.left + 3, box.top + 5 + i, nullptr);
                LineTo(dc, box.left + 5, box.top + 7 + i);
                LineTo(dc, box.left + 10, box.top + 2 + i);
            }
            SelectObject(dc, old);
            DeleteObject(pen);
        }
        // The text starts at 17: the 13 pixels of the box and a gap of 4.
        RECT label{kBox + 4, 0, rc.right, rc.bottom};
        DrawLabel(dc, hwnd, st.font, label, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        return;
    }
    if (type == BS_GROUPBOX) {
        DrawParentBackground(hwnd, dc);
        HBRUSH brush = AskParentColors(hwnd, WM_CTLCOLORSTATIC, dc);
        FillRect(dc, &rc, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        RECT frame = rc;
        // The frame's top edge lies 6 pixels down, at the middle of the 13-pixel row that holds
        // the caption.
        frame.top += 6;
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        RECT label{8, 0, rc.right - 8, 13};
        DrawLabel(dc, hwnd, st.font, label, DT_SINGLELINE | DT_LEFT);
        return;
    }
    // The parent is told about the button as usual, but its brush is not used: a push button keeps
    // the system face color.
    AskParentColors(hwnd, WM_CTLCOLORBTN, dc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = rc;
    if (type == BS_DEFPUSHBUTTON) {
        FrameRect(dc, &edge, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // The black frame takes the outermost pixel, so the edge moves in by one: a 75 by 23
        // button gets its edge from (1, 1) to (74, 22).
        InflateRect(&edge, -1, -1);
    }
    if (st.pushed) {
        FrameRect(dc, &edge, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
        DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    }
    RECT label = rc;
    // The label moves one pixel right and down with the pressed face.
    if (st.pushed) OffsetRect(&label, 1, 1);
    // Set after AskParentColors, so a color chosen by the parent does not reach the label.
    // DrawLabel may still turn it gray.
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawLabel(dc, hwnd, st.font, label, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

void ClickButton(HWND hwnd, ButtonState& st) {
    // Only the automatic check box flips itself. A BS_CHECKBOX just reports the click, and its
    // parent sets the mark with BM_SETCHECK. Any state other than checked becomes checked.
    if ((StyleOf(hwnd) & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        st.check = st.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    // The command goes last: the parent's handler already reads the new check state, and since it
    // may destroy the control, st is not used after it.
    NotifyParentCommand(hwnd, BN_CLICKED);
}

void SetPushed(HWND hwnd, ButtonState& st, bool pushed) {
    // Returning early on no change avoids a repaint for each mouse move or repeated key-down while
    // pressed.
    if (st.pushed == pushed) return;
    st.pushed = pushed;
    InvalidateRect(hwnd, nullptr, FALSE);
}

// ---- Statics ---------------------------------------------------------------------------

struct StaticState {
    HFONT font = nullptr;
    HICON icon = nullptr;
    HBITMAP bitmap = nullptr;
};

void PaintStatic(HWND hwnd, StaticState& st, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    DWORD style = StyleOf(hwnd);
    DWORD type = style & SS_TYPEMASK;
    // The order matters: the parent's picture lies at the bottom, then the brush the parent chose
    // is filled over it. A null brush fills nothing and so lets the picture show.
    DrawParentBackground(hwnd, dc);
    // Default colors are set before the parent is asked, so that its handler can replace them.
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    HBRUSH brush = AskParentColors(hwnd, WM_CTLCOLORSTATIC, dc);
    FillRect(dc, &rc, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    bool center = (style & SS_CENTERIMAGE) != 0;
    if (type == SS_ICON && st.icon) {
        ICONINFO info{};
        int w = 0, h = 0;
        if (GetIconInfo(st.icon, &info)) {
            // An icon's hot spot is its center, so twice the hot spot is its size: 16 gives 32. If
            // GetIconInfo fails, the size stays 0 and a centered icon has its corner at the
            // middle.
            w = static_cast<int>(info.xHotspot) * 2;
            h = static_cast<int>(info.yHotspot) * 2;
            // GetIconInfo creates these two bitmaps for the caller, so each paint would leak them
            // without the deletes.
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        }
        DrawIcon(dc, center ? (rc.right - w) / 2 : 0, center ? (rc.bottom - h) / 2 : 0, st.icon);
        return;
    }
    if (type == SS_BITMAP && st.bitmap) {
        BITMAP bm{};
        GetObject(st.bitmap, sizeof bm, &bm);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, st.bitmap);
        // With SS_CENTERIMAGE a bitmap 40 wide in a control 100 wide starts at x = 30. A larger
        // one gets a negative start and is cut on both sides.
        BitBlt(dc, center ? (rc.right - bm.bmWidth) / 2 : 0,
               center ? (rc.bottom - bm.bmHeight) / 2 : 0, bm.bmWidth, bm.bmHeight, mem, 0, 0,
               SRCCOPY);
        // The bitmap must be out of the memory DC before the DC is deleted, and it can then be
        // selected again at the next paint.
        SelectObject(mem, old);
        DeleteDC(mem);
        return;
    }
    // Only the left, center and right types draw text. The others, including an icon or bitmap
    // static with no picture set, show just their background.
    if (type > SS_RIGHT) return;
    UINT format = DT_WORDBREAK |
                  (type == SS_CENTER  ? DT_CENTER
                   : type == SS_RIGHT ? DT_RIGHT
                                      : 0) |
                  ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
    // Vertical centering works only on a single line, so word breaking is taken out and the
    // horizontal alignment kept.
    if (center) format = DT_SINGLELINE | DT_VCENTER | (format & ~DT_WORDBREAK);
    std::string text = TextOf(hwnd);
    HGDIOBJ old = SelectObject(dc, ControlFont(st.font));
    if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &rc, format);
    SelectObject(dc, old);
}

// Brackets a control's painting with BeginPaint and EndPaint. EndPaint runs even without a DC, so
// the two calls stay paired.
template <class State, class Paint>
LRESULT HandlePaint(HWND hwnd, State& st, Paint paint) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc) paint(hwnd, st, dc);
    EndPaint(hwnd, &ps);
    return 0;
}

}  // namespace

HFONT ControlFont(HFONT font) {
    // Null means no font was set with WM_SETFONT. The stock font needs no deleting.
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

LRESULT FontMessage(HWND hwnd, HFONT& font, UINT message, WPARAM wParam, LPARAM lParam) {
    // Call this only for WM_GETFONT and WM_SETFONT, since any other message would be taken as
    // setting the font. WM_GETFONT returns the stored handle, which is null while the default is
    // in use. The font still belongs to whoever set it.
    if (message == WM_GETFONT) return reinterpret_cast<LRESULT>(font);
    font = reinterpret_cast<HFONT>(wParam);
    if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

HBRUSH AskParentColors(HWND control, UINT message, HDC dc) {
    HWND parent = GetParent(control);
    // Null also comes back when the parent answers 0, so callers need their own fallback brush.
    // The brush stays the parent's and is not deleted here.
    if (!parent) return nullptr;
    return reinterpret_cast<HBRUSH>(SendMessage(parent, message, reinterpret_cast<WPARAM>(dc),
                                                reinterpret_cast<LPARAM>(control)));
}

void NotifyParentCommand(HWND control, UINT code) {
    HWND parent = GetParent(control);
    if (!parent) return;
    // The low word is the control's id and the high word the code: id 5 with code 1 gives 0x10005.
    // SendMessage returns only after the parent has handled it, and the control may be gone by
    // then.
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), static_cast<int>(code)),
                reinterpret_cast<LPARAM>(control));
}

// Fills in the header itself, so the caller sets only the fields after it. The parent gets the
// header's address, so in a larger notification structure the header must come first.
LRESULT NotifyParent(HWND control, NMHDR& header, UINT code) {
    header.hwndFrom = control;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    header.code = code;
    HWND parent = GetParent(control);
    // Without a parent the answer is 0, the same as from a parent that does not handle the
    // notification.
    if (!parent) return 0;
    return SendMessage(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

void RegisterControlClasses() {
    static std::once_flag once;
    // Repeated calls, also from several threads, register the classes once; a second caller waits
    // until the first is done.
    std::call_once(once, [] {
        for (const auto& [name, proc] : {std::pair<const char*, WNDPROC>{"Button", ButtonProc},
                                         {"Static", StaticProc},
                                         {"SysListView32", ListViewProc},
                                         {"SysHeader32", HeaderProc},
                                         {"tooltips_class32", nullptr}}) {
            UiClass cls;
            cls.name = name;
            // With this style the second press of a quick pair arrives as a double-click message
            // instead of a button-down one.
            cls.style = CS_DBLCLKS;
            cls.classProc = proc;
            RegisterUiClass(cls);
        }
        RegisterNativeControlClasses();
    });
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ButtonState* st = EnsureControlState<ButtonState>(hwnd, message);
    // Without state for this window the default handling applies, so the cases below can use st
    // freely.
    if (!st) return DefUiWindowProc(hwnd, message, wParam, lParam);
    DWORD type = StyleOf(hwnd) & BS_TYPEMASK;
    switch (message) {
        case WM_NCDESTROY:
            // The state is given up at the window's last message, and st is not used after this.
            DetachControlState<ButtonState>(hwnd);
            return DefUiWindowProc(hwnd, message, wParam, lParam);
        case WM_PAINT:
            return HandlePaint(hwnd, *st, PaintButton);
        case WM_ERASEBKGND:
            // Painting covers the whole control, so erasing first would only cause flicker.
            return 1;
        case WM_LBUTTONDOWN:
        // Handled like a first press, or every second click of a fast series would be lost.
        case WM_LBUTTONDBLCLK:
            if (type == BS_GROUPBOX) return 0;
            st->tracking = true;
            // The capture brings moves and the release to the button even when the pointer has
            // left it.
            SetCapture(hwnd);
            if (GetFocus() != hwnd) SetFocus(hwnd);
            SetPushed(hwnd, *st, true);
            return 0;
        case WM_MOUSEMOVE:
            if (st->tracking) {
                RECT rc;
                GetClientRect(hwnd, &rc);
                // The button is drawn pressed only while the pointer is over it, and that drawn
                // state decides at release whether it was a click.
                SetPushed(hwnd, *st, PtInRect(&rc, PointOf(lParam)) != FALSE);
            }
            return 0;
        case WM_LBUTTONUP: {
            if (!st->tracking) return 0;
            // Cleared before the capture is released, so that the resulting WM_CAPTURECHANGED
            // finds no press to cancel. The click is noted before SetPushed clears it and sent
            // last, when the button is back in its resting state.
            st->tracking = false;
            bool click = st->pushed;
            SetPushed(hwnd, *st, false);
            if (GetCapture() == hwnd) ReleaseCapture();
            if (click) ClickButton(hwnd, *st);
            return 0;
        }
        case WM_CAPTURECHANGED:
            // The press ends without a click (a modal window opened and took the mouse back).
            if (st->tracking) {
                st->tracking = false;
                SetPushed(hwnd, *st, false);
            }
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE) SetPushed(hwnd, *st, true);
            return 0;
        case WM_KEYUP:
            // The click comes on release, and only if the button is still pressed; a space key
            // pressed elsewhere and let go here does nothing.
            if (wParam == VK_SPACE && st->pushed) {
                SetPushed(hwnd, *st, false);
                ClickButton(hwnd, *st);
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            // The owner-drawn state, the gray text and the check box's face depend on focus or
            // enabling, so these changes need a repaint.
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case BM_CLICK:
            ClickButton(hwnd, *st);
            return 0;
        case BM_GETCHECK:
            return st->check;
        case BM_SETCHECK:
            // Sets the mark without a WM_COMMAND, so a parent can call it from its own click
            // handler without starting a loop.
            st->check = static_cast<UINT>(wParam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case BM_GETSTATE:
            return st->check | (st->pushed ? BST_PUSHED : 0) | (GetFocus() == hwnd ? BST_FOCUS : 0);
        case BM_SETSTATE:
            SetPushed(hwnd, *st, wParam != 0);
            return 0;
        case BM_SETSTYLE:
            // The low 16 bits hold the button's own styles and are replaced; the high 16 hold the
            // general window styles and are kept.
            SetWindowLong(hwnd, GWL_STYLE,
                          static_cast<LONG>((StyleOf(hwnd) & 0xFFFF0000u) | (wParam & 0xFFFF)));
            if (lParam) InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_GETDLGCODE:
            if (type == BS_GROUPBOX) return DLGC_STATIC;
            if (IsCheckBox(type)) return DLGC_BUTTON;
            // A dialog uses this answer to find the current default button and to move the default
            // look as the focus changes.
            return DLGC_BUTTON |
                   (type == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        case WM_SETFONT:
        case WM_GETFONT:
            return FontMessage(hwnd, st->font, message, wParam, lParam);
        case WM_SETTEXT: {
            // The default handling comes first, so that the repaint reads the new text.
            LRESULT r = DefUiWindowProc(hwnd, message, wParam, lParam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return r;
        }
        default:
            return DefUiWindowProc(hwnd, message, wParam, lParam);
    }
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    StaticState* st = EnsureControlState<StaticState>(hwnd, message);
    if (!st) return DefUiWindowProc(hwnd, message, wParam, lParam);
    // Without SS_NOTIFY the parent hears nothing of the clicks.
    bool notify = (StyleOf(hwnd) & SS_NOTIFY) != 0;
    switch (message) {
        case WM_NCDESTROY:
            DetachControlState<StaticState>(hwnd);
            return DefUiWindowProc(hwnd, message, wParam, lParam);
        case WM_PAINT:
            return HandlePaint(hwnd, *st, PaintStatic);
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
            if (notify) NotifyParentCommand(hwnd, STN_CLICKED);
            return 0;
        case WM_LBUTTONDBLCLK:
            if (notify) NotifyParentCommand(hwnd, STN_DBLCLK);
            return 0;
        case STM_SETICON: {
            // The previous icon goes back to the caller. The control does not destroy icons or
            // bitmaps, so whoever set them has to free them.
            HICON old = st->icon;
            st->icon = reinterpret_cast<HICON>(wParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETICON:
            return reinterpret_cast<LRESULT>(st->icon);
        case STM_SETIMAGE: {
            // Icon and bitmap are kept apart, and the static's type decides which is drawn. Any
            // other image kind changes neither and returns 0.
            LRESULT old = 0;
            if (wParam == IMAGE_ICON) {
                old = reinterpret_cast<LRESULT>(st->icon);
                st->icon = reinterpret_cast<HICON>(lParam);
            } else if (wParam == IMAGE_BITMAP) {
                old = reinterpret_cast<LRESULT>(st->bitmap);
                st->bitmap = reinterpret_cast<HBITMAP>(lParam);
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case STM_GETIMAGE:
            return wParam == IMAGE_ICON     ? reinterpret_cast<LRESULT>(st->icon)
                   : wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(st->bitmap)
                                            : 0;
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_SETFONT:
        case WM_GETFONT:
            return FontMessage(hwnd, st->font, message, wParam, lParam);
        case WM_SETTEXT:
        // Enabling shares this path because the text color depends on it. The repaint is asked for
        // after the default handling.
        case WM_ENABLE: {
            LRESULT r = DefUiWindowProc(hwnd, message, wParam, lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return r;
        }
        default:
            return DefUiWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace tavo::ui
