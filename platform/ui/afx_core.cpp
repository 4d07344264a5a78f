// Objects, run-time classes, message maps and command targets; the GDI object and device
// context classes.
#include <map>
#include <memory>

#include "platform/ui/afxwin.h"
#include "platform/ui/gdi_internal.h"

// --- run-time classes -------------------------------------------------------------------------

CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr};

// This descriptor has no base class, which is what ends the walk in IsDerivedFrom.
CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const {
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

// A class described without a factory function, such as CObject itself, gives null here.
CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

// Compares the addresses of descriptors, not class names. A class counts as derived from itself,
// and a null base gives FALSE because the loop ends before comparing it.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
        if (c == base) return TRUE;
    }
    return FALSE;
}

// --- message maps -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap() {
    // The entry with a null function marks the end of a table; FindMessageEntry relies on it. The
    // null base getter makes this map the root of the chain.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

// Searches the most derived map first and then its bases, so a derived class's handler hides the
// base's. Within one map the first matching entry wins, so the order of entries matters. For
// messages outside the command and notify groups below, the number alone decides.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->nMessage != message) continue;
            // Notification codes compare in their low 16 bits (NM_ codes are negative).
            bool codeMatches = (e->nCode & 0xFFFF) == (code & 0xFFFF);
            if (message == WM_COMMAND || message == WM_NOTIFY) {
                // Menu commands (code 0) and accelerators (code 1) both reach ON_COMMAND.
                if (message == WM_COMMAND && e->nCode == CN_COMMAND && code <= 1)
                    codeMatches = true;
                // The id range is inclusive: an entry from 100 to 110 takes id 110 but not 111.
                // The reflected messages below skip this test, as the control itself receives
                // them.
                if (!codeMatches || id < e->nID || id > e->nLastID) continue;
            } else if (message == WM_REFLECT_BASE + WM_COMMAND ||
                       message == WM_REFLECT_BASE + WM_NOTIFY) {
                if (!codeMatches) continue;
            }
            return e;
        }
        if (map->pfnGetBaseMap == nullptr) break;
        // A getter that returns its own map would otherwise keep the search going for ever.
        if (map->pfnGetBaseMap() == map) break;
    }
    return nullptr;
}

// FALSE can mean that no entry matched or that the handler itself returned FALSE; callers cannot
// tell the two apart.
BOOL CCmdTarget::DispatchMessageEntry(AFX_MSGCALL& call) {
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(call.message, call.code, call.id);
    if (!e) return FALSE;
    return e->pfn(this, call);
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void*) {
    // The high word of nCode may carry the message and the low word the notification code. For
    // 0x004EFFFE the high word is WM_NOTIFY and the code is 0xFFFE, which matches an entry for -2
    // because only 16 bits are compared. Any other high word is treated as WM_COMMAND.
    UINT kind = HIWORD(static_cast<DWORD>(nCode));
    AFX_MSGCALL call{};
    call.id = nID;
    call.code = LOWORD(static_cast<DWORD>(nCode));
    if (kind == WM_NOTIFY) {
        auto* notify = static_cast<AFX_NOTIFY*>(pExtra);
        call.message = WM_NOTIFY;
        call.lParam = reinterpret_cast<LPARAM>(notify ? notify->pNMHDR : nullptr);
        if (!DispatchMessageEntry(call)) return FALSE;
        // The result is written only after a handler took the notification; otherwise the caller's
        // value stays untouched.
        if (notify && notify->pResult) *notify->pResult = call.result;
        return TRUE;
    }
    call.message = WM_COMMAND;
    call.code = static_cast<UINT>(nCode) & 0xFFFF;
    call.wParam = MAKEWPARAM(nID, call.code);
    return DispatchMessageEntry(call);
}

// --- GDI objects ------------------------------------------------------------------------------

namespace {

// Stand-ins made by FromHandle belong to the thread that asked for them and live until its
// loop goes idle (DeleteTempObjects), as the class library's temporary objects do.
thread_local std::map<const void*, std::unique_ptr<CGdiObject>> g_tempGdi;

// The derived destructor runs before that of CDC, so clearing the handle here keeps the base from
// deleting a DC it does not own.
struct TempDc : CDC {
    ~TempDc() override { m_hDC = nullptr; }
};
thread_local std::map<const void*, std::unique_ptr<TempDc>> g_tempDc;

// A stand-in of the object's own class, which must not delete the handle it wraps.
template <class T>
struct TempGdi : T {
    ~TempGdi() override { this->m_hObject = nullptr; }
};

std::unique_ptr<CGdiObject> NewTempGdi(HGDIOBJ h) {
    switch (GetObjectType(h)) {
        case OBJ_PEN:
            return std::make_unique<TempGdi<CPen>>();
        case OBJ_BRUSH:
            return std::make_unique<TempGdi<CBrush>>();
        case OBJ_FONT:
            return std::make_unique<TempGdi<CFont>>();
        case OBJ_BITMAP:
            return std::make_unique<TempGdi<CBitmap>>();
        case OBJ_REGION:
            return std::make_unique<TempGdi<CRgn>>();
        default:
            return std::make_unique<TempGdi<CGdiObject>>();
    }
}

}  // namespace

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)

CGdiObject::~CGdiObject() {
    DeleteObject();
}

// The object now owns the handle and its destructor deletes it. Null is refused and leaves the
// object as it was, which is how the creation members report failure.
BOOL CGdiObject::Attach(HGDIOBJ h) {
    if (!h) return FALSE;
    m_hObject = h;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    // Detaching first leaves the object empty whatever the outcome, so the destructor cannot
    // delete the same handle twice.
    BOOL ok = ::DeleteObject(Detach());
    return ok;
}

BOOL CGdiObject::CreateStockObject(int index) {
    return Attach(::GetStockObject(index));
}

CGdiObject* PASCAL CGdiObject::FromHandle(HGDIOBJ h) {
    if (!h) return nullptr;
    auto& slot = g_tempGdi[h];
    if (!slot) {
        slot = NewTempGdi(h);
        slot->m_hObject = h;
    }
    return slot.get();
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

// --- device contexts --------------------------------------------------------------------------

CDC::~CDC() {
    if (m_hDC) ::DeleteDC(Detach());
}

CDC* PASCAL CDC::FromHandle(HDC dc) {
    if (!dc) return nullptr;
    auto& slot = g_tempDc[dc];
    if (!slot) {
        slot = std::make_unique<TempDc>();
        slot->m_hDC = slot->m_hAttribDC = dc;
    }
    return slot.get();
}

BOOL CDC::Attach(HDC dc) {
    if (!dc) return FALSE;
    m_hDC = m_hAttribDC = dc;
    return TRUE;
}

// Hands ownership to the caller: with m_hDC null the destructor has nothing left to delete.
HDC CDC::Detach() {
    HDC dc = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    return dc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr));
}

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    return ::DeleteDC(Detach());
}

CGdiObject* CDC::SelectObject(CGdiObject* obj) {
    if (!obj) return nullptr;
    return CGdiObject::FromHandle(::SelectObject(m_hDC, obj->m_hObject));
}
// The cast holds because selecting a pen returns the previous pen, for which NewTempGdi makes a
// CPen. The brush, font and bitmap versions rest on the same rule.
CPen* CDC::SelectObject(CPen* pen) {
    return static_cast<CPen*>(SelectObject(static_cast<CGdiObject*>(pen)));
}
CBrush* CDC::SelectObject(CBrush* brush) {
    return static_cast<CBrush*>(SelectObject(static_cast<CGdiObject*>(brush)));
}
CFont* CDC::SelectObject(CFont* font) {
    return static_cast<CFont*>(SelectObject(static_cast<CGdiObject*>(font)));
}
CBitmap* CDC::SelectObject(CBitmap* bmp) {
    return static_cast<CBitmap*>(SelectObject(static_cast<CGdiObject*>(bmp)));
}
// Regions set the clipping area and return the region's type code, not an earlier object. Null
// removes the clipping region.
int CDC::SelectObject(CRgn* rgn) {
    return ::SelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr);
}
CGdiObject* CDC::SelectStockObject(int index) {
    return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}
CBitmap* CDC::GetCurrentBitmap() const {
    return static_cast<CBitmap*>(CGdiObject::FromHandle(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}
CFont* CDC::GetCurrentFont() const {
    return static_cast<CFont*>(CGdiObject::FromHandle(::GetCurrentObject(m_hDC, OBJ_FONT)));
}
CPen* CDC::GetCurrentPen() const {
    return static_cast<CPen*>(CGdiObject::FromHandle(::GetCurrentObject(m_hDC, OBJ_PEN)));
}
CBrush* CDC::GetCurrentBrush() const {
    return static_cast<CBrush*>(CGdiObject::FromHandle(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}

// The background colour is put back at the end, so later text drawing in this DC is not affected.
void CDC::FillSolidRect(const RECT* r, COLORREF color) {
    COLORREF old = ::SetBkColor(m_hDC, color);
    HBRUSH brush = ::CreateSolidBrush(color);
    ::FillRect(m_hDC, r, brush);
    ::DeleteObject(brush);
    ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int w, int h, COLORREF color) {
    // Right and bottom lie outside the filled area: x 10 and w 5 fill columns 10 to 14.
    RECT r{x, y, x + w, y + h};
    FillSolidRect(&r, color);
}

void CDC::Draw3dRect(const RECT* r, COLORREF topLeft, COLORREF bottomRight) {
    Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, topLeft, bottomRight);
}

// Draws four strips one pixel thick. The top and left strips stop one pixel short, leaving the
// top-right and bottom-left corners to the second colour. At 0,0 with w 10 and h 6, the top covers
// x 0 to 8, the left y 0 to 4, the right column is x 9 and the bottom row y 5.
void CDC::Draw3dRect(int x, int y, int w, int h, COLORREF topLeft, COLORREF bottomRight) {
    FillSolidRect(x, y, w - 1, 1, topLeft);
    FillSolidRect(x, y, 1, h - 1, topLeft);
    FillSolidRect(x + w - 1, y, 1, h, bottomRight);
    FillSolidRect(x, y + h - 1, w, 1, bottomRight);
}

namespace tavo::ui {

void DeleteTempObjects() {
    g_tempGdi.clear();
    g_tempDc.clear();
}

}  // namespace tavo::ui

// Swaps only edges that are out of order, so a rectangle with equal edges stays empty.
void CRect::NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}
