// The rich edit control (window class "RichEdit20A") over wxRichTextCtrl: runs of text with
// their own size, colour, face and effects, links reported to the parent (EN_LINK), automatic
// URL detection and pictures inserted as OLE objects. Text in and out is GBK; character
// positions count characters (a line break and a picture are one character each), as the
// control's messages do on Windows. The window procedure of the class answers the EM_ messages
// below, so the control may be created by class name (in a dialog layout too) and driven with
// SendMessage as well as through CRichEditCtrl.
#pragma once

#include "platform/ui/afxwin.h"
#include "platform/ui/ole.h"

// Messages of edit controls, shared with the plain edit control.
#include "platform/ui/ctlconst.h"
// Messages of rich edit controls.
constexpr UINT EM_LINESCROLL = 0x00B6;
constexpr UINT EM_GETLINECOUNT = 0x00BA;
constexpr UINT EM_SETMARGINS = 0x00D3;  // (EC_ flags, MAKELPARAM(left, right)) in pixels
constexpr UINT EC_LEFTMARGIN = 0x0001;
constexpr UINT EC_RIGHTMARGIN = 0x0002;
constexpr UINT EM_POSFROMCHAR = 0x00D6;  // (POINTL*, character): the character's top-left
constexpr UINT EM_EXGETSEL = WM_USER + 52;
constexpr UINT EM_EXSETSEL = WM_USER + 55;
constexpr UINT EM_GETCHARFORMAT = WM_USER + 58;
constexpr UINT EM_GETEVENTMASK = WM_USER + 59;
constexpr UINT EM_GETOLEINTERFACE = WM_USER + 60;
constexpr UINT EM_GETSELTEXT = WM_USER + 62;
constexpr UINT EM_HIDESELECTION = WM_USER + 63;
constexpr UINT EM_SETBKGNDCOLOR = WM_USER + 67;
constexpr UINT EM_SETCHARFORMAT = WM_USER + 68;
constexpr UINT EM_SETEVENTMASK = WM_USER + 69;
// EN_REQUESTRESIZE to the parent (with ENM_REQUESTRESIZE in the event mask): the size the
// control needs to show all its text at its width without scrolling.
constexpr UINT EM_REQUESTRESIZE = WM_USER + 65;
constexpr UINT EM_AUTOURLDETECT = WM_USER + 91;

// WM_VSCROLL codes.
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_ENDSCROLL = 8;

// The state of a rich edit control's scroll bar (SB_VERT), in pixels: the text's height less one
// (nMax; nMin is 0), the view's height (nPage) and the view's top (nPos). The control's view is
// at its end when nPos + nPage > nMax. FALSE for other windows and bars. On the window's thread.
struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);

// EM_SETCHARFORMAT targets.
constexpr WPARAM SCF_DEFAULT = 0x0000;
constexpr WPARAM SCF_SELECTION = 0x0001;
constexpr WPARAM SCF_ALL = 0x0004;

// Event mask and notifications.
constexpr DWORD ENM_NONE = 0x00000000;
constexpr DWORD ENM_LINK = 0x04000000;
constexpr UINT EN_LINK = 0x070B;
constexpr DWORD ENM_REQUESTRESIZE = 0x00040000;
constexpr UINT EN_REQUESTRESIZE = 0x0701;

// Character formats.
constexpr DWORD CFM_BOLD = 0x00000001;
constexpr DWORD CFM_ITALIC = 0x00000002;
constexpr DWORD CFM_UNDERLINE = 0x00000004;
constexpr DWORD CFM_STRIKEOUT = 0x00000008;
constexpr DWORD CFM_PROTECTED = 0x00000010;
constexpr DWORD CFM_LINK = 0x00000020;
constexpr DWORD CFM_SIZE = 0x80000000;
constexpr DWORD CFM_COLOR = 0x40000000;
constexpr DWORD CFM_FACE = 0x20000000;
constexpr DWORD CFM_OFFSET = 0x10000000;
constexpr DWORD CFM_CHARSET = 0x08000000;
constexpr DWORD CFE_BOLD = 0x00000001;
constexpr DWORD CFE_ITALIC = 0x00000002;
constexpr DWORD CFE_UNDERLINE = 0x00000004;
constexpr DWORD CFE_STRIKEOUT = 0x00000008;
constexpr DWORD CFE_PROTECTED = 0x00000010;
constexpr DWORD CFE_LINK = 0x00000020;
constexpr DWORD CFE_AUTOCOLOR = 0x40000000;

struct CHARFORMATA {
    UINT cbSize;
    DWORD dwMask;
    DWORD dwEffects;
    LONG yHeight;  // twips
    LONG yOffset;
    COLORREF crTextColor;
    BYTE bCharSet;
    BYTE bPitchAndFamily;
    CHAR szFaceName[LF_FACESIZE];
};
using CHARFORMAT = CHARFORMATA;

struct CHARRANGE {
    LONG cpMin;
    LONG cpMax;  // -1: the end
};

struct POINTL {
    LONG x;
    LONG y;
};

// EN_LINK: a mouse message over a link, sent to the parent as WM_NOTIFY. A non-zero answer
// keeps the control from handling the mouse message itself.
struct ENLINK {
    NMHDR nmhdr;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    CHARRANGE chrg;
};

// EN_REQUESTRESIZE, sent to the parent as WM_NOTIFY: rc is the control's client area as wide as
// it is and as high as its text (the foot of its last line that holds anything).
struct REQRESIZE {
    NMHDR nmhdr;
    RECT rc;
};

// Embedded objects.
struct SIZEL {
    LONG cx;
    LONG cy;
};
constexpr LONG REO_CP_SELECTION = -1;
struct REOBJECT {
    DWORD cbStruct;
    LONG cp;  // REO_CP_SELECTION: at the selection, which the object replaces
    CLSID clsid;
    IOleObject* poleobj;
    IStorage* pstg;
    IOleClientSite* polesite;
    SIZEL sizel;
    DWORD dvaspect;
    DWORD dwFlags;
    DWORD dwUser;
};

// The control's OLE interface. It lives as long as the control; AddRef and Release count but
// never free it. InsertObject takes a static picture (OleCreateStaticFromData) and shows its
// bitmap; any other object is refused with E_INVALIDARG.
struct IRichEditOle : IUnknown {
    virtual HRESULT GetClientSite(IOleClientSite** out) = 0;
    virtual LONG GetObjectCount() = 0;
    virtual HRESULT InsertObject(REOBJECT* object) = 0;
};
using LPRICHEDITOLE = IRichEditOle*;

// Registers the window class "RichEdit20A"; TRUE when it can be used.
BOOL AfxInitRichEdit();
BOOL AfxInitRichEdit2();

class CRichEditCtrl : public CWnd {
    DECLARE_DYNAMIC(CRichEditCtrl)
public:
    CRichEditCtrl() = default;
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    BOOL SetReadOnly(BOOL readOnly = TRUE) {
        return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly, 0));
    }
    // The previous background colour.
    COLORREF SetBackgroundColor(BOOL systemColor, COLORREF color) {
        return static_cast<COLORREF>(SendMessage(EM_SETBKGNDCOLOR, systemColor, color));
    }
    DWORD SetEventMask(DWORD mask) {
        return static_cast<DWORD>(SendMessage(EM_SETEVENTMASK, 0, mask));
    }
    DWORD GetEventMask() const { return static_cast<DWORD>(SendMessage(EM_GETEVENTMASK)); }
    void SetSel(long start, long end) { SendMessage(EM_SETSEL, start, end); }
    void SetSel(CHARRANGE& range) { SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range)); }
    void GetSel(long& start, long& end) const;
    void GetSel(CHARRANGE& range) const {
        SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    }
    CString GetSelText() const;
    void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE) {
        SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
    }
    DWORD GetDefaultCharFormat(CHARFORMAT& cf) const;
    DWORD GetSelectionCharFormat(CHARFORMAT& cf) const;
    BOOL SetDefaultCharFormat(CHARFORMAT& cf);
    BOOL SetSelectionCharFormat(CHARFORMAT& cf);
    void HideSelection(BOOL hide, BOOL permanent) {
        SendMessage(EM_HIDESELECTION, hide, permanent);
    }
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    void RequestResize() { SendMessage(EM_REQUESTRESIZE); }
    BOOL LineScroll(int lines, int chars = 0) {
        return static_cast<BOOL>(SendMessage(EM_LINESCROLL, chars, lines));
    }
    void Clear() { SendMessage(WM_CLEAR); }
    // The control's OLE interface (counted, never freed before the control).
    IRichEditOle* GetIRichEditOle() const;
};
