// The client's popup menu: a menu whose items are all owner-drawn, so that popups look the
// same everywhere, in a classic style or a flat style with a coloured left column. Built on
// the stack by its user: load, edit, track, destroy.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/mfc.h"

class COwnerDrawMenu : public CMenu {
    DECLARE_DYNAMIC(COwnerDrawMenu)
public:
    // One item of this menu.
    struct Item {
        std::u16string text;
        int imageOffset = -1;
        int imageId = -1;
        UINT flags = 0;
        UINT_PTR id = 0;  // the command, or the popup's handle
        CImageList* images = nullptr;
        int imageSpacing = 4;
    };

    COwnerDrawMenu();
    ~COwnerDrawMenu() override;

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    virtual BOOL LoadMenu(UINT id);
    virtual BOOL LoadMenu(const char* name);
    virtual BOOL DestroyMenu();

    CMenu* GetSubMenu(int position);
    BOOL AppendMenu(UINT flags, UINT id, const char* text, int image = -1);
    BOOL InsertMenu(UINT position, UINT flags, UINT id, const char* text, int image = -1);
    BOOL RemoveMenu(UINT position, UINT flags);
    BOOL ModifyMenu(const char* text, UINT id, UINT flags = 0, int image = -1);
    BOOL SetItemText(UINT id, const char* text, UINT flags = 0);
    void SetDefaultItem(UINT id) { m_nDefaultItem = id; }

    // The item of a command id, in this menu or its sub-menus (null when none).
    Item* FindItem(UINT id, COwnerDrawMenu** owner = nullptr);
    // Whether the flat style is used for drawing now.
    static BOOL UsesFlatStyle(HDC dc);
    // c lightened by f (0 < f <= 1): each channel x becomes x + (255 - x) * f.
    static COLORREF Lighten(COLORREF c, double f);
    // Whether popup menus were created by this class and are still alive.
    static BOOL IsRegisteredPopup(HMENU menu);

protected:
    Item* NewItem(UINT flags, UINT_PTR id, const char* text, int image);
    // The record of an item about to be added; its flags made owner-drawn.
    Item* NewOwnerDrawnItem(UINT* flags, UINT id, const char* text, int image);
    void FreeItems();
    // Frees the records of this menu and its sub-menus; the sub-menus' objects let go of their
    // handles (which the menu holding them destroys) and are deleted.
    void FreeTree();
    void AlignTexts();
    int FindItemIndex(UINT id) const;
    void DrawClassic(CDC* dc, const DRAWITEMSTRUCT* dis, const Item* item);
    void DrawFlat(CDC* dc, const DRAWITEMSTRUCT* dis, const Item* item);
    void DrawText(CDC* dc, const RECT& r, const Item* item, COLORREF color);
    void DrawCheck(CDC* dc, int x, int y, BOOL radio);

    std::vector<Item*> m_items;
    std::vector<COwnerDrawMenu*> m_subMenus;
    int m_nImageWidth = 16;
    int m_nImageHeight = 15;
    int m_nCheckedImage = -1;
    int m_nUncheckedImage = -1;
    UINT m_nDefaultItem = 0;
    COLORREF m_crDisabled = 0x808080;
    CImageList* m_pSharedImages = nullptr;
    BOOL m_bOwnsImages = FALSE;
};
