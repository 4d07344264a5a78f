// This game's table scene: after any gang the player picks one of the two tiles lying face up at
// the tail of the wall; a throw the server answers GRC_THROW_SPECIAL asks whether to declare the
// discard-pile win; the ring of the own last twelve throws shown over the own discards; the
// landlord picture and the table events of this game; speech bubbles over the seats; and the
// modeless result dialog, whose closing returns the table to waiting.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/ApplyCallbacks.h"
#include "engine/core/Controls.h"
#include "engine/render/ImageRecord.h"
#include "engine/render/ResourceManager.h"
#include "mahjong/GameDialogs.h"
#include "mahjong/MJGameApp.h"
#include "mahjong/PlayTrace.h"
#include "mahjong/wire/MahjongWire.h"
#include "net/FileLog.h"
#include "platform/win/gbk.h"
#include "rules/GameRecords.h"
#include "rules/MJTableLogic.h"
#include "rules/TableUtils.h"
#include "rules/TileCodes.h"

namespace {

constexpr COLORREF kKey = 0xff00ff;
constexpr int kPanelZ = 10000;
constexpr int kBubbleSeconds = 10;

// The names of the tile shapes (the chat line of a taken tail tile).
const char* TileName(int shape) {
    static const char* const kNames[49] = {
        "", "一万", "二万", "三万", "四万", "五万", "六万", "七万", "八万", "九万",
        "", "一条", "二条", "三条", "四条", "五条", "六条", "七条", "八条", "九条",
        "", "一筒", "二筒", "三筒", "四筒", "五筒", "六筒", "七筒", "八筒", "九筒",
        "", "东风", "南风", "西风", "北风", "红中", "发财", "白板", "",     "",
        "", "春",   "夏",   "秋",   "冬",   "梅",   "兰",   "竹",   "菊"};
    return shape >= 0 && shape < 49 ? kNames[shape] : "";
}

int TurnSeconds(CMJGame* game) {
    CMJGameData* data = game->GetGameData();
    return data ? data->GetTurnSeconds() : 0;
}

int ClaimSeconds(CMJGame* game) {
    CMJGameData* data = game->GetGameData();
    return data ? data->GetClaimSeconds() : 0;
}

// The size of a loaded picture (its first frame).
SIZE PictureSize(std::uint32_t image) {
    ImageRecord record{};
    EngineSystem::GetImageRecord(&record, image);
    return SIZE{record.width, record.frameHeight};
}

// Draws a whole picture into a plane from its top-left corner (a plane's DrawImage takes the
// top-left corner of the drawn frame).
void DrawPicture(PlaneEntity* plane, std::uint32_t image, int w, int h) {
    if (!plane || !image) return;
    ImageFrame frame{};
    EngineSystem::GetImageFrame(&frame, image, 0);
    plane->DrawImage(0, 0, frame, w, h, 0.0, 1.0, kKey);
}

// Draws a frame of w x h into a plane with its centre at (x, y).
void DrawCentred(PlaneEntity* plane, int x, int y, const ImageFrame& frame, int w, int h) {
    if (plane) plane->DrawImage(x - w / 2, y - h / 2, frame, w, h, 0.0, 1.0, kKey);
}

// A caption drawn into a plane.
void DrawCaption(PlaneEntity* plane, int x, int y, int size, const char* face, const char* text) {
    plane->SetTextRenderer(EngineSystem::GetTextRenderer(), 1);
    plane->SetFont(size, 700, face);
    plane->SetColor(0xff);
    plane->DrawText(x, y, text);
}

template <typename Body>
bool Read(const void* body, int length, Body* out) {
    std::string error;
    if (body && length >= 0 &&
        mjwire::Decode(static_cast<const std::uint8_t*>(body), static_cast<std::size_t>(length),
                       out, &error))
        return true;
    FileLogPrintf("table: a notification body of %d bytes is not applied: %s", length,
                  body ? error.c_str() : "no body");
    return false;
}

int OwnChair() {
    CGameApp* app = CGameApp::Get();
    return app ? app->GetChair() : -1;
}

}  // namespace

// ---- Timers ----

void CMJGameEx::OnTimer(std::uint32_t id) {
    if (id >= IDT_BUBBLE_FIRST && id < IDT_BUBBLE_FIRST + MJ_POSITIONS) {
        const int p = static_cast<int>(id - IDT_BUBBLE_FIRST);
        if (m_apBubbleText[p]) ShowObject(m_apBubbleText[p], 0);
        if (m_apBubble[p]) ShowObject(m_apBubble[p], 0);
        if (CGameTableView* view = GetTableView()) view->KillTimer(id);
        return;
    }
    CMJGame2::OnTimer(id);
    if (id >= IDT_TABLE_CLOCK) PlayTrace::Snapshot(this);
}

// ---- This game's objects ----

CGameTableView* CMJGameEx::LoadGameObjects() {
    CGameTableView* view = CMJGame2::LoadGameObjects();
    SetSkinFolder("Common");
    const bool small = IsSmallScreen() != 0;
    m_nWaitAnimation = LoadImageFile("waitsolo.pps", 1, "waitsolo", kKey, 1);
    m_nLordImage = LoadImageFile("lord.png", 1, "地主", kKey, 1);
    m_nPassImage = LoadImageFile("过.bmp", 1, "过了", kKey, 1);

    RECT thrown{};
    GetThrownTileRect(3, &thrown);
    const int thrownX = (thrown.left + thrown.right) / 2;
    const int thrownY = (thrown.top + thrown.bottom) / 2;

    // The gang choice: two tile buttons on a panel over the own thrown-tile place.
    m_nChooseGangImage = LoadImageFile(small ? "ChooseGangSmall.png" : "ChooseGangBig.png", 1,
                                       "pic_ChooseGang", kKey, 1);
    SIZE size = PictureSize(m_nChooseGangImage);
    m_pGangChoicePanel = CreatePlane(4, thrownX, thrownY, size.cx, size.cy, kKey, "ChooseGang");
    if (m_pGangChoicePanel) {
        DrawPicture(m_pGangChoicePanel, m_nChooseGangImage, size.cx, size.cy);
        m_pGangChoicePanel->SetZ(kPanelZ);
        DrawCaption(m_pGangChoicePanel, small ? 23 : 30, 5, small ? 25 : 30, "楷体", "选择杠牌");
        const int dx[2] = {-2 - m_nLargeWidth / 2, m_nLargeWidth / 2 + 2};
        const std::uint32_t codes[2] = {MJEV_GANG_CHOICE_LEFT, MJEV_GANG_CHOICE_RIGHT};
        for (int i = 0; i < 2; ++i) {
            AdvancedButton* button = CreateAdvancedButton(codes[i], thrownX + dx[i], thrownY + 18,
                                                          m_nLargeWidth, m_nLargeHeight, 1);
            m_apGangChoiceButtons[i] = button;
            PlaneEntity* plane = button ? button->GetPlane() : nullptr;
            if (!plane) continue;
            plane->SetZ(kPanelZ + 10001);
            AddChildEntityPtr(m_pGangChoicePanel, plane, 0x1802e);
        }
        ShowObject(m_pGangChoicePanel, 0);
    }

    // The own discards raise the hover events of the ring of own throws.
    RECT discards{};
    GetDiscardRect(3, &discards);
    m_pDiscardHoverPlane =
        CreatePlane(4, (discards.left + discards.right) / 2, (discards.top + discards.bottom) / 2,
                    discards.right - discards.left + 6, discards.bottom - discards.top + 6, kKey,
                    "DiscardHover");
    if (m_pDiscardHoverPlane) {
        ShowObject(m_pDiscardHoverPlane, 1);
        if (ControlRecord* control = CreateControl(m_pDiscardHoverPlane->GetId(), 0)) {
            control->SetEvent(CE_ENTER, MJEV_DISCARDS_ENTER, 0, nullptr);
            control->SetEvent(CE_LEAVE, MJEV_DISCARDS_LEAVE, 0, nullptr);
            control->SetEvent(CE_LBUTTONDOWN, MJEV_DISCARDS_DOWN, 0, nullptr);
            control->SetEvent(CE_LBUTTONUP, MJEV_DISCARDS_UP, 0, nullptr);
        }
    }

    m_nTangCardsImage = LoadImageFile(small ? "TangCardsSmall.png" : "TangCardsBig.png", 1,
                                      "pic_TangCards", kKey, 1);
    size = PictureSize(m_nTangCardsImage);
    m_pTangCardsPanel = CreatePlane(4, -10000, -10000, size.cx, size.cy, kKey, "TangCards");
    if (m_pTangCardsPanel) {
        m_pTangCardsPanel->SetZ(kPanelZ);
        ShowObject(m_pTangCardsPanel, 0);
    }

    // The discard-pile win prompt: a question with a yes and a no button.
    m_nTangHuImage =
        LoadImageFile(small ? "TangHuSmall.png" : "TangHuBig.png", 1, "pic_TangHu", kKey, 1);
    size = PictureSize(m_nTangHuImage);
    m_pTangHuPrompt = CreatePlane(4, thrownX, thrownY, size.cx, size.cy, kKey, "TangHu");
    if (m_pTangHuPrompt) {
        DrawPicture(m_pTangHuPrompt, m_nTangHuImage, size.cx, size.cy);
        m_pTangHuPrompt->SetZ(kPanelZ);
        DrawCaption(m_pTangHuPrompt, small ? 15 : 20, 5, small ? 20 : 25, "楷体", "是否塘子胡?");
        const std::uint32_t codes[2] = {MJEV_TANGHU_YES, MJEV_TANGHU_NO};
        const std::uint32_t faces[2] = {m_pictures[PIC_HU], m_nPassImage};
        for (int i = 0; i < 2; ++i) {
            AdvancedButton* button =
                CreateAdvancedButton(codes[i], thrownX + (i ? 31 : -31), thrownY + 20, 58, 58, 1);
            m_apTangHuButtons[i] = button;
            PlaneEntity* plane = button ? button->GetPlane() : nullptr;
            if (!plane) continue;
            ImageFrame frame{};
            GetImageFrame(&frame, faces[i], 0);
            plane->DrawImage(0, 0, frame, 58, 58, 0.0, 1.0, kKey);
            plane->SetZ(kPanelZ + 10001);
            AddChildEntityPtr(m_pTangHuPrompt, plane, 0x1802e);
        }
        ShowObject(m_pTangHuPrompt, 0);
    }

    // Speech bubbles: per position a bubble picture and a text plane over it.
    static const char* const kBubbleFiles[4] = {"chatleft.png", "chatup.png", "chatright.png",
                                                "chatbottom.png"};
    static const char* const kBubbleNames[4] = {"chatleft", "chatup", "chatright", "chatbottom"};
    for (int p = 0; p < MJ_POSITIONS; ++p) {
        const std::uint32_t image = LoadImageFile(kBubbleFiles[p], 1, kBubbleNames[p], kKey, 1);
        m_apBubbleText[p] = CreatePlane(2, -100000, -100000, 115, 100, kKey, "BubbleText");
        m_apBubble[p] = CreatePlane(2, -100000, -100000, 187, 144, kKey, "Bubble");
        if (m_apBubble[p]) {
            DrawPicture(m_apBubble[p], image, 187, 144);
            m_apBubble[p]->SetZ(5009);
            ShowObject(m_apBubble[p], 0);
        }
        if (m_apBubbleText[p]) {
            m_apBubbleText[p]->SetZ(5010);
            ShowObject(m_apBubbleText[p], 0);
        }
    }
    return view;
}

void CMJGameEx::ResetGameExtra() {
    CMJGame2::ResetGameExtra();
    m_anGangChoiceTiles[0] = m_anGangChoiceTiles[1] = -1;
    for (int& id : m_anOwnThrown)
        id = -1;
    m_nOwnThrownNext = 0;
    if (m_pGangChoicePanel) ShowObject(m_pGangChoicePanel, 0);
    // A question of the last hand is not asked in the next one.
    if (m_pTangHuPrompt) ShowObject(m_pTangHuPrompt, 0);
}

void CMJGameEx::PlaceSeatMark(int flag, int x, int y, Entity* entity) {
    CMJGame2::PlaceSeatMark(flag, x, y, entity);
    // This game's marks sit 10 pixels further left on the seat plane, before it turns: further
    // out along the name's line on every side (moved across the turned planes, the right seat's
    // mark reached into its hand).
    if (entity) entity->SetPosition(entity->GetX() - 10, entity->GetY());
}

void CMJGameEx::PlaceTableObjects() {
    CMJGame2::PlaceTableObjects();
    RECT thrown{}, discards{};
    GetThrownTileRect(3, &thrown);
    GetDiscardRect(3, &discards);
    for (PlaneEntity* panel : {m_pGangChoicePanel, m_pTangHuPrompt}) {
        if (!panel) continue;
        MoveObject(panel, (thrown.left + thrown.right) / 2, (thrown.top + thrown.bottom) / 2);
        KeepInView(panel, {});
    }
    if (m_pDiscardHoverPlane) {
        m_pDiscardHoverPlane->Resize(discards.right - discards.left + 6,
                                     discards.bottom - discards.top + 6);
        MoveObject(m_pDiscardHoverPlane, (discards.left + discards.right) / 2,
                   (discards.top + discards.bottom) / 2);
    }
}

void CMJGameEx::ShowWaitText() {
    ImageEntity* wait =
        CreateImage(2, EngineSystem::GetViewWidth() / 2, EngineSystem::GetViewHeight() * 3 / 4,
                    m_nWaitAnimation, 0, 0, 0, 0, "waitsolo", kKey);
    if (!wait) return;
    ShowObject(wait, 1);
    StartFrames(wait, 0, -1, 0, 0, 0, nullptr, 0);
    DeleteLater(wait->GetId());
}

void CMJGameEx::ReturnToWaiting() {
    CMJGame2::ReturnToWaiting();
}

// ---- Start and result ----

void CMJGameEx::OnGameStart() {
    // A looker's result dialog of the last hand closes with the next hand. The new hand's start
    // is stored already: the table does not return to waiting, which would clear the stored
    // record's running bit and the seats' banker and started marks of the hand just begun.
    if (IsLooker() && m_pResultDlg) {
        CGameResultDlg* dialog = m_pResultDlg;
        m_pResultDlg = nullptr;
        dialog->Dismiss();
    }
    CMJGame2::OnGameStart();
}

void CMJGameEx::OnGameResult(const void* body, int length) {
    if (m_pResultDlg) {
        CGameResultDlg* dialog = m_pResultDlg;
        m_pResultDlg = nullptr;
        dialog->Confirm();
    }
    CMJGame2::OnGameResult(body, length);
    CMJGameData* data = GetGameData();
    const int winner = data ? data->GetWinChair() : -1;
    const int p = winner >= 0 ? PositionFromChair(winner) : -1;
    if (p >= 0 && p < MJ_POSITIONS) {
        ClearCentreAfterWin(p, body, length);
        PlayVoice(p, GetActionVoice(11));
    } else if (winner >= 0) {
        FileLogPrintf("table: the winner chair %d has no place at this table", winner);
    }
    if (m_pAutoPlayBanner && m_pAutoPlayBanner->IsVisible()) ToggleAutoPlay();
    if (m_pTangCardsPanel && m_pTangCardsPanel->IsVisible()) ShowObject(m_pTangCardsPanel, 0);
    if (!data || !data->GetEndRecord()) return;
    CWnd* parent = GetTableView();
    auto* dialog = new CGameResultDlg(data->GetEndRecord(), data->GetChairResults(), parent);
    if (!dialog->Create(IDD_GAME_RESULT, parent)) {
        FileLogPrintf("the result dialog could not be made");
        delete dialog;
        return;
    }
    dialog->ShowWindow(SW_SHOW);
    m_pResultDlg = dialog;
}

// ---- Throws, the ring of own throws and the discard-pile win ----

void CMJGameEx::OnTileThrown(const void* body, int length) {
    mjwire::TileThrownNotice notice;
    if (IsLooker() && Read(body, length, &notice) && notice.chair == OwnChair())
        AppendOwnThrown(notice.tile);
    CMJGame2::OnTileThrown(body, length);
}

void CMJGameEx::ClearCentreAfterWin(int winner, const void* body, int length) {
    // The winner's own throw still in the centre (the discard-pile win) goes to its discards.
    if (m_thrown[winner].bUsed) {
        AddDiscard(winner, m_thrown[winner].nTile);
        BindDiscards(winner);
        m_thrown[winner].bUsed = 0;
        BindThrownTile(winner);
    }
    // A tile won from another seat's throw is in the winner's hand now (its caught tile): the
    // thrower's thrown tile leaves the centre.
    rules::GameEndRecord end{};
    rules::ChairResult results[rules::kRecordChairs];
    std::string error;
    if (!body || length < 0 ||
        !rules::DecodeGameEnd(static_cast<const std::uint8_t*>(body),
                              static_cast<std::size_t>(length), end, results, &error))
        return;
    const int from = end.huFromChair;
    if (from < 0 || from >= rules::kRecordChairs || end.won[from] > 0) return;
    const int p = PositionFromChair(from);
    if (p < 0 || p >= MJ_POSITIONS || !m_thrown[p].bUsed || m_thrown[p].nTile != end.huCard) return;
    m_thrown[p].bUsed = 0;
    BindThrownTile(p);
}

void CMJGameEx::AppendOwnThrown(int tile) {
    m_anOwnThrown[m_nOwnThrownNext] = tile;
    m_nOwnThrownNext = (m_nOwnThrownNext + 1) % 12;
}

int CMJGameEx::ThrowTile(int index) {
    if (IsLooker()) return 0;
    if (m_pTangHuPrompt) ShowObject(m_pTangHuPrompt, 0);
    const TileRecord* record = HandRecord(3, index);
    // Only a hand that holds its caught tile throws: a second click of a double click finds
    // the throw made.
    if (!record || !record->bUsed || !record->bStanding || !HasCaughtTile(3)) return 0;
    const int tile = record->nTile;
    const int result = SendThrowTileWait(tile);
    if (result == mjwire::GRC_SEND_FAILED || result == mjwire::GRC_THROW_REFUSED) return 0;
    if (result == mjwire::GRC_THROW_SPECIAL) {
        // The server asks whether this throw declares the discard-pile win.
        m_thrown[3].nTile = tile;
        RECT r{};
        GetThrownTileRect(3, &r);
        if (m_pTangHuPrompt) {
            MoveObject(m_pTangHuPrompt, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
            KeepInView(m_pTangHuPrompt, {});
            ShowObject(m_pTangHuPrompt, 1);
        }
        PlayTrace::Snapshot(this);
        return 0;
    }
    AppendOwnThrown(tile);
    ApplyOwnThrow(index, tile, true);
    PlayTrace::Snapshot(this);
    return 1;
}

// The answer to the discard-pile question: the throw sent again with kind 3 (declare) or 2.
std::uint32_t CMJGameEx::AnswerTangHu(bool declare) {
    if (m_pTangHuPrompt) ShowObject(m_pTangHuPrompt, 0);
    if (IsLooker()) return 1;
    const int tile = m_thrown[3].nTile;
    const int index = FindHandTile(3, tile);
    if (index < 0 || !HasCaughtTile(3)) return 1;
    const int result = SendThrowTileEx(tile, declare ? 3 : 2);
    if (result == mjwire::GRC_SEND_FAILED) return 0;
    if (result == mjwire::GRC_THROW_REFUSED) {
        ShowMessageBox("玩家游戏数据异常,服务器已尝试修复该错误，请点击确定继续游戏!", 0, 5000,
                       -1000, -1000, 100, 80, 0, 0, 0);
        return 0;
    }
    AppendOwnThrown(tile);
    ApplyOwnThrow(index, tile, true);
    PlayTrace::Snapshot(this);
    return 1;
}

void CMJGameEx::OnClockTimeout() {
    ClockTimeout(true);
    PlayTrace::Snapshot(this);
}

// ---- The gang choice ----

// The gang is carried out: the tail tiles offered, the clock gives the claim time.
void CMJGameEx::EnterGangChoice() {
    TileRecord& caught = m_hands[3][0];
    m_clock.soundOn = 0;
    SetClockSeconds(ClaimSeconds(this));
    ClearHandMarks();
    caught.bUsed = 0;
    BindHandTiles(3);
    SetOperationButton(CLAIM_OPTION_GANG, 0);
    OpenGangChoice();
    PlayTrace::Snapshot(this);
}

void CMJGameEx::OpenGangChoice() {
    SetInputState(INPUT_GANG_CHOICE);
    if (m_pGangChoicePanel) {
        RECT r{};
        GetThrownTileRect(3, &r);
        MoveObject(m_pGangChoicePanel, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        KeepInView(m_pGangChoicePanel, {});
        ShowObject(m_pGangChoicePanel, 1);
    }
}

void CMJGameEx::CloseGangChoice(int claimBits) {
    if (MarkSelectableTiles() == 0) {
        BeforeFindSelfGang();
        FindSelfGang();
        SetSelfHuOption(claimBits);
    }
    if (m_pGangChoicePanel) ShowObject(m_pGangChoicePanel, 0);
    SetInputState(INPUT_NONE);
}

bool CMJGameEx::IsOwnGangChoiceStored() {
    CMJGameData* data = GetGameData();
    if (IsLooker() || !data || data->GetTurnChair() != OwnChair() || HasCaughtTile(3)) return false;
    // The seat on turn must act after a gang, and no claim or robbing window is open.
    const auto status = static_cast<std::uint32_t>(data->GetStatus());
    const std::uint32_t open =
        rules::ST_CLAIMS_OPEN | rules::ST_MING_GANG_ANNOUNCED | rules::ST_PENG_GANG_ANNOUNCED;
    if (!(status & rules::ST_MUST_ACT) || !(status & rules::ST_AFTER_GANG) || (status & open))
        return false;
    return m_anGangChoiceTiles[0] >= 0 || m_anGangChoiceTiles[1] >= 0;
}

int CMJGameEx::DoGang() {
    if (IsLooker()) return 0;
    int body[16] = {};
    int reply[8] = {};
    const int result = SendDoGang2(body, reply);
    if (result == mjwire::GRC_PENDING) {
        m_bClaimPending = 1;
        m_clock.inputState = INPUT_GANG;
        BindHandTiles(3);
        return 0;
    }
    // Only a gang the server carried out is placed.
    if (result != GRC_OK) return 0;
    const int from = PositionFromChair(m_claims[CLAIM_OPTION_GANG].chair);
    if (from >= 0 && from < MJ_POSITIONS) {
        m_thrown[from].bUsed = 0;
        BindThrownTile(from);
    }
    body[10] = reply[1];
    QE_MoveClockHand(m_clock.target, 6);
    PlaceGang(3, body);
    EnterGangChoice();
    return 1;
}

int CMJGameEx::DoSelfGang(int tile) {
    if (IsLooker()) return 0;
    CWaitCursor wait;
    int body[16] = {};
    int reply[8] = {};
    const int result = SendDoSelfGangCode(tile, body, reply);
    if (result != GRC_OK) {
        // Not sent or refused: the choosing mode ends.
        OnGang();
        return 0;
    }
    body[10] = reply[1];
    PlaceSelfGang(3, body);
    EnterGangChoice();
    return 1;
}

int CMJGameEx::DoAnnouncedGang(int tile) {
    if (IsLooker()) return 0;
    ClaimOption& gang = m_claims[CLAIM_OPTION_GANG];
    gang.tile = tile;
    gang.chair = OwnChair();
    int others[4] = {-1, -1, -1, -1};
    GetOtherFaceTileIds(tile, others);
    int reply12[12] = {};
    if (!m_bClaimPending && !SendGang2(others, reply12)) return 0;
    int body[16] = {};
    int reply[8] = {};
    const int result = SendDoAnnouncedGang2(others, body, reply);
    if (result == mjwire::GRC_PENDING) {
        // Another player may rob the gang.
        SetClockSeconds(ClaimSeconds(this));
        m_bClaimPending = 1;
        m_clock.inputState = INPUT_GANG;
        BindHandTiles(3);
        return 0;
    }
    if (result != GRC_OK) return 0;
    body[10] = reply[1];
    PlaceAnnouncedGang(3, body);
    EnterGangChoice();
    return 1;
}

void CMJGameEx::TakeGangTile(int which) {
    if (IsLooker() || GetInputState() != INPUT_GANG_CHOICE) return;
    const int tile = m_anGangChoiceTiles[which];
    if (tile < 0) return;
    int reply[9] = {};
    if (SendGangTakeTile(tile, reply) != GRC_OK) return;
    const int taken = reply[4];
    if (!AcceptOwnTile(taken, "the tail tile reply")) return;
    PlaySound(29013, 0x11);
    TileRecord& caught = m_hands[3][0];
    caught.nTile = taken;
    caught.bUsed = 1;
    caught.bStanding = 1;
    caught.nFace = 1;
    caught.nDirection = OppositePosition(3);
    UpdateGangChoiceTiles(reply[6], reply[7], reply[8]);
    CloseGangChoice(reply[5]);
    m_clock.soundOn = 1;
    SetClockSeconds(TurnSeconds(this));
    BindHandTiles(3);
    PlayTrace::Snapshot(this);
}

void CMJGameEx::OnGangTakeTile(const void* body, int length) {
    mjwire::GangTakeReply take;
    if (!Read(body, length, &take)) return;
    const int p = PositionFromChair(take.header.chair);
    if (p < 0 || p >= MJ_POSITIONS) return;
    // A tail tile the server took for the own seat must be one the hand can take.
    const bool own = p == 3 && !IsLooker();
    if (own && !AcceptOwnTile(take.tile, "a tail tile taken for the own seat")) return;
    PlaySound(29013, 0x11);
    TileRecord& caught = m_hands[p][0];
    caught.bUsed = 1;
    caught.bStanding = 1;
    if (IsHandKnown(p) || own) {
        caught.nTile = take.tile;
        caught.nFace = 1;
    }
    m_clock.soundOn = 1;
    SetClockSeconds(TurnSeconds(this));
    UpdateGangChoiceTiles(take.tailTaken, take.offered[0], take.offered[1]);
    // The server took the tile for the own seat that chose too late: the choice is over, the
    // tile is the player's to throw.
    const bool lateOwnChoice = own && GetInputState() == INPUT_GANG_CHOICE;
    if (lateOwnChoice) {
        caught.nDirection = OppositePosition(3);
        CloseGangChoice(take.claimBits);
    }
    BindHandTiles(p);
    if (lateOwnChoice) PlayTrace::Snapshot(this);
    CMJGameApp* app = CMJGameApp::Get();
    if (!app) return;
    const CString name = app->GetHandChairName(take.header.chair);
    char line[192];
    std::snprintf(line, sizeof line, "<c=%d>%s<c=%d>杠走了<c=%d>%s\r\n", 255,
                  static_cast<const char*>(name), 16711680, 4566834,
                  TileName(rules::GetTileShape(take.tile, GetGameFlags())));
    CGameApp::AddChatText(line);
}

void CMJGameEx::OnGangDone(int id, const void* body, int length) {
    mjwire::ClaimBody claim;
    if (!Read(body, length, &claim)) return;
    const int p = PositionFromChair(claim.header.chair);
    if (p < 0 || p >= MJ_POSITIONS) return;
    int words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = rules::GetInt32(static_cast<const std::uint8_t*>(body) + 4 * i);
    if (id == mjwire::GN_GANG_DONE) {
        PlaceGang(p, words);
        const int from = PositionFromChair(claim.chair);
        if (from >= 0 && from < MJ_POSITIONS) {
            m_thrown[from].bUsed = 0;
            BindThrownTile(from);
        }
    } else if (id == mjwire::GN_ANNOUNCED_GANG_DONE) {
        PlaceAnnouncedGang(p, words);
    } else {
        PlayVoice(p, GetActionVoice(3));
        PlaceSelfGang(p, words);
    }
    BindHandTiles(p);
    // No replacement tile: the ganger picks a tail tile within the claim time.
    m_clock.soundOn = 0;
    SetClockSeconds(ClaimSeconds(this));
    QE_MoveClockHand(m_clock.target, 2 * p);
    HideOperationButtons();
    PlayTrace::Snapshot(this);
}

void CMJGameEx::UpdateGangChoiceTiles(int tailCount, int tile1, int tile2) {
    CMJGameData* data = GetGameData();
    const int total = GetTotalTiles() < MJ_WALL_RECORDS ? GetTotalTiles() : MJ_WALL_RECORDS;
    const int start = data ? data->GetHeadStart() : 0;
    const int skip = data ? data->GetFaceUpIndex() : -1;
    int running = 0;
    int skipped = 0;
    // The count can step over the given one (a skipped place counts twice): the walk ends there
    // too, and never runs more than once round the wall.
    for (int i = 0; tailCount > 0 && running < tailCount && i < total; ++i) {
        const int index = rules::GetWallTailIndex(start, skip, total, &running, &skipped);
        if (index >= 0 && index < total) m_wall[index].bUsed = 0;
    }
    const int tiles[2] = {tile1, tile2};
    for (int i = 0; i < 2; ++i) {
        if (tiles[i] < 0) continue;
        const int index = rules::GetWallTailIndex(start, skip, total, &running, &skipped);
        if (index >= 0 && index < total) {
            m_wall[index].nFace = 1;
            m_wall[index].nTile = tiles[i];
        }
        if (i == 1) BindWall();
    }
    m_anGangChoiceTiles[0] = tile1;
    m_anGangChoiceTiles[1] = tile2;
    DrawGangChoiceFaces();
    if (m_pGangChoicePanel) m_pGangChoicePanel->Refresh();
    if (m_pInfoPlane) m_pInfoPlane->Refresh();
}

// The offered tail tiles' faces in the info box and on the two choice buttons.
void CMJGameEx::DrawGangChoiceFaces() {
    for (int i = 0; i < 2; ++i) {
        const int tile = m_anGangChoiceTiles[i];
        if (tile < 0) continue;
        ImageFrame frame{};
        GetImageFrame(&frame, m_pictures[PIC_LARGE_FACES], 0);
        frame.x = GetFaceImageIndex(tile) * m_nLargeWidth;
        frame.width = m_nLargeWidth;
        frame.height = m_nLargeHeight;
        // In the info box the faces stand side by side below the score label, centred at
        // x = (width + 1) * i + 30, y = 80 (whole within the plane, at either tile size).
        DrawCentred(m_pInfoPlane, (m_nLargeWidth + 1) * i + 30, 80, frame, m_nLargeWidth,
                    m_nLargeHeight);
        PlaneEntity* plane =
            m_apGangChoiceButtons[i] ? m_apGangChoiceButtons[i]->GetPlane() : nullptr;
        if (plane && plane->Canvas()) {
            plane->Clear();
            DrawCentred(plane, plane->Canvas()->width / 2, plane->Canvas()->height / 2, frame,
                        m_nLargeWidth, m_nLargeHeight);
            plane->Refresh();
        }
    }
}

void CMJGameEx::ShowScores() {
    const POINT label = GetScoreLabelPoint();
    ShowScoreLabel(label.x, label.y);
    DrawGangChoiceFaces();
}

POINT CMJGameEx::GetScoreLabelPoint() {
    // This game's label sits at the plane's top, leaving its lower part to the offered tiles.
    return POINT{40, 20};
}

void CMJGameEx::GetInfoPlaneParts(std::vector<RECT>* out) {
    CMJGame2::GetInfoPlaneParts(out);
    if (!out) return;
    // Both offered tiles' places (DrawGangChoiceFaces), whether or not a tile is offered now.
    const RECT plane = GetInfoPlaneRect();
    const int w = m_nLargeWidth, h = m_nLargeHeight;
    const int left = plane.left + 30 - w / 2, top = plane.top + 80 - h / 2;
    out->push_back(RECT{left, top, left + (w + 1) + w, top + h});
}

void CMJGameEx::UpdateWall() {
    CMJGameData* data = GetGameData();
    if (!data) return;
    const int total = GetTotalTiles() < MJ_WALL_RECORDS ? GetTotalTiles() : MJ_WALL_RECORDS;
    if (data->HasFaceUpTile()) {
        const int index = data->GetFaceUpIndex();
        if (index >= 0 && index < total) {
            m_wall[index].nFace = 1;
            m_wall[index].nTile = data->GetFaceUpTile();
        }
    }
    rules::GameRecord record{};
    const bool decoded = data->GetDecodedRecord(&record) != FALSE;
    UpdateGangChoiceTiles(data->GetTailTaken(), decoded ? record.tailTiles[0] : -1,
                          decoded ? record.tailTiles[1] : -1);
    const int start = data->GetHeadStart();
    const int next = data->GetNextHead();
    for (int k = 0; k < total; ++k) {
        const int index = ((start + k) % total + total) % total;
        if (index == next) break;
        m_wall[index].bUsed = 0;
    }
}

// ---- Discards, the ring panel, table events, the landlord, speech bubbles ----

void CMJGameEx::BindDiscards(int position) {
    CMJGame2::BindDiscards(position);
    if (position != 3) return;
    RECT r{};
    GetDiscardRect(3, &r);
    if (m_pDiscardHoverPlane)
        MoveObject(m_pDiscardHoverPlane, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    GetInfoBoxRect(&r);
    if (m_pTangCardsPanel)
        MoveObject(m_pTangCardsPanel, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void CMJGameEx::ShowTangCards() {
    PlaneEntity* panel = m_pTangCardsPanel;
    if (!panel || !panel->Canvas()) return;
    const int w = panel->Canvas()->width;
    const int h = panel->Canvas()->height;
    panel->Clear();
    DrawPicture(panel, m_nTangCardsImage, w, h);
    ShowObject(panel, 1);
    int tiles[12];
    int n = 0;
    while (n < 12 && m_anOwnThrown[n] != -1) {
        tiles[n] = m_anOwnThrown[n];
        ++n;
    }
    const std::uint32_t flags = GetGameFlags();
    std::stable_sort(tiles, tiles + n, [flags](int a, int b) {
        return rules::GetTileShape(a, flags) < rules::GetTileShape(b, flags);
    });
    const int tw = m_nLargeWidth, th = m_nLargeHeight;
    for (int i = 0; i < n; ++i) {
        ImageFrame frame{};
        GetImageFrame(&frame, m_pictures[PIC_LARGE_FACES], 0);
        frame.x = GetFaceImageIndex(tiles[i]) * tw;
        frame.width = tw;
        frame.height = th;
        DrawCentred(panel, (i % 7) * tw + 10 + (tw + 5) / 2, (i / 7) * th + 10 + (th + 10) / 2,
                    frame, tw, th);
    }
    bool melds = false;
    for (int i = 0; i < GetMaxSeatTiles() && i < MJ_HAND_RECORDS; ++i)
        melds = melds || (m_hands[3][i].bUsed == 1 && m_hands[3][i].bStanding == 0);
    if (melds) {
        const int size = h / 8;
        const int x = 6 * tw + 5;
        const int y = th + (th + 10) / 2;
        panel->SetTextRenderer(GetTextRenderer(), 1);
        panel->SetFont(size, 700, "隶书");
        panel->SetColor(0xff);
        panel->DrawText(x, y, "吃碰杠");
        panel->DrawRect(x - 5, y - 5, x + 3 * size + 5, y + size + 5, 0);
    }
    panel->Refresh();
}

void CMJGameEx::OnTableEvent(const void* body, int length) {
    mjwire::TableEventBody event;
    if (!Read(body, length, &event)) return;
    CMJGameApp* app = CMJGameApp::Get();
    if (!app) return;
    const CString name = app->GetHandChairName(event.header.chair);
    const char* n = name;
    char line[192] = {};
    switch (event.code) {
        case mjwire::TABLE_EVENT_PLAYER_BACK:
            std::snprintf(line, sizeof line, "<c=%d>[系统]<c=%d>%s重新回到了游戏!\r\n", 255,
                          4953725, n);
            break;
        case mjwire::TABLE_EVENT_PLAYER_LEFT:
            std::snprintf(line, sizeof line, "<c=%d>[系统]<c=%d>%s离开了游戏!\r\n", 255, 4953725,
                          n);
            break;
        case mjwire::TABLE_EVENT_FOLLOW_BANKER:
            PlaySound(29012, 0x11);
            std::snprintf(line, sizeof line, "<c=%d>闲家跟庄成功!\r\n", 255);
            break;
        case mjwire::TABLE_EVENT_LANDLORD_CAUGHT:
            PlaySound(29012, 0x11);
            std::snprintf(line, sizeof line, "<c=%d>地主<c=%d>%s<c=%d>被群众揪出来了!\r\n",
                          16711680, 255, n, 16711680);
            ShowLordPicture(PositionFromChair(event.header.chair));
            break;
        case mjwire::TABLE_EVENT_STAKES_DOUBLED:
            PlaySound(29107, 0x11);
            std::snprintf(line, sizeof line, "<c=%d>%s<c=%d>天闷杠了,本局的输赢翻倍!\r\n", 255, n,
                          16711680);
            break;
        default:
            return;
    }
    CGameApp::AddChatText(line);
}

void CMJGameEx::ShowLordPicture(int position) {
    if (position < 0 || position >= MJ_POSITIONS || !m_nLordImage) return;
    // The sequence owns its strip (a block of the resource manager) and frees it with itself.
    auto* strip = static_cast<FrameStrip*>(NewMemRes(sizeof(FrameStrip), nullptr, 0));
    if (!strip) return;
    *strip = FrameStrip{};
    BuildFrameStrip(strip, 4, m_nLordImage, 100, 100, 200);
    if (strip->frames && strip->frameCount == 4) strip->frames[3].duration = 1000;
    SumStripDuration(strip);
    const POINT at = GetSeatMarkPoint(position);
    SequenceEntity* lord = CreateSequence(2, at.x, at.y, strip, "地主");
    if (!lord) {
        if (strip->frames) GetResourceManager()->FreeMemRes(strip->frames);
        GetResourceManager()->FreeMemRes(strip);
        return;
    }
    lord->Play();
    lord->SetZ(kPanelZ);
    ShowObject(lord, 1);
}

POINT CMJGameEx::GetBubblePoint(int position) {
    static const POINT kOffsets[4] = {{25, 0}, {0, 0}, {25, 25}, {250, 0}};
    RECT r{};
    GetThrownTileRect(position, &r);
    const POINT offset = position >= 0 && position < MJ_POSITIONS ? kOffsets[position] : POINT{};
    return POINT{r.left + offset.x, r.top + offset.y};
}

void CMJGameEx::ShowSpeechBubble(const void* body, int length) {
    constexpr int kTextOffset = 48;
    if (!body || length <= kTextOffset) return;
    const auto* bytes = static_cast<const std::uint8_t*>(body);
    CGameApp* app = CGameApp::Get();
    if (!app || app->IsLookerId(rules::GetInt32(bytes))) return;
    // The line as it came, cut to the bubble's 63 bytes at a whole character: taking the reset
    // tags out only shortens it, so the bubble's text always ends inside its 64 bytes.
    char text[64] = {};
    std::string line(reinterpret_cast<const char*>(bytes + kTextOffset),
                     static_cast<std::size_t>(length - kTextOffset));
    line = line.substr(0, std::strlen(line.c_str()));
    if (line.find("<z=") != std::string::npos) return;
    if (GetSystemMetrics(SM_CXSCREEN) < 1024 || GetSystemMetrics(SM_CYSCREEN) < 768) return;
    GbkCopy(text, sizeof text, line.c_str());
    char stripped[64] = {};
    if (!CChatView::StripResetTags(text, stripped) || !stripped[0]) return;
    stripped[sizeof stripped - 1] = 0;
    const int p = PositionFromChair(rules::GetInt32(bytes + 12));
    if (p < 0 || p >= MJ_POSITIONS) return;
    if (CGameTableView* view = GetTableView()) {
        view->KillTimer(IDT_BUBBLE_FIRST + p);
        view->SetTimer(IDT_BUBBLE_FIRST + p, kBubbleSeconds * 1000, nullptr);
    }
    const POINT at = GetBubblePoint(p);
    PlaneEntity* textPlane = m_apBubbleText[p];
    if (textPlane) {
        textPlane->Clear();
        textPlane->SetTextRenderer(GetTextRenderer(), 1);
        textPlane->SetFont(16, 400, "宋体");
        textPlane->SetColor(0xffff);
        textPlane->DrawText(0, p <= 1 ? 40 : 15, stripped);
        MoveObject(textPlane, at.x, at.y);
        ShowObject(textPlane, 1);
    }
    if (m_apBubble[p]) {
        MoveObject(m_apBubble[p], at.x, at.y);
        ShowObject(m_apBubble[p], 1);
    }
}

// ---- Rebuilding and the events of this game's objects ----

void CMJGameEx::RebuildTable() {
    CMJGame2::RebuildTable();
    // Rebuilt while the own seat chooses its tail tile: the choice is open again.
    if (IsOwnGangChoiceStored()) {
        OpenGangChoice();
        BindHandTiles(3);
        PlayTrace::Snapshot(this);
    }
    CMJGameData* data = GetGameData();
    rules::GameRecord record{};
    const int own = OwnChair();
    if (!data || !data->GetDecodedRecord(&record) || own < 0 || own >= rules::kRecordChairs) return;
    for (int i = 0; i < 12; ++i)
        m_anOwnThrown[i] = record.recentOut[own][i];
    const int next = record.recentOutPos[own];
    m_nOwnThrownNext = next >= 0 && next < 12 ? next : 0;
}

std::uint32_t CMJGameEx::OnOtherControlEvent(EventRecord event) {
    switch (event.code) {
        case MJEV_GANG_CHOICE_LEFT:
        case MJEV_GANG_CHOICE_RIGHT:
            TakeGangTile(event.code == MJEV_GANG_CHOICE_LEFT ? 0 : 1);
            return 1;
        case MJEV_DISCARDS_ENTER:
            if (m_clock.shown && m_nAutoPlay < 3) {
                PlaySound(29013, 0x11);
                ShowTangCards();
            }
            return 1;
        case MJEV_DISCARDS_LEAVE:
            if (m_clock.shown && m_pTangCardsPanel) ShowObject(m_pTangCardsPanel, 0);
            return 1;
        case MJEV_TANGHU_YES:
        case MJEV_TANGHU_NO:
            return AnswerTangHu(event.code == MJEV_TANGHU_YES);
        default:
            return 1;
    }
}
