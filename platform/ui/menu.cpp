// Menus: a table of menus and items, the binary menu template of MENU resources, menu bars as
// wx menu bars, the system menu's close item, and popup menus drawn through the software GDI
// (owner-drawn items through WM_MEASUREITEM/WM_DRAWITEM to the owner).
#include <gtk/gtk.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/visible_internal.h"

namespace tavo::ui {

namespace {

// An item is either a command, named by id, or a sub-menu, named by sub; MakeItem fills one of the
// two and leaves the other zero. Code that tells them apart tests sub first.
struct MenuItem {
    UINT flags = 0;  // MF_ state and kind bits (not MF_BYPOSITION)
    UINT id = 0;
    HMENU sub = nullptr;
    std::string text;    // GBK
    ULONG_PTR data = 0;  // owner-drawn item data
};

// A Menu holds its items by value, so inserting or erasing can move them. A MenuItem pointer from
// Locate is therefore good only until the next change, and only while the lock is held.
struct Menu {
    bool popup = false;
    std::vector<MenuItem> items;
};

// Recursive because public calls nest: GetSystemMenu holds it while calling IsMenu,
// CreatePopupMenu and AppendMenuA, which lock it again. A plain mutex would deadlock there.
std::recursive_mutex g_menuMutex;
// A handle is only a key into this table and is never dereferenced. Numbers are counted up and not
// handed out again, so a handle kept after its menu was destroyed finds nothing instead of another
// menu.
std::map<HMENU, std::unique_ptr<Menu>> g_menus;
// Above every command id (16 bits), so that a popup's handle, which owner drawing reports as
// its item id, is never taken for a command.
UINT_PTR g_nextMenu = 0x100000;
// Filled by the first GetSystemMenu for a window, and emptied by a revert or by MenusOfWindowGone.
std::map<HWND, HMENU> g_systemMenus;
PopupChooser g_chooser;
// The innermost menu is last, because choosing a sub-menu tracks it from inside the outer call.
// Each thread has its own list, so the list itself needs no lock.
thread_local std::vector<HMENU> t_tracking;  // the popup menus being shown

// The caller must hold g_menuMutex for as long as it uses the result, since another thread could
// destroy the menu otherwise.
Menu* Find(HMENU h) {
    auto it = g_menus.find(h);
    return it == g_menus.end() ? nullptr : it->second.get();
}

HMENU NewMenu(bool popup) {
    std::lock_guard lock(g_menuMutex);
    HMENU h = reinterpret_cast<HMENU>(g_nextMenu++);
    auto m = std::make_unique<Menu>();
    m->popup = popup;
    g_menus[h] = std::move(m);
    return h;
}

// The id an item reports to owner drawing: its command, or its sub-menu's handle.
UINT ItemIdOf(const MenuItem& it) {
    // The first handle, 0x100000, is reported as 1048576, well above the largest 16-bit command,
    // 65535.
    return it.sub ? static_cast<UINT>(reinterpret_cast<UINT_PTR>(it.sub)) : it.id;
}

// The item named by position or command (searched through sub-menus); its menu in *owner.
MenuItem* Locate(HMENU h, UINT item, UINT flags, Menu** owner = nullptr, size_t* index = nullptr) {
    Menu* m = Find(h);
    if (!m) return nullptr;
    // By position only this menu is looked at, never its sub-menus: with three items, position 2
    // is the last and position 3 fails.
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return nullptr;
        if (owner) *owner = m;
        if (index) *index = item;
        return &m->items[item];
    }
    // This level is searched completely before any sub-menu, so when a command occurs twice the
    // one nearest the root wins.
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        // Separators are left out because they usually have id 0 and would otherwise answer a
        // search for command 0.
        bool match = it.sub ? ItemIdOf(it) == item : it.id == item && !(it.flags & MF_SEPARATOR);
        if (match) {
            if (owner) *owner = m;
            if (index) *index = i;
            return &it;
        }
    }
    for (MenuItem& it : m->items) {
        if (it.sub) {
            if (MenuItem* found = Locate(it.sub, item, flags, owner, index)) return found;
        }
    }
    return nullptr;
}

MenuItem MakeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    MenuItem it;
    // Only kind and state bits are kept. Callers pass lookup bits such as MF_BYPOSITION in the
    // same word, and those must not end up in the item.
    it.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_OWNERDRAW |
                        MF_POPUP | MF_MENUBARBREAK | MF_MENUBREAK | MF_BITMAP | MF_DEFAULT);
    if (flags & MF_POPUP) {
        it.sub = reinterpret_cast<HMENU>(idOrPopup);
    } else {
        it.id = static_cast<UINT>(idOrPopup);
    }
    // For an owner-drawn item the text argument is an opaque value of the program, handed back in
    // WM_MEASUREITEM and WM_DRAWITEM. It must not be read as a string, as it need not point to
    // anything.
    if (flags & MF_OWNERDRAW) {
        it.data = reinterpret_cast<ULONG_PTR>(text);
    } else if (!(flags & (MF_SEPARATOR | MF_BITMAP)) && text) {
        // The text is copied, so the caller may free its buffer as soon as the call returns.
        it.text = text;
    }
    return it;
}

void DestroyTree(HMENU h) {
    auto it = g_menus.find(h);
    if (it == g_menus.end()) return;
    // The menu leaves the table before its sub-menus are visited, so a handle met a second time is
    // not found and the recursion ends. The local pointer keeps the items alive for the loop.
    std::unique_ptr<Menu> m = std::move(it->second);
    g_menus.erase(it);
    for (MenuItem& item : m->items) {
        if (item.sub) DestroyTree(item.sub);
    }
}

bool Contains(HMENU root, HMENU h) {
    if (root == h) return true;
    Menu* m = Find(root);
    if (!m) return false;
    for (MenuItem& it : m->items) {
        if (it.sub && Contains(it.sub, h)) return true;
    }
    return false;
}

// --- menu bars ----------------------------------------------------------------------------------

wxString LabelOf(const MenuItem& it) {
    std::string t = it.text;
    for (char& c : t) {
        if (c == '&') c = '&';  // the same mnemonic marker in wx
    }
    return ToWx(t.c_str());
}

// Must be called with g_menuMutex held, as it walks the table. An unknown handle gives an empty
// menu, so the caller always has something to append, and the wx parent it is appended to takes
// ownership.
wxMenu* BuildWxMenu(HMENU h) {
    auto* menu = new wxMenu;
    Menu* m = Find(h);
    if (!m) return menu;
    for (const MenuItem& it : m->items) {
        if (it.flags & MF_SEPARATOR) {
            menu->AppendSeparator();
        } else if (it.sub) {
            menu->AppendSubMenu(BuildWxMenu(it.sub), LabelOf(it));
        } else {
            // In wx only a checkable item can be checked, so the kind is chosen from the state at
            // build time. A later change of the check mark shows after the next rebuild.
            wxMenuItem* item = (it.flags & MF_CHECKED)
                                   ? menu->AppendCheckItem(static_cast<int>(it.id), LabelOf(it))
                                   : menu->Append(static_cast<int>(it.id), LabelOf(it));
            if (it.flags & MF_CHECKED) item->Check(true);
            if (it.flags & (MF_GRAYED | MF_DISABLED)) item->Enable(false);
        }
    }
    return menu;
}

// Builds a whole new bar from the menu table instead of patching the old one. Windows without a
// wxFrame as peer are left alone, and a window without a menu ends up with no bar.
void RebuildBar(HWND hwnd) {
    WndState* st = StateOf(hwnd);
    auto* frame = st ? dynamic_cast<wxFrame*>(st->peer) : nullptr;
    if (!frame) return;
    wxMenuBar* bar = nullptr;
    if (st->menu) {
        std::lock_guard lock(g_menuMutex);
        bar = new wxMenuBar;
        if (Menu* m = Find(st->menu)) {
            for (const MenuItem& it : m->items) {
                // A wx menu bar holds menus only, so just the items with a sub-menu become
                // entries.
                if (it.sub) bar->Append(BuildWxMenu(it.sub), LabelOf(it));
            }
        }
    }
    // The old bar is fetched before it is replaced, because SetMenuBar only detaches it and leaves
    // deleting it to the caller.
    wxMenuBar* old = frame->GetMenuBar();
    frame->SetMenuBar(bar);
    delete old;
    if (bar && !frame->GetClientData()) {
        frame->SetClientData(frame);  // bound once
        // The handler captures the window handle alone, so it stays valid across rebuilds and
        // serves whichever bar is current. The command is posted, not sent, so the program handles
        // it after wx has finished with the event.
        frame->Bind(wxEVT_MENU, [hwnd](wxCommandEvent& e) {
            PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(e.GetId(), 0), 0);
        });
    }
    // The client area keeps the window's size.
    frame->SetClientSize(std::max<int>(st->rect.right - st->rect.left, 1),
                         std::max<int>(st->rect.bottom - st->rect.top, 1));
}

// A menu changed: windows showing it in their bar, or its system menu, catch up.
void MenuChanged(HMENU h) {
    std::vector<HWND> bars;
    std::vector<std::pair<HWND, bool>> closers;
    {
        // The affected windows are gathered under the lock and dealt with after it is released.
        std::lock_guard lock(g_menuMutex);
        for (auto& [hwnd, sys] : g_systemMenus) {
            if (sys != h) continue;
            MenuItem* close = Locate(sys, SC_CLOSE, MF_BYCOMMAND);
            closers.emplace_back(hwnd, !close || !(close->flags & (MF_GRAYED | MF_DISABLED)));
        }
    }
    for (auto& [hwnd, enable] : closers) {
        if (ThreadOf(hwnd) != UiThreadId()) continue;  // no close button on the screen
        PostToUiThread([hwnd = hwnd, enable = enable] {
            // The state is looked up again here because the window may have gone between posting
            // and running.
            WndState* st = StateOf(hwnd);
            if (auto* tl = st ? dynamic_cast<wxTopLevelWindow*>(st->peer) : nullptr)
                tl->EnableCloseButton(enable);
        });
    }
    (void)bars;
}

// --- popup menus
// ----------------------------------------------------------------------------------

struct PopupItem {
    MenuItem item;
    RECT rect;
};

// A snapshot of a menu at the moment it is shown. Row numbers in it serve as the hot index in
// DrawMenu and as the result of HitTest, so the order must stay that of the menu.
struct PopupLayout {
    std::vector<PopupItem> items;
    int width = 0;
    int height = 0;
};

HFONT MenuFont() {
    // Created on first use and shared by all popups afterwards, so callers select it but must not
    // delete it.
    static HFONT font = [] {
        NONCLIENTMETRICS m{};
        m.cbSize = sizeof m;
        SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
        return CreateFontIndirect(&m.lfMenuFont);
    }();
    return font;
}

// Stacks the items from top to bottom and takes the widest as the width. A 50 pixel text followed
// by a plain separator gives rows 2 to 22 and 22 to 30, a height of 32 and a width of 50 + 48 + 4
// = 102.
PopupLayout LayoutMenu(HMENU h, HWND owner) {
    PopupLayout out;
    std::vector<MenuItem> items;
    {
        std::lock_guard lock(g_menuMutex);
        // The items are copied so that the lock is free while the owner is asked for sizes. Its
        // handler may call menu functions itself, on another thread too, and would wait forever if
        // the lock were held here.
        if (Menu* m = Find(h)) items = m->items;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, MenuFont());
    int y = 2, width = 80;
    for (const MenuItem& it : items) {
        int h2 = 20, w = 0;
        if (it.flags & MF_OWNERDRAW) {  // owner-drawn separators too
            // Sizes start at zero, so an owner that does not answer gets a row without height,
            // which HitTest can never hit.
            MEASUREITEMSTRUCT mis{ODT_MENU, 0, ItemIdOf(it), 0, 0, it.data};
            SendMessage(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
            h2 = static_cast<int>(mis.itemHeight);
            w = static_cast<int>(mis.itemWidth);
        } else if (it.flags & MF_SEPARATOR) {
            h2 = 8;
        } else {
            SIZE s{};
            std::string t = it.text;
            // The mnemonic markers are not drawn as characters, so they must not count towards the
            // width.
            std::erase(t, '&');
            GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &s);
            w = s.cx + 48;
        }
        width = std::max(width, w + 4);
        out.items.push_back(PopupItem{it, RECT{2, y, 0, y + h2}});
        y += h2;
    }
    DeleteDC(dc);
    // The right edge can be set only now, since any later item may still have widened the menu.
    for (PopupItem& p : out.items)
        p.rect.right = width - 2;
    out.width = width;
    out.height = y + 2;
    return out;
}

// Draws the menu into a picture: frame, texts, owner-drawn items through the owner.
void DrawMenu(const PopupLayout& layout, HWND owner, HMENU h, int hot, gdi::Surface& out) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = layout.width;
    // A negative height makes the bitmap top-down, so its first row in memory is the top one, as
    // the copy at the end expects.
    bi.bmiHeader.biHeight = -layout.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    // The pixels belong to the bitmap and vanish with it, so they are copied out before
    // DeleteObject.
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    SelectObject(dc, MenuFont());
    RECT all{0, 0, layout.width, layout.height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_MENU));
    DrawEdge(dc, &all, EDGE_RAISED, BF_RECT);
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < layout.items.size(); ++i) {
        const PopupItem& p = layout.items[i];
        RECT r = p.rect;
        bool selected = static_cast<int>(i) == hot;
        bool grayed = (p.item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        if (p.item.flags & MF_OWNERDRAW) {
            // For menus the window field of this structure carries the menu's handle, which is why
            // h is cast to HWND.
            DRAWITEMSTRUCT dis{ODT_MENU,
                               0,
                               ItemIdOf(p.item),
                               ODA_DRAWENTIRE,
                               (selected ? ODS_SELECTED : 0u) | (grayed ? ODS_GRAYED : 0u) |
                                   ((p.item.flags & MF_CHECKED) ? ODS_CHECKED : 0u),
                               reinterpret_cast<HWND>(h),
                               dc,
                               r,
                               p.item.data};
            // The owner may change font, colours or clipping and leave them so. Saving and
            // restoring the context keeps that from affecting the items drawn after this one.
            SaveDC(dc);
            SendMessage(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
            RestoreDC(dc, -1);
        } else if (p.item.flags & MF_SEPARATOR) {
            // The line sits in the middle of the row: for a row from 22 to 30 it spans 25 to 27.
            RECT line{r.left + 1, (r.top + r.bottom) / 2 - 1, r.right - 1,
                      (r.top + r.bottom) / 2 + 1};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        } else {
            // A grayed item gets no highlight bar, and its text stays gray under the pointer,
            // matching Choose, which ignores it.
            if (selected && !grayed) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(grayed     ? COLOR_GRAYTEXT
                                         : selected ? COLOR_HIGHLIGHTTEXT
                                                    : COLOR_MENUTEXT));
            std::string t = p.item.text;
            // Only the part before the tab is drawn, so "&Close\tAlt+F4" shows as Close with its
            // mnemonic. Without a tab, find returns npos and the whole text is kept.
            std::string label = t.substr(0, t.find('\t'));
            RECT tr{r.left + 20, r.top, r.right - 8, r.bottom};
            DrawText(dc, label.c_str(), static_cast<int>(label.size()), &tr,
                     DT_SINGLELINE | DT_VCENTER | DT_LEFT);
            if (p.item.flags & MF_CHECKED) {
                // The check mark is a small block inside the 20 pixel margin left of the text; for
                // a row starting at 2 it covers x from 8 to 16.
                RECT cr{r.left + 6, r.top + 6, r.left + 14, r.bottom - 6};
                FillRect(dc, &cr,
                         GetSysColorBrush(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
            }
            if (p.item.sub) {
                // An arrow pointing right marks a sub-menu. In a row from (2, 2) to (100, 22) its
                // corners are (88, 8), (92, 12) and (88, 16).
                POINT tri[3] = {{r.right - 12, r.top + 6},
                                {r.right - 8, (r.top + r.bottom) / 2},
                                {r.right - 12, r.bottom - 6}};
                Polygon(dc, tri, 3);
            }
        }
    }
    out.Allocate(layout.width, layout.height, 0);
    // With 32 bits per pixel the bitmap's rows have no padding, so row y starts exactly y * width
    // pixels in.
    auto* src = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < layout.height; ++y)
        std::copy_n(src + static_cast<size_t>(y) * layout.width, layout.width, out.Row(y));
    // The bitmap has to be out of the context before it is deleted, as GDI does not delete a
    // selected object.
    SelectObject(dc, oldBmp);
    DeleteDC(dc);
    DeleteObject(bmp);
}

// The window of one popup menu. It reports through closed and chosen, which TrackPopupMenu polls
// in its loop; the window does not destroy itself, that call does. The contents are fixed at
// construction, so later changes to the menu do not appear.
class PopupWindow : public wxPopupTransientWindow {
public:
    PopupWindow(wxWindow* parent, HMENU menu, HWND owner)
        : wxPopupTransientWindow(parent, wxBORDER_NONE), menu_(menu), owner_(owner) {
        // The layout comes first: both the window size and the picture drawn by Redraw depend on
        // it.
        layout_ = LayoutMenu(menu, owner);
        SetClientSize(layout_.width, layout_.height);
        // The paint handler covers the whole window, so wx is told not to erase the background
        // first, which would flicker.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Redraw();
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            // The image is left uninitialised, which is fine because the loop below writes each
            // pixel.
            wxImage img(picture_.width, picture_.height, false);
            unsigned char* d = img.GetData();
            for (int y = 0; y < picture_.height; ++y) {
                for (int x = 0; x < picture_.width; ++x) {
                    // Pixels hold red, green and blue from bit 16 down, while wxImage wants them
                    // as separate bytes: 0x00112233 becomes 0x11, 0x22, 0x33.
                    std::uint32_t p = picture_.Row(y)[x];
                    *d++ = static_cast<unsigned char>(p >> 16);
                    *d++ = static_cast<unsigned char>(p >> 8);
                    *d++ = static_cast<unsigned char>(p);
                }
            }
            dc.DrawBitmap(wxBitmap(img), 0, 0);
        });
        Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
            int hot = HitTest(e.GetX(), e.GetY());
            // A redraw sends WM_DRAWITEM for each owner-drawn item, so it is done only when the
            // pointer enters another row, not on every motion.
            if (hot != hot_) {
                hot_ = hot;
                Redraw();
                Refresh(false);
            }
        });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { Choose(HitTest(e.GetX(), e.GetY())); });
        // While a menu is up, Esc closes it (the innermost one first). The menu's window holds
        // the toolkit's grab, so every key of the program comes to that window, which has no
        // use for them: Esc did nothing, and the menu stayed up until a click outside it closed
        // it, a click the window under the pointer then never got. (The handler goes with the
        // widget.)
        if (GtkWidget* widget = GetHandle())
            g_signal_connect(widget, "key-press-event", G_CALLBACK(OnKey), this);
    }
    bool closed = false;
    // Zero means that nothing was chosen.
    UINT chosen = 0;

private:
    // Right and bottom edges are exclusive, so neighbouring rows never both match. The border
    // gives -1, as does any point outside the rows.
    int HitTest(int x, int y) const {
        for (size_t i = 0; i < layout_.items.size(); ++i) {
            const RECT& r = layout_.items[i].rect;
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                return static_cast<int>(i);
        }
        return -1;
    }
    void Choose(int index) {
        if (index < 0) return;
        const MenuItem& it = layout_.items[static_cast<size_t>(index)].item;
        // A click on a separator or a disabled item leaves the menu open.
        if (it.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) return;
        if (it.sub) {
            // The sub-menu opens at this popup's right edge, level with the top of the chosen row.
            wxPoint at = ClientToScreen(
                wxPoint(layout_.width, layout_.items[static_cast<size_t>(index)].rect.top));
            // The nested call runs its own loop and returns only when the sub-menu is done.
            // TPM_RETURNCMD makes it hand the command back without posting it, so just the
            // outermost call notifies the owner.
            chosen = TrackPopupMenu(it.sub, TPM_RETURNCMD, at.x, at.y, 0, owner_, nullptr);
        } else {
            chosen = it.id;
        }
        Dismiss();
        // Dismiss does not call OnDismiss, so the flag is set by hand; without it the loop in
        // TrackPopupMenu would go on waiting.
        closed = true;
    }
    // Called when wx closes the popup by itself, as on a click outside. No command was set, so
    // chosen stays 0.
    void OnDismiss() override { closed = true; }
    static gboolean OnKey(GtkWidget*, GdkEventKey* key, gpointer popup) {
        // FALSE lets other keys go on to the normal handling, while TRUE below marks Esc as used
        // up.
        if (key->keyval != GDK_KEY_Escape) return FALSE;
        static_cast<PopupWindow*>(popup)->Cancel();
        return TRUE;
    }
    void Redraw() { DrawMenu(layout_, owner_, menu_, hot_, picture_); }

public:
    // Closed without a choice (Esc).
    void Cancel() {
        // TrackPopupMenu calls this after its loop however the loop ended, so a popup that is
        // already closed must be left alone.
        if (closed) return;
        Dismiss();
        closed = true;
    }

private:
    HMENU menu_;
    HWND owner_;
    PopupLayout layout_;
    gdi::Surface picture_;
    // The row under the pointer, or -1 for none.
    int hot_ = -1;
};

}  // namespace

// Destroys the window's bar menu and its system menu, sub-menus included. Handles the program
// still keeps to them become unknown from here on.
void MenusOfWindowGone(HWND hwnd, HMENU bar) {
    std::lock_guard lock(g_menuMutex);
    if (bar) DestroyTree(bar);
    auto it = g_systemMenus.find(hwnd);
    if (it != g_systemMenus.end()) {
        DestroyTree(it->second);
        g_systemMenus.erase(it);
    }
}

// While a chooser is set, TrackPopupMenu takes its answer and shows no window; an empty one brings
// the real popups back.
void SetPopupChooserForTesting(PopupChooser chooser) {
    std::lock_guard lock(g_menuMutex);
    g_chooser = std::move(chooser);
}

HMENU TrackedMenuContaining(UINT id) {
    // The menu (or sub-menu) of the shown ones that holds an item reporting this id; owner-drawn
    // separators report 0.
    std::function<HMENU(HMENU)> search = [&](HMENU h) -> HMENU {
        Menu* m = Find(h);
        if (!m) return nullptr;
        for (const MenuItem& it : m->items) {
            if (ItemIdOf(it) == id) return h;
        }
        for (const MenuItem& it : m->items) {
            if (it.sub) {
                if (HMENU found = search(it.sub)) return found;
            }
        }
        return nullptr;
    };
    std::lock_guard lock(g_menuMutex);
    // Goes from the innermost shown menu outwards, so an id present in several of them, such as 0,
    // is attributed to the one opened last.
    for (auto it = t_tracking.rbegin(); it != t_tracking.rend(); ++it) {
        if (HMENU found = search(*it)) return found;
    }
    return nullptr;
}

}  // namespace tavo::ui

using namespace tavo::ui;

HMENU CreateMenu() {
    return NewMenu(false);
}

HMENU CreatePopupMenu() {
    return NewMenu(true);
}

// Sub-menus are destroyed too. A sub-menu that should outlive its parent has to be taken out with
// RemoveMenu first.
BOOL DestroyMenu(HMENU menu) {
    std::lock_guard lock(g_menuMutex);
    if (!Find(menu)) return FALSE;
    DestroyTree(menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    std::lock_guard lock(g_menuMutex);
    return Find(menu) ? TRUE : FALSE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR item) {
    {
        std::lock_guard lock(g_menuMutex);
        Menu* m = Find(menu);
        if (!m) return FALSE;
        // With MF_POPUP the given menu becomes part of this one and is destroyed together with it.
        m->items.push_back(MakeItem(flags, idOrPopup, item));
    }
    MenuChanged(menu);
    return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR item) {
    {
        std::lock_guard lock(g_menuMutex);
        Menu* m = Find(menu);
        if (!m) return FALSE;
        Menu* owner = m;
        size_t index = m->items.size();
        // Position -1 means append, whatever the lookup flags say.
        if (position != static_cast<UINT>(-1)) {
            // A lookup by command may find its item inside a sub-menu; owner and index then point
            // there, and the new item goes in front of it at that level.
            if (!Locate(menu, position, flags, &owner, &index)) {
                // An unknown command is an error, but a position past the end appends: position 7
                // in a menu of three items inserts at index 3.
                if (!(flags & MF_BYPOSITION)) return FALSE;
                owner = m;
                index = m->items.size();
            }
        }
        owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(index),
                            MakeItem(flags, idOrPopup, item));
    }
    MenuChanged(menu);
    return TRUE;
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR item) {
    {
        std::lock_guard lock(g_menuMutex);
        // The same flags word says how to find the item and what it becomes. The item is replaced
        // as a whole, so a check mark or gray state not given again is lost.
        MenuItem* it = Locate(menu, position, flags);
        if (!it) return FALSE;
        *it = MakeItem(flags, idOrPopup, item);
    }
    MenuChanged(menu);
    return TRUE;
}

// Takes the item out but leaves its sub-menu in the table, so the caller is again responsible for
// that menu. DeleteMenu is the variant that destroys it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    {
        std::lock_guard lock(g_menuMutex);
        Menu* owner = nullptr;
        size_t index = 0;
        if (!Locate(menu, position, flags, &owner, &index)) return FALSE;
        owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    }
    MenuChanged(menu);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    HMENU sub = nullptr;
    {
        std::lock_guard lock(g_menuMutex);
        MenuItem* it = Locate(menu, position, flags);
        if (!it) return FALSE;
        // The handle has to be read before RemoveMenu, which erases the item that holds it.
        sub = it->sub;
    }
    if (!RemoveMenu(menu, position, flags)) return FALSE;
    if (sub) DestroyMenu(sub);
    return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
    std::lock_guard lock(g_menuMutex);
    Menu* m = Find(menu);
    // A position out of range gives nullptr, and so does an item that is a plain command.
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
    return m->items[static_cast<size_t>(position)].sub;
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard lock(g_menuMutex);
    Menu* m = Find(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    std::lock_guard lock(g_menuMutex);
    Menu* m = Find(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
        return static_cast<UINT>(-1);
    const MenuItem& it = m->items[static_cast<size_t>(position)];
    // Sub-menus have no command and report -1, the same value as a bad position; separators report
    // 0.
    if (it.sub) return static_cast<UINT>(-1);
    return (it.flags & MF_SEPARATOR) ? 0 : it.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    std::lock_guard lock(g_menuMutex);
    MenuItem* it = Locate(menu, item, flags);
    if (!it) return static_cast<UINT>(-1);
    // The low byte holds the simple state bits; separator and owner-draw lie above it and are
    // added separately. For a sub-menu the item count goes into the bits above the low byte: three
    // items give 0x300 plus MF_POPUP, 0x310.
    UINT state = it->flags & 0xFF & ~MF_POPUP;
    if (it->flags & MF_SEPARATOR) state |= MF_SEPARATOR;
    if (it->flags & MF_OWNERDRAW) state |= MF_OWNERDRAW;
    if (it->sub) {
        Menu* sub = Find(it->sub);
        state |= MF_POPUP | (static_cast<UINT>(sub ? sub->items.size() : 0) << 8);
    }
    return state;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
    std::lock_guard lock(g_menuMutex);
    MenuItem* it = Locate(menu, item, flags);
    if (!it) {
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    int n = static_cast<int>(it->text.size());
    // Without a buffer the full length in bytes is returned, not counting the terminator, which
    // CMenu::GetMenuString uses to size its string.
    if (!buffer || size <= 0) return n;
    // One byte is kept for the terminator: a text of 10 bytes and a size of 5 copy 4 bytes and
    // return 4.
    n = std::min(n, size - 1);
    std::memcpy(buffer, it->text.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    UINT previous;
    {
        std::lock_guard lock(g_menuMutex);
        // The argument carries both the lookup mode and the new state. MF_ENABLED is zero, so an
        // item is enabled by the absence of the gray and disabled bits.
        MenuItem* it = Locate(menu, item, enable);
        if (!it) return static_cast<UINT>(-1);
        previous = it->flags & (MF_GRAYED | MF_DISABLED);
        it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    }
    MenuChanged(menu);
    return previous;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    DWORD previous;
    {
        std::lock_guard lock(g_menuMutex);
        MenuItem* it = Locate(menu, item, check);
        if (!it) return static_cast<DWORD>(-1);
        previous = it->flags & MF_CHECKED;
        // MF_UNCHECKED is zero, so leaving out MF_CHECKED clears the mark; the other bits stay as
        // they were.
        it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    }
    MenuChanged(menu);
    return previous;
}

namespace {

// Reads one level of a binary menu template into a menu; false on malformed data.
bool ReadTemplate(const std::uint8_t*& p, const std::uint8_t* end, HMENU menu, int depth) {
    // Limits the nesting, so that damaged data cannot recurse until the stack runs out.
    if (depth > 16) return false;
    for (;;) {
        auto readWord = [&](WORD& w) {
            // The remaining length is checked before each read, so a truncated template ends in
            // failure and p never passes end.
            if (end - p < 2) return false;
            // Words are little-endian and may lie at odd addresses, so they are put together from
            // bytes: 34 12 gives 0x1234.
            w = static_cast<WORD>(p[0] | (p[1] << 8));
            p += 2;
            return true;
        };
        WORD flags = 0, id = 0;
        if (!readWord(flags)) return false;
        // A popup entry has no id word; its text follows the flags directly. Reading one anyway
        // would shift everything after it.
        if (!(flags & MF_POPUP) && !readWord(id)) return false;
        std::u32string text;
        for (;;) {
            WORD c = 0;
            if (!readWord(c)) return false;
            if (c == 0) break;
            text += static_cast<char32_t>(c);
        }
        std::string gbk = tavo::text::Utf8ToGbk(tavo::text::Utf32ToUtf8(text));
        // MF_END marks the last entry of a level in the template and is not a state of the item.
        UINT itemFlags = flags & ~MF_END;
        if (flags & MF_POPUP) {
            HMENU sub = CreatePopupMenu();
            // The nested call advances the same p, so this level continues right after the
            // sub-menu's entries. Until it succeeds the sub-menu is not attached to its parent, so
            // on failure it has to be destroyed here.
            if (!ReadTemplate(p, end, sub, depth + 1)) {
                DestroyMenu(sub);
                return false;
            }
            AppendMenuA(menu, itemFlags, reinterpret_cast<UINT_PTR>(sub), gbk.c_str());
        } else if (gbk.empty() && id == 0) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuA(menu, itemFlags, id, gbk.c_str());
        }
        // Tested after the item was added, because the entry carrying the mark still belongs to
        // this level.
        if (flags & MF_END) return true;
    }
}

HMENU FromTemplate(const std::uint8_t* data, size_t size) {
    if (!data || size < 4) return nullptr;
    // The template begins with two header words, which are skipped; the first entry follows at
    // byte 4.
    const std::uint8_t* p = data + 4;
    HMENU menu = CreateMenu();
    if (!ReadTemplate(p, data + size, menu, 0)) {
        // Also frees the sub-menus that were already read and attached.
        DestroyMenu(menu);
        std::fprintf(stderr, "tavo: a menu resource is malformed\n");
        return nullptr;
    }
    return menu;
}

}  // namespace

HMENU LoadMenuA(HINSTANCE module, LPCSTR name) {
    HRSRC res = FindResource(module, name, RT_MENU);
    if (!res) return nullptr;
    HGLOBAL data = LoadResource(module, res);
    if (!data) return nullptr;
    // The texts are converted and copied into the menu, so the resource can be released right
    // afterwards.
    HMENU menu = FromTemplate(static_cast<const std::uint8_t*>(LockResource(data)),
                              SizeofResource(module, res));
    FreeResource(data);
    return menu;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    if (!IsWindow(hwnd)) return FALSE;
    return OnOwner(hwnd, [&]() -> BOOL {
        WndState* st = StateOf(hwnd);
        if (!st) return FALSE;
        // Stored before the rebuild, which reads it from the state. The previous menu is not
        // destroyed and stays the caller's to reuse or free.
        st->menu = menu;
        RebuildBar(hwnd);
        return TRUE;
    });
}

HMENU GetMenu(HWND hwnd) {
    return OnOwner(hwnd, [&]() -> HMENU {
        WndState* st = StateOf(hwnd);
        return st ? st->menu : nullptr;
    });
}

// Changes made to the menus of a bar reach the screen through this call or SetMenu, as both
// rebuild the bar.
BOOL DrawMenuBar(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    // Only windows of the UI thread have menu bars on the screen; the rebuild does not wait.
    if (ThreadOf(hwnd) == UiThreadId()) {
        PostToUiThread([hwnd] {
            // The window may be destroyed before the posted call runs, so it is checked again.
            if (IsWindow(hwnd)) RebuildBar(hwnd);
        });
    }
    return TRUE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    if (!IsWindow(hwnd)) return nullptr;
    std::lock_guard lock(g_menuMutex);
    auto it = g_systemMenus.find(hwnd);
    // The program may have destroyed the menu through its handle; such an entry is treated as
    // absent and a new menu is built.
    if (it != g_systemMenus.end() && IsMenu(it->second)) {
        if (!revert) return it->second;
        // A revert discards the changed menu and returns nothing; the next call without revert
        // builds a fresh one.
        DestroyTree(it->second);
        g_systemMenus.erase(it);
        return nullptr;
    }
    if (revert) return nullptr;
    HMENU sys = CreatePopupMenu();
    AppendMenuA(sys, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    // Registered only after the close item was added, so the change notice from AppendMenuA finds
    // no window to update yet.
    g_systemMenus[hwnd] = sys;
    return sys;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    // Runs its own event loop and returns when the menu has closed. On a thread other than the UI
    // thread, without a chooser, no menu is shown and nothing is chosen.
    if (!IsMenu(menu)) return FALSE;
    UINT chosen = 0;
    PopupChooser chooser;
    {
        std::lock_guard lock(g_menuMutex);
        // Copied so that the chooser runs without the lock and may call menu functions freely.
        chooser = g_chooser;
    }
    // Pushed before the layout, because the owner's measure and draw handlers may already ask
    // TrackedMenuContaining which menu an item is from.
    t_tracking.push_back(menu);
    if (chooser) {
        // As shown: measured and drawn through the owner, then answered by the test.
        PopupLayout layout = LayoutMenu(menu, owner);
        tavo::gdi::Surface picture;
        DrawMenu(layout, owner, menu, -1, picture);
        chosen = chooser(menu);
    } else if (IsUiThread()) {
        wxWindow* parent = nullptr;
        if (WndState* st = StateOf(owner); st && st->client) parent = st->client;
        // An owner without a client widget borrows the first top-level window as parent.
        if (!parent && !wxTopLevelWindows.empty()) parent = wxTopLevelWindows.GetFirst()->GetData();
        if (parent) {
            // The menu's window goes with its parent's widget: with the owner, which may go
            // while the menu is up (a count-down box closing the main window).
            wxWeakRef<PopupWindow> popup = new PopupWindow(parent, menu, owner);
            // The size is known only after construction, and the alignment needs it: with x = 300
            // and a width of 100, right alignment starts at 200 and centre alignment at 250.
            wxSize size = popup->GetSize();
            int px = x, py = y;
            if (flags & TPM_RIGHTALIGN)
                px -= size.x;
            else if (flags & TPM_CENTERALIGN)
                px -= size.x / 2;
            if (flags & TPM_BOTTOMALIGN) py -= size.y;
            // The zero size makes the given point itself the anchor, with no control beside which
            // to place the popup.
            popup->Position(wxPoint(px, py), wxSize(0, 0));
            // The stack ends the loop (the owner gone, a modal window over it, a close that
            // cannot be refused): no command is chosen.
            MenuLoop loop(owner, [&popup] {
                if (popup) popup->Cancel();
            });
            popup->Popup();
            // The weak reference is tested first, since the popup can be destroyed while events
            // are handled and closed could then not be read.
            RunLoopUntil([&] { return !popup || popup->closed || loop.Ended(); });
            if (popup) {
                if (!loop.Ended()) chosen = popup->chosen;
                popup->Cancel();
                popup->Destroy();
            }
        }
    }
    // There is no return between the push and this line, so the two stay paired.
    t_tracking.pop_back();
    // With TPM_RETURNCMD the command itself is the result and no message is posted.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (chosen && owner && !(flags & TPM_NONOTIFY))
        PostMessage(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return chosen ? TRUE : FALSE;
}

// --- CMenu
// ----------------------------------------------------------------------------------------

namespace {
// Guards the two object maps below, apart from g_menuMutex. It is not recursive, so nothing called
// while it is held may lock it again.
std::mutex g_menuObjMutex;
std::map<HMENU, CMenu*> g_permanentMenus;
struct TempMenu : CMenu {
    ~TempMenu() override { m_hMenu = nullptr; }
};
std::map<HMENU, std::unique_ptr<TempMenu>> g_tempMenus;
}  // namespace

IMPLEMENT_DYNCREATE(CMenu, CObject)

// A menu object destroys its menu, as in the class library; stand-ins from FromHandle do not.
CMenu::~CMenu() {
    DestroyMenu();
}

BOOL CMenu::Attach(HMENU menu) {
    // An object that already has a menu refuses another; Detach has to come first, or the old menu
    // would be lost.
    if (!menu || m_hMenu) return FALSE;
    m_hMenu = menu;
    std::lock_guard lock(g_menuObjMutex);
    g_permanentMenus[menu] = this;
    g_tempMenus.erase(menu);
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU h = m_hMenu;
    if (h) {
        std::lock_guard lock(g_menuObjMutex);
        auto it = g_permanentMenus.find(h);
        // The entry is removed only if it is this object's own, as another object may have been
        // attached to the same handle since.
        if (it != g_permanentMenus.end() && it->second == this) g_permanentMenus.erase(it);
    }
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    // Detaching first removes the object from the map before its handle becomes unknown. The
    // leading :: selects the API function; without it the method would call itself.
    return ::DestroyMenu(Detach());
}

CMenu* PASCAL CMenu::FromHandlePermanent(HMENU menu) {
    std::lock_guard lock(g_menuObjMutex);
    auto it = g_permanentMenus.find(menu);
    return it == g_permanentMenus.end() ? nullptr : it->second;
}

CMenu* PASCAL CMenu::FromHandle(HMENU menu) {
    if (!menu) return nullptr;
    std::lock_guard lock(g_menuObjMutex);
    auto it = g_permanentMenus.find(menu);
    if (it != g_permanentMenus.end()) return it->second;
    auto& slot = g_tempMenus[menu];
    if (!slot) {
        slot = std::make_unique<TempMenu>();
        slot->m_hMenu = menu;
    }
    return slot.get();
}

int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const {
    // The first call only asks for the length; the second passes n + 1 to make room for the
    // terminator, without which the last byte would be cut off.
    int n = ::GetMenuString(m_hMenu, id, nullptr, 0, flags);
    char* buf = text.GetBuffer(n);
    n = ::GetMenuString(m_hMenu, id, buf, n + 1, flags);
    text.ReleaseBuffer(n);
    return n;
}

// Does nothing by default; a derived menu class with owner-drawn items overrides this together
// with DrawItem.
void CMenu::MeasureItem(LPMEASUREITEMSTRUCT) {}

void CMenu::DrawItem(LPDRAWITEMSTRUCT) {}
