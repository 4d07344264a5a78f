// The panels in the panel test's frame (two skinned splitters), filled from the application's
// records without the tools: the layout, the player list (rows, columns, the own row in bold,
// the menu, clicks, scores found by user), the chat panel (own lines, the send interval,
// faces, links, the layout), the see-tiles popup and the score board.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "framework/GameChairMapper.h"
#include "framework/GameConnection.h"
#include "framework/GameNotifyHandler.h"
#include "framework/MachineId.h"
#include "framework/SeeCardsRequestDlg.h"
#include "framework/widgets/OwnerDrawMenu.h"
#include "framework/widgets/RichEditInit.h"
#include "net/FileLog.h"
#include "platform/win/process.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/framework/panels/PanelTestSupport.h"
#include "tests/platform/temp_folder.h"

namespace {

using namespace panels_test;

// What ShellExecute was asked to open (from the page-opening thread).
std::mutex g_openedLock;
std::vector<std::string> g_opened;
bool RecordOpened(const char* url, void*) {
    std::lock_guard lock(g_openedLock);
    g_opened.emplace_back(url);
    return true;
}
std::vector<std::string> Opened() {
    std::lock_guard lock(g_openedLock);
    return g_opened;
}

// The program folder's skins and the platform folder's pictures are the made art.
void LinkArt(const std::string& platform) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path skins = fs::path(framework_test::ProgramFolder()) / "skins";
    if (!fs::exists(skins))
        fs::create_directory_symlink(fs::path(TAVO_ART_DIR) / "skins", skins, ec);
    fs::create_directories(fs::path(platform) / "Share", ec);
    fs::create_directory_symlink(fs::path(TAVO_ART_DIR) / "platform" / "Share" / "Image",
                                 fs::path(platform) / "Share" / "Image", ec);
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tavo::ui::InitUi());
        tavo::ui::ClearQuitForTesting();
        ASSERT_TRUE(hall.Open(10, 10));
        // The platform folder is a folder of the test, with the made faces and portraits.
        WritePrivateProfileString("SYSTEM", "ExePath", (platform.path() + "/hall.exe").c_str(),
                                  GetPlatformFilePath());
        LinkArt(platform.path());
        tavo::win::SetShellExecuteHookForTesting(RecordOpened, nullptr);
        CSlidePopupDlg::ResetHooksForTesting();
    }
    void TearDown() override {
        if (app) {
            if (app->Frame() && app->Frame()->GetSafeHwnd()) app->Frame()->DestroyWindow();
            Settle();
            app->m_skins.Unload();
            app.reset();
        }
        Settle();
        hall.DestroyWindow();
        tavo::win::SetShellExecuteHookForTesting(nullptr, nullptr);
        tavo::ui::ClearQuitForTesting();
    }
    // The client of user 1001 at chair 0 of table 3, its frame made and the table entered.
    void Start(int roomOptions = 0, int userId = 1001, int chair = 0, bool looker = false) {
        app = std::make_unique<CPanelTestApp>();
        app->SetCommandLine("1|127.0.0.1|101|" + std::to_string(HandleToUlong(hall.m_hWnd)) +
                            "|0|" + std::to_string(userId) + "|2|" + std::to_string(chair) + "|" +
                            (looker ? "1" : "0") + "|0|测试|21299|" + std::to_string(roomOptions) +
                            "|0|0");
        ASSERT_TRUE(app->ParseHallCommandLine());
        app->LoadRecords(TableSnapshot(roomOptions));
        app->LoadSeatPortraits();
        app->m_skins.Load();
        InitRichEdit20();
        ASSERT_TRUE(app->CreateMainWindow());
        Frame()->SendMessage(WM_GAME_TABLE_ENTERED);
        Settle();
    }
    CPanelFrame* Frame() { return app->Frame(); }
    CPanelPlayerView* Players() {
        return dynamic_cast<CPanelPlayerView*>(Frame()->GetPlayerView());
    }
    CPanelChatView* Chat() { return dynamic_cast<CPanelChatView*>(Frame()->GetChatView()); }
    CAdvertBetView* Advert() { return Frame()->GetAdvertView(); }
    std::vector<int> Rows() { return RowUsers(Players()->GetList()); }
    CString Cell(int userId, const char* column) {
        return CellOf(Players()->GetList(), userId, column);
    }

    HostWnd hall;  // stands for the hall's window
    TempFolder platform;
    std::unique_ptr<CPanelTestApp> app;
};

TEST_F(FrameTest, TheFrameLaysThePanelsOutInTwoSkinnedSplitters) {
    Start();
    CPanelFrame* frame = Frame();
    ASSERT_NE(frame->GetTableView(), nullptr);
    ASSERT_NE(Advert(), nullptr);
    ASSERT_NE(Players(), nullptr);
    ASSERT_NE(Chat(), nullptr);
    EXPECT_EQ(frame->MainSplitter().GetStyle(), SPLITTER_STYLE_BITMAP);
    EXPECT_EQ(frame->SideSplitter().GetStyle(), SPLITTER_STYLE_BITMAP);
    EXPECT_EQ(frame->MainSplitter().ColumnInfo(0).nCurSize,
              7 * GetSystemMetrics(SM_CXSCREEN) / 9 - 10);
    EXPECT_EQ(frame->SideSplitter().RowInfo(1).nCurSize, PANEL_ADVERT_HEIGHT);
    EXPECT_EQ(frame->SideSplitter().RowInfo(2).nCurSize, PANEL_PLAYERS_HEIGHT);
    // The chair mapper hands out the table view's size.
    CGameChairMapper mapper;
    EXPECT_EQ(mapper.GetViewWidth(), frame->GetTableView()->GetViewWidth());
    EXPECT_GT(mapper.GetViewHeight(), 0);
    // Every panel heard of the table: the welcome, the rows, the score board.
    EXPECT_EQ(frame->entered, 1);
    EXPECT_NE(Chat()->LogText().Find("欢迎来到测试房间"), -1);
    EXPECT_EQ(Rows(), (std::vector<int>{1001, 1002, 1003, 1004, 1005}));
    EXPECT_TRUE(Chat()->GetInputBox().IsWindowVisible());
    ASSERT_TRUE(Until([&] { return Advert()->GetScoreList().GetItemCount() == 4; }));
}

TEST_F(FrameTest, TheSplitterBarIsDragged) {
    Start();
    CSkinSplitterWnd& split = Frame()->MainSplitter();
    const int before = split.ColumnInfo(0).nCurSize;
    // The bar lies right of the table view's column (the inside area starts after a border).
    const int x = 1 + before + 2;
    tavo::ui::SimulateMouseForTesting(split.m_hWnd, WM_LBUTTONDOWN, x, 100, MK_LBUTTON);
    tavo::ui::SimulateMouseForTesting(split.m_hWnd, WM_MOUSEMOVE, x - 120, 100, MK_LBUTTON);
    tavo::ui::SimulateMouseForTesting(split.m_hWnd, WM_LBUTTONUP, x - 120, 100, 0);
    ASSERT_TRUE(Until([&] { return split.ColumnInfo(0).nCurSize == before - 120; }, 60000))
        << split.ColumnInfo(0).nCurSize;
    // The panes moved with it.
    CRect table;
    Frame()->GetTableView()->GetWindowRect(&table);
    split.ScreenToClient(&table);
    EXPECT_EQ(table.Width(), before - 120 + 2);  // the view lies one pixel beyond its pane
}

TEST_F(FrameTest, PlayerRowsColumnsAndTheOwnRowInBold) {
    Start();
    CPanelPlayerView* view = Players();
    CColumnListCtrl& list = view->GetList();
    EXPECT_EQ(list.GetColumnSpec(), CString(kScoreRoomColumns));
    EXPECT_EQ(Cell(1001, "积分"), CString("120"));
    EXPECT_EQ(Cell(1001, "银子"), CString("20000"));
    EXPECT_EQ(Cell(1001, "级别"), CString("入门"));
    // The looker: no portrait, and the watched player's name.
    EXPECT_EQ(Cell(1005, "旁观对象"), CString("南山松"));
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = list.FindItemByData(1005);
    list.GetItem(&item);
    EXPECT_EQ(item.iImage, -1);
    item.iItem = list.FindItemByData(1002);
    list.GetItem(&item);
    EXPECT_EQ(item.iImage, app->GetPortraitIndex(2));
    // A user who gets a row again moves to the end.
    view->AddPlayer(app->GetSeat(1));
    EXPECT_EQ(Rows(), (std::vector<int>{1001, 1003, 1004, 1005, 1002}));
    // Records without a user or a name get no row; a name that fills its field is read whole.
    PlayerRecord nameless = Person(1007, 0, true, "");
    view->AddPlayer(&nameless);
    PlayerRecord full = Person(1008, 0, true, "x");
    std::memset(full.name, 'N', sizeof(full.name));
    view->AddLooker(&full);
    EXPECT_EQ(list.GetItemText(list.FindItemByData(1008), 0), CString('N', 32));
    EXPECT_EQ(list.FindItemByData(1007), -1);
    // The own row is drawn in bold, the others in the list's font; no relation colours.
    for (int userId : {1001, 1003}) {
        CDC mem;
        mem.CreateCompatibleDC(nullptr);
        NMLVCUSTOMDRAW draw{};
        draw.nmcd.hdr = {list.m_hWnd, IDC_PLAYER_LIST, static_cast<UINT>(NM_CUSTOMDRAW)};
        draw.nmcd.hdc = mem.GetSafeHdc();
        draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(list.FindItemByData(userId));
        draw.clrTextBk = RGB(1, 1, 1);
        LRESULT result = 0;
        const LRESULT expected[3] = {CDRF_NOTIFYITEMDRAW, CDRF_NOTIFYSUBITEMDRAW, CDRF_NEWFONT};
        int step = 0;
        for (DWORD stage : {CDDS_PREPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPREPAINT | CDDS_SUBITEM}) {
            draw.nmcd.dwDrawStage = stage;
            result = view->SendMessage(WM_NOTIFY, IDC_PLAYER_LIST, reinterpret_cast<LPARAM>(&draw));
            EXPECT_EQ(result, expected[step++]);
        }
        LOGFONT lf{};
        ::GetObject(::GetCurrentObject(mem.GetSafeHdc(), OBJ_FONT), sizeof(lf), &lf);
        EXPECT_EQ(lf.lfWeight == 700, userId == 1001) << userId;
        EXPECT_EQ(draw.clrTextBk, RGB(1, 1, 1));
    }
    EXPECT_FALSE(view->IsRelationColoring());
}

TEST_F(FrameTest, ASilverRoomListsSilverSecond) {
    Start(ROOM_OPTION_SILVER);
    CColumnListCtrl& list = Players()->GetList();
    EXPECT_EQ(list.GetColumnSpec(), CString(kSilverRoomColumns));
    EXPECT_EQ(list.FindColumn("银子"), 1);
    // The menu: silver before level and score.
    std::vector<UINT> order;
    tavo::ui::SetPopupChooserForTesting([&](HMENU menu) -> UINT {
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
            order.push_back(GetMenuItemID(menu, i));
        return 0;
    });
    CRect row;
    list.GetItemRect(list.FindItemByData(1002), &row, LVIR_BOUNDS);
    list.ClientToScreen(&row);
    Players()->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list.m_hWnd),
                           MAKELPARAM(row.left + 5, row.top + 3));
    tavo::ui::SetPopupChooserForTesting(nullptr);
    auto at = [&](UINT id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    ASSERT_FALSE(order.empty());
    EXPECT_LT(at(ID_PLAYER_SILVER), at(ID_PLAYER_LEVEL));
    EXPECT_LT(at(ID_PLAYER_LEVEL), at(ID_PLAYER_SCORE));
}

// The text of an owner-drawn menu item, as GBK.
std::string ItemText(HMENU menu, UINT id) {
    auto* m = dynamic_cast<COwnerDrawMenu*>(CMenu::FromHandlePermanent(menu));
    COwnerDrawMenu::Item* item = m ? m->FindItem(id) : nullptr;
    if (!item) return "";
    std::string out(item->text.size() * 2 + 1, '\0');
    const int n = WideCharToMultiByte(CP_GBK, 0, reinterpret_cast<const WCHAR*>(item->text.c_str()),
                                      static_cast<int>(item->text.size()), out.data(),
                                      static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

TEST_F(FrameTest, TheContextMenuShowsTheFiguresAndCallsAPlayer) {
    Start();
    CPanelPlayerView* view = Players();
    CColumnListCtrl& list = view->GetList();
    auto openAt = [&](int userId, UINT command, std::vector<std::string>* texts, UINT* callState) {
        bool shown = false;
        tavo::ui::SetPopupChooserForTesting([&](HMENU menu) -> UINT {
            shown = true;
            if (texts)
                for (UINT id :
                     {ID_PLAYER_QUOTE, ID_PLAYER_LEVEL, ID_PLAYER_SCORE, ID_PLAYER_SILVER})
                    texts->push_back(ItemText(menu, id));
            if (callState) *callState = GetMenuState(menu, ID_PLAYER_CALL, MF_BYCOMMAND);
            return command;
        });
        CRect row;
        list.GetItemRect(list.FindItemByData(static_cast<DWORD>(userId)), &row, LVIR_BOUNDS);
        list.ClientToScreen(&row);
        view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list.m_hWnd),
                          MAKELPARAM(row.left + 5, row.top + 3));
        Settle();
        tavo::ui::SetPopupChooserForTesting(nullptr);
        return shown;
    };
    std::vector<std::string> texts;
    UINT state = 0;
    ASSERT_TRUE(openAt(1002, 0, &texts, &state));
    EXPECT_EQ(texts,
              (std::vector<std::string>{"南山松", "级别：新手", "积分：80分", "银子：900两"}));
    EXPECT_EQ(state & MF_GRAYED, 0u);
    EXPECT_EQ(view->GetSelectedUserId(), 1002);
    // For the own row and a looker's the call is greyed.
    for (int userId : {1001, 1005}) {
        ASSERT_TRUE(openAt(userId, 0, nullptr, &state));
        EXPECT_NE(state & MF_GRAYED, 0u) << userId;
    }
    // The call command: the own log shows the call as the others will see it.
    ASSERT_TRUE(openAt(1003, ID_PLAYER_CALL, nullptr, nullptr));
    ASSERT_TRUE(Until([&] { return Chat()->LogText().Find("呼叫 西湖月") >= 0; }, 60000));
    EXPECT_NE(Chat()->LogText().Find("东风客呼叫 西湖月"), -1);
    // The quote command writes the display name into the chat input.
    ASSERT_TRUE(openAt(1003, ID_PLAYER_QUOTE, nullptr, nullptr));
    ASSERT_TRUE(Until(
        [&] {
            CString text;
            Chat()->GetInputBox().GetWindowText(text);
            return text == "西湖月,";
        },
        5000));
    // No menu outside the list (the selection is cleared) or on its header.
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    bool shown = false;
    tavo::ui::SetPopupChooserForTesting([&](HMENU) -> UINT {
        shown = true;
        return 0;
    });
    CRect listRect;
    list.GetWindowRect(&listRect);
    view->SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(listRect.left - 20, listRect.top - 20));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
    view->SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(listRect.left + 5, listRect.top + 2));
    // From the keyboard without a selected row: nothing.
    view->SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(-1, -1));
    tavo::ui::SetPopupChooserForTesting(nullptr);
    EXPECT_FALSE(shown);
}

TEST_F(FrameTest, AClickQuotesANameAndADoubleClickAsksTheHall) {
    Start();
    CPanelPlayerView* view = Players();
    CColumnListCtrl& list = view->GetList();
    const int row = list.FindItemByData(1004);
    list.SetItemState(row, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    NMITEMACTIVATE click{};
    click.hdr = {list.m_hWnd, IDC_PLAYER_LIST, static_cast<UINT>(NM_CLICK)};
    click.iItem = row;
    view->SendMessage(WM_NOTIFY, IDC_PLAYER_LIST, reinterpret_cast<LPARAM>(&click));
    CString text;
    Chat()->GetInputBox().GetWindowText(text);
    EXPECT_EQ(text, CString("北窗竹,"));
    click.hdr.code = static_cast<UINT>(NM_DBLCLK);
    view->SendMessage(WM_NOTIFY, IDC_PLAYER_LIST, reinterpret_cast<LPARAM>(&click));
    ASSERT_TRUE(Until([&] { return hall.Count(WM_HALL_SHOW_PLAYER_DETAILS) == 1; }, 60000));
    for (const HostWnd::Message& m : hall.messages) {
        if (m.message != WM_HALL_SHOW_PLAYER_DETAILS) continue;
        EXPECT_EQ(m.lParam, 1004);
        EXPECT_EQ(reinterpret_cast<HWND>(m.wParam), Frame()->m_hWnd);
    }
}

TEST_F(FrameTest, ScoresAreWrittenIntoTheRowsOfTheirUsers) {
    Start();
    CPanelPlayerView* view = Players();
    // The own row goes to the end: rows no longer stand in chair order.
    view->AddPlayer(app->GetSeat(0));
    ASSERT_EQ(Rows(), (std::vector<int>{1002, 1003, 1004, 1005, 1001}));
    std::vector<ScoreEntry> entries(2);
    entries[0] = {1001, 0, 777, 5000, 3, "熟练"};
    entries[1] = {1003, 0, -5, 10, 1, "新手"};
    CWireWriter body;
    EncodeScoreNotice(entries, body);
    app->GetNotifyHandler()->Dispatch(GN_PLAYER_SCORE, body.Vector().data(), body.Length());
    EXPECT_EQ(Cell(1001, "积分"), CString("777"));
    EXPECT_EQ(Cell(1001, "级别"), CString("熟练"));
    EXPECT_EQ(Cell(1003, "积分"), CString("-5"));
    EXPECT_EQ(Cell(1002, "积分"), CString("80"));
    // A score body whose count does not fit it is dropped by the handler.
    body.Int(0, 1000);
    app->GetNotifyHandler()->Dispatch(GN_PLAYER_SCORE, body.Vector().data(), body.Length());
    EXPECT_EQ(Cell(1001, "积分"), CString("777"));
}

// A hand's result block: chairs' scores, silver, their changes, levels and level names.
std::vector<unsigned char> ResultBlock(int count, int bytes = 544) {
    std::vector<unsigned char> b(static_cast<std::size_t>(bytes), 0);
    auto word = [&](int index, int v) {
        if (4 * index + 4 <= bytes) PutLe32(&b[static_cast<std::size_t>(4 * index)], v);
    };
    word(2, count);
    for (int i = 0; i < 8; ++i) {
        word(40 + i, 100 * (i + 1));  // score
        word(72 + i, 10 * (i + 1));   // score change
        word(48 + i, 1000);           // silver
        word(80 + i, -(i + 1));       // silver change
        word(96 + i, i);
        const std::size_t at = static_cast<std::size_t>(416 + 16 * i);
        if (at + 16 <= b.size()) std::memcpy(&b[at], "高手", 4);
    }
    return b;
}

TEST_F(FrameTest, HandResultsReachTheListAndTheScoreBoardByUser) {
    Start();
    ASSERT_TRUE(Until([&] { return Advert()->GetScoreList().GetItemCount() == 4; }));
    app->handNumber = 1;
    std::vector<unsigned char> block = ResultBlock(9);  // more chairs than the table has
    Players()->UpdateScoresFromResult(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(Cell(1001, "积分"), CString("110"));
    EXPECT_EQ(Cell(1004, "积分"), CString("440"));
    EXPECT_EQ(Cell(1004, "银子"), CString("996"));
    EXPECT_EQ(Cell(1004, "级别"), CString("高手"));
    EXPECT_EQ(app->GetSeat(4)->userId, 0);  // chairs past the table's untouched
    CColumnListCtrl& board = Advert()->GetScoreList();
    EXPECT_EQ(board.GetHeaderCtrl()->GetItemCount(), 3);
    EXPECT_EQ(board.GetItemText(board.FindItemByData(1003), 1), CString("30"));
    EXPECT_EQ(board.GetItemText(board.FindItemByData(1003), 2), CString("30"));
    // The newest hand stands first after the total.
    app->handNumber = 2;
    Players()->UpdateScoresFromResult(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(board.GetHeaderCtrl()->GetItemCount(), 4);
    EXPECT_EQ(board.GetItemText(board.FindItemByData(1003), 1), CString("60"));
    HDITEM hd{};
    char title[32] = {};
    hd.mask = HDI_TEXT;
    hd.pszText = title;
    hd.cchTextMax = sizeof title;
    board.GetHeaderCtrl()->GetItem(2, &hd);
    EXPECT_STREQ(title, "第2局");
    // A silver table counts silver.
    app->silverGame = 1;
    app->handNumber = 3;
    Players()->UpdateScoresFromResult(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(board.GetItemText(board.FindItemByData(1003), 2), CString("-3"));
    EXPECT_EQ(Advert()->GetTotal(2), 57);
    // Blocks too short for what is read are left alone (a log line).
    std::vector<unsigned char> shortBlock = ResultBlock(4, 300);
    app->handNumber = 4;
    Players()->UpdateScoresFromResult(shortBlock.data(), static_cast<int>(shortBlock.size()));
    EXPECT_EQ(Advert()->GetHandCount(), 3);
    EXPECT_EQ(Cell(1001, "积分"), CString("110"));
    Players()->UpdateScoresFromResult(shortBlock.data(), 4);
    // Before the first hand nothing is recorded; a player leaving clears the board.
    app->handNumber = 0;
    Advert()->AddRoundResult(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(Advert()->GetHandCount(), 3);
    Advert()->RemovePlayerRow(app->GetSeat(3));
    EXPECT_EQ(board.GetHeaderCtrl()->GetItemCount(), 2);
    EXPECT_EQ(board.GetItemCount(), 3);
    EXPECT_EQ(board.GetItemText(0, 1), CString("0"));
    EXPECT_EQ(Advert()->GetTotal(2), 0);
}

TEST_F(FrameTest, AdvertTabsAreChosenByTheMouseAndTheBoardReturnsToThePage) {
    Start();
    CAdvertBetView* advert = Advert();
    EXPECT_EQ(advert->GetTabCount(), 2);
    EXPECT_EQ(advert->GetTabCaption(1), CString("战绩榜"));
    EXPECT_EQ(advert->GetTabHeight(), 24);
    EXPECT_EQ(advert->GetCurrentTab(), ADVERT_TAB_SCORES);
    // Skin colours: the art's skin names the wait bar colours.
    EXPECT_EQ(advert->GetSelectedColor(),
              app->GetSkinManager()->GetColor("CommColors", "WaitBarfg", 0x78AC54));
    // The first tab lies from h/2; its middle selects it, a point below the strip keeps the
    // current one.
    const int h = advert->GetTabHeight();
    const int middle = h / 2 + advert->GetTabWidth(0) / 2;
    EXPECT_EQ(advert->HitTestTab(middle, h / 2), ADVERT_TAB_PAGE);
    EXPECT_EQ(advert->HitTestTab(middle, h + 10), ADVERT_TAB_SCORES);
    advert->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(middle, h / 2));
    EXPECT_EQ(advert->GetCurrentTab(), ADVERT_TAB_PAGE);
    // Back to the board: the automatic return is armed (three times at most).
    const int board = h / 2 + advert->GetTabWidth(0) + h / 2 + advert->GetTabWidth(1) / 2;
    const int left = advert->GetReturnsLeft();
    advert->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(board, h / 2));
    EXPECT_EQ(advert->GetCurrentTab(), ADVERT_TAB_SCORES);
    EXPECT_EQ(advert->GetReturnsLeft(), left - 1);
    // The page has not loaded: the panel stays on the board.
    Advance(advert->GetAdvertSeconds() * 1000, 500);
    EXPECT_EQ(advert->GetCurrentTab(), ADVERT_TAB_SCORES);
    // Once it has loaded (and the mouse is elsewhere), the panel turns to the page.
    advert->GetBrowser().OnDocumentComplete("http://127.0.0.1/advert/window/1/zr.htm");
    Advance(advert->GetAdvertSeconds() * 1000, 500);
    ASSERT_EQ(advert->GetCurrentTab(), ADVERT_TAB_PAGE);
    advert->UpdateWindow();
    EXPECT_TRUE(advert->GetBrowser().IsWindowVisible());
    EXPECT_FALSE(advert->GetScoreList().IsWindowVisible());
}

// --- Chat panel ---

// The position (in the log's characters) of the first run of text equal to needle; -1.
long CharPosOf(CChatRichEdit& log, const char* needle) {
    const long n = static_cast<long>(CString(needle).GetLength());
    log.SetSel(-1, -1);
    long start = 0, end = 0;
    log.GetSel(start, end);
    const CString want(needle);
    for (long p = 0; p < end; ++p) {
        log.SetSel(p, p + n);
        const CString got = log.GetSelText();
        if (got == want) return p;
        // A double-byte character is one position: compare as many characters as the needle.
        if (got.GetLength() > n && got.Left(n) == want) return p;
    }
    return -1;
}

// The format of the character at a position.
CHARFORMAT FormatAt(CChatRichEdit& log, long pos) {
    log.SetSel(pos, pos + 1);
    CHARFORMAT cf{};
    log.GetSelectionCharFormat(cf);
    return cf;
}

TEST_F(FrameTest, OwnLinesFacesAndTheSendInterval) {
    Start();
    CPanelChatView* chat = Chat();
    CComboBox& input = chat->GetInputBox();
    input.SetWindowText(std::string(80, 'a').c_str());
    chat->SendInputText();
    CString log = chat->LogText();
    EXPECT_NE(log.Find(CString(" 我说: ") + CString('a', 61) + "\r"), -1);
    EXPECT_EQ(log.Find(CString('a', 62)), -1);
    CString text;
    input.GetWindowText(text);
    EXPECT_TRUE(text.IsEmpty());
    // A second line within 2 seconds stays in the box; so does a face.
    input.SetWindowText("again");
    chat->SendInputText();
    chat->SendMessage(WM_GAME_FACE_CHOSEN, 3);
    input.GetWindowText(text);
    EXPECT_EQ(text, CString("again"));
    EXPECT_EQ(chat->LogText().Find("again"), -1);
    EXPECT_EQ(chat->LogText().Find(" 我说："), -1);
    // After the interval: the face goes (as a picture), then Enter (IDOK) sends the line.
    Advance(2000, 500);
    chat->SendMessage(WM_GAME_FACE_CHOSEN, 3);
    EXPECT_NE(chat->LogText().Find(" 我说："), -1);
    Advance(2000, 500);
    chat->SendMessage(WM_COMMAND, IDOK);
    EXPECT_NE(chat->LogText().Find("again"), -1);
    EXPECT_EQ(input.GetCount(), 2);  // the lines sent so far
    // Own text is drawn in the chat colour at its normal size.
    const long at = CharPosOf(chat->GetLog(), "again");
    ASSERT_GE(at, 0);
    const CHARFORMAT cf = FormatAt(chat->GetLog(), at);
    EXPECT_EQ(cf.crTextColor, CHAT_COLOR_TEXT);
    EXPECT_EQ(cf.yHeight, 180);
}

TEST_F(FrameTest, LinesAboutOtherPeople) {
    Start();
    CPanelChatView* chat = Chat();
    // A highlighted looker comes and goes without a line; others are announced.
    *app->GetLookerRecord(1) = Person(1006, 0, true, "看客乙");
    chat->OnLookerEnter(app->GetLookerRecord(1));
    EXPECT_NE(chat->LogText().Find("看客乙进入旁观"), -1);
    app->GetLookerRecord(0)->flags = PLAYER_FLAG_HIGHLIGHTED;
    chat->OnLookerEnter(app->GetLookerRecord(0));
    chat->OnLookerLeave(app->GetLookerRecord(0));
    EXPECT_EQ(chat->LogText().Find("看客甲"), -1);
    // A highlighted sender writes large red bold text.
    app->GetSeat(2)->flags = PLAYER_FLAG_HIGHLIGHTED;
    ChatBody body{};
    body.header.userId = 1003;
    CopyTextField(body.text, sizeof(body.text), "大家好");
    CWireWriter bytes;
    EncodeChatBody(body, bytes);
    chat->OnPlayerChat(bytes.Vector().data());
    const long at = CharPosOf(chat->GetLog(), "大家好");
    ASSERT_GE(at, 0);
    const CHARFORMAT cf = FormatAt(chat->GetLog(), at);
    EXPECT_EQ(cf.crTextColor, RGB(255, 0, 0));
    EXPECT_EQ(cf.yHeight, 300);
    EXPECT_NE(cf.dwEffects & CFE_BOLD, 0u);
    EXPECT_NE(chat->LogText().Find("西湖月说: 大家好"), -1);
    chat->OnRandomTable();
    EXPECT_NE(chat->LogText().Find("您已经被随机分配到第3桌"), -1);
    chat->OnPlayerLeaveTable(app->GetSeat(3));
    EXPECT_NE(chat->LogText().Find("北窗竹离开第1桌"), -1);
}

// A click on a link run of the log (its first characters equal to run), as the log reports
// it to the panel: the run's range.
void ClickLink(CPanelChatView* chat, const char* run) {
    CChatRichEdit& log = chat->GetLog();
    const long start = CharPosOf(log, run);
    ASSERT_GE(start, 0) << run;
    ENLINK link{};
    link.nmhdr = {log.m_hWnd, static_cast<UINT_PTR>(IDC_PANEL_CHAT_LOG), EN_LINK};
    link.chrg = {static_cast<LONG>(start), static_cast<LONG>(start + CString(run).GetLength())};
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP}) {
        link.msg = message;
        chat->SendMessage(WM_NOTIFY, IDC_PANEL_CHAT_LOG, reinterpret_cast<LPARAM>(&link));
    }
}

TEST_F(FrameTest, NoticeLinksOpenWebAddressesOnly) {
    Start();
    CPanelChatView* chat = Chat();
    chat->ShowNotice(
        "<notify>公告 <e=l,l=http://a.example/x>stored <> http://www.example.test/page "
        "<e=l,l=javascript:alert(1)>script <s=2500>big\r\n");
    // A run with a stored value opens the value; a detected address opens itself.
    ClickLink(chat, "stored ");
    ASSERT_TRUE(Until([] { return !Opened().empty(); }, 60000));
    EXPECT_EQ(Opened()[0], "http://a.example/x");
    ClickLink(chat, "http://www.example.test/page");
    ASSERT_TRUE(Until([] { return Opened().size() == 2; }, 60000));
    EXPECT_EQ(Opened()[1], "http://www.example.test/page");
    // A script address is never handed to the system's browser.
    ClickLink(chat, "script ");
    ClickLink(chat, "stored ");
    ASSERT_TRUE(Until([] { return Opened().size() == 3; }, 60000));
    EXPECT_EQ(Opened()[2], "http://a.example/x");
    // Notices may be large; chat lines afterwards are capped again.
    CChatRichEdit& log = chat->GetLog();
    EXPECT_EQ(FormatAt(log, CharPosOf(log, "big")).yHeight, 2500);
    // Every opening thread has reported back (its record is freed by the frame).
    ASSERT_TRUE(Until([this] { return Frame()->pagesOpened == 4; }, 60000));
    EXPECT_EQ(log.GetMaxFontSize(), 300);
    EXPECT_FALSE(log.GetLinksEnabled());
}

TEST_F(FrameTest, TheInputTakesTheWholeWidthWithoutTheFaceButton) {
    Start();
    CPanelChatView* chat = Chat();
    CRect client;
    chat->GetClientRect(&client);
    CRect input, button;
    chat->GetInputBox().GetWindowRect(&input);
    chat->GetFaceButton().GetWindowRect(&button);
    EXPECT_EQ(button.Width(), button.Height());
    EXPECT_EQ(input.Width() + button.Width(), client.Width());
    // The face button opens the picker with its bottom-right corner at the button's top-right.
    chat->SendMessage(WM_COMMAND, IDC_CHAT_FACE_BUTTON);
    CFacePickerWnd& picker = chat->GetFacePicker();
    ASSERT_NE(picker.GetSafeHwnd(), nullptr);
    EXPECT_EQ(picker.GetFaceCount(), 30);  // the made faces
    CRect popup;
    picker.GetWindowRect(&popup);
    EXPECT_EQ(popup.right, button.right);
    EXPECT_EQ(popup.bottom, button.top);
    EXPECT_EQ(popup.Width(), 240);
    chat->ShowFaceButton(FALSE);
    chat->GetInputBox().GetWindowRect(&input);
    EXPECT_EQ(input.Width(), client.Width());
}

// --- See-tiles request ---

TEST_F(FrameTest, TheSeeTilesRequestIsAnsweredOnceEitherWay) {
    Start();
    CPanelPlayerView* view = Players();
    app->GetLookerRecord(0)->portrait = 999;  // a portrait without a picture file
    for (int allow : {1, 0}) {
        SCOPED_TRACE(allow);
        CSeeCardsRequestDlg* popup = CSeeCardsRequestDlg::Show(view, 1005);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), 1);
        // The looker has no portrait file: the default portrait.
        EXPECT_EQ(popup->GetShownPortrait(), popup->GetDefaultPortrait());
        CString name;
        popup->NameLabel().GetWindowText(name);
        EXPECT_EQ(name, CString("看客甲"));
        EXPECT_EQ(popup->NameLabel().GetCursor(), nullptr);
        CHyperlinkLabel& label = allow ? popup->AllowLabel() : popup->RefuseLabel();
        Advance(100, 20);  // risen far enough to be seen
        for (int click = 0; click < 2; ++click) {
            tavo::ui::SimulateMouseForTesting(label.m_hWnd, WM_LBUTTONDOWN, 3, 3, MK_LBUTTON);
            tavo::ui::SimulateMouseForTesting(label.m_hWnd, WM_LBUTTONUP, 3, 3, 0);
            Settle();
        }
        ASSERT_TRUE(Until([&] { return !view->answers.empty(); }, 60000));
        Settle();
        EXPECT_EQ(view->answers, (std::vector<std::pair<int, int>>{{1005, allow}}));
        EXPECT_EQ(view->IsAllowedLooker(1005), allow == 1);
        view->answers.clear();
        // The popup sinks and goes.
        Advance(2000, 20);
        EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), 0);
    }
}

TEST_F(FrameTest, AnUnansweredRequestGoesAfterItsTimeAndAPortraitFileIsShown) {
    const std::string portraits = platform.path() + "/Share/Image/portrait/";
    Start();
    CPanelPlayerView* view = Players();
    // The made portrait of the looker's number.
    ASSERT_TRUE(std::filesystem::exists(portraits + "5_0.bmp"));
    view->ShowSeeCardsRequest(1005);
    ASSERT_EQ(CSlidePopupDlg::GetOpenCount(), 1);
    Advance(35000, 100);
    for (int i = 0; i < 40 && CSlidePopupDlg::GetOpenCount(); ++i)
        Advance(20, 20);
    EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), 0);
    EXPECT_TRUE(view->answers.empty());
    CSeeCardsRequestDlg* popup = CSeeCardsRequestDlg::Show(view, 1005);
    ASSERT_NE(popup, nullptr);
    EXPECT_NE(popup->GetShownPortrait(), popup->GetDefaultPortrait());
    popup->DestroyWindow();
    EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), 0);
}

// The labels of the risen popup are drawn on its colour: their pictures hold the popup's
// colour around the text, in the label's own text colour (lighter or darker than the
// background), and nowhere the grey of a window that nobody painted.
TEST_F(FrameTest, TheSeeTilesLabelsAreDrawnOnThePopupsColour) {
    Start();
    CSeeCardsRequestDlg* popup = CSeeCardsRequestDlg::Show(Players(), 1005);
    ASSERT_NE(popup, nullptr);
    Advance(1000, 20);  // fully risen, in its display time
    const COLORREF back = SEE_TILES_COLOR;
    const auto sum = [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); };
    // Every control but the portrait: the name in white, the request and the answers dark.
    int labels = 0;
    for (CWnd* label = popup->GetWindow(GW_CHILD); label; label = label->GetWindow(GW_HWNDNEXT)) {
        const int id = label->GetDlgCtrlID();
        if (id == IDC_SEE_TILES_PORTRAIT) continue;
        SCOPED_TRACE(id);
        ++labels;
        const bool lightText = id == IDC_SEE_TILES_NAME;
        CRect r;
        label->GetClientRect(&r);
        ASSERT_FALSE(r.IsRectEmpty());
        CDC* dc = label->GetDC();
        int background = 0, text = 0, grey = 0, other = 0;
        for (int y = 0; y < r.Height(); ++y) {
            for (int x = 0; x < r.Width(); ++x) {
                const COLORREF px = dc->GetPixel(x, y);
                if (px == back) {
                    ++background;
                } else if (px == GetSysColor(COLOR_BTNFACE)) {
                    ++grey;
                } else if (lightText ? sum(px) > sum(back) : sum(px) < sum(back)) {
                    ++text;
                } else {
                    ++other;
                }
            }
        }
        label->ReleaseDC(dc);
        EXPECT_EQ(grey, 0);
        EXPECT_EQ(other, 0);
        EXPECT_GT(text, 10);
        EXPECT_GT(background, r.Width() * r.Height() / 2);
    }
    EXPECT_EQ(labels, 4);
    popup->DestroyWindow();
}

// A server may push a looker's ask any number of times, from one looker or from many: the
// view shows one popup per asker at a time and SEE_TILES_MOST_POPUPS at most; an ask beyond
// that is logged and left unanswered. An answered popup no longer holds its asker back, and
// once the popups have gone new askers get theirs.
TEST_F(FrameTest, SeeTilesAsksOpenOnePopupPerAskerAndAFewAtMost) {
    FileLogInit("Game", 0xA001D);
    Start();
    CPanelPlayerView* view = Players();
    const auto popupOf = [view](int asker) {
        return dynamic_cast<CSeeCardsRequestDlg*>(view->GetPopup(IDD_SEE_TILES_REQUEST, asker));
    };
    const auto letPopupsGo = [] {
        Advance(32000, 100);
        for (int i = 0; i < 100 && CSlidePopupDlg::GetOpenCount() > 0; ++i)
            Advance(20, 20);
    };
    for (int i = 0; i < 200; ++i)
        view->ShowSeeCardsRequest(1005);
    EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), 1);
    // Answered, it sinks: the looker's next ask gets a popup of its own.
    CSeeCardsRequestDlg* answered = popupOf(1005);
    ASSERT_NE(answered, nullptr);
    Advance(100, 20);
    answered->SendMessage(WM_COMMAND, IDC_SEE_TILES_REFUSE);
    view->ShowSeeCardsRequest(1005);
    EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), 2);
    EXPECT_NE(popupOf(1005), answered);
    letPopupsGo();
    ASSERT_EQ(CSlidePopupDlg::GetOpenCount(), 0);

    for (int asker = 2001; asker <= 2200; ++asker)
        view->ShowSeeCardsRequest(asker);
    EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), SEE_TILES_MOST_POPUPS);
    for (int asker = 2001; asker <= 2000 + SEE_TILES_MOST_POPUPS; ++asker)
        EXPECT_NE(popupOf(asker), nullptr) << asker;
    letPopupsGo();
    EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), 0);
    view->ShowSeeCardsRequest(2200);
    EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), 1);
    EXPECT_NE(popupOf(2200), nullptr);
    const std::string log = framework_test::TodayLog();
    EXPECT_NE(log.find("request to see the tiles of user 1005 not shown: the user's earlier one "
                       "still waits for the answer in its popup"),
              std::string::npos);
    EXPECT_NE(log.find("request to see the tiles of user 2200 not shown: 3 such popups are up, "
                       "the most at once"),
              std::string::npos);
    FileLogTerm();
}

TEST_F(FrameTest, AnAnswerForAPlayerViewThatIsGoneIsNotPosted) {
    Start();
    CWnd gone;
    ASSERT_TRUE(
        gone.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD, 0, 0, 1, 1, hall.m_hWnd, nullptr));
    auto* popup = new CSeeCardsRequestDlg(&gone);
    popup->SetAsker(1005);
    ASSERT_TRUE(popup->Popup(IDD_SEE_TILES_REQUEST, nullptr, hall.m_hWnd));
    Advance(100, 20);
    gone.DestroyWindow();
    popup->SendMessage(WM_COMMAND, IDC_SEE_TILES_ALLOW);
    Advance(2000, 20);
    EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), 0);
    EXPECT_TRUE(Players()->answers.empty());
}

}  // namespace
