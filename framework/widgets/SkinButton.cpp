/*
 * Paints an owner-drawn button from a small set of state fields and keeps those fields in step
 * with the window messages. Setup reads the control's style once and then makes the window
 * owner-drawn, so whether it is a check box or the default button lives in this object from then
 * on. Mouse, focus and activation handlers change the hover flag and invalidate. DrawItem then
 * derives the pressed, focused and disabled flags and paints background, border, icon and caption
 * in that order. The setters store colours, icons and offsets, and repaint only when a window
 * exists.
 */
#include "framework/widgets/SkinButton.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "net/NetUtil.h"

IMPLEMENT_DYNAMIC(CSkinButton, CButton)

BEGIN_MESSAGE_MAP(CSkinButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_KILLFOCUS()
ON_WM_CANCELMODE()
ON_WM_ACTIVATE()
ON_WM_ENABLE()
ON_WM_GETDLGCODE()
ON_WM_SYSCOLORCHANGE()
ON_WM_CTLCOLOR_REFLECT()
ON_MESSAGE(BM_SETSTYLE, OnSetStyle)
ON_MESSAGE(BM_SETCHECK, OnSetCheck)
ON_MESSAGE(BM_GETCHECK, OnGetCheck)
END_MESSAGE_MAP()

CSkinButton::CSkinButton() {
    // No repaint is asked for, as there is no window yet.
    SetDefaultColors(FALSE);
    SetUrl(nullptr);
}

CSkinButton::~CSkinButton() {
    FreeIcons();
    if (m_pTooltip) {
        // The tooltip's window goes before its object, so no live window is left pointing at a
        // deleted CToolTipCtrl.
        if (m_pTooltip->GetSafeHwnd()) m_pTooltip->DestroyWindow();
        delete m_pTooltip;
    }
}

BOOL CSkinButton::Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // Windows made here are attached before they exist, so the setup that subclassing does
    // runs once the window is there.
    if (!CButton::Create(caption, style, rect, parent, id)) return FALSE;
    // Setup must not run twice: BS_OWNERDRAW is 0x0B and contains the 0x2 bit, so a second reading
    // of the style would turn a push button into a check box.
    if (!m_bSetUp) Setup();
    return TRUE;
}

void CSkinButton::PreSubclassWindow() {
    Setup();
    CButton::PreSubclassWindow();
}

void CSkinButton::Setup() {
    m_bSetUp = TRUE;
    // The style has to be read before ModifyStyle below replaces the type bits.
    const DWORD style = GetStyle();
    m_nType = style & 0x1F;
    // BS_CHECKBOX (2) and BS_AUTOCHECKBOX (3) have this bit set, BS_PUSHBUTTON (0) and
    // BS_DEFPUSHBUTTON (1) do not.
    m_bCheckBox = (m_nType & 0x2) != 0;
    if (m_nType == BS_DEFPUSHBUTTON) {
        m_bDefault = TRUE;
        m_nType = BS_PUSHBUTTON;
    }
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW, SWP_FRAMECHANGED);
}

// --- Drawing ---

void CSkinButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    CDC* dc = CDC::FromHandle(dis->hDC);
    const BOOL selected = (dis->itemState & ODS_SELECTED) != 0;
    // A checked check box keeps the pressed look after the mouse button is released; a push button
    // has it only while selected.
    m_bPressed = m_bCheckBox ? (selected || m_nCheck == 1) : selected;
    m_bFocused = (dis->itemState & ODS_FOCUS) != 0;
    m_bDisabled = (dis->itemState & ODS_DISABLED) != 0;
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    RECT item = dis->rcItem;
    DrawBackground(dc, &item);
    // DrawBorder paints nothing in this class; the call lets a derived class add a border in the
    // hovered and pressed states.
    if (m_bPressed || m_bHover) {
        if (m_bDrawBorder) DrawBorder(dc, &item);
    }
    CString caption;
    GetWindowText(caption);
    // DrawIcon moves the left edge of this copy past the icon, so it has to run before
    // DrawCaption, which centres the text in what remains.
    RECT captionRect = item;
    if (m_icons[0].icon)
        DrawIcon(dc, !caption.IsEmpty(), &item, &captionRect, m_bPressed, m_bDisabled);
    if (!caption.IsEmpty()) DrawCaption(dc, caption, &item, &captionRect, m_bPressed, m_bDisabled);
    // Flat: no focus rectangle.
    dc->SetBkMode(oldMode);
}

DWORD CSkinButton::DrawBackground(CDC* dc, const RECT* r) {
    COLORREF color = m_colors[SKINBUTTON_BK_NORMAL];
    // Hover and pressed share one colour and win over focus, so the focus colour shows only on a
    // button at rest.
    if (m_bHover || m_bPressed) {
        color = m_colors[SKINBUTTON_BK_HOVER];
    } else if (m_bFocused) {
        color = m_colors[SKINBUTTON_BK_FOCUS];
    }
    dc->FillSolidRect(r, color);
    return 0;
}

DWORD CSkinButton::DrawBorder(CDC* /*dc*/, const RECT* /*r*/) {
    return 0;
}

// Puts the image at the left margin when there is a caption, otherwise in the middle, and always
// centres it vertically. With a 100 by 30 item at the origin, a 16 by 16 icon and margin 3, the
// image starts at (3, 7) and the caption at x = 19; without a caption it starts at (42, 7).
void CSkinButton::PlaceImage(BOOL hasCaption, const RECT* item, RECT* caption, int w, int h,
                             BOOL pressed, RECT* image) const {
    const int itemWidth = item->right - item->left;
    const int itemHeight = item->bottom - item->top;
    int left;
    if (hasCaption) {
        left = item->left + m_nMarginX;
        if (caption) caption->left += m_nMarginX + w;
    } else {
        left = item->left + (itemWidth - w) / 2;
    }
    int top = item->top + (itemHeight - h) / 2;
    // Check boxes do not shift, since their pressed state lasts as long as the check.
    if (pressed && !m_bCheckBox) {
        left += m_nPressedX;
        top += m_nPressedY;
    }
    *image = RECT{left, top, left + w, top + h};
}

void CSkinButton::DrawIcon(CDC* dc, BOOL hasCaption, const RECT* item, RECT* caption, BOOL pressed,
                           BOOL disabled) {
    // The first icon is the active one: for a check box while pressed or checked, for a push
    // button while pressed or hovered. The second is for the resting state, and when it is absent
    // the first serves for both.
    const BOOL useIn = m_bCheckBox ? pressed : (pressed || m_bHover);
    const IconSlot& slot = useIn || !m_icons[1].icon ? m_icons[0] : m_icons[1];
    if (!slot.icon) return;
    RECT image;
    PlaceImage(hasCaption, item, caption, slot.width, slot.height, pressed, &image);
    dc->DrawState(CPoint(image.left, image.top), CSize(slot.width, slot.height), slot.icon,
                  disabled ? DSS_DISABLED : DSS_NORMAL);
}

void CSkinButton::DrawBitmap(CDC* /*dc*/, BOOL /*hasCaption*/, const RECT* /*item*/,
                             RECT* /*caption*/, BOOL /*pressed*/, BOOL /*disabled*/) {
    // The button holds icons only; there is no bitmap image to draw.
}

void CSkinButton::DrawCaption(CDC* dc, const char* caption, const RECT* /*item*/, RECT* captionRect,
                              BOOL pressed, BOOL disabled) {
    CRect r(*captionRect);
    if (pressed && !m_bCheckBox) r.OffsetRect(m_nPressedX, m_nPressedY);
    CRect text = r;
    const int length = static_cast<int>(std::strlen(caption));
    // DT_CALCRECT draws nothing; it fits the rectangle to the wrapped text. That rectangle is then
    // centred: in an area 81 wide starting at x = 19, text 40 wide moves by (81 - 40) / 2 = 20 to
    // x = 39.
    dc->DrawText(caption, length, &text, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
    text.OffsetRect((r.Width() - text.Width()) / 2 + (r.left - text.left),
                    (r.Height() - text.Height()) / 2 + (r.top - text.top));
    // The disabled look is an embossed one: a highlight copy one pixel down and right, then the
    // shadow copy over it. The order matters, because the second copy must cover the first.
    if (disabled) {
        CRect shifted = text;
        shifted.OffsetRect(1, 1);
        dc->SetTextColor(GetSysColor(COLOR_BTNHILIGHT));
        dc->DrawText(caption, length, &shifted, DT_WORDBREAK | DT_CENTER);
        dc->SetTextColor(GetSysColor(COLOR_BTNSHADOW));
        dc->DrawText(caption, length, &text, DT_WORDBREAK | DT_CENTER);
        return;
    }
    if (m_bHover || pressed) {
        dc->SetTextColor(m_colors[SKINBUTTON_FG_HOVER]);
        dc->SetBkColor(m_colors[SKINBUTTON_BK_HOVER]);
    } else {
        dc->SetTextColor(m_colors[SKINBUTTON_FG_NORMAL]);
        dc->SetBkColor(m_colors[SKINBUTTON_BK_NORMAL]);
    }
    dc->DrawText(caption, length, &text, DT_WORDBREAK | DT_CENTER);
}

// --- Setters ---

void CSkinButton::Repaint() {
    if (GetSafeHwnd()) Invalidate();
}

DWORD CSkinButton::SetDefaultColors(BOOL repaint) {
    // Even indexes are backgrounds and odd ones text colours, hence the step of two. Colours set
    // earlier through SetColor are replaced.
    for (int i = 0; i < SKINBUTTON_COLORS; i += 2) {
        m_colors[i] = GetSysColor(COLOR_BTNFACE);
        m_colors[i + 1] = GetSysColor(COLOR_BTNTEXT);
    }
    if (repaint) Repaint();
    return SKINBUTTON_OK;
}

DWORD CSkinButton::SetColor(BYTE index, COLORREF color, BOOL repaint) {
    if (index >= SKINBUTTON_COLORS) return SKINBUTTON_BAD_INDEX;
    m_colors[index] = color;
    if (repaint) Repaint();
    return SKINBUTTON_OK;
}

DWORD CSkinButton::GetColor(BYTE index, COLORREF* color) const {
    if (index >= SKINBUTTON_COLORS) return SKINBUTTON_BAD_INDEX;
    *color = m_colors[index];
    return SKINBUTTON_OK;
}

// Lightens or darkens a colour without changing its hue balance. For (200, 100, 50) and shade 100,
// the red channel has room for only 55, so the result is (255, 155, 105); with shade -80 the blue
// channel limits it to -50, giving (150, 50, 0).
DWORD CSkinButton::OffsetColor(BYTE index, short shade, BOOL repaint) {
    if (index >= SKINBUTTON_COLORS) return SKINBUTTON_BAD_INDEX;
    if (shade < -255 || shade > 255) return SKINBUTTON_BAD_SHADE;
    const COLORREF c = m_colors[index];
    const int channels[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
    // One amount for all three channels, so that none leaves 0..255 and their differences stay.
    int amount = shade;
    for (int v : channels) {
        if (shade > 0) {
            amount = std::min(amount, std::min<int>(shade, 255 - v));
        } else {
            amount = std::max(amount, std::max<int>(shade, -v));
        }
    }
    m_colors[index] = RGB(channels[0] + amount, channels[1] + amount, channels[2] + amount);
    if (repaint) Repaint();
    return SKINBUTTON_OK;
}

// Chooses how far icon and caption move while pressed: style 0 is one pixel right and down, style
// 1 two pixels down. Another style changes nothing.
DWORD CSkinButton::SetPressedStyle(BYTE style, BOOL repaint) {
    if (style == 0) {
        m_nPressedX = 1;
        m_nPressedY = 1;
    } else if (style == 1) {
        m_nPressedX = 0;
        m_nPressedY = 2;
    } else {
        return SKINBUTTON_BAD_PRESSED_STYLE;
    }
    if (repaint) Repaint();
    return SKINBUTTON_OK;
}

// Keeps the check at 0 or 1, whatever non-zero value is given. On a button that is not a check box
// the call has no effect but still returns SKINBUTTON_OK.
DWORD CSkinButton::SetCheck(int check, BOOL repaint) {
    if (m_bCheckBox) {
        m_nCheck = check != 0;
        if (repaint) Repaint();
    }
    return SKINBUTTON_OK;
}

// The button owns the icons in its slots. Resetting each slot also clears its sizes, so calling
// this again is harmless.
void CSkinButton::FreeIcons() {
    for (IconSlot& slot : m_icons) {
        if (slot.icon) DestroyIcon(slot.icon);
        slot = IconSlot{};
    }
}

namespace {

// The size of an icon from its information (twice the hot spot); false when unreadable.
bool MeasureIcon(HICON icon, int* width, int* height) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return false;
    *width = static_cast<int>(info.xHotspot * 2);
    *height = static_cast<int>(info.yHotspot * 2);
    // GetIconInfo hands out new bitmaps that the caller must delete, on each call.
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    return true;
}

}  // namespace

DWORD CSkinButton::SetIconResource(UINT in, UINT out) {
    HINSTANCE module = AfxGetResourceHandle();
    HICON iconIn = in ? static_cast<HICON>(LoadImage(module, MAKEINTRESOURCE(in), IMAGE_ICON, 0, 0,
                                                     LR_DEFAULTCOLOR))
                      : nullptr;
    HICON iconOut = nullptr;
    if (out == SKINBUTTON_GREY_ICON) {
        // Widened from a signed -2 so that it equals the marker SetIcon tests for even where
        // handles are wider than a UINT; there, converting 0xFFFFFFFE directly would give a
        // different value.
        iconOut = reinterpret_cast<HICON>(static_cast<INT_PTR>(-2));
    } else if (out) {
        iconOut = static_cast<HICON>(
            LoadImage(module, MAKEINTRESOURCE(out), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    }
    return SetIcon(iconIn, iconOut);
}

// Takes over the given icons, which FreeIcons later destroys. The old ones are destroyed first, so
// a handle the button already holds must not be passed in. With a null first icon the second is
// ignored and both slots stay empty.
DWORD CSkinButton::SetIcon(HICON in, HICON out) {
    FreeIcons();
    if (in) {
        if (!MeasureIcon(in, &m_icons[0].width, &m_icons[0].height)) {
            FreeIcons();
            return SKINBUTTON_NO_ICON_INFO;
        }
        m_icons[0].icon = in;
        // A failed grey copy gives null, which leaves the second slot empty, and the first icon is
        // then drawn in both states.
        if (out == reinterpret_cast<HICON>(static_cast<INT_PTR>(-2))) out = CreateGreyIcon(in);
        if (out) {
            if (!MeasureIcon(out, &m_icons[1].width, &m_icons[1].height)) {
                // This icon is not in a slot yet, so FreeIcons would miss it; the first icon is in
                // one and is destroyed there.
                DestroyIcon(out);
                FreeIcons();
                return SKINBUTTON_NO_ICON_INFO;
            }
            m_icons[1].icon = out;
        }
    }
    Repaint();
    return SKINBUTTON_OK;
}

// Builds the copy pixel by pixel from the colour bitmap and reuses the mask, so the transparent
// area stays the same. An icon without a colour bitmap gives null. The caller owns the result.
HICON CSkinButton::CreateGreyIcon(HICON icon) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return nullptr;
    const int w = static_cast<int>(info.xHotspot * 2);
    const int h = static_cast<int>(info.yHotspot * 2);
    BITMAP bm{};
    HICON grey = nullptr;
    if (info.hbmColor && GetObject(info.hbmColor, sizeof(bm), &bm) && w > 0 && h > 0) {
        HBITMAP bitmap = CreateBitmap(w, h, bm.bmPlanes, bm.bmBitsPixel, nullptr);
        HDC src = CreateCompatibleDC(nullptr);
        HDC dst = CreateCompatibleDC(nullptr);
        if (bitmap && src && dst) {
            HGDIOBJ oldSrc = SelectObject(src, info.hbmColor);
            HGDIOBJ oldDst = SelectObject(dst, bitmap);
            // The new bitmap's contents are undefined until cleared, and the loop skips black
            // pixels, relying on them being black already.
            BitBlt(dst, 0, 0, w, h, nullptr, 0, 0, BLACKNESS);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const COLORREF p = GetPixel(src, x, y);
                    if (p == CLR_INVALID || (p & 0xFFFFFF) == 0) continue;
                    // Weighted by perceived brightness: pure red (255, 0, 0) becomes 0.299 * 255,
                    // cut to 76.
                    const int g = static_cast<int>(0.299 * GetRValue(p) + 0.587 * GetGValue(p) +
                                                   0.114 * GetBValue(p));
                    SetPixel(dst, x, y, RGB(g, g, g));
                }
            }
            // Both bitmaps are taken out of their contexts before the icon is made and before
            // anything is deleted, as a bitmap still selected into a context cannot be deleted.
            SelectObject(src, oldSrc);
            SelectObject(dst, oldDst);
            ICONINFO made{};
            made.fIcon = TRUE;
            made.xHotspot = info.xHotspot;
            made.yHotspot = info.yHotspot;
            made.hbmMask = info.hbmMask;
            made.hbmColor = bitmap;
            grey = CreateIconIndirect(&made);
        }
        if (src) DeleteDC(src);
        if (dst) DeleteDC(dst);
        if (bitmap) DeleteObject(bitmap);
    }
    // CreateIconIndirect copies the bitmaps it is given, so the mask and colour bitmaps can go
    // even when the icon was made.
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    return grey;
}

// Makes the tooltip once, on first need, and leaves it inactive until SetTooltipText supplies a
// text. The button's window must exist, as it becomes the parent. A maximum width also lets long
// texts wrap.
void CSkinButton::CreateTooltip() {
    if (m_pTooltip) return;
    m_pTooltip = new CToolTipCtrl;
    m_pTooltip->Create(this);
    m_pTooltip->Activate(FALSE);
    m_pTooltip->SetMaxTipWidth(400);
}

DWORD CSkinButton::SetTooltipText(const char* text, BOOL activate) {
    if (!text) return SKINBUTTON_OK;
    CreateTooltip();
    // The tool, with id 1, is added on the first call only; later calls just replace its text. A
    // null text leaves the tooltip as it was.
    if (m_pTooltip->GetToolCount() == 0) {
        CRect r;
        GetClientRect(&r);
        m_pTooltip->AddTool(this, text, &r, 1);
    }
    m_pTooltip->UpdateTipText(text, this, 1);
    m_pTooltip->Activate(activate);
    return SKINBUTTON_OK;
}

DWORD CSkinButton::SetUrl(const char* url) {
    // An empty first byte means that there is no link, which is what OnChildNotify tests, so a
    // null url switches the link off.
    std::memset(m_szUrl, 0, sizeof(m_szUrl));
    if (url) GbkCopy(m_szUrl, sizeof(m_szUrl), url);
    return SKINBUTTON_OK;
}

// --- Messages ---

BOOL CSkinButton::PreTranslateMessage(MSG* msg) {
    CreateTooltip();
    // The tooltip must see the mouse messages to time itself, and it gets them before a double
    // click is rewritten. The rewrite changes the message in place, so it is dispatched as a plain
    // press.
    m_pTooltip->RelayEvent(msg);
    // A double click counts as a second press.
    if (msg->message == WM_LBUTTONDBLCLK) msg->message = WM_LBUTTONDOWN;
    return CButton::PreTranslateMessage(msg);
}

void CSkinButton::OnMouseMove(UINT flags, CPoint pt) {
    Default();
    // A drag that began elsewhere does not light the button up when it passes over.
    if ((flags & MK_LBUTTON) && !m_bHover) return;
    CPoint screen = pt;
    ClientToScreen(&screen);
    // While the button has the mouse captured, moves arrive from outside it too, so the window
    // under the pointer decides.
    if (::WindowFromPoint(screen) == m_hWnd) {
        if (!m_bHover) {
            m_bHover = TRUE;
            Invalidate();
            // A leave request is good for one WM_MOUSELEAVE, so it is made anew each time hovering
            // starts.
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
            ::TrackMouseEvent(&track);
        }
    } else {
        CancelHover();
    }
}

void CSkinButton::CancelHover() {
    if (!m_bHover) return;
    m_bHover = FALSE;
    Invalidate();
}

void CSkinButton::OnMouseLeave() {
    CancelHover();
}

void CSkinButton::OnKillFocus(CWnd* /*newWnd*/) {
    Default();
    CancelHover();
}

void CSkinButton::OnCancelMode() {
    Default();
    CancelHover();
}

void CSkinButton::OnActivate(UINT state, CWnd* /*other*/, BOOL /*minimized*/) {
    Default();
    if (state == WA_INACTIVE) CancelHover();
}

void CSkinButton::OnEnable(BOOL enable) {
    Default();
    if (!enable) {
        // The focus leaves a disabled button: to the parent dialog's next tab stop, or the parent.
        if (CWnd* parent = GetParent()) {
            HWND next = ::GetNextDlgTabItem(parent->m_hWnd, m_hWnd, FALSE);
            // The search can come back to the button itself when the dialog has no other tab stop.
            if (next && next != m_hWnd) {
                ::SetFocus(next);
            } else {
                parent->SetFocus();
            }
        }
    }
    CancelHover();
}

UINT CSkinButton::OnGetDlgCode() {
    UINT code = static_cast<UINT>(Default());
    // Dialogs find their default button through this code. The window's own style says only
    // owner-drawn, so the answer comes from m_bDefault.
    code |= m_bDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON;
    return code;
}

void CSkinButton::OnSysColorChange() {
    Default();
    SetDefaultColors(TRUE);
}

// The null brush keeps the system from filling the background, which DrawBackground paints. A
// stock object needs no deletion.
HBRUSH CSkinButton::CtlColor(CDC* /*dc*/, UINT /*ctlColor*/) {
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

// Dialogs send BM_SETSTYLE to move the default role between buttons. The request is noted in
// m_bDefault, where OnGetDlgCode finds it; other types leave the flag alone.
LRESULT CSkinButton::OnSetStyle(WPARAM wParam, LPARAM lParam) {
    const UINT requested = static_cast<UINT>(wParam) & 0x1F;
    if (requested == BS_DEFPUSHBUTTON) {
        m_bDefault = TRUE;
    } else if (requested == BS_PUSHBUTTON) {
        m_bDefault = FALSE;
    }
    // The button stays owner-drawn whatever style is asked for.
    return DefWindowProc(BM_SETSTYLE, (wParam & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW,
                         lParam);
}

// An owner-drawn window keeps no check state, so it is held in m_nCheck. The indeterminate value 2
// counts as checked, and others clear it.
LRESULT CSkinButton::OnSetCheck(WPARAM wParam, LPARAM /*lParam*/) {
    SetCheck(wParam == 1 || wParam == 2 ? 1 : 0, TRUE);
    return 0;
}

LRESULT CSkinButton::OnGetCheck(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return m_nCheck;
}

// Handles the button's own click when the parent reflects WM_COMMAND. The check is flipped before
// the parent's handler runs, so that handler reads the new state from GetCheck. A check box never
// opens its link.
BOOL CSkinButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        SetFocus();
        if (m_bCheckBox) {
            m_nCheck = !m_nCheck;
            Invalidate();
        } else if (m_szUrl[0]) {
            ShellExecute(nullptr, "open", m_szUrl, nullptr, nullptr, SW_SHOWMAXIMIZED);
        }
        // The parent still gets the click.
        return FALSE;
    }
    return CButton::OnChildNotify(message, wParam, lParam, result);
}
