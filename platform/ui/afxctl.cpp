// The control classes: creation with the window classes of this layer, and the members that
// need more than one message.
#include "platform/ui/afxctl.h"

#include <map>
#include <mutex>

#include "platform/ui/controls_internal.h"
#include "platform/ui/wnd_internal.h"

// Wraps the common controls in thin classes: the creation members register the window classes and
// then make a window by class name, and most other members turn a call into one control message,
// so the state lives in the control. Image lists work differently, through a locked registry that
// maps a list handle back to the object owning it, so a handle returned by a control leads to the
// program's own object. The tooltip class keeps its own table of tools and sends the texts to the
// tool windows after each change.
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CImageList, CObject)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

namespace {

// WM_DRAWITEM that the parent passed back to an owner-drawn control goes to its DrawItem.
template <class Control>
BOOL ChildNotifyWithDrawItem(Control* self, UINT message, WPARAM wParam, LPARAM lParam,
                             LRESULT* result) {
    // The qualified call reaches the base version directly. An ordinary virtual call would land in
    // the control's own override, which calls this function again without end.
    if (message != WM_DRAWITEM) return self->CWnd::OnChildNotify(message, wParam, lParam, result);
    self->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result) *result = TRUE;
    return TRUE;
}

}  // namespace

// ---- Buttons, statics, edits, combo boxes ----------------------------------------------

BOOL CButton::Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The class must exist before a window can be made from it. The creation members here each
    // call this, so it has to put up with being called repeatedly.
    tavo::ui::RegisterControlClasses();
    return CWnd::Create("Button", caption, style, rect, parent, id);
}

// Draws nothing by default; an owner-drawn button gets its looks from a derived class that
// replaces this.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return ChildNotifyWithDrawItem(this, message, wParam, lParam, result);
}

BOOL CStatic::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    tavo::ui::RegisterControlClasses();
    return CWnd::Create("Static", text, style, rect, parent, id);
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    tavo::ui::RegisterControlClasses();
    return CWnd::Create("Edit", nullptr, style, rect, parent, id);
}

// The last argument is ignored. By the edit control's convention, 0 and -1 select the whole text.
void CEdit::SetSel(int start, int end, BOOL) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
}

void CEdit::GetSel(int& start, int& end) const {
    // The positions are taken through pointers because the message's packed return value has only
    // 16 bits for each, too few for positions above 65535.
    DWORD s = 0, e = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
}

void CEdit::ReplaceSel(LPCSTR text, BOOL canUndo) {
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    tavo::ui::RegisterControlClasses();
    return CWnd::Create("ComboBox", nullptr, style, rect, parent, id);
}

void CComboBox::GetLBText(int index, CString& text) const {
    // A negative length means that there is no such item, and the text is then emptied rather than
    // left with its old value.
    int n = GetLBTextLen(index);
    if (n < 0) {
        text = "";
        return;
    }
    // One extra byte holds the terminator: a text of 5 characters needs a buffer of 6.
    std::string buffer(static_cast<std::size_t>(n) + 1, '\0');
    GetLBText(index, buffer.data());
    text = buffer.c_str();
}

// ---- Header and list view ---------------------------------------------------------------

void CHeaderCtrl::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CHeaderCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return ChildNotifyWithDrawItem(this, message, wParam, lParam, result);
}

CListCtrl::~CListCtrl() {
    m_header.m_hWnd = nullptr;  // a view of the header window, never its owner
}

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    tavo::ui::RegisterControlClasses();
    return CWnd::Create("SysListView32", nullptr, style, rect, parent, id);
}

// A width or subItem of -1 means "not given": the mask bit stays off, so the control ignores that
// field instead of reading it as zero.
int CListCtrl::InsertColumn(int col, LPCSTR heading, int format, int width, int subItem) {
    LVCOLUMN c{};
    c.mask = LVCF_TEXT | LVCF_FMT;
    c.fmt = format;
    // The structure serves for reading and writing alike, hence the plain pointer; inserting only
    // reads the text.
    c.pszText = const_cast<LPSTR>(heading);
    if (width != -1) {
        c.mask |= LVCF_WIDTH;
        c.cx = width;
    }
    if (subItem != -1) {
        c.mask |= LVCF_SUBITEM;
        c.iSubItem = subItem;
    }
    return InsertColumn(col, &c);
}

// An object that the program itself attached to the header window comes first, so its overrides
// and members are the ones used. Otherwise the built-in member serves as a view; it lies inside
// this list object and must not be used after it.
CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
    HWND h = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
    if (!h) return nullptr;
    CWnd* own = CWnd::FromHandlePermanent(h);
    if (own && own->IsKindOf(RUNTIME_CLASS(CHeaderCtrl))) return static_cast<CHeaderCtrl*>(own);
    // Set at each call, so the view follows the header window that the control reports now.
    m_header.m_hWnd = h;
    return &m_header;
}

int CListCtrl::InsertItem(int index, LPCSTR text) {
    LVITEM it{};
    it.mask = LVIF_TEXT;
    it.iItem = index;
    it.pszText = const_cast<LPSTR>(text);
    return InsertItem(&it);
}

int CListCtrl::InsertItem(int index, LPCSTR text, int image) {
    LVITEM it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = index;
    it.pszText = const_cast<LPSTR>(text);
    it.iImage = image;
    return InsertItem(&it);
}

// The row travels in wParam, so iItem stays unset; only the column and the text are read from the
// structure.
BOOL CListCtrl::SetItemText(int index, int subItem, LPCSTR text) {
    LVITEM it{};
    it.iSubItem = subItem;
    it.pszText = const_cast<LPSTR>(text);
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it)));
}

int CListCtrl::GetItemText(int index, int subItem, LPSTR buffer, int size) const {
    LVITEM it{};
    it.iSubItem = subItem;
    it.pszText = buffer;
    it.cchTextMax = size;
    return static_cast<int>(
        SendMessage(LVM_GETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it)));
}

CString CListCtrl::GetItemText(int index, int subItem) const {
    // Grows the buffer until the text fits.
    for (int size = 256;; size *= 4) {
        std::string buffer(static_cast<std::size_t>(size), '\0');
        int n = GetItemText(index, subItem, buffer.data(), size);
        // A count below size - 1 proves that there was room to spare, while exactly size - 1 may
        // mean a cut text. For 300 characters the first pass fills 255 of 256 bytes, and the
        // second, with 1024, returns the whole. Growth stops at 1 << 24 bytes, where the text is
        // returned as it is, so the loop is bound to end.
        if (n < size - 1 || size >= (1 << 24)) return CString(buffer.c_str());
    }
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
    LVITEM it{};
    it.mask = LVIF_PARAM;
    it.iItem = index;
    it.lParam = static_cast<LPARAM>(data);
    return SetItem(&it);
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
    LVITEM it{};
    it.mask = LVIF_PARAM;
    it.iItem = index;
    // A failed read gives 0, which looks the same as an item whose stored data is 0.
    return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
}

// Only the bits in mask change: state 0 with mask LVIS_SELECTED deselects the item and leaves its
// focus alone.
BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
    LVITEM it{};
    it.state = state;
    it.stateMask = mask;
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it)));
}

BOOL CListCtrl::GetItemRect(int index, LPRECT rect, UINT code) const {
    if (!rect) return FALSE;
    // The rectangle is input as well as output: the control reads from left which part of the item
    // is wanted, then overwrites it with the answer.
    rect->left = static_cast<LONG>(code);
    return static_cast<BOOL>(
        SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}

int CListCtrl::HitTest(CPoint pt, UINT* flags) const {
    LVHITTESTINFO info{};
    info.pt = pt;
    int item = HitTest(&info);
    if (flags) *flags = info.flags;
    return item;
}

// Returns the list used before, or null if there was none. A null argument sends a null handle to
// the control.
CImageList* CListCtrl::SetImageList(CImageList* list, int kind) {
    auto old = reinterpret_cast<HIMAGELIST>(
        SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(kind),
                    reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr)));
    return CImageList::FromHandle(old);
}

CImageList* CListCtrl::GetImageList(int kind) const {
    return CImageList::FromHandle(
        reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(kind))));
}

// ---- Image lists ------------------------------------------------------------------------

namespace {

// The objects that own a list, for FromHandle; lists of no object get a lasting stand-in.
struct ImageListObjects {
    std::mutex lock;
    std::map<HIMAGELIST, CImageList*> owners;
    std::map<HIMAGELIST, std::unique_ptr<CImageList>> standIns;
};

// Never deleted, so that objects destroyed while the program exits can still use the registry.
ImageListObjects& Objects() {
    static auto* o = new ImageListObjects;
    return *o;
}

}  // namespace

CImageList* PASCAL CImageList::FromHandle(HIMAGELIST list) {
    if (!list) return nullptr;
    ImageListObjects& o = Objects();
    std::lock_guard<std::mutex> g(o.lock);
    auto it = o.owners.find(list);
    if (it != o.owners.end()) return it->second;
    auto& slot = o.standIns[list];
    if (!slot) {
        slot = std::make_unique<CImageList>();
        slot->m_hImageList = list;  // a view, not registered as owner
    }
    return slot.get();
}

// An object holds one list at a time, so a second handle is refused until the first is detached.
// Success makes this object the registered owner.
BOOL CImageList::Attach(HIMAGELIST list) {
    if (m_hImageList || !list) return FALSE;
    m_hImageList = list;
    ImageListObjects& o = Objects();
    std::lock_guard<std::mutex> g(o.lock);
    o.owners[list] = this;
    return TRUE;
}

HIMAGELIST CImageList::Detach() {
    HIMAGELIST list = m_hImageList;
    m_hImageList = nullptr;
    if (!list) return nullptr;
    ImageListObjects& o = Objects();
    std::lock_guard<std::mutex> g(o.lock);
    auto it = o.owners.find(list);
    if (it != o.owners.end() && it->second == this) o.owners.erase(it);
    return list;
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
    return Attach(ImageList_Create(cx, cy, flags, initial, grow));
}

BOOL CImageList::DeleteImageList() {
    if (!m_hImageList) return FALSE;
    // Ownership is settled in a scope of its own, because Detach below takes the same lock and
    // would block if it were still held.
    bool owner;
    {
        ImageListObjects& o = Objects();
        std::lock_guard<std::mutex> g(o.lock);
        auto it = o.owners.find(m_hImageList);
        owner = it != o.owners.end() && it->second == this;
    }
    if (!owner) {  // a stand-in only forgets the list
        m_hImageList = nullptr;
        return FALSE;
    }
    // Detaching first removes the registry entry before the list is destroyed, so a later list
    // with the same handle value is not mistaken for this object's.
    return ImageList_Destroy(Detach());
}

// The result is the index of the new image; -1 is also what the image list functions return on
// failure.
int CImageList::Add(CBitmap* bitmap, COLORREF maskColor) {
    return bitmap ? ImageList_AddMasked(m_hImageList, *bitmap, maskColor) : -1;
}

int CImageList::Add(CBitmap* bitmap, CBitmap* mask) {
    return bitmap
               ? ImageList_Add(m_hImageList, *bitmap, mask ? static_cast<HBITMAP>(*mask) : nullptr)
               : -1;
}

BOOL CImageList::Draw(CDC* dc, int index, POINT pt, UINT style) {
    return dc && ImageList_Draw(m_hImageList, index, dc->m_hDC, pt.x, pt.y, style);
}

// ---- Tooltips ---------------------------------------------------------------------------

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    tavo::ui::RegisterControlClasses();
    // The window is made as a hidden child without size, whatever style was asked for, because the
    // tip texts reach the tool windows through Apply.
    return CWnd::Create("tooltips_class32", nullptr, (style & ~WS_VISIBLE) | WS_CHILD,
                        CRect(0, 0, 0, 0), parent, 0);
}

// The rectangle is ignored, so a tip belongs to a whole window. That window must already exist,
// since its handle is stored and the CWnd object is not.
BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCSTR text, LPCRECT, UINT_PTR id) {
    if (!m_hWnd || !wnd || !wnd->m_hWnd) return FALSE;
    m_tools.push_back(Tool{wnd->m_hWnd, id, CString(text)});
    Apply();
    return TRUE;
}

void CToolTipCtrl::UpdateTipText(LPCSTR text, CWnd* wnd, UINT_PTR id) {
    for (Tool& t : m_tools) {
        // A tool is known by its window and id together. A pair that is not in the table changes
        // nothing and adds no tool.
        if (wnd && t.hwnd == wnd->m_hWnd && t.id == id) t.text = text;
    }
    Apply();
}

// Switching off keeps the table: Apply sends empty texts, and switching on again sends the stored
// ones.
void CToolTipCtrl::Activate(BOOL activate) {
    m_bActive = activate;
    Apply();
}

int CToolTipCtrl::SetMaxTipWidth(int width) {
    int old = m_nMaxWidth;
    m_nMaxWidth = width;
    // The width is sent along with each text, so a new one takes effect only by sending all the
    // tips again.
    Apply();
    return old;
}

int CToolTipCtrl::GetToolCount() const {
    return static_cast<int>(m_tools.size());
}

void CToolTipCtrl::GetText(CString& text, CWnd* wnd, UINT_PTR id) const {
    // Emptied first, so an unknown tool gives an empty text. If a pair was added twice, the later
    // entry wins.
    text = "";
    for (const Tool& t : m_tools) {
        if (wnd && t.hwnd == wnd->m_hWnd && t.id == id) text = t.text;
    }
}

// Sends the whole table each time instead of tracking changes, so the members above need only
// update their fields and call it.
void CToolTipCtrl::Apply() const {
    for (const Tool& t : m_tools) {
        tavo::ui::SetWidgetTip(t.hwnd, m_bActive ? t.text : CString(), m_nMaxWidth);
    }
}
