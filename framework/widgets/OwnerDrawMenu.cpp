/*
 * Builds menus that measure and draw their own items. Each entry gets a heap record, and the
 * pointer to it travels through the system menu as item data and comes back in the measure and
 * draw calls, so a record has to outlive its menu entry. Sub-menus form a tree of objects owned by
 * their parent, and searches by command id walk down it. Texts arrive in code page 936, are kept
 * as UTF-16 and are converted back for measuring and drawing. Popup handles also go into a set
 * shared by all menus and guarded by a lock.
 */
#include "framework/widgets/OwnerDrawMenu.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace {

// Every popup handle made by any COwnerDrawMenu that still lives.
std::mutex g_registryLock;
std::set<HMENU> g_registry;

// The set holds a handle once however often it is added, and erasing an absent one does nothing,
// so teardown paths may unregister twice.
void Register(HMENU menu) {
    std::lock_guard lock(g_registryLock);
    g_registry.insert(menu);
}

void Unregister(HMENU menu) {
    std::lock_guard lock(g_registryLock);
    g_registry.erase(menu);
}

std::u16string ToWide(const char* text) {
    if (!text || !*text) return {};
    // Length -1 makes the count include the terminator, which the resize below removes: "AB" gives
    // n = 3 and a string of 2. Null, empty and failing input all give an empty string.
    const int n = MultiByteToWideChar(936, 0, text, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string wide(n, u'\0');
    MultiByteToWideChar(936, 0, text, -1, wide.data(), n);
    wide.resize(n - 1);
    return wide;
}

// The inverse of ToWide, with the same handling of the terminator; characters the code page lacks
// come out as a default character.
std::string ToNarrow(const std::u16string& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(936, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string narrow(n, '\0');
    WideCharToMultiByte(936, 0, wide.c_str(), -1, narrow.data(), n, nullptr, nullptr);
    narrow.resize(n - 1);
    return narrow;
}

// The system's menu font (bold for the default item).
HFONT CreateMenuFont(bool bold) {
    NONCLIENTMETRICS metrics{};
    // The system checks the structure size, so it has to be set before the call.
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONT font = metrics.lfMenuFont;
    if (bold) font.lfWeight = 700;
    return CreateFontIndirect(&font);
}

// The extent of a GBK text in the menu font.
SIZE MenuTextExtent(const std::string& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateMenuFont(false);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // The font must leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return size;
}

// Reads one UTF-16 text of a menu template (zero-terminated); advances p.
std::u16string ReadTemplateText(const BYTE*& p, const BYTE* end) {
    std::u16string text;
    // Needs two whole bytes per character, so a text without a terminator stops at the end of the
    // resource. The terminator is consumed too, which leaves p on the next field.
    while (p + 2 <= end) {
        const char16_t c = static_cast<char16_t>(p[0] | p[1] << 8);
        p += 2;
        if (!c) break;
        text += c;
    }
    return text;
}

}  // namespace

IMPLEMENT_DYNAMIC(COwnerDrawMenu, CMenu)

COwnerDrawMenu::COwnerDrawMenu() = default;

COwnerDrawMenu::~COwnerDrawMenu() {
    DestroyMenu();
}

BOOL COwnerDrawMenu::IsRegisteredPopup(HMENU menu) {
    std::lock_guard lock(g_registryLock);
    return g_registry.count(menu) != 0;
}

COLORREF COwnerDrawMenu::Lighten(COLORREF c, double f) {
    // Written as a negated range so that NaN is turned away as well; such factors return the
    // colour unchanged.
    if (!(f > 0.0 && f <= 1.0)) return c;
    // Moves a channel towards 255 by the fraction f: 100 with 0.7 becomes 208, and f = 1 gives
    // white.
    auto up = [f](int x) { return static_cast<int>(x + (255 - x) * f); };
    return RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c)));
}

// Palette displays get the classic look, others the flat one when the menu and button colours
// differ. DrawItem asks at each draw, so a changed colour scheme takes effect with the next one.
BOOL COwnerDrawMenu::UsesFlatStyle(HDC dc) {
    if (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) return FALSE;
    // Windows 95 and NT 4 and later are new shells: the face colour is that of buttons.
    return GetSysColor(COLOR_MENU) != GetSysColor(COLOR_BTNFACE);
}

// The record is allocated singly, so its address stays the same while m_items changes; the system
// menu depends on that. m_items is in order of creation, which need not be the order on screen.
COwnerDrawMenu::Item* COwnerDrawMenu::NewItem(UINT flags, UINT_PTR id, const char* text,
                                              int image) {
    auto* item = new Item;
    item->text = ToWide(text);
    item->flags = flags;
    item->id = id;
    item->imageId = image;
    m_items.push_back(item);
    return item;
}

// Prefers the object of the own tree, so that the caller reaches the sub-menu with its records; a
// foreign handle gets a plain wrapper.
CMenu* COwnerDrawMenu::GetSubMenu(int position) {
    HMENU sub = ::GetSubMenu(m_hMenu, position);
    if (!sub) return nullptr;
    for (COwnerDrawMenu* m : m_subMenus)
        if (m->m_hMenu == sub) return m;
    return CMenu::FromHandle(sub);
}

// Changes the caller's flags, which then go on to the system call, and stores the same value in
// the record, where searching and drawing test it. A separator keeps just MF_BYPOSITION of its
// flags, since InsertMenu still needs that bit.
COwnerDrawMenu::Item* COwnerDrawMenu::NewOwnerDrawnItem(UINT* flags, UINT id, const char* text,
                                                        int image) {
    // Id 0 makes a separator; every item is drawn by the menu; a popup's handle is registered.
    if (id == 0 && !(*flags & MF_POPUP)) {
        *flags = (*flags & MF_BYPOSITION) | MF_SEPARATOR | MF_OWNERDRAW;
    } else {
        *flags |= MF_OWNERDRAW;
    }
    // A popup's id is its handle; RemoveMenu and LoadMenu find its record by that value.
    if (*flags & MF_POPUP) Register(reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)));
    return NewItem(*flags, id, text, image);
}

BOOL COwnerDrawMenu::AppendMenu(UINT flags, UINT id, const char* text, int image) {
    Item* item = NewOwnerDrawnItem(&flags, id, text, image);
    return ::AppendMenu(m_hMenu, flags, id, reinterpret_cast<LPCSTR>(item));
}

// Looks at this level alone. The result is a position on screen, not an index into m_items.
int COwnerDrawMenu::FindItemIndex(UINT id) const {
    const int count = ::GetMenuItemCount(m_hMenu);
    for (int i = 0; i < count; ++i)
        if (::GetMenuItemID(m_hMenu, i) == id) return i;
    return -1;
}

COwnerDrawMenu::Item* COwnerDrawMenu::FindItem(UINT id, COwnerDrawMenu** owner) {
    for (Item* item : m_items) {
        // Popups are left out because their id is a handle that could equal a command id. This
        // level is searched before the sub-menus, the first match wins, and `owner` is set on
        // success alone.
        if (!(item->flags & (MF_POPUP | MF_SEPARATOR)) && item->id == id) {
            if (owner) *owner = this;
            return item;
        }
    }
    for (COwnerDrawMenu* sub : m_subMenus)
        if (Item* item = sub->FindItem(id, owner)) return item;
    return nullptr;
}

BOOL COwnerDrawMenu::InsertMenu(UINT position, UINT flags, UINT id, const char* text, int image) {
    if (!(flags & MF_BYPOSITION)) {
        // Before the item with that command id, in this menu or a sub-menu.
        if (FindItemIndex(position) < 0) {
            for (COwnerDrawMenu* sub : m_subMenus)
                if (sub->FindItem(position))
                    return sub->InsertMenu(position, flags, id, text, image);
            return FALSE;
        }
    }
    Item* item = NewOwnerDrawnItem(&flags, id, text, image);
    return ::InsertMenu(m_hMenu, position, flags, id, reinterpret_cast<LPCSTR>(item));
}

BOOL COwnerDrawMenu::RemoveMenu(UINT position, UINT flags) {
    if (!(flags & MF_BYPOSITION)) {
        COwnerDrawMenu* owner = nullptr;
        // A command id is turned into a position in the menu that holds it; an id without a record
        // goes to the system call as it is.
        if (!FindItem(position, &owner)) return ::RemoveMenu(m_hMenu, position, flags);
        const int index = owner->FindItemIndex(position);
        if (index < 0) return FALSE;
        return owner->RemoveMenu(static_cast<UINT>(index), MF_BYPOSITION);
    }
    // State, sub-menu and id are read before the removal, after which the position would name
    // another entry.
    const UINT state = ::GetMenuState(m_hMenu, position, MF_BYPOSITION);
    HMENU sub = ::GetSubMenu(m_hMenu, static_cast<int>(position));
    const UINT id = ::GetMenuItemID(m_hMenu, static_cast<int>(position));
    if (sub) {
        for (auto it = m_subMenus.begin(); it != m_subMenus.end(); ++it) {
            if ((*it)->m_hMenu == sub) {
                COwnerDrawMenu* m = *it;
                m_subMenus.erase(it);
                // The entry leaves this menu before the sub-menu object is deleted. RemoveMenu
                // keeps the popup handle alive, and the object's destructor then destroys it along
                // with its own records.
                Unregister(sub);
                ::RemoveMenu(m_hMenu, position, MF_BYPOSITION);
                delete m;
                break;
            }
        }
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            // The handle is gone by now and serves here merely as the number under which the
            // record was stored.
            if ((*it)->id == reinterpret_cast<UINT_PTR>(sub)) {
                delete *it;
                m_items.erase(it);
                break;
            }
        }
        return TRUE;
    }
    // The record of a separator or an item (the first that fits, in insertion order).
    const bool separator = (state & MF_SEPARATOR) != 0;
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        Item* item = *it;
        const bool itemSeparator = (item->flags & MF_SEPARATOR) != 0;
        if (separator ? itemSeparator : (!itemSeparator && item->id == id)) {
            delete item;
            m_items.erase(it);
            break;
        }
    }
    return ::RemoveMenu(m_hMenu, position, MF_BYPOSITION);
}

// Changes the record in place, so the item data stays valid and an owner-drawn item shows the new
// text when next drawn. Popups and separators are not found and give FALSE; a negative image keeps
// the present one.
BOOL COwnerDrawMenu::ModifyMenu(const char* text, UINT id, UINT /*flags*/, int image) {
    Item* item = FindItem(id);
    if (!item) return FALSE;
    item->text = ToWide(text);
    if (image >= 0) item->imageId = image;
    return TRUE;
}

// As ModifyMenu, with the image left alone.
BOOL COwnerDrawMenu::SetItemText(UINT id, const char* text, UINT /*flags*/) {
    Item* item = FindItem(id);
    if (!item) return FALSE;
    item->text = ToWide(text);
    return TRUE;
}

// The system menu still holds pointers to these records, so it must not be drawn between this and
// its destruction.
void COwnerDrawMenu::FreeItems() {
    for (Item* item : m_items)
        delete item;
    m_items.clear();
}

void COwnerDrawMenu::FreeTree() {
    for (COwnerDrawMenu* sub : m_subMenus) {
        Unregister(sub->m_hMenu);
        // Works from the deepest level up, so each sub-menu has freed its own children and records
        // before it is deleted.
        sub->FreeTree();
        // The sub-menu's handle goes with the menu that holds it.
        sub->Detach();
        // After Detach the destructor finds no handle, which keeps the popup from being destroyed
        // twice.
        delete sub;
    }
    m_subMenus.clear();
    FreeItems();
}

// Also the destructor's work. Pointers and flags are reset, so a second call finds nothing left
// and returns TRUE.
BOOL COwnerDrawMenu::DestroyMenu() {
    FreeTree();
    if (m_bOwnsImages) delete m_pSharedImages;
    m_pSharedImages = nullptr;
    m_bOwnsImages = FALSE;
    if (!m_hMenu) return TRUE;
    Unregister(m_hMenu);
    return CMenu::DestroyMenu();
}

BOOL COwnerDrawMenu::LoadMenu(const char* name) {
    // Accepts a resource number packed into the pointer; a name given as text returns FALSE.
    if (IS_INTRESOURCE(name)) return LoadMenu(static_cast<UINT>(reinterpret_cast<UINT_PTR>(name)));
    return FALSE;
}

BOOL COwnerDrawMenu::LoadMenu(UINT id) {
    HMODULE module = AfxGetResourceHandle();
    HRSRC res = FindResource(module, MAKEINTRESOURCE(static_cast<WORD>(id)), RT_MENU);
    if (!res) return FALSE;
    HGLOBAL data = LoadResource(module, res);
    const BYTE* bytes = data ? static_cast<const BYTE*>(LockResource(data)) : nullptr;
    if (!bytes) return FALSE;
    const BYTE* end = bytes + SizeofResource(module, res);
    // The menu is created once the template has been found, so a missing resource leaves no empty
    // menu behind.
    if (!CreateMenu()) return FALSE;
    const BYTE* p = bytes + 4;  // two zero words
    // Reads the items of one level into target until the item marked MF_END.
    auto level = [&](auto&& self, COwnerDrawMenu* target) -> void {
        // All levels share p, so after a popup's items the outer level carries on right behind
        // them.
        while (p + 2 <= end) {
            const UINT flags = static_cast<UINT>(p[0] | p[1] << 8);
            p += 2;
            if (flags & MF_POPUP) {
                const std::string text = ToNarrow(ReadTemplateText(p, end));
                auto* sub = new COwnerDrawMenu;
                // The popup must exist before it is appended, because its handle serves as the
                // entry's id.
                sub->CreatePopupMenu();
                target->m_subMenus.push_back(sub);
                // MF_END marks the last entry of a level in the template and has the same value as
                // MF_HILITE, so it is removed before the flags reach the menu.
                target->AppendMenu((flags & ~MF_END) | MF_POPUP,
                                   static_cast<UINT>(reinterpret_cast<UINT_PTR>(sub->m_hMenu)),
                                   text.c_str());
                self(self, sub);
                // Runs after the whole level has been read, as the widest text must be known.
                sub->AlignTexts();
            } else {
                // Unlike popups, ordinary entries carry an id word before their text. Separators
                // have id 0 there, which AppendMenu turns into a separator entry.
                if (p + 2 > end) return;
                const UINT itemId = static_cast<UINT>(p[0] | p[1] << 8);
                p += 2;
                const std::string text = ToNarrow(ReadTemplateText(p, end));
                target->AppendMenu(flags & ~MF_END, itemId, text.c_str());
            }
            // The flag belongs to this level: on a popup it takes effect once the popup's own
            // items have been read.
            if (flags & MF_END) return;
        }
    };
    level(level, this);
    // A top-level bar is drawn by the system: its items become plain items.
    const int count = ::GetMenuItemCount(m_hMenu);
    for (int i = 0; i < count; ++i) {
        HMENU sub = ::GetSubMenu(m_hMenu, i);
        Item* item = nullptr;
        for (Item* it : m_items) {
            // Popups are matched by handle, other entries by command id. The records stay in
            // m_items after the change, so later searches still find them.
            if (sub ? it->id == reinterpret_cast<UINT_PTR>(sub)
                    : it->id == ::GetMenuItemID(m_hMenu, i)) {
                item = it;
                break;
            }
        }
        const std::string text = item ? ToNarrow(item->text) : std::string();
        if (sub) {
            ::ModifyMenu(m_hMenu, i, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
                         text.c_str());
        } else if (item && !(item->flags & MF_SEPARATOR)) {
            ::ModifyMenu(m_hMenu, i, MF_BYPOSITION | MF_STRING, item->id, text.c_str());
        }
    }
    return TRUE;
}

// Pads the part before the tab with spaces until it is as wide as the widest one, so that every
// item of the level reserves the same room ahead of its shortcut.
void COwnerDrawMenu::AlignTexts() {
    int widest = 0;
    for (Item* item : m_items) {
        const std::string text = ToNarrow(item->text);
        const std::string head = text.substr(0, text.find('\t'));
        widest = std::max(widest, static_cast<int>(MenuTextExtent(head).cx));
    }
    for (Item* item : m_items) {
        std::string text = ToNarrow(item->text);
        const std::size_t tab = text.find('\t');
        std::string head = text.substr(0, tab);
        const std::string tail = tab == std::string::npos ? std::string() : text.substr(tab);
        // With a widest text of 60, a head of 50 and spaces of 4, it grows to 54, 58 and 62, so it
        // may overshoot by less than one space.
        while (MenuTextExtent(head).cx < widest) {
            const int before = MenuTextExtent(head).cx;
            head += ' ';
            // Without this the loop would not end if a space failed to widen the measured text.
            if (MenuTextExtent(head).cx <= before) break;
        }
        item->text = ToWide((head + tail).c_str());
    }
}

void COwnerDrawMenu::MeasureItem(LPMEASUREITEMSTRUCT mis) {
    const Item* item = reinterpret_cast<const Item*>(mis->itemData);
    if (!item || (item->flags & MF_SEPARATOR)) {
        // A separator asks for no width and takes that of the other items.
        mis->itemWidth = 0;
        mis->itemHeight = static_cast<UINT>(GetSystemMetrics(SM_CYMENU) / 2);
        return;
    }
    const SIZE size = MenuTextExtent(ToNarrow(item->text));
    // A text of 80 with images 16 wide gives 80 + 32 + 1 = 113. For the height, a system menu row
    // of 19 and images 16 high give the larger of 19 and 20.
    mis->itemWidth = static_cast<UINT>(size.cx + 2 * m_nImageWidth + 1);
    mis->itemHeight = static_cast<UINT>(std::max(GetSystemMetrics(SM_CYMENU), m_nImageHeight + 4));
}

void COwnerDrawMenu::DrawItem(LPDRAWITEMSTRUCT dis) {
    const Item* item = reinterpret_cast<const Item*>(dis->itemData);
    if (!item) return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    if (UsesFlatStyle(dis->hDC)) {
        DrawFlat(dc, dis, item);
    } else {
        DrawClassic(dc, dis, item);
    }
}

void COwnerDrawMenu::DrawText(CDC* dc, const RECT& rect, const Item* item, COLORREF color) {
    const std::string text = ToNarrow(item->text);
    // A default item of 0 means there is none, so separators with id 0 do not match it.
    const bool bold = m_nDefaultItem != 0 && item->id == m_nDefaultItem;
    HFONT font = CreateMenuFont(bold);
    HGDIOBJ old = SelectObject(dc->GetSafeHdc(), font);
    const int mode = dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(color);
    // The text starts 9 pixels after the image width, at 25 for images of 16; DrawFlat begins its
    // separator line at the same place.
    RECT r{rect.left + m_nImageWidth + 9, rect.top + 1, rect.right, rect.bottom - 1};
    const std::size_t tab = text.find('\t');
    const std::string head = text.substr(0, tab);
    dc->DrawText(head.c_str(), static_cast<int>(head.size()), &r, DT_VCENTER | DT_SINGLELINE);
    if (tab != std::string::npos) {
        // The head ends at the first tab and the tail starts after the last; text between two tabs
        // is not drawn.
        const std::string tail = text.substr(text.rfind('\t') + 1);
        RECT right = r;
        right.right -= m_nImageWidth;
        dc->DrawText(tail.c_str(), static_cast<int>(tail.size()), &right,
                     DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    dc->SetBkMode(mode);
    SelectObject(dc->GetSafeHdc(), old);
    DeleteObject(font);
}

void COwnerDrawMenu::DrawCheck(CDC* dc, int x, int y, BOOL radio) {
    CPen pen(PS_SOLID, 1, GetSysColor(COLOR_MENUTEXT));
    CPen* oldPen = dc->SelectObject(&pen);
    if (radio) {
        CBrush brush(GetSysColor(COLOR_MENUTEXT));
        CBrush* oldBrush = dc->SelectObject(&brush);
        dc->Ellipse(x, y, x + 6, y + 6);
        dc->SelectObject(oldBrush);
    } else {
        // The top of each of the tick's seven pixel columns. LineTo leaves out its end point, so
        // each stroke is 3 pixels high: the third covers y + 4 to y + 6.
        static const int kStarts[7] = {2, 3, 4, 3, 2, 1, 0};
        for (int i = 0; i < 7; ++i) {
            dc->MoveTo(x + i, y + kStarts[i]);
            dc->LineTo(x + i, y + kStarts[i] + 3);
        }
    }
    dc->SelectObject(oldPen);
}

void COwnerDrawMenu::DrawClassic(CDC* dc, const DRAWITEMSTRUCT* dis, const Item* item) {
    const RECT& r = dis->rcItem;
    const int h = r.bottom - r.top;
    // Centres the image with its 4 pixels of border: a row of 26 and images of 16 give 3. Rows too
    // low for that use 0.
    const int dy = std::max(0, (h - m_nImageHeight - 4) / 2);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    if (item->flags & MF_SEPARATOR) {
        dc->FillSolidRect(&r, face);
        RECT line{r.left, r.top + h / 2, r.right, r.bottom};
        dc->DrawEdge(&line, EDGE_ETCHED, BF_TOP);
        return;
    }
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    const bool disabled = (dis->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    const bool checked = (dis->itemState & ODS_CHECKED) != 0;
    COLORREF textColor;
    if (selected) {
        RECT fill = r;
        // The highlight of a checked item starts to the right of the check box, so the box keeps
        // its own background.
        if (checked) fill.left = r.left + m_nImageWidth + 5;
        dc->FillSolidRect(&r, face);
        dc->FillSolidRect(&fill, GetSysColor(COLOR_HIGHLIGHT));
        textColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else {
        dc->FillSolidRect(&r, face);
        textColor = GetSysColor(COLOR_MENUTEXT);
    }
    if (checked) {
        RECT box{r.left + 1, r.top + dy + 2, r.left + m_nImageWidth + 1,
                 r.top + dy + m_nImageHeight + 2};
        dc->FillSolidRect(&box, GetSysColor(selected ? COLOR_MENU : COLOR_3DLIGHT));
        dc->DrawEdge(&box, BDR_SUNKENOUTER, BF_RECT);
        DrawCheck(dc, box.left + 4, box.top + 4, FALSE);
    }
    if (disabled) {
        if (selected) {
            DrawText(dc, r, item, face);
        } else {
            // The light copy, one pixel down and right, must be drawn first so that the grey text
            // lies over it and looks engraved.
            RECT shifted{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
            DrawText(dc, shifted, item, GetSysColor(COLOR_BTNHIGHLIGHT));
            DrawText(dc, r, item, m_crDisabled);
        }
        return;
    }
    DrawText(dc, r, item, textColor);
}

void COwnerDrawMenu::DrawFlat(CDC* dc, const DRAWITEMSTRUCT* dis, const Item* item) {
    const RECT& r = dis->rcItem;
    const int h = r.bottom - r.top;
    const int dy = std::max(0, (h - m_nImageHeight - 4) / 2);
    const COLORREF menu = GetSysColor(COLOR_MENU);
    const COLORREF column = GetSysColor(COLOR_BTNFACE);
    // The strip behind check marks, 5 pixels wider than an image, in the button colour.
    const RECT left{r.left, r.top, r.left + m_nImageWidth + 5, r.bottom};
    if (item->flags & MF_SEPARATOR) {
        dc->FillSolidRect(&r, menu);
        dc->FillSolidRect(&left, column);
        RECT line{r.left + m_nImageWidth + 9, r.top + h / 2, r.right, r.bottom};
        dc->DrawEdge(&line, EDGE_ETCHED, BF_TOP);
        return;
    }
    const bool disabled = (dis->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    // A disabled item is never highlighted.
    const bool selected = (dis->itemState & ODS_SELECTED) != 0 && !disabled;
    const bool checked = (dis->itemState & ODS_CHECKED) != 0;
    if (selected) {
        // Covers the strip as well, so a selected item reads as one framed bar.
        dc->FillSolidRect(&r, Lighten(GetSysColor(COLOR_HIGHLIGHT), 0.7));
        CBrush frame(GetSysColor(COLOR_HIGHLIGHT));
        dc->FrameRect(&r, &frame);
    } else {
        dc->FillSolidRect(&r, menu);
        dc->FillSolidRect(&left, column);
    }
    if (checked) {
        RECT box{r.left + 2, r.top + dy + 2, r.left + m_nImageWidth + 2,
                 r.top + dy + m_nImageHeight + 3};
        // Lighter than the 0.7 of the selection bar, so the box still stands out on a selected
        // item.
        dc->FillSolidRect(&box, Lighten(GetSysColor(COLOR_HIGHLIGHT), 0.85));
        CBrush frame(GetSysColor(COLOR_HIGHLIGHT));
        dc->FrameRect(&box, &frame);
        DrawCheck(dc, box.left + 5, box.top + 4, FALSE);
    }
    DrawText(dc, r, item, disabled ? m_crDisabled : GetSysColor(COLOR_MENUTEXT));
}
