// The side panes and the leave vote of the mahjong client, in the test's process, started with
// the command line the local hall hands out, against the game server in the test's process:
// the operate pane and its commands, the chat panel's limits and lines, the see-tiles
// permission from the player list, the score board, and the leave request and its popup.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include "framework/ClientUtil.h"
#include "framework/GameMessageBox.h"
#include "framework/SeeCardsRequestDlg.h"
#include "framework/widgets/OwnerDrawMenu.h"
#include "framework/wire/WireBytes.h"
#include "framework/wire/WireIds.h"
#include "framework/wire/WireRecords.h"
#include "mahjong/GameDialogs.h"
#include "mahjong/LeaveVote.h"
#include "mahjong/MJGameFrameWnd.h"
#include "mahjong/MJGameTableView.h"
#include "mahjong/MJOperateView.h"
#include "mahjong/scene/MJGameEx.h"
#include "mahjong/wire/MahjongWire.h"
#include "platform/ui/uithread.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "tests/framework/ClientFixture.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/mahjong/LocalServer.h"
#include "tests/mahjong/MahjongTestSupport.h"
#include "tests/platform/ui/x_stacking.h"

namespace {

using mj_test::Bytes;

class SideTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // The tests drive the clock: a slow run adds no timer ticks.
        FreezeClock();
        mj_test::UseArt();
        std::memset(g_anExitRequests, 0, sizeof(g_anExitRequests));
        EndLeaveVotes();
        CExitRequestDlg::SetShownHookForTesting(
            [](CExitRequestDlg* dialog, void* self) {
                auto* test = static_cast<SideTest*>(self);
                ++test->requestDialogs;
                if (test->onRequestDialog) test->onRequestDialog(dialog);
            },
            this);
    }
    void TearDown() override {
        // Popups still up would outlive the test.
        for (HWND popup : popups)
            if (IsWindow(popup)) DestroyWindow(popup);
        CExitRequestDlg::SetShownHookForTesting(nullptr, nullptr);
        tavo::win::SetShellExecuteHookForTesting(nullptr, nullptr);
        EndGame();
        ClientTest::TearDown();
        local.Stop();
    }
    // The server and the tools; the hand runs when a game record is given.
    bool StartTable(const Bytes& running = {}, const std::string& tables = DefaultTables()) {
        if (!local.Start(tables)) return false;
        if (!running.empty()) {
            local.SetGameRecord(running);
            if (local.Command("hand 0 start").rfind("ok", 0) != 0) return false;
        }
        ToolSetup setup;
        setup.tables = tables;
        setup.serverPort = local.Port();
        return StartTools(setup);
    }
    // Starts the client of the user and waits until the table was entered.
    bool EnterGame(int userId) {
        game = std::make_unique<mj_test::TestGameApp>();
        game->SetCommandLine(CommandLineOf(userId));
        if (!game->InitInstance()) return false;
        return Until([this] {
            auto* view = GameFrame() ? dynamic_cast<CMJGameTableView2*>(GameFrame()->GetTableView())
                                     : nullptr;
            return view && view->IsStarted();
        });
    }
    void EndGame() { mj_test::EndGame(game); }
    CGameFrameEx* GameFrame() const {
        return game ? dynamic_cast<CGameFrameEx*>(game->m_pMainWnd) : nullptr;
    }
    CMJOperateView* Operate() const { return GameFrame()->GetOperateView(); }
    CAdvertBetViewEx* Advert() const {
        return dynamic_cast<CAdvertBetViewEx*>(GameFrame()->GetAdvertView());
    }
    CGamePlayerViewEx* Players() const {
        return dynamic_cast<CGamePlayerViewEx*>(GameFrame()->GetPlayerView());
    }
    CChatView* Chat() const { return dynamic_cast<CChatView*>(GameFrame()->GetChatView()); }
    CString ChatText() const {
        CChatRichEdit& log = Chat()->GetLog();
        log.SetSel(0, -1);
        return log.GetSelText();
    }
    bool ChatHas(const char* text) const { return ChatText().Find(text) >= 0; }
    void Advance(DWORD ms) {
        AdvanceTickCountForTesting(ms);
        tavo::ui::PumpPending();
    }
    // Runs a command that opens a modal dialog, which a thread timer of the test (`poll`, every
    // 10 ms) answers: the clock runs meanwhile, as the timer only looks for the dialog.
    static void RunModal(TIMERPROC poll, const std::function<void()>& open) {
        FreezeTickCountForTesting(false);
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, poll);
        open();
        ::KillTimer(nullptr, timer);
        FreezeTickCountForTesting(true);
    }
    // The client's position of a child window, in its parent's client coordinates.
    static CRect PlaceOf(CWnd* child) {
        CRect r;
        child->GetWindowRect(&r);
        child->GetParent()->ScreenToClient(&r);
        return r;
    }
    // Hand 3 starts and ends drawn: its result dialog (null when none shows).
    CGameResultDlg* EndADrawnHand() {
        rules::StartData start = mj_test::StartRecord();
        start.header.handNumber = 3;
        Push(mjwire::GN_GAME_START, mj_test::Encode(start));
        rules::GameEndRecord draw{};
        draw.endFlags = 0x2;
        draw.handNumber = 3;
        draw.huFromChair = draw.winChair = draw.huCard = draw.nextBanker = -1;
        Push(mjwire::GN_GAME_RESULT, mj_test::EncodeEnd(draw));
        return game->GetGame()->m_pResultDlg;
    }
    // Closes the main window as the user does; true when it is still there afterwards.
    bool CloseAndStay() {
        const HWND frame = GameFrame()->GetSafeHwnd();
        GameFrame()->SendMessage(WM_CLOSE);
        tavo::ui::PumpPending();
        return IsWindow(frame) != FALSE;
    }
    // The body of a leave request pushed by the server: the requester's header and the reason
    // field's bytes as given.
    static Bytes ExitRequestBody(int requester, const char* reason, std::size_t reasonBytes) {
        Bytes body =
            mjwire::Encode(mjwire::ExitRequestBody{{requester, 101, 0, requester - 1001}, {}});
        std::memcpy(body.data() + 16, reason, reasonBytes);
        return body;
    }
    static Bytes ExitReplyBody(int answerer, int requester, int agree) {
        return mjwire::Encode(
            mjwire::ExitReplyBody{{answerer, 101, 0, answerer - 1001}, requester, agree});
    }
    // The start data of hand n (silver: the amounts are silver), kept by the store.
    void SetHand(int n, bool silver) {
        rules::StartData start = mj_test::StartRecord();
        start.header.handNumber = n;
        start.header.allSilver = silver ? 1 : 0;
        const Bytes bytes = mj_test::Encode(start);
        ASSERT_TRUE(
            game->GetGameData()->SetStartRecord(bytes.data(), static_cast<int>(bytes.size())));
    }
    // A hand's result block with the chairs' score (or silver) changes.
    static Bytes ResultBlock(std::initializer_list<int> amounts, bool silver) {
        rules::GameEndRecord end{};
        end.chairCount = 4;
        end.scoreBefore[0] = 120;
        int c = 0;
        for (int a : amounts)
            (silver ? end.totalSilverChange : end.totalScoreChange)[c++] = a;
        return mj_test::EncodeEnd(end);
    }
    static std::string HeaderTitle(CColumnListCtrl& list, int column) {
        char text[64] = {};
        HDITEM item{};
        item.mask = HDI_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        list.GetHeaderCtrl()->GetItem(column, &item);
        return text;
    }
    static int Columns(CColumnListCtrl& list) { return list.GetHeaderCtrl()->GetItemCount(); }
    static std::string Cell(CColumnListCtrl& list, int userId, int column) {
        const int row = list.FindItemByData(static_cast<DWORD>(userId));
        return row < 0 ? "(no row)" : std::string(list.GetItemText(row, column).GetString());
    }

    // A popup shown by the test, destroyed at its end when it is still up.
    CExitReplyDlg* Track(CExitReplyDlg* popup) {
        if (popup) popups.push_back(popup->GetSafeHwnd());
        return popup;
    }
    // A notification pushed by the server, through the application's handler.
    void Push(int id, const Bytes& body, int length = -1) {
        Bytes copy = body;
        game->GetNotifyHandler()->Dispatch(id, copy.data(),
                                           length < 0 ? static_cast<int>(copy.size()) : length);
    }
    // Lets every popup but the first `open` run out its time and slide away.
    void LetPopupsGo(int open) {
        // Each tick of the driven clock moves a popup once: up, 30 seconds, down.
        for (int round = 0; round < 3 && CSlidePopupDlg::GetOpenCount() > open; ++round) {
            for (int i = 0; i < 50; ++i)
                Advance(20);
            Advance(30000);
            for (int i = 0; i < 50 && CSlidePopupDlg::GetOpenCount() > open; ++i)
                Advance(20);
        }
    }

    mj_test::LocalServer local;
    std::unique_ptr<mj_test::TestGameApp> game;
    std::vector<HWND> popups;
    int requestDialogs = 0;
    std::function<void(CExitRequestDlg*)> onRequestDialog;
};

// ---- Operate pane ----

// The white pixels a button's face shows when drawn into a picture of its size.
int CaptionPixels(COperateButton& button, BOOL pressed, COLORREF* centre = nullptr) {
    CRect r;
    button.GetClientRect(&r);
    CClientDC screen(&button);
    CDC memory;
    memory.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, r.Width(), r.Height());
    CBitmap* old = memory.SelectObject(&bitmap);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.hwndItem = button.GetSafeHwnd();
    dis.hDC = memory.GetSafeHdc();
    dis.rcItem = r;
    dis.itemState = pressed ? ODS_SELECTED : 0;
    button.DrawItem(&dis);
    int white = 0;
    // Inside the edge, whose light lines are white too.
    for (int y = 2; y < r.Height() - 2; ++y)
        for (int x = 2; x < r.Width() - 2; ++x) {
            const COLORREF c = memory.GetPixel(x, y);
            white += GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200 ? 1 : 0;
        }
    if (centre) *centre = memory.GetPixel(r.Width() / 4, r.Height() / 2);
    memory.SelectObject(old);
    return white;
}

TEST_F(SideTest, OperateButtonsTakeTheSkinsSizeAndFacesAndStandInOneRow) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    CMJOperateView* view = Operate();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetButtonWidth(), 64);
    EXPECT_EQ(view->GetButtonHeight(), 24);
    EXPECT_NE(view->GetBackground(), nullptr);
    view->Layout(400, 36);
    const int gap = (400 - 4 * 64) / 5;
    const UINT order[] = {IDC_OPERATE_RULES, IDC_OPERATE_SETTINGS, IDC_OPERATE_SPARE,
                          IDC_OPERATE_CLOSE};
    for (int i = 0; i < 4; ++i) {
        COperateButton& button = view->Button(order[i]);
        EXPECT_EQ(PlaceOf(&button),
                  CRect(gap * (i + 1) + 64 * i, 6, gap * (i + 1) + 64 * (i + 1), 30))
            << i;
        EXPECT_NE(button.GetFace(), nullptr);
        EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    }
    // A face of the skin's picture, not of the pane's background, with its caption in white;
    // the spare button has none.
    COLORREF face = 0;
    EXPECT_GT(CaptionPixels(view->Button(IDC_OPERATE_RULES), FALSE, &face), 10);
    CRect pane;
    view->GetClientRect(&pane);
    EXPECT_NE(face, RGB(255, 255, 255));
    EXPECT_GT(CaptionPixels(view->Button(IDC_OPERATE_CLOSE), TRUE), 10);
    EXPECT_LT(CaptionPixels(view->Button(IDC_OPERATE_SPARE), FALSE), 4);
    // A pane narrower than four buttons of the skin's width (the side pane of a 1024 x 768
    // screen): the buttons narrow, each inside the pane, none over another, each wider than
    // its caption.
    for (const int cx : {231, 200}) {
        SCOPED_TRACE(cx);
        view->Layout(cx, 36);
        CRect before(0, 0, 0, 0);
        for (int i = 0; i < 4; ++i) {
            const CRect r = PlaceOf(&view->Button(order[i]));
            EXPECT_GE(r.left, 0) << i;
            EXPECT_LE(r.right, cx) << i;
            EXPECT_GE(r.left, before.right + OPERATE_BUTTON_LEAST_GAP) << i;
            EXPECT_GE(r.Width(), 40) << i;
            before = r;
        }
    }
}

TEST_F(SideTest, WithoutASkinButtonSizeTheOperateButtonsKeepTheirDefault) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    CMJOperateView* view = Operate();
    CGameSkinManager* skins = game->GetSkinManager();
    const CString skin = skins->GetPath();
    files.Write("bare-skin.ini", "[SKIN]\r\nName=bare\r\n");
    skins->SavePath(FromDiskPath(files / "bare-skin.ini").c_str());
    view->LoadBackground();
    skins->SavePath(skin);
    EXPECT_EQ(view->GetButtonWidth(), 50);
    EXPECT_EQ(view->GetButtonHeight(), 36);
    EXPECT_NE(ClientLog().find("the skin gives operate buttons of 0 x 0; 50 x 36 taken"),
              std::string::npos);
    // A pane 400 pixels wide: gaps of 40.
    view->Layout(400, 36);
    EXPECT_EQ(PlaceOf(&view->Button(IDC_OPERATE_RULES)), CRect(40, 0, 90, 36));
    EXPECT_EQ(PlaceOf(&view->Button(IDC_OPERATE_SETTINGS)).left, 130);
    EXPECT_EQ(PlaceOf(&view->Button(IDC_OPERATE_SPARE)).left, 220);
    EXPECT_EQ(PlaceOf(&view->Button(IDC_OPERATE_CLOSE)).left, 310);
    // Layout mode 2 stacks the buttons on a small screen only.
    game->SetLayoutMode(2);
    view->Layout(400, 36);
    EXPECT_EQ(PlaceOf(&view->Button(IDC_OPERATE_CLOSE)).left, 310);
    game->SetSmallScreen(1);
    view->Layout(400, 36);
    EXPECT_EQ(PlaceOf(&view->Button(IDC_OPERATE_SETTINGS)), CRect(0, 0, 50, 36));
    EXPECT_EQ(PlaceOf(&view->Button(IDC_OPERATE_CLOSE)), CRect(0, 36, 50, 72));
    EXPECT_EQ(PlaceOf(&view->Button(IDC_OPERATE_RULES)), CRect(0, 72, 50, 108));
    EXPECT_EQ(PlaceOf(&view->Button(IDC_OPERATE_SPARE)), CRect(0, 108, 50, 144));
    game->SetSmallScreen(0);
    game->SetLayoutMode(1);
}

TEST_F(SideTest, TheOperateCommandsOpenTheRulesDoNothingAndLeave) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    std::string opened;
    tavo::win::SetShellExecuteHookForTesting(
        [](const char* url, void* out) {
            *static_cast<std::string*>(out) = url;
            return true;
        },
        &opened);
    CMJOperateView* view = Operate();
    view->SendMessage(WM_COMMAND, IDC_OPERATE_RULES);
    // The page opens on a thread of its own.
    ASSERT_TRUE(Until([&] { return !opened.empty(); }, 60000));
    EXPECT_EQ(opened, std::string(game->GetRulesUrl().GetString()));
    local.ClearRequests();
    view->SendMessage(WM_COMMAND, IDC_OPERATE_SPARE);
    tavo::ui::PumpPending();
    EXPECT_TRUE(local.Requests().empty());
    // Leaving a table where no hand runs closes the window at once.
    const HWND frame = GameFrame()->GetSafeHwnd();
    view->SendMessage(WM_COMMAND, IDC_OPERATE_CLOSE);
    ASSERT_TRUE(Until([frame] { return !IsWindow(frame); }));
    tavo::ui::ClearQuitForTesting();
    EXPECT_EQ(requestDialogs, 0);
}

// No browser takes the rules page (the opener fails): the player gets a box with the address to
// open by hand, and the log says why. Its count-down says what it counts, whole beside the OK
// button (it showed a bare number). The box only tells: the client stays at the table when
// the player closes it (it closed the main window as the lost connection's box does).
TEST_F(SideTest, TheRulesButtonWithoutABrowserShowsTheAddressInABox) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    tavo::win::SetShellExecuteHookForTesting([](const char*, void*) { return false; }, nullptr);
    const HWND frame = GameFrame()->GetSafeHwnd();
    const std::size_t before = boxTexts.size();
    Operate()->SendMessage(WM_COMMAND, IDC_OPERATE_RULES);
    ASSERT_TRUE(Until([&] { return boxTexts.size() > before; }, 60000));
    const std::string url = game->GetRulesUrl().GetString();
    EXPECT_NE(boxTexts.back().find(url), std::string::npos) << boxTexts.back();
    EXPECT_NE(framework_test::TodayLog().find("no browser opened " + url), std::string::npos);
    const HWND box = boxes.back();
    CWnd* boxWindow = CWnd::FromHandle(box);
    auto secondsText = [&] {
        CString text;
        boxWindow->GetDlgItem(IDC_BOX_SECONDS)->GetWindowText(text);
        return std::string(text.GetString());
    };
    EXPECT_EQ(secondsText(), "60秒后关闭");
    CWnd* seconds = boxWindow->GetDlgItem(IDC_BOX_SECONDS);
    const CRect secondsPlace = PlaceOf(seconds);
    const CRect okPlace = PlaceOf(boxWindow->GetDlgItem(IDOK));
    CClientDC dc(seconds);
    CFont* oldFont = dc.SelectObject(seconds->GetFont());
    const int textWidth = dc.GetTextExtent("60秒后关闭", 10).cx;
    dc.SelectObject(oldFont);
    EXPECT_GE(secondsPlace.Width(), textWidth);
    EXPECT_LE(secondsPlace.right, okPlace.left);
    Advance(1000);
    EXPECT_EQ(secondsText(), "59秒后关闭");
    AnswerBox(IDOK);
    ASSERT_TRUE(Until([box] { return !IsWindow(box); }));
    // What the box's end posted (a close of the main window, before) is handled here.
    for (int i = 0; i < 20; ++i)
        tavo::ui::PumpPending();
    EXPECT_TRUE(IsWindow(frame));
    EXPECT_TRUE(::IsWindowVisible(frame));
}

// The caption of the first window other than the main one that becomes active while a modal
// loop runs, which is then answered with IDCANCEL (a thread timer of the test).
std::string g_modalCaption;
HWND g_mainWindow = nullptr;

void CALLBACK AnswerModal(HWND, UINT, UINT_PTR id, DWORD) {
    CWnd* active = CWnd::GetActiveWindow();
    CString text;
    if (!active || active->GetSafeHwnd() == g_mainWindow) return;
    active->GetWindowText(text);
    ::KillTimer(nullptr, id);
    g_modalCaption = text.GetString();
    active->PostMessage(WM_COMMAND, IDCANCEL);
}

TEST_F(SideTest, TheSettingsButtonShowsTheSettings) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    g_modalCaption.clear();
    g_mainWindow = GameFrame()->GetSafeHwnd();
    RunModal(AnswerModal, [this] { Operate()->SendMessage(WM_COMMAND, IDC_OPERATE_SETTINGS); });
    EXPECT_EQ(g_modalCaption, "设置");
}

// Runs g_onModal on the first window other than the main one that becomes active while a modal
// loop runs (a thread timer of the test).
std::function<void(CWnd*)> g_onModal;

void CALLBACK RunOnModal(HWND, UINT, UINT_PTR id, DWORD) {
    CWnd* active = CWnd::GetActiveWindow();
    if (!active || active->GetSafeHwnd() == g_mainWindow) return;
    ::KillTimer(nullptr, id);
    g_onModal(active);
}

// The three boxes show the options as they stand; OK takes the boxes over, Cancel changes
// nothing, and the exit writes the options to [GAMESET] of the game's INI file.
TEST_F(SideTest, TheSettingsShowTheOptionsAndOkKeepsTheChangedOnes) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    g_mainWindow = GameFrame()->GetSafeHwnd();
    game->m_nSilence = 0;
    game->m_nRejectKanpai = 0;
    game->m_nQuickCatch = 1;
    const UINT boxes[3] = {IDC_SET_SILENCE, IDC_SET_REJECT_KANPAI, IDC_SET_QUICK_CATCH};
    const struct {
        const char* name;
        int shown[3];
        int flip[3];  // 1: the box is clicked
        int button;
        int after[3];  // Silence, RejectKanPaiAsk, QuickCatch
    } cases[] = {
        {"cancel", {0, 0, 1}, {1, 1, 1}, IDCANCEL, {0, 0, 1}},
        {"ok", {0, 0, 1}, {1, 1, 1}, IDOK, {1, 1, 0}},
        {"ok with one change", {1, 1, 0}, {1, 0, 0}, IDOK, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        int shown[3] = {-1, -1, -1};
        g_onModal = [&](CWnd* dialog) {
            for (int i = 0; i < 3; ++i) {
                shown[i] = static_cast<int>(dialog->GetDlgItem(boxes[i])->SendMessage(BM_GETCHECK));
                if (c.flip[i])
                    dialog->GetDlgItem(boxes[i])->SendMessage(BM_SETCHECK, shown[i] ? 0 : 1);
            }
            dialog->PostMessage(WM_COMMAND, static_cast<WPARAM>(c.button));
        };
        RunModal(RunOnModal, [this] { game->ShowSettings(); });
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(shown[i], c.shown[i]) << c.name << " box " << i;
        EXPECT_EQ(game->IsQuiet(), c.after[0]) << c.name;
        EXPECT_EQ(game->IsRejectKanpai(), c.after[1]) << c.name;
        EXPECT_EQ(game->IsQuickDraw(), c.after[2]) << c.name;
    }
    g_onModal = nullptr;
    // The exit writes the options; the program folder is the test's own for that.
    TempFolder folder;
    OverrideProgramDirectory(folder.path().c_str());
    const CString ini = game->GetIniPath();
    EndGame();
    OverrideProgramDirectory(nullptr);
    EXPECT_EQ(GetPrivateProfileInt("GAMESET", "Silence", -1, ini), 0u);
    EXPECT_EQ(GetPrivateProfileInt("GAMESET", "RejectKanPaiAsk", -1, ini), 1u);
    EXPECT_EQ(GetPrivateProfileInt("GAMESET", "QuickCatch", -1, ini), 0u);
}

// ---- Player details ----

// A record as the hall hands it, of a looker watching the given chair (one the table does not
// know, whose figures are the record's own).
PlayerRecord DetailsRecord(int watchedChair) {
    PlayerRecord r{};
    r.userId = 1099;
    std::strcpy(r.name, "看客甲");
    std::strcpy(r.nickname, "小甲");
    r.portrait = 987654;  // no such picture: the default icon
    r.silver = 12345;
    std::strcpy(r.levelName, "新手");
    r.score = -20;
    r.expMinutes = 300;
    r.disconnects = 1;
    r.netSpeed = 80;
    r.won = 3;
    r.lost = 4;
    r.drawn = 1;
    r.isFriend = 1;
    r.isUnwelcome = 0;
    r.isLooker = 1;
    r.chair = watchedChair;
    return r;
}

TEST_F(SideTest, ThePlayerDetailsShowTheRecordsFields) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    const std::string watched = game->GetChairName(1).GetString();
    ASSERT_FALSE(watched.empty());
    char wealth[32] = {};
    GetWealthTitle(12345, wealth);
    PlayerRecord looker = DetailsRecord(1);
    game->ShowPlayerDetails(&looker);
    CPlayerInfoDlg* dialog = game->m_pPlayerInfo;
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsWindowVisible());
    auto text = [&](int id) {
        CString value;
        dialog->GetDlgItemText(id, value);
        return std::string(value.GetString());
    };
    const std::pair<int, std::string> shown[] = {
        {1040, "看客甲"}, {1042, "小甲"}, {1043, wealth}, {1044, "12345两"},
        {1047, "新手"},   {1049, "-20"},  {1045, "300"},  {1048, "12.50%"},
        {1046, "80"},     {1050, "3"},    {1051, "4"},    {1052, "1"},
        {1053, "37.50%"}, {1054, "是"},   {1055, ""},     {1056, watched},
    };
    for (const auto& [id, value] : shown)
        EXPECT_EQ(text(id), value) << id;
    // Escape hides the window; the next player reuses it. Without games: 0.00% and 100%.
    dialog->SendMessage(WM_COMMAND, IDCANCEL);
    EXPECT_FALSE(dialog->IsWindowVisible());
    PlayerRecord player{};
    player.userId = 1002;
    // A name filling its field without a terminating zero ends at the field.
    std::memset(player.name, 'n', sizeof player.name);
    std::strcpy(player.nickname, "nick");
    player.isUnwelcome = 1;
    player.chair = 1;
    game->ShowPlayerDetails(&player);
    EXPECT_EQ(game->m_pPlayerInfo, dialog);
    EXPECT_TRUE(dialog->IsWindowVisible());
    const std::pair<int, std::string> fresh[] = {
        {1040, std::string(sizeof player.name, 'n')},
        {1042, "nick"},
        {1048, "0.00%"},
        {1053, "100%"},
        {1054, ""},
        {1055, "是"},
        {1056, ""},
    };
    for (const auto& [id, value] : fresh)
        EXPECT_EQ(text(id), value) << id;
    // A looker watching no chair of the table: no watched name; no record: nothing changes.
    for (int chair : {-1, 4, 1000}) {
        PlayerRecord stray = DetailsRecord(chair);
        game->ShowPlayerDetails(&stray);
        EXPECT_EQ(text(1056), "") << chair;
        EXPECT_EQ(text(1040), "看客甲") << chair;
    }
    game->ShowPlayerDetails(nullptr);
    EXPECT_EQ(text(1040), "看客甲");
}

// The card shows the figures the player list shows: the hall answers with those of the table's
// entry, the table keeps them up to date hand by hand; "刷新" shows the newest.
TEST_F(SideTest, ThePlayerDetailsShowTheFiguresOfThePlayerList) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    ASSERT_NE(game->FindPlayer(1002), nullptr);
    PlayerRecord entry = *game->FindPlayer(1002);  // what the hall answers
    CColumnListCtrl& list = Players()->GetList();
    const int scoreColumn = list.FindColumn("积分");
    Bytes block = ResultBlock({5, -3, -2, 0}, false);
    Players()->UpdateScoresFromResult(block.data(), static_cast<int>(block.size()));
    PlayerRecord answer = entry;
    game->ShowPlayerDetails(&answer);
    CPlayerInfoDlg* dialog = game->m_pPlayerInfo;
    ASSERT_NE(dialog, nullptr);
    auto text = [&](int id) {
        CString value;
        dialog->GetDlgItemText(id, value);
        return std::string(value.GetString());
    };
    ASSERT_NE(Cell(list, 1002, scoreColumn), std::to_string(entry.score));
    EXPECT_EQ(text(1049), Cell(list, 1002, scoreColumn));
    EXPECT_EQ(text(1050), std::to_string(entry.won));
    EXPECT_EQ(text(1051), std::to_string(entry.lost + 1));
    EXPECT_EQ(text(1052), std::to_string(entry.drawn));
    // A hand won while the card is up.
    block = ResultBlock({-4, 4, 0, 0}, false);
    Players()->UpdateScoresFromResult(block.data(), static_cast<int>(block.size()));
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INFO_REFRESH, STN_CLICKED),
                        reinterpret_cast<LPARAM>(dialog->GetDlgItem(IDC_INFO_REFRESH)->m_hWnd));
    EXPECT_EQ(text(1049), Cell(list, 1002, scoreColumn));
    EXPECT_EQ(text(1050), std::to_string(entry.won + 1));
    EXPECT_EQ(text(1051), std::to_string(entry.lost + 1));
    // Someone not at the table keeps the hall's figures.
    PlayerRecord stranger = entry;
    stranger.userId = 4242;
    stranger.score = 40;
    game->ShowPlayerDetails(&stranger);
    EXPECT_EQ(text(1049), "40");
}

// ---- Chat panel ----

TEST(StripResetTags, RemovesEveryPairAndKeepsTheBufferWhole) {
    std::string lead = "a";
    for (int i = 0; i < 32; ++i)
        lead += "甲";
    struct Case {
        std::string text;
        std::string out;
        bool copied;
    } cases[] = {
        {"abc", "abc", true},
        {"<>", "", false},
        {"<><>", "", false},
        {"a<>b", "ab", true},
        {"<<>>", "<>", true},
        {"x<", "x<", true},
        {"<>x", "x", true},
        {"<z=3>", "<z=3>", true},
        {std::string(63, 'q'), std::string(63, 'q'), true},
        // Longer texts stop at 63 bytes, never inside a character.
        {std::string(80, 'q'), std::string(63, 'q'), true},
        {lead, lead.substr(0, 63), true},
        {lead.substr(1), lead.substr(1, 62), true},
    };
    for (const Case& c : cases) {
        char out[BUBBLE_TEXT_BUFFER + 8];
        std::memset(out, 0x55, sizeof(out));
        std::memset(out, 0, BUBBLE_TEXT_BUFFER);
        EXPECT_EQ(CChatView::StripResetTags(c.text.c_str(), out), c.copied) << c.text;
        EXPECT_EQ(std::string(out), c.out) << c.text;
        // Nothing is written past the buffer.
        EXPECT_EQ(out[BUBBLE_TEXT_BUFFER], 0x55) << c.text;
    }
}

TEST_F(SideTest, TheChatInputIsLimitedAndThrottled) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    CChatView* chat = Chat();
    CComboBox& input = chat->GetInputBox();
    auto type = [&](const std::string& text) {
        input.SetWindowText(text.c_str());
        chat->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHAT_INPUT, CBN_EDITCHANGE),
                          reinterpret_cast<LPARAM>(input.GetSafeHwnd()));
    };
    auto inputText = [&] {
        CString text;
        input.GetWindowText(text);
        return std::string(text.GetString());
    };
    // The own lines in the log: each is written once the line is handed to the connection.
    auto sent = [&] {
        const CString log = ChatText();
        int count = 0;
        for (int at = log.Find("我说: "); at >= 0; at = log.Find("我说: ", at + 1))
            ++count;
        return count;
    };
    std::string thirty;
    for (int i = 0; i < 30; ++i)
        thirty += "龙";
    // 42 bytes: 21 characters.
    type(thirty);
    EXPECT_EQ(inputText(), thirty.substr(0, 42));
    chat->SendInputText();
    EXPECT_EQ(sent(), 1);
    EXPECT_TRUE(ChatHas((" 我说: " + thirty.substr(0, 42)).c_str()));
    EXPECT_EQ(inputText(), "");
    // A second line within 2 seconds stays in the box.
    type("second");
    chat->SendInputText();
    EXPECT_EQ(inputText(), "second");
    EXPECT_EQ(sent(), 1);
    Advance(2000);
    chat->SendInputText();
    EXPECT_EQ(inputText(), "");
    EXPECT_EQ(sent(), 2);
    // A line of reset tags only is sent but shows no bubble: it stays in the box and the
    // throttle does not start.
    Advance(2000);
    type("<><>");
    chat->SendInputText();
    EXPECT_EQ(sent(), 3);
    EXPECT_EQ(inputText(), "<><>");
    chat->SendInputText();
    EXPECT_EQ(sent(), 4);
}

// Every line sent joins the input box's drop-down list, oldest first, where the player picks
// it again.
TEST_F(SideTest, SentChatLinesAreTheInputsHistory) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    CChatView* chat = Chat();
    CComboBox& input = chat->GetInputBox();
    EXPECT_EQ(input.GetCount(), 0);
    const char* const lines[] = {"你好", "123 abc"};
    for (const char* line : lines) {
        input.SetWindowText(line);
        chat->SendMessage(WM_COMMAND, IDOK);
        Advance(2000);
    }
    ASSERT_EQ(input.GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        CString text;
        input.GetLBText(i, text);
        EXPECT_EQ(std::string(text.GetString()), lines[i]);
    }
    // A line typed too soon is not sent and not remembered.
    input.SetWindowText("again");
    chat->SendMessage(WM_COMMAND, IDOK);
    input.SetWindowText("too soon");
    chat->SendMessage(WM_COMMAND, IDOK);
    EXPECT_EQ(input.GetCount(), 3);
    input.SetCurSel(0);
    CString picked;
    input.GetWindowText(picked);
    EXPECT_EQ(std::string(picked.GetString()), lines[0]);
}

// A pushed line longer than the bubble's 63 bytes, cut there inside a two-byte character, shows
// in its bubble as its whole characters within 63 bytes.
TEST_F(SideTest, ALongChatLineIsCutAtAWholeCharacterInItsBubble) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    CMJGameEx* scene = game->GetGame();
    // Chair 3's bubble, whose text starts near its left edge.
    const int position = scene->PositionFromChair(3);
    ASSERT_GE(position, 2);
    PlaneEntity* plane = scene->m_apBubbleText[position];
    ASSERT_NE(plane, nullptr);
    // The bubble of chair 3's line, as pixels.
    auto bubble = [&](const std::string& text) {
        ChatBody chat{};
        chat.header = GameRequestHeader{1004, 101, 0, 3};
        CWireWriter writer;
        EncodeChatBody(chat, writer);
        // The text as another client may send it: the encoder would cut it itself.
        Bytes body(writer.Data(), writer.Data() + writer.Length());
        std::memcpy(body.data() + 48, text.data(), std::min<std::size_t>(text.size(), 79));
        Push(GR_CHAT, body);
        const PlaneCanvas* canvas = plane->Canvas();
        EXPECT_TRUE(canvas && canvas->pixels && plane->IsVisible());
        if (!canvas || !canvas->pixels) return std::vector<std::uint32_t>();
        return std::vector<std::uint32_t>(
            canvas->pixels,
            canvas->pixels + static_cast<std::size_t>(canvas->width) * canvas->height);
    };
    // The bubble shows one line of a few characters: colour tags of the bubble's own colour
    // take 54 of the bytes and no room, so that the cut shows.
    auto line = [](int characters) {
        std::string s;
        for (int i = 0; i < 6; ++i)
            s += "<c=65535>";
        for (int i = 0; i < characters; ++i)
            s += "龙";
        return s;
    };
    // 66 bytes: byte 63 is the second byte of the fifth character.
    ASSERT_EQ(line(6).size(), 66u);
    const auto cut = bubble(line(6));
    EXPECT_EQ(cut, bubble(line(4)));  // 62 bytes
    EXPECT_NE(cut, bubble(line(3)));
    EXPECT_NE(cut, bubble(line(4) + "x"));  // 63 bytes: the last one fits
}

TEST_F(SideTest, ALookersLineOfResetTagsLeavesTheBox) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1005));
    ASSERT_TRUE(game->IsLooker());
    CComboBox& input = Chat()->GetInputBox();
    input.SetWindowText("<>");
    Chat()->SendInputText();
    CString text;
    input.GetWindowText(text);
    EXPECT_EQ(text, "");
}

TEST_F(SideTest, TheGamesLinesOfTheChat) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    // A waiting table: the welcome only.
    EXPECT_TRUE(ChatHas("欢迎来到")) << GbkToUtf8(ChatText().GetString());
    EXPECT_FALSE(ChatHas("【第"));
    const std::uint32_t started[4] = {1002, 101, 0, 1};
    Chat()->ShowPlayerStarted(started);
    EXPECT_TRUE(ChatHas(" 南山松[老松] 已经开始"));
    const std::uint32_t allow[6] = {1001, 101, 0, 0, 1005, 1};
    Chat()->ShowKanpaiAnswer(allow);
    EXPECT_TRUE(ChatHas(" 东风客允许看客甲看牌"));
    const std::uint32_t forbid[6] = {1002, 101, 0, 1, 1005, 0};
    Chat()->ShowKanpaiAnswer(forbid);
    EXPECT_TRUE(ChatHas(" 南山松禁止看客甲看牌"));
    // A user who is not at the table has no name.
    const std::uint32_t stranger[6] = {1001, 101, 0, 0, 7777, 1};
    Chat()->ShowKanpaiAnswer(stranger);
    EXPECT_TRUE(ChatHas(" 东风客允许看牌"));
}

TEST_F(SideTest, EnteringARunningHandWritesItsBankerLine) {
    ASSERT_TRUE(StartTable(mj_test::Encode(mj_test::RunningRecord())));
    ASSERT_TRUE(EnterGame(1001));
    EXPECT_TRUE(ChatHas("【第3局】"));
}

// ---- Player list ----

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

class SeeTilesTest : public SideTest {
protected:
    struct Item {
        std::string text;
        bool enabled = false;
    };
    // Opens the row's menu and chooses command (0: none); the see-tiles item as shown.
    Item OpenMenu(int userId, UINT command) {
        Item item;
        tavo::ui::SetPopupChooserForTesting([&](HMENU menu) -> UINT {
            item.text = ItemText(menu, ID_PLAYER_KANPAI);
            item.enabled = (GetMenuState(menu, ID_PLAYER_KANPAI, MF_BYCOMMAND) & MF_GRAYED) == 0;
            return command;
        });
        CColumnListCtrl& list = Players()->GetList();
        CRect row;
        list.GetItemRect(list.FindItemByData(static_cast<DWORD>(userId)), &row, LVIR_BOUNDS);
        list.ClientToScreen(&row);
        Players()->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list.m_hWnd),
                               MAKELPARAM(row.left + 5, row.top + 3));
        tavo::ui::PumpPending();
        tavo::ui::SetPopupChooserForTesting(nullptr);
        return item;
    }
};

TEST_F(SeeTilesTest, TheOwnLookerIsAllowedThenForbiddenFromTheMenu) {
    ASSERT_TRUE(StartTable(mj_test::Encode(mj_test::RunningRecord())));
    ASSERT_TRUE(EnterGame(1001));
    ASSERT_GE(Players()->GetList().FindItemByData(1005), 0);
    Item item = OpenMenu(1005, ID_PLAYER_KANPAI);
    EXPECT_EQ(item.text, "允许看客甲看牌");
    EXPECT_TRUE(item.enabled);
    ASSERT_TRUE(local.WaitFor(mjwire::GR_ANSWER_KANPAI, 1));
    mjwire::AnswerKanpaiBody answer;
    std::string error;
    const Bytes first = local.Bodies(mjwire::GR_ANSWER_KANPAI)[0];
    ASSERT_TRUE(mjwire::Decode(first.data(), first.size(), &answer, &error)) << error;
    EXPECT_EQ(answer.askerUserId, 1005);
    EXPECT_EQ(answer.allow, 1);
    EXPECT_TRUE(Players()->IsAllowedLooker(1005));
    EXPECT_TRUE(ChatHas(" 东风客允许看客甲看牌"));
    // The command toggles.
    item = OpenMenu(1005, ID_PLAYER_KANPAI);
    EXPECT_EQ(item.text, "禁止看客甲看牌");
    ASSERT_TRUE(local.WaitFor(mjwire::GR_ANSWER_KANPAI, 2));
    EXPECT_FALSE(Players()->IsAllowedLooker(1005));
    EXPECT_TRUE(ChatHas(" 东风客禁止看客甲看牌"));
    // A seated player's row: disabled.
    EXPECT_FALSE(OpenMenu(1002, 0).enabled);
}

TEST_F(SeeTilesTest, TheItemIsDisabledForOtherChairsLookersAndForALooker) {
    // Chair 1, the banker on turn, holds fourteen tiles: the record gives it the fourteenth.
    rules::GameRecord record = mj_test::RunningRecord();
    record.handIds[13] = 13 * 4;
    ASSERT_TRUE(StartTable(mj_test::Encode(record)));
    ASSERT_TRUE(EnterGame(1002)) << ClientLog();
    // The looker watches chair 0: it is named but cannot be allowed from chair 1.
    Item item = OpenMenu(1005, 0);
    EXPECT_EQ(item.text, "允许看客甲看牌");
    EXPECT_FALSE(item.enabled);
    EndGame();
    ASSERT_TRUE(EnterGame(1005));
    EXPECT_FALSE(OpenMenu(1001, 0).enabled);
    EXPECT_FALSE(OpenMenu(1005, 0).enabled);
}

TEST_F(SeeTilesTest, TheCommandDoesNothingWhileNoHandRuns) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    EXPECT_TRUE(OpenMenu(1005, ID_PLAYER_KANPAI).enabled);
    tavo::ui::PumpPending();
    EXPECT_TRUE(local.Bodies(mjwire::GR_ANSWER_KANPAI).empty());
    EXPECT_FALSE(Players()->IsAllowedLooker(1005));
}

TEST_F(SeeTilesTest, AHandsEndKeepsThePermissionsInThisGameOnly) {
    ASSERT_TRUE(StartTable(mj_test::Encode(mj_test::RunningRecord())));
    ASSERT_TRUE(EnterGame(1001));
    Players()->SendMessage(WM_GAME_KANPAI_ANSWER, 1005, 1);
    ASSERT_TRUE(Players()->IsAllowedLooker(1005));
    Bytes block = ResultBlock({5, -5, 0, 0}, false);
    Players()->UpdateScoresFromResult(block.data(), static_cast<int>(block.size()));
    EXPECT_TRUE(Players()->IsAllowedLooker(1005));
    EXPECT_EQ(HeaderTitle(Advert()->GetScoreList(), 2), "第3局");
    EXPECT_EQ(Cell(Players()->GetList(), 1001, Players()->GetList().FindColumn("积分")), "125");
    // The mahjong layer's own steps: the permissions go and the status word is cleared.
    Players()->CMJGamePlayerView::UpdateScoresFromResult(block.data(),
                                                         static_cast<int>(block.size()));
    EXPECT_FALSE(Players()->IsAllowedLooker(1005));
    EXPECT_EQ(game->GetGameData()->GetStatus(), 0);
}

// ---- Result dialog ----

// A window's centre on the screen.
CPoint CentreOf(CWnd* window) {
    CRect r;
    window->GetWindowRect(&r);
    return r.CenterPoint();
}

// The result dialog moves with the table when the main window changes its size: centred on the
// table as it shows, it is centred on it again after the window was made smaller (it stayed
// where it was first placed).
TEST_F(SideTest, TheResultDialogStaysCentredOnTheTableWhenTheWindowResizes) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    CGameResultDlg* dialog = EndADrawnHand();
    ASSERT_NE(dialog, nullptr);
    CWnd* table = GameFrame()->GetTableView();
    auto centred = [&] {
        const CPoint a = CentreOf(dialog), b = CentreOf(table);
        return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1;
    };
    EXPECT_TRUE(centred());
    const CPoint before = CentreOf(table);
    CRect frame;
    GameFrame()->GetWindowRect(&frame);
    GameFrame()->ShowWindow(SW_RESTORE);
    GameFrame()->MoveWindow(frame.left, frame.top, frame.Width() - 200, frame.Height() - 120);
    ASSERT_TRUE(Until([&] { return CentreOf(table) != before; }));
    EXPECT_TRUE(Until(centred)) << CentreOf(dialog).x << "," << CentreOf(dialog).y << " "
                                << CentreOf(table).x << "," << CentreOf(table).y;
}

// The result dialog moves with the table when the main window moves, by the program or from
// outside (its user dragging it, `xdotool windowmove`): it keeps its place against the table,
// centred as it shows or where the player dragged it (only a resize moved it, by the whole
// offset of the moves before).
TEST_F(SideTest, TheResultDialogKeepsItsPlaceOnTheTableWhenTheWindowMoves) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    CGameResultDlg* dialog = EndADrawnHand();
    ASSERT_NE(dialog, nullptr);
    CWnd* table = GameFrame()->GetTableView();
    GameFrame()->ShowWindow(SW_RESTORE);
    // The dialog's centre against the table's.
    auto offset = [&] { return CentreOf(dialog) - CentreOf(table); };
    const struct {
        const char* how;
        bool fromOutside;
        CSize by;       // the window's move
        CSize dragged;  // the player's drag of the dialog before it
    } moves[] = {{"by the program", false, CSize(60, 40), CSize(0, 0)},
                 {"from outside", true, CSize(-50, 30), CSize(0, 0)},
                 {"from outside, the dialog dragged", true, CSize(40, -20), CSize(-70, 25)}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.how);
        CRect place;
        dialog->GetWindowRect(&place);
        dialog->SetWindowPos(nullptr, place.left + move.dragged.cx, place.top + move.dragged.cy, 0,
                             0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        const CSize kept = offset();
        CRect frame;
        GameFrame()->GetWindowRect(&frame);
        const CPoint to = frame.TopLeft() + move.by;
        const CPoint before = CentreOf(table);
        if (move.fromOutside) {
            // Once the window shows on the screen (the loop asks once more as it ends).
            bool moved = false;
            ASSERT_TRUE(Until([&] {
                return moved || (moved = MoveTopLevelWindowAt(frame.left, frame.top, frame.Width(),
                                                              frame.Height(), to.x, to.y));
            }));
        } else {
            GameFrame()->MoveWindow(to.x, to.y, frame.Width(), frame.Height());
        }
        ASSERT_TRUE(Until([&] { return CentreOf(table) == before + move.by; }));
        EXPECT_EQ(offset(), kept) << CentreOf(dialog).x << "," << CentreOf(dialog).y << " "
                                  << CentreOf(table).x << "," << CentreOf(table).y;
    }
}

// ---- Score board ----

TEST_F(SideTest, TheScoreBoardShowsTheNewestHandFirstWithTheTotals) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    CAdvertBetViewEx* board = Advert();
    CColumnListCtrl& list = board->GetScoreList();
    EXPECT_EQ(board->GetSelectedColor(), SCORE_TAB_CURRENT);
    EXPECT_EQ(board->GetUnselectedColor(), SCORE_TAB_OTHER);
    SetHand(1, false);
    Bytes block = ResultBlock({5, -5, 0, 0}, false);
    board->AddRoundResult(block.data(), static_cast<int>(block.size()));
    SetHand(2, false);
    block = ResultBlock({-2, 2, 0, 0}, false);
    board->AddRoundResult(block.data(), static_cast<int>(block.size()));
    ASSERT_EQ(Columns(list), 4);
    EXPECT_EQ(HeaderTitle(list, 2), "第2局");
    EXPECT_EQ(HeaderTitle(list, 3), "第1局");
    EXPECT_EQ(Cell(list, 1001, 1), "3");
    EXPECT_EQ(Cell(list, 1002, 1), "-3");
    EXPECT_EQ(Cell(list, 1001, 2), "-2");
    EXPECT_EQ(Cell(list, 1001, 3), "5");
    // In a silver game the silver changes count.
    SetHand(3, true);
    block = ResultBlock({7, 0, -7, 0}, true);
    board->AddRoundResult(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(Cell(list, 1003, 1), "-7");
    EXPECT_EQ(Cell(list, 1001, 1), "10");
    // Resetting empties the board and its totals.
    board->ResetScores();
    EXPECT_EQ(Columns(list), 2);
    EXPECT_EQ(Cell(list, 1001, 1), "0");
    EXPECT_EQ(board->GetTotal(0), 0);
    EXPECT_EQ(board->GetRingScore(0, 1), 0);
}

// The player list covers its whole pane and its columns fit the pane from the table's entry on,
// before any resize: a list still of its creation size painted its rows without their
// background (each paint over the last), and columns of their full widths ran past the pane's
// edge (the silver column cut).
TEST_F(SideTest, ThePlayerListFillsItsPaneFromTheStart) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    auto columnsWidth = [](CColumnListCtrl& list) {
        int total = 0;
        for (int i = 0; i < Columns(list); ++i) {
            LVCOLUMN column{};
            column.mask = LVCF_WIDTH;
            list.SendMessage(LVM_GETCOLUMNA, static_cast<WPARAM>(i),
                             reinterpret_cast<LPARAM>(&column));
            total += column.cx;
        }
        return total;
    };
    CGamePlayerViewEx* view = Players();
    CColumnListCtrl& list = view->GetList();
    CRect client;
    view->GetClientRect(&client);
    ASSERT_GT(client.Width(), 0);
    EXPECT_EQ(PlaceOf(&list), client);
    ASSERT_GT(Columns(list), 0);
    EXPECT_LE(columnsWidth(list), client.Width());
    // The figures columns hold their widest text (no "2..." for a silver of 2000), the names'
    // column its portraits and the widest name (its names did not show at all beside the
    // portraits in the side pane of a 1024 x 768 screen).
    auto portraits = reinterpret_cast<HIMAGELIST>(list.SendMessage(LVM_GETIMAGELIST, LVSIL_SMALL));
    ASSERT_NE(portraits, nullptr);
    int portraitWidth = 0, portraitHeight = 0;
    ASSERT_TRUE(ImageList_GetIconSize(portraits, &portraitWidth, &portraitHeight));
    ASSERT_GT(list.GetItemCount(), 0);
    CClientDC dc(&list);
    CFont* oldFont = dc.SelectObject(list.GetFont());
    const CString firstName = list.GetItemText(0, 0);
    const int nameWidth = dc.GetTextExtent(firstName, firstName.GetLength()).cx;
    dc.SelectObject(oldFont);
    EXPECT_GT(list.TextWidthOfColumn(0), portraitWidth + nameWidth);
    for (const char* name : {"银子", "积分", "用户名", "级别"}) {
        const int column = list.FindColumn(name);
        ASSERT_GE(column, 0) << name;
        LVCOLUMN width{};
        width.mask = LVCF_WIDTH;
        list.SendMessage(LVM_GETCOLUMNA, static_cast<WPARAM>(column),
                         reinterpret_cast<LPARAM>(&width));
        EXPECT_GT(list.TextWidthOfColumn(column), 0) << name;
        EXPECT_GE(width.cx, list.TextWidthOfColumn(column)) << name;
    }
    // The score board's name, total and the first hands' columns fit its pane too.
    CColumnListCtrl& board = Advert()->GetScoreList();
    for (int hand = 1; hand <= 2; ++hand) {
        SetHand(hand, false);
        const Bytes block = ResultBlock({5, -5, 0, 0}, false);
        Advert()->AddRoundResult(block.data(), static_cast<int>(block.size()));
    }
    ASSERT_EQ(Columns(board), 4);
    board.GetClientRect(&client);
    EXPECT_LE(columnsWidth(board), client.Width());
}

// True when each channel of a colour lies within `by` of the other's.
bool NearColour(COLORREF a, COLORREF b, int by = 3) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= by &&
           std::abs(GetGValue(a) - GetGValue(b)) <= by &&
           std::abs(GetBValue(a) - GetBValue(b)) <= by;
}

// The mean colour of what a drawing puts into a memory picture of a size.
COLORREF MeanOfDrawing(CWnd* window, int width, int height, const std::function<void(CDC&)>& draw) {
    CClientDC screen(window);
    CDC memory;
    memory.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, width, height);
    CBitmap* old = memory.SelectObject(&bitmap);
    draw(memory);
    memory.SelectObject(old);
    return MeanColour(static_cast<HBITMAP>(bitmap.GetSafeHandle()));
}

// The side panes take the colours of the table style shown, and change with it: the lists'
// and the chat log's background, the score board's tabs and strip, the operate pane's
// background and buttons and the splitter bars (the skin's pictures, in the style's colour).
TEST_F(SideTest, TheSidePanesFollowTheTableStyle) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    CMJGameEx* scene = game->GetGame();
    ASSERT_NE(scene, nullptr);
    CAdvertBetViewEx* board = Advert();
    // The strip's colour at its right end, where no tab lies.
    auto strip = [&] {
        CRect r;
        board->GetClientRect(&r);
        CClientDC screen(board);
        CDC memory;
        memory.CreateCompatibleDC(&screen);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&screen, r.Width(), r.Height());
        CBitmap* old = memory.SelectObject(&bitmap);
        board->OnDraw(&memory);
        const COLORREF c = memory.GetPixel(r.Width() - 2, 2);
        memory.SelectObject(old);
        return c;
    };
    auto expect = [&](const SidePaneColors& colors) {
        EXPECT_EQ(Players()->GetList().GetBkColor(), colors.back);
        EXPECT_EQ(board->GetScoreList().GetBkColor(), colors.back);
        // The log tells its colour as the one it had before a new one.
        CChatRichEdit& log = Chat()->GetLog();
        const COLORREF back = log.SetBackgroundColor(FALSE, 0);
        log.SetBackgroundColor(FALSE, back);
        EXPECT_EQ(back, colors.back);
        EXPECT_EQ(strip(), colors.strip);
        EXPECT_EQ(board->GetSelectedColor(), colors.tabCurrent);
        EXPECT_EQ(board->GetUnselectedColor(), colors.tabOther);
        // The operate pane as it is drawn: its background, and its buttons' face.
        CMJOperateView* operate = Operate();
        ASSERT_NE(operate, nullptr);
        CRect pane;
        operate->GetClientRect(&pane);
        const COLORREF background =
            MeanOfDrawing(operate, pane.Width(), pane.Height(), [&](CDC& dc) {
                operate->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()));
            });
        EXPECT_TRUE(NearColour(background, colors.operatePane)) << std::hex << background;
        const COLORREF face = MeanColour(operate->Button(IDC_OPERATE_RULES).GetFace());
        EXPECT_TRUE(NearColour(face, colors.operateFace)) << std::hex << face;
        // A splitter bar as it is drawn, between the table and the side panes.
        CSkinSplitterWnd& outer = GameFrame()->OuterSplitter();
        const COLORREF bar = MeanOfDrawing(&outer, 8, 200, [&](CDC& dc) {
            outer.OnDrawSplitter(&dc, CSplitterWnd::splitBar, CRect(0, 0, 8, 200));
        });
        EXPECT_TRUE(NearColour(bar, colors.splitterBar)) << std::hex << bar;
    };
    ASSERT_STREQ(scene->m_szCurrentStyle, "Classic");
    expect(GetSidePaneColors("Classic"));
    scene->NextSkin();
    tavo::ui::PumpPending();
    ASSERT_STREQ(scene->m_szCurrentStyle, "Crimson");
    const SidePaneColors crimson = GetSidePaneColors("Crimson");
    EXPECT_NE(crimson.strip, SCORE_STRIP_COLOR);
    EXPECT_NE(crimson.back, SIDE_PANEL_BACK);
    EXPECT_FALSE(NearColour(crimson.operatePane, OPERATE_PANE_MEAN));
    EXPECT_FALSE(NearColour(crimson.operateFace, OPERATE_FACE_MEAN, 30));
    EXPECT_FALSE(NearColour(crimson.splitterBar, SPLITTER_BAR_MEAN, 30));
    expect(crimson);
    // And back.
    scene->NextSkin();
    tavo::ui::PumpPending();
    ASSERT_STREQ(scene->m_szCurrentStyle, "Classic");
    expect(GetSidePaneColors("Classic"));
}

TEST_F(SideTest, HandNumbersOutsideTheRingAreSound) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    CAdvertBetViewEx* board = Advert();
    CColumnListCtrl& list = board->GetScoreList();
    const Bytes block = ResultBlock({1, 2, 3, 4}, false);
    SetHand(0, false);
    board->AddRoundResult(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(Columns(list), 2);
    EXPECT_EQ(board->GetTotal(0), 0);
    EXPECT_NE(ClientLog().find("hand result at hand number 0 not put on the score board"),
              std::string::npos);
    SetHand(1000000, false);
    board->AddRoundResult(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(Columns(list), 3);
    EXPECT_EQ(HeaderTitle(list, 2), "第1000000局");
    EXPECT_EQ(CAdvertBetViewEx::RingIndex(1000000), 99);
    EXPECT_EQ(board->GetRingScore(3, 1000000), 4);
    EXPECT_EQ(CAdvertBetViewEx::RingIndex(101), 0);
    EXPECT_EQ(CAdvertBetViewEx::RingIndex(0), 99);
    EXPECT_EQ(CAdvertBetViewEx::RingIndex(-5), 94);
    // A short block changes nothing.
    board->AddRoundResult(block.data(), 300);
    EXPECT_EQ(Columns(list), 3);
    // Hand 101 writes where hand 1 stood; the board keeps the last 100 hands.
    board->ResetScores();
    for (int hand = 1; hand <= 105; ++hand) {
        SetHand(hand, false);
        const Bytes b = ResultBlock({hand, 0, 0, 0}, false);
        board->AddRoundResult(b.data(), static_cast<int>(b.size()));
    }
    EXPECT_EQ(Columns(list), 2 + 100);
    EXPECT_EQ(HeaderTitle(list, 2), "第105局");
    EXPECT_EQ(HeaderTitle(list, 101), "第6局");
    EXPECT_EQ(board->GetRingScore(0, 1), 101);
    EXPECT_EQ(Cell(list, 1001, 1), std::to_string(105 * 106 / 2));
}

rules::GameRecord RecordAfterHands(int handNumber) {
    rules::GameRecord record = mj_test::RunningRecord();
    record.header.handNumber = handNumber;
    for (int hand = 1; hand <= 3; ++hand) {
        record.scoreHistory[0][hand - 1] = 10 * hand;
        record.scoreHistory[1][hand - 1] = -10 * hand;
    }
    record.scoreTotal[0] = 60;
    record.scoreTotal[1] = -60;
    return record;
}

TEST_F(SideTest, ALookerEnteringDuringTheFourthHandSeesTheThreeBefore) {
    ASSERT_TRUE(StartTable(mj_test::Encode(RecordAfterHands(4))));
    ASSERT_TRUE(EnterGame(1005));
    CColumnListCtrl& list = Advert()->GetScoreList();
    ASSERT_TRUE(Until([&] { return Columns(list) == 5; }, 60000));
    EXPECT_EQ(HeaderTitle(list, 2), "第3局");
    EXPECT_EQ(HeaderTitle(list, 3), "第2局");
    EXPECT_EQ(HeaderTitle(list, 4), "第1局");
    EXPECT_EQ(Cell(list, 1001, 1), "60");
    EXPECT_EQ(Cell(list, 1002, 1), "-60");
    EXPECT_EQ(Cell(list, 1001, 2), "30");
    EXPECT_EQ(Cell(list, 1002, 4), "-10");
}

TEST_F(SideTest, AHugeHandNumberInTheRecordShowsTheLastHundredHands) {
    ASSERT_TRUE(StartTable(mj_test::Encode(RecordAfterHands(1000000))));
    ASSERT_TRUE(EnterGame(1005));
    CColumnListCtrl& list = Advert()->GetScoreList();
    ASSERT_TRUE(Until([&] { return Columns(list) > 2; }, 60000));
    EXPECT_EQ(Columns(list), 2 + 100);
    EXPECT_EQ(HeaderTitle(list, 2), "第999999局");
    EXPECT_EQ(HeaderTitle(list, 101), "第999900局");
}

TEST_F(SideTest, APlayerAtAWaitingTableSeesNoHistory) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    tavo::ui::PumpPending();
    EXPECT_EQ(Columns(Advert()->GetScoreList()), 2);
}

TEST_F(SideTest, HoveringTheScoreTabArmsTheReturnAtMostThreeTimes) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    CAdvertBetViewEx* board = Advert();
    const int h = board->GetTabHeight();
    const int advert = h / 2 + board->GetTabWidth(0) / 2;
    const int scores = h / 2 + board->GetTabWidth(0) + h / 2 + board->GetTabWidth(1) / 2;
    auto hover = [&](int x) {
        board->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, h / 2));
        return board->GetCurrentTab();
    };
    EXPECT_EQ(board->GetCurrentTab(), ADVERT_TAB_SCORES);
    for (int time = 1; time <= 4; ++time) {
        EXPECT_EQ(hover(advert), ADVERT_TAB_PAGE);
        EXPECT_EQ(hover(scores), ADVERT_TAB_SCORES);
        EXPECT_EQ(board->GetReturnsLeft(), std::max(0, 3 - time)) << time;
    }
    // The strip's empty right end changes nothing.
    EXPECT_EQ(hover(scores + 200), ADVERT_TAB_SCORES);
}

// The advert page shows by itself once the return is due and the page has loaded, whichever
// comes last: a page that loads after the return was due shows at once, not a round of the
// timer later.
TEST_F(SideTest, AnAdvertPageLoadedAfterTheReturnWasDueShowsAtOnce) {
    ASSERT_TRUE(StartTable());
    ASSERT_TRUE(EnterGame(1001));
    CAdvertBetViewEx* board = Advert();
    ASSERT_EQ(board->GetCurrentTab(), ADVERT_TAB_SCORES);
    ASSERT_FALSE(board->GetBrowser().IsLoaded());
    CRect pane;
    board->GetWindowRect(&pane);
    SetCursorPos(pane.left - 50, pane.top + 50);  // the mouse elsewhere
    board->SendMessage(WM_TIMER, IDT_ADVERT_RETURN);
    EXPECT_EQ(board->GetCurrentTab(), ADVERT_TAB_SCORES);  // the page is not there yet
    board->GetBrowser().OnDocumentComplete("http://advert.example/page.html");
    EXPECT_EQ(board->GetCurrentTab(), ADVERT_TAB_PAGE);
}

// ---- Leave vote ----

class LeaveVoteTest : public SideTest {
protected:
    struct Shown {
        std::string askCaption;
        BOOL askEnabled = FALSE;
        BOOL forceVisible = FALSE;
        CRect ask, force, cancel;
    };
    // Closes the window during the game; the request dialog, when one comes, is read and then
    // handled by act. True when the window is still there.
    bool Close(const std::function<void(CExitRequestDlg*)>& act, Shown* shown = nullptr) {
        onRequestDialog = [&](CExitRequestDlg* dialog) {
            if (shown) {
                CString text;
                dialog->GetDlgItemText(static_cast<int>(IDC_EXIT_ASK), text);
                shown->askCaption = text.GetString();
                shown->askEnabled = dialog->GetDlgItem(IDC_EXIT_ASK)->IsWindowEnabled();
                shown->forceVisible = (dialog->GetDlgItem(IDOK)->GetStyle() & WS_VISIBLE) != 0;
                shown->ask = PlaceOf(dialog->GetDlgItem(IDC_EXIT_ASK));
                shown->force = PlaceOf(dialog->GetDlgItem(IDOK));
                shown->cancel = PlaceOf(dialog->GetDlgItem(IDCANCEL));
            }
            act(dialog);
        };
        const bool stays = CloseAndStay();
        onRequestDialog = nullptr;
        return stays;
    }
    static void Press(CExitRequestDlg* dialog, UINT id) { dialog->PostMessage(WM_COMMAND, id, 0); }
    static void TypeReason(CExitRequestDlg* dialog, const std::string& text) {
        CWnd* edit = dialog->GetDlgItem(IDC_EXIT_REASON);
        edit->SetWindowText(text.c_str());
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EXIT_REASON, EN_CHANGE),
                            reinterpret_cast<LPARAM>(edit->GetSafeHwnd()));
    }
    std::vector<std::string> Reasons() {
        std::vector<std::string> out;
        for (const Bytes& body : local.Bodies(mjwire::GR_EXIT_REQUEST)) {
            mjwire::ExitRequestBody request;
            std::string error;
            if (mjwire::Decode(body.data(), body.size(), &request, &error))
                out.emplace_back(request.reason);
        }
        return out;
    }
};

TEST_F(LeaveVoteTest, TwoRequestsThenThePenaltyQuestion) {
    ASSERT_TRUE(StartTable(mj_test::Encode(mj_test::RunningRecord())));
    ASSERT_TRUE(EnterGame(1001));
    Shown shown;
    std::string reasonTyped;
    ASSERT_TRUE(Close(
        [&](CExitRequestDlg* dialog) {
            std::string forty;
            for (int i = 0; i < 40; ++i)
                forty += "急";
            TypeReason(dialog, forty);
            CString text;
            dialog->GetDlgItemText(static_cast<int>(IDC_EXIT_REASON), text);
            reasonTyped = text.GetString();
            Press(dialog, IDC_EXIT_ASK);
        },
        &shown));
    EXPECT_EQ(shown.askCaption, "请求退出(2)");
    EXPECT_TRUE(shown.askEnabled);
    EXPECT_TRUE(shown.forceVisible);
    // One row at y = 115 (at 96 dots per inch).
    EXPECT_EQ(shown.ask, CRect(22, 115, 104, 140));
    EXPECT_EQ(shown.force, CRect(112, 115, 192, 140));
    EXPECT_EQ(shown.cancel, CRect(202, 115, 282, 140));
    // 60 bytes of the reason could be typed, and were sent.
    EXPECT_EQ(reasonTyped.size(), 60u);
    ASSERT_TRUE(local.WaitFor(mjwire::GR_EXIT_REQUEST, 1));
    EXPECT_EQ(Reasons(), std::vector<std::string>{reasonTyped});
    EXPECT_EQ(g_anExitRequests[0], 1);
    EXPECT_TRUE(ChatHas(" 东风客请求退出 "));
    // "继续游戏" uses no request; Return presses no button.
    ASSERT_TRUE(Close(
        [&](CExitRequestDlg* dialog) {
            dialog->GetDlgItem(IDC_EXIT_REASON)->SetFocus();
            dialog->PostMessage(WM_KEYDOWN, VK_RETURN, 1);
            dialog->GetDlgItem(IDC_EXIT_REASON)->PostMessage(WM_KEYDOWN, VK_RETURN, 1);
            Press(dialog, IDCANCEL);
        },
        &shown));
    EXPECT_EQ(shown.askCaption, "请求退出(1)");
    EXPECT_EQ(g_anExitRequests[0], 1);
    // The second request, with an empty reason: 64 zero bytes.
    ASSERT_TRUE(Close([&](CExitRequestDlg* dialog) { Press(dialog, IDC_EXIT_ASK); }));
    ASSERT_TRUE(local.WaitFor(mjwire::GR_EXIT_REQUEST, 2));
    const Bytes second = local.Bodies(mjwire::GR_EXIT_REQUEST)[1];
    EXPECT_EQ(Bytes(second.begin() + 16, second.end()), Bytes(64, 0));
    EXPECT_EQ(g_anExitRequests[0], 2);
    // No third request: the framework's question (kept with "取消").
    const int dialogs = requestDialogs;
    autoAnswer = IDCANCEL;
    EXPECT_TRUE(CloseAndStay());
    EXPECT_EQ(requestDialogs, dialogs);
    ASSERT_FALSE(boxTexts.empty());
    EXPECT_NE(boxTexts.back().find("游戏还没有结束"), std::string::npos);
}

TEST_F(LeaveVoteTest, ForcingTheQuitClosesTheWindow) {
    ASSERT_TRUE(StartTable(mj_test::Encode(mj_test::RunningRecord())));
    ASSERT_TRUE(EnterGame(1001));
    EXPECT_FALSE(Close([&](CExitRequestDlg* dialog) { Press(dialog, IDOK); }));
    tavo::ui::ClearQuitForTesting();
    EXPECT_EQ(g_anExitRequests[0], 0);
}

// A signal's close that waits for no answer (a second Ctrl-C after the one whose close asks,
// or SIGTERM) ends the request dialog unanswered, or makes none: the close goes on without the
// framework's question, and the log says so. With no request left, the framework's question
// is not made either: the log tells of no box that never showed.
TEST_F(LeaveVoteTest, ASignalThatStopsWaitingEndsTheRequestDialogWithoutAQuestion) {
    ASSERT_TRUE(StartTable(mj_test::Encode(mj_test::RunningRecord())));
    tavo::ui::CloseMainWindowOnSignals();
    const struct {
        int signo;
        int requestsUsed;
    } cases[] = {{SIGINT, 0}, {SIGTERM, 0}, {SIGTERM, 2}};
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.signo << ", " << c.requestsUsed << " used");
        // (The leave of the case before ended the hand.)
        if (!std::exchange(first, false)) {
            ASSERT_EQ(local.Command("hand 0 start").rfind("ok", 0), 0u);
        }
        ASSERT_TRUE(EnterGame(1001));
        g_anExitRequests[0] = c.requestsUsed;
        const HWND frame = GameFrame()->GetSafeHwnd();
        const std::size_t boxes = boxTexts.size();
        const std::size_t logFrom = ClientLog().size();
        // A second Ctrl-C comes while the first one's dialog is up; SIGTERM's close ends it.
        onRequestDialog = [&c](CExitRequestDlg*) {
            if (c.signo == SIGINT) raise(SIGINT);
        };
        ASSERT_EQ(raise(c.signo), 0);
        EXPECT_TRUE(Until([frame] { return !IsWindow(frame); }));
        onRequestDialog = nullptr;
        int code = 0;
        EXPECT_TRUE(tavo::ui::QuitReceived(&code));
        EXPECT_EQ(code, 128 + c.signo);
        EXPECT_EQ(boxTexts.size(), boxes);
        const std::string log = ClientLog().substr(logFrom);
        if (c.requestsUsed < 2) {
            EXPECT_NE(log.find("the question before leaving ended unanswered: a signal closes the "
                               "program without asking"),
                      std::string::npos)
                << log;
        }
        EXPECT_EQ(log.find("the leave-request dialog cannot be made"), std::string::npos) << log;
        EXPECT_EQ(log.find("message box:"), std::string::npos) << log;
        EndGame();
    }
    g_anExitRequests[0] = 0;
}

TEST_F(LeaveVoteTest, ARoomWithoutForcedQuitsOffersTwoButtons) {
    rules::GameRecord record = mj_test::RunningRecord();
    record.header.allFlag4000 = 1;
    ASSERT_TRUE(StartTable(mj_test::Encode(record)));
    ASSERT_TRUE(EnterGame(1001));
    ASSERT_TRUE(game->GetGameData()->IsForceQuitDisabled());
    Shown shown;
    ASSERT_TRUE(Close(
        [&](CExitRequestDlg* dialog) {
            Press(dialog, IDOK);
            Press(dialog, IDCANCEL);
        },
        &shown));
    EXPECT_FALSE(shown.forceVisible);
    EXPECT_EQ(shown.ask, CRect(52, 115, 134, 140));
    EXPECT_EQ(shown.cancel, CRect(167, 115, 247, 140));
}

TEST_F(LeaveVoteTest, AnotherPlayersRequestIsAgreedToInThePopup) {
    ASSERT_TRUE(StartTable(mj_test::Encode(mj_test::RunningRecord())));
    ASSERT_TRUE(EnterGame(1001));
    // The notification: the popup and the line.
    const int open = CSlidePopupDlg::GetOpenCount();
    Push(mjwire::GR_EXIT_REQUEST, ExitRequestBody(1002, "家里有事", 9));
    EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), open + 1);
    EXPECT_TRUE(ChatHas(" 南山松请求退出 "));
    LetPopupsGo(open);
    // The popup itself.
    CExitReplyDlg* popup = Track(Players()->ShowExitRequest(1002, "家里有事"));
    ASSERT_NE(popup, nullptr);
    CString text;
    popup->NameLabel().GetWindowText(text);
    EXPECT_EQ(text, "南山松");
    popup->GetDlgItemText(static_cast<int>(IDC_EXIT_REPLY_REASON), text);
    EXPECT_EQ(text, "家里有事");
    EXPECT_FALSE(popup->GetDlgItem(IDC_EXIT_REPLY_REASON)->IsWindowEnabled());
    EXPECT_NE(popup->GetShownPortrait(), popup->GetDefaultPortrait());
    CRect frame;
    GameFrame()->GetWindowRect(&frame);
    EXPECT_EQ(popup->GetLeft(), frame.right - ScaleX(160) - ScaleX(10));
    // "同意": the own line first, then the answer; a second click sends nothing more.
    popup->SendMessage(WM_COMMAND, IDC_EXIT_REPLY_AGREE);
    popup->SendMessage(WM_COMMAND, IDC_EXIT_REPLY_REFUSE);
    tavo::ui::PumpPending();
    EXPECT_TRUE(ChatHas(" 东风客答应南山松的退出请求 "));
    ASSERT_TRUE(local.WaitFor(mjwire::GR_EXIT_REPLY, 1));
    Advance(100);
    EXPECT_EQ(local.Bodies(mjwire::GR_EXIT_REPLY).size(), 1u);
    mjwire::ExitReplyBody reply;
    std::string error;
    const Bytes sent = local.Bodies(mjwire::GR_EXIT_REPLY)[0];
    ASSERT_TRUE(mjwire::Decode(sent.data(), sent.size(), &reply, &error)) << error;
    EXPECT_EQ(reply.header.userId, 1001);
    EXPECT_EQ(reply.requesterUserId, 1002);
    EXPECT_EQ(reply.agree, 1);
    // It slides out and goes.
    for (int i = 0; i < 200 && CSlidePopupDlg::GetOpenCount() > open; ++i)
        Advance(20);
    EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), open);
}

TEST_F(LeaveVoteTest, AnUnansweredPopupGoesAfterThirtySecondsWithoutAnAnswer) {
    std::string tables = DefaultTables();
    tables.replace(tables.find("Portrait = 2"), 12, "Portrait = 99");
    ASSERT_TRUE(StartTable(mj_test::Encode(mj_test::RunningRecord()), tables));
    ASSERT_TRUE(EnterGame(1001));
    const int open = CSlidePopupDlg::GetOpenCount();
    CExitReplyDlg* popup = Track(Players()->ShowExitRequest(1002, "x"));
    ASSERT_NE(popup, nullptr);
    // No portrait file: the default picture.
    EXPECT_EQ(popup->GetShownPortrait(), popup->GetDefaultPortrait());
    // Up within a second; it stays 30 seconds from then.
    for (int i = 0; i < 50; ++i)
        Advance(20);
    EXPECT_TRUE(popup->IsRising());
    Advance(28500);
    EXPECT_TRUE(popup->IsRising());
    EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), open + 1);
    // Sinking now; the popup frees itself when it has sunk, so it is read only while it is up.
    const HWND window = popup->GetSafeHwnd();
    Advance(1500);
    ASSERT_TRUE(IsWindow(window));
    EXPECT_FALSE(popup->IsRising());
    for (int i = 0; i < 200 && CSlidePopupDlg::GetOpenCount() > open; ++i)
        Advance(20);
    EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), open);
    EXPECT_TRUE(local.Bodies(mjwire::GR_EXIT_REPLY).empty());
    EXPECT_FALSE(ChatHas("的退出请求"));
}

// A popup is a window of the desktop: the table takes down those still up when it goes (two
// leave requests and a looker's request to see the tiles).
TEST_F(LeaveVoteTest, PopupsStillUpGoWithTheTable) {
    ASSERT_TRUE(StartTable(mj_test::Encode(mj_test::RunningRecord())));
    ASSERT_TRUE(EnterGame(1001));
    const int open = CSlidePopupDlg::GetOpenCount();
    CExitReplyDlg* first = Track(Players()->ShowExitRequest(1002, "x"));
    CExitReplyDlg* second = Track(Players()->ShowExitRequest(1003, "y"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Players()->ShowSeeCardsRequest(1005);
    ASSERT_EQ(CSlidePopupDlg::GetOpenCount(), open + 3);
    const HWND shown[] = {first->GetSafeHwnd(), second->GetSafeHwnd()};
    GameFrame()->DestroyWindow();
    for (HWND popup : shown)
        EXPECT_FALSE(IsWindow(popup));
    EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), open);
}

// A server may push a looker's ask to see the tiles or a leave request any number of times,
// from one user or from many: one popup per user at a time and a few at most; the asks beyond
// are logged and left unanswered. Once the popups have gone, the next ask gets its popup. (Leave
// requests come from the other three chairs only: the one beyond the most is the first asker's
// next, while its answered popup still slides away.)
TEST_F(LeaveVoteTest, PushedAsksOpenOnePopupPerAskerAndAFewAtMost) {
    ASSERT_TRUE(StartTable(mj_test::Encode(mj_test::RunningRecord())));
    ASSERT_TRUE(EnterGame(1001));
    const int open = CSlidePopupDlg::GetOpenCount();
    struct Case {
        const char* what;
        int id;
        UINT kind;
        Bytes (*body)(int user);
        int most;
        int asker, firstOther, lastOther;
        int beyond;  // the user whose ask finds the most popups up
    };
    const Case cases[] = {
        {"request to see the tiles", mjwire::GR_ASK_KANPAI, IDD_SEE_TILES_REQUEST,
         [](int user) {
             return mjwire::Encode(mjwire::PlainBody{{user, 101, 0, 0}});
         },
         SEE_TILES_MOST_POPUPS, 1005, 3001, 3200, 3200},
        {"leave request", mjwire::GR_EXIT_REQUEST, IDD_EXIT_REPLY,
         [](int user) { return ExitRequestBody(user, "x", 1); }, EXIT_VOTE_MOST_POPUPS, 1002, 1003,
         1004, 1002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 200; ++i)
            Push(c.id, c.body(c.asker));
        EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), open + 1);
        for (int user = c.firstOther; user <= c.lastOther; ++user)
            Push(c.id, c.body(user));
        CSlidePopupDlg* first = Players()->GetPopup(c.kind, c.asker);
        ASSERT_NE(first, nullptr);
        first->StartHide();
        Push(c.id, c.body(c.asker));
        EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), open + c.most);
        const std::string log = ClientLog();
        EXPECT_NE(log.find(std::string(c.what) + " of user " + std::to_string(c.asker) +
                           " not shown: the user's earlier one still waits"),
                  std::string::npos);
        EXPECT_NE(log.find(std::string(c.what) + " of user " + std::to_string(c.beyond) +
                           " not shown: " + std::to_string(c.most) +
                           " such popups are up, the most at once"),
                  std::string::npos);
        LetPopupsGo(open);
        EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), open);
        Push(c.id, c.body(c.lastOther));
        EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), open + 1);
        LetPopupsGo(open);
    }
}

// Only another seated player's request is the player's to answer. One of the client's own user
// (echoed by a server), of a looker, of a user not at the table or of user id 0 opens no popup,
// writes no chat line (a stranger's had no name) and opens no vote, so that an answer to it is
// no news either; the log says who asked and why the request is dropped.
TEST_F(LeaveVoteTest, OnlyAnotherSeatedPlayersRequestIsShown) {
    ASSERT_TRUE(StartTable(mj_test::Encode(mj_test::RunningRecord())));
    ASSERT_TRUE(EnterGame(1001));
    const int open = CSlidePopupDlg::GetOpenCount();
    const auto requestLines = [this] {
        const std::string chat = ChatText().GetString();
        int n = 0;
        for (std::size_t at = chat.find("请求退出"); at != std::string::npos;
             at = chat.find("请求退出", at + 1))
            ++n;
        return n;
    };
    const struct {
        int user;
        const char* dropped;  // why, in the log; null: shown
    } cases[] = {
        {1001, "it is this client's own user"},
        {1005, "the user looks on and has no chair"},
        {1007, "the user is not at this table"},
        {0, "user id 0 is no one"},
        {1002, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        const std::size_t logFrom = ClientLog().size();
        const int lines = requestLines();
        Push(mjwire::GR_EXIT_REQUEST, ExitRequestBody(c.user, "x", 1));
        // Another seated player's answer to it.
        Push(mjwire::GR_EXIT_REPLY, ExitReplyBody(1003, c.user, 1));
        const std::string log = ClientLog().substr(logFrom);
        const std::string user = std::to_string(c.user);
        const std::string drop = "leave request of user " + user + " dropped: ";
        if (c.dropped) {
            EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), open);
            EXPECT_EQ(requestLines(), lines);
            EXPECT_NE(log.find(drop + c.dropped), std::string::npos) << log;
            EXPECT_NE(log.find("leave answer of user 1003 to user " + user +
                               " dropped: no such vote runs"),
                      std::string::npos)
                << log;
            EXPECT_FALSE(ChatHas("答应"));
        } else {
            EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), open + 1);
            EXPECT_EQ(requestLines(), lines + 1);
            EXPECT_TRUE(ChatHas(" 南山松请求退出 "));
            EXPECT_TRUE(ChatHas(" 西湖月答应南山松的退出请求 "));
            EXPECT_EQ(log.find(drop), std::string::npos) << log;
        }
    }
    LetPopupsGo(open);
}

TEST_F(LeaveVoteTest, PushedAnswersNeedARunningVote) {
    ASSERT_TRUE(StartTable(mj_test::Encode(mj_test::RunningRecord())));
    ASSERT_TRUE(EnterGame(1001));
    const int open = CSlidePopupDlg::GetOpenCount();
    // An answer to a vote that is not running.
    Push(mjwire::GR_EXIT_REPLY, ExitReplyBody(1003, 1002, 1));
    EXPECT_FALSE(ChatHas("的退出请求"));
    EXPECT_NE(ClientLog().find("leave answer of user 1003 to user 1002 dropped: no such vote runs"),
              std::string::npos);
    Push(mjwire::GR_EXIT_REQUEST, ExitRequestBody(1002, "", 0));
    Push(mjwire::GR_EXIT_REPLY, ExitReplyBody(1003, 1002, 1));
    EXPECT_TRUE(ChatHas(" 西湖月答应南山松的退出请求 "));
    Push(mjwire::GR_EXIT_REPLY, ExitReplyBody(1004, 1002, 0));
    EXPECT_TRUE(ChatHas(" 北窗竹拒绝南山松的退出请求 "));
    // A refusal ended the vote.
    Push(mjwire::GR_EXIT_REPLY, ExitReplyBody(1001, 1002, 1));
    EXPECT_FALSE(ChatHas("东风客答应"));
    // A vote runs out after its time.
    Push(mjwire::GR_EXIT_REQUEST, ExitRequestBody(1002, "", 0));
    Advance(41000);
    Push(mjwire::GR_EXIT_REPLY, ExitReplyBody(1001, 1002, 1));
    EXPECT_FALSE(ChatHas("东风客答应"));
    LetPopupsGo(open);
    // The own request's answers are shown; the hand's end ends every vote.
    EXPECT_TRUE(
        Close([](CExitRequestDlg* dialog) { dialog->PostMessage(WM_COMMAND, IDC_EXIT_ASK); }));
    Push(mjwire::GR_EXIT_REPLY, ExitReplyBody(1002, 1001, 1));
    EXPECT_TRUE(ChatHas(" 南山松答应东风客的退出请求 "));
    const Bytes block = ResultBlock({0, 0, 0, 0}, false);
    Players()->UpdateScoresFromResult(const_cast<std::uint8_t*>(block.data()),
                                      static_cast<int>(block.size()));
    Push(mjwire::GR_EXIT_REPLY, ExitReplyBody(1003, 1001, 1));
    EXPECT_FALSE(ChatHas("西湖月答应东风客"));
}

TEST_F(LeaveVoteTest, DamagedPushedRequestsAndAnswersAreDropped) {
    ASSERT_TRUE(StartTable(mj_test::Encode(mj_test::RunningRecord())));
    ASSERT_TRUE(EnterGame(1001));
    const int open = CSlidePopupDlg::GetOpenCount();
    // A reason without its terminating zero, a body too short.
    const std::string full(64, 'a');
    Push(mjwire::GR_EXIT_REQUEST, ExitRequestBody(1002, full.data(), 64));
    Push(mjwire::GR_EXIT_REQUEST, ExitRequestBody(1002, "", 0), 20);
    Push(mjwire::GR_EXIT_REPLY, ExitReplyBody(1003, 1002, 1), 8);
    EXPECT_EQ(CSlidePopupDlg::GetOpenCount(), open);
    EXPECT_FALSE(ChatHas("请求退出"));
    const std::string log = ClientLog();
    EXPECT_NE(log.find("(400006) of 80 bytes is malformed; dropped"), std::string::npos);
    EXPECT_NE(log.find("(400006) of 20 bytes is malformed; dropped"), std::string::npos);
    EXPECT_NE(log.find("(400007) of 8 bytes is malformed; dropped"), std::string::npos);
}

TEST_F(LeaveVoteTest, APopupReadsItsReasonWithinItsField) {
    ASSERT_TRUE(StartTable(mj_test::Encode(mj_test::RunningRecord())));
    ASSERT_TRUE(EnterGame(1001));
    // 64 bytes without a zero: all of them; a character cut at the end is left out.
    std::string full;
    for (int i = 0; i < 32; ++i)
        full += "甲";
    char field[64];
    std::memcpy(field, full.data(), 64);
    CExitReplyDlg* popup = Track(Players()->ShowExitRequest(1002, field));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(std::string(popup->GetReason()), full);
    const std::string cut = std::string(63, 'a') + "\xB0";
    std::memcpy(field, cut.data(), 64);
    popup = Track(Players()->ShowExitRequest(1003, field));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(std::string(popup->GetReason()), std::string(63, 'a'));
}

}  // namespace
