// The owner-drawn menu (loading, editing, measuring and drawing its items in both styles) and
// the skin menu built on it.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/skin/GameSkinManager.h"
#include "framework/widgets/OwnerDrawMenu.h"
#include "platform/ui/uithread.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/framework/testgame/TestGame.h"
#include "tests/platform/ui/canvas.h"

namespace {

// The bar's resource id. The tests rely on its first popup holding command 100, command 101 at
// position 2 and a nested popup last, four entries in all.
constexpr UINT IDR_TEST_MENU = 9201;

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tavo::ui::InitUi()); }
    // The skin menu test installs a chooser that captures its locals by reference, so it is
    // removed before a later test could call it with those locals gone.
    void TearDown() override { tavo::ui::SetPopupChooserForTesting(nullptr); }
};

TEST_F(MenuTest, LoadedItemsCanBeFoundEditedAndRemovedByCommand) {
    COwnerDrawMenu menu;
    // The failed load comes first on the same object, which must still be able to load a real menu
    // afterwards.
    EXPECT_FALSE(menu.LoadMenu(9999));
    ASSERT_TRUE(menu.LoadMenu(IDR_TEST_MENU));
    // The calls on menu below name commands that live in this popup or deeper, so each of them
    // also tests the search through submenus, while calls on popup work on its own positions.
    auto* popup = dynamic_cast<COwnerDrawMenu*>(menu.GetSubMenu(0));
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(COwnerDrawMenu::IsRegisteredPopup(popup->GetSafeHmenu()));
    ASSERT_EQ(popup->GetMenuItemCount(), 4u);
    EXPECT_TRUE(popup->GetMenuState(0, MF_BYPOSITION) & MF_OWNERDRAW);
    // The nested item is found from the top.
    ASSERT_NE(menu.FindItem(102), nullptr);
    EXPECT_TRUE(menu.SetItemText(102, "新"));
    EXPECT_TRUE(menu.ModifyMenu("新的", 100));
    EXPECT_FALSE(menu.ModifyMenu("x", 4242));
    // The new item goes in front of 101 and takes its position 2. That moves 101 to 3 and the
    // nested popup to 4; removing 101 then brings the count from 5 back to 4 and the nested popup
    // to 3.
    EXPECT_TRUE(menu.InsertMenu(101, MF_BYCOMMAND | MF_STRING, 103, "插入"));
    EXPECT_EQ(popup->GetMenuItemID(2), 103u);
    EXPECT_TRUE(menu.RemoveMenu(101, MF_BYCOMMAND));
    EXPECT_EQ(menu.FindItem(101), nullptr);
    EXPECT_EQ(popup->GetMenuItemCount(), 4u);
    // The handle is taken before the removal, since the popup can no longer be reached through its
    // parent afterwards.
    const HMENU sub = popup->GetSubMenu(3)->GetSafeHmenu();
    ASSERT_TRUE(popup->RemoveMenu(3, MF_BYPOSITION));
    EXPECT_FALSE(COwnerDrawMenu::IsRegisteredPopup(sub));
    EXPECT_TRUE(menu.DestroyMenu());
}

TEST_F(MenuTest, AcceleratorsLineUpAndItemsMeasureThemselves) {
    COwnerDrawMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_TEST_MENU));
    COwnerDrawMenu::Item* open = menu.FindItem(100);
    COwnerDrawMenu::Item* quit = menu.FindItem(101);
    ASSERT_TRUE(open && quit);
    // Both texts now begin with heads padded to one width.
    MEASUREITEMSTRUCT a{ODT_MENU, 0, 100, 0, 0, reinterpret_cast<ULONG_PTR>(open)};
    MEASUREITEMSTRUCT b{ODT_MENU, 0, 101, 0, 0, reinterpret_cast<ULONG_PTR>(quit)};
    menu.MeasureItem(&a);
    menu.MeasureItem(&b);
    // The widths are unsigned, so they are cast before subtracting; a narrower first item would
    // otherwise wrap to a huge difference.
    EXPECT_LE(std::abs(static_cast<int>(a.itemWidth) - static_cast<int>(b.itemWidth)), 8);
    EXPECT_GE(a.itemHeight, static_cast<UINT>(GetSystemMetrics(SM_CYMENU)));
    EXPECT_GE(a.itemHeight, 19u);
    COwnerDrawMenu::Item separator;
    separator.flags = MF_SEPARATOR | MF_OWNERDRAW;
    // Width and height start at 9, so the values checked below can only come from MeasureItem.
    MEASUREITEMSTRUCT s{ODT_MENU, 0, 0, 9, 9, reinterpret_cast<ULONG_PTR>(&separator)};
    menu.MeasureItem(&s);
    EXPECT_EQ(s.itemWidth, 0u);
    EXPECT_EQ(s.itemHeight, static_cast<UINT>(GetSystemMetrics(SM_CYMENU) / 2));
}

TEST_F(MenuTest, ItemsAreDrawnInTheStyleOfTheSystemColours) {
    // Each channel moves towards 255 by the given share and the fraction is cut off: 0 gives 127.5
    // and so 127, 100 gives 100 + 77.5 and so 177, and 255 stays.
    EXPECT_EQ(COwnerDrawMenu::Lighten(RGB(0, 100, 255), 0.5), RGB(127, 177, 255));
    EXPECT_EQ(COwnerDrawMenu::Lighten(RGB(1, 2, 3), 0.0), RGB(1, 2, 3));
    COwnerDrawMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_TEST_MENU));
    COwnerDrawMenu::Item* item = menu.FindItem(100);
    Canvas canvas(120, 19);
    DRAWITEMSTRUCT dis{ODT_MENU,
                       0,
                       100,
                       ODA_DRAWENTIRE,
                       ODS_SELECTED | ODS_CHECKED,
                       nullptr,
                       canvas.dc,
                       {0, 0, 120, 19},
                       reinterpret_cast<ULONG_PTR>(item)};
    menu.DrawItem(&dis);
    // The style depends on the system running the test, so the expected fill and tick position are
    // chosen to match it instead of being fixed.
    const bool flat = COwnerDrawMenu::UsesFlatStyle(canvas.dc);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    // The selected item's fill away from its text.
    EXPECT_EQ(GetPixel(canvas.dc, 110, 2),
              flat ? COwnerDrawMenu::Lighten(highlight, 0.7) : highlight);
    // The tick of the checked item, in the menu text colour.
    const int tickX = flat ? 2 + 5 : 1 + 4;
    const int tickY = 2 + 4;
    // The probe lies 6 right and 1 below the tick's origin, which is pixel (13, 7) in the flat
    // style and (11, 7) in the other.
    EXPECT_EQ(GetPixel(canvas.dc, tickX + 6, tickY + 1), GetSysColor(COLOR_MENUTEXT));
    // A disabled item selected in the flat style is not highlighted.
    dis.itemState = ODS_SELECTED | ODS_GRAYED;
    // This draws over the same canvas, so the highlight left by the first call must be painted
    // over as well.
    menu.DrawItem(&dis);
    if (flat) {
        EXPECT_EQ(GetPixel(canvas.dc, 110, 2), GetSysColor(COLOR_MENU));
    }
}

TEST_F(MenuTest, TheSkinMenuListsTheSkinsWithTheCurrentOneChecked) {
    using framework_test::ProgramFolder;
    // Skin folders left by an earlier test would add entries and shift the ids checked below.
    std::filesystem::remove_all(ProgramFolder() + "skins");
    framework_test::WriteFile(ProgramFolder() + "skins/a/skin.ini", "[SKIN]\nName=甲\n");
    // Folder b has no skin.ini and must not be listed: two skins, the separator and the last entry
    // make the four ids.
    std::filesystem::create_directories(ProgramFolder() + "skins/b");
    framework_test::WriteFile(ProgramFolder() + "skins/c/skin.ini", "[SKIN]\nName=丙\n");
    CTestGameApp app;
    CGameSkinManager skins;
    skins.Load();
    skins.SavePath(skins.m_skins[1]);
    std::vector<UINT> ids, states;
    // The chooser stands in for the popup on screen: it gets the finished menu, records its
    // entries and returns the command as if it had been picked.
    tavo::ui::SetPopupChooserForTesting([&](HMENU menu) -> UINT {
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            ids.push_back(GetMenuItemID(menu, i));
            states.push_back(GetMenuState(menu, i, MF_BYPOSITION));
        }
        return 20002;
    });
    EXPECT_EQ(skins.TrackSkinMenu(500, 20, nullptr), 20002u);
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids[0], 20001u);
    EXPECT_EQ(ids[1], 20002u);
    EXPECT_EQ(ids[3], 20000u);
    EXPECT_FALSE(states[0] & MF_CHECKED);
    EXPECT_TRUE(states[1] & MF_CHECKED);
    EXPECT_TRUE(states[2] & MF_SEPARATOR);
    // No skins: only "更多皮肤...".
    ids.clear();
    CGameSkinManager none;
    // This manager never called Load, so it lists no skins although the folders exist. The
    // chooser's answer comes back unchanged even though 20002 is not in this menu.
    EXPECT_EQ(none.TrackSkinMenu(0, 0, nullptr), 20002u);
    EXPECT_EQ(ids, std::vector<UINT>{20000u});
    skins.Unload();
}

}  // namespace
