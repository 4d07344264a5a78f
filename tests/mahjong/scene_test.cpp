// The table scene on a screen in memory: its pictures and settings from the skin folders and
// the INI file, the tile pool and the tile controls, the routing of every game event code to
// its operation, the commands of the operation buttons and the seat arithmetic. A probe scene
// records the operations that other groups of the scene implement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/core/MouseManager.h"
#include "engine/render/ResourceManager.h"
#include "mahjong/wire/MahjongWire.h"
#include "rules/TileCodes.h"
#include "tests/engine/scene_support.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/mahjong/MahjongTestSupport.h"
#include "tests/mahjong/TableParts.h"

namespace {

// The scene with the operations of the other groups recorded (and the few it reads answered
// from the model, as those groups answer them).
class ProbeScene : public CMJGameEx {
public:
    std::vector<std::string> calls;
    int sendHuResult = GRC_OK;
    int flowers = 0;
    bool Called(const std::string& call) const {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    void Call(const std::string& call) { calls.push_back(call); }
    static std::string N(const char* name, int value) { return name + std::to_string(value); }

    int QE_GetPointTo() override { return m_clock.target; }
    int HasCaughtTile(int p) override { return m_hands[p][0].bUsed; }
    int GetInputState() override { return m_clock.inputState; }
    void SetInputState(int state) override {
        m_clock.inputState = state;
        Call(N("SetInputState", state));
    }
    const char* GetActionVoice(int action) override {
        static const char* kNames[] = {"peng0", "peng1", "gang0", "gang1", "gang0", "gang2",
                                       "gang0", "gang2", "chi0",  "chi1",  "hu0"};
        return action >= 0 && action <= 10 ? kNames[action] : "";
    }
    void PlayVoice(int p, const char* name) override { Call("voice" + std::to_string(p) + name); }
    void ShowOperationButtons(int enable) override { Call(N("ShowOperationButtons", enable)); }
    void SetOperationButton(int i, int e) override {
        Call("SetOperationButton" + std::to_string(i) + "," + std::to_string(e));
    }
    int SendPeng() override { return Call("SendPeng"), 1; }
    int DoPeng() override { return Call("DoPeng"), 1; }
    int SendGang(int*) override { return Call("SendGang"), 1; }
    int DoGang() override { return Call("DoGang"), 1; }
    void MarkGangTiles() override { Call("MarkGangTiles"); }
    void MarkChiTiles() override { Call("MarkChiTiles"); }
    void ClearHandMarks() override { Call("ClearHandMarks"); }
    void BindHandTiles(int p) override { Call(N("BindHandTiles", p)); }
    int SendChi() override { return Call("SendChi"), 1; }
    int SendHu() override { return Call("SendHu"), sendHuResult; }
    int SendHu2() override { return Call("SendHu2"), sendHuResult; }
    int SendPass() override { return Call("SendPass"), 1; }
    int ThrowTile(int i) override { return Call(N("ThrowTile", i)), 1; }
    int ReplaceFlower(int i) override { return Call(N("ReplaceFlower", i)), 1; }
    int DoChi() override { return Call("DoChi"), 1; }
    int DoSelfGang(int t) override { return Call(N("DoSelfGang", t)), 1; }
    int DoAnnouncedGang(int t) override { return Call(N("DoAnnouncedGang", t)), 1; }
    void AskKanpai() override { Call("AskKanpai"); }
    void ToggleMusic() override { Call("ToggleMusic"); }
    void NextSkin() override { Call("NextSkin"); }
    void SortHandCommand() override { Call("SortHandCommand"); }
    void ToggleAutoPlay() override { Call("ToggleAutoPlay"); }
    void TakeScreenshot() override { Call("TakeScreenshot"); }
    void OnStart() override { Call("OnStart"); }
    void DealHands() override { Call("DealHands"); }
    void PrepareOperations() override { Call("PrepareOperations"); }
    void StartClock() override { Call("StartClock"); }
    void ShowScores() override { Call("ShowScores"); }
    std::uint32_t QE_Moveing(int*) override { return Call("QE_Moveing"), 0; }
    void SlideSystemBarIn() override { Call("SlideSystemBarIn"); }
    void SlideSystemBarOut() override { Call("SlideSystemBarOut"); }
    void FlashJokerTile() override { Call("FlashJokerTile"); }
    void BindWall() override { Call("BindWall"); }
    void BindDiscards(int p) override { Call(N("BindDiscards", p)); }
    void BindFlowers(int p) override { Call(N("BindFlowers", p)); }
    void BindThrownTile(int p) override { Call(N("BindThrownTile", p)); }
    void ShowClock() override { Call("ShowClock"); }
    int CountFlowers(int) override { return flowers; }
    int MarkSelectableTiles() override { return Call("MarkSelectableTiles"), flowers; }
    void FindSelfGang() override { Call("FindSelfGang"); }
    void SetSelfHuOption(int bits) override { Call(N("SetSelfHuOption", bits)); }
    void PlayVoiceNumber(int p, int tile) override {
        Call("voice" + std::to_string(p) + "#" + std::to_string(tile));
    }
    void SortHand(TileRecord*, int first, int last) override {
        Call("SortHand" + std::to_string(first) + "," + std::to_string(last));
    }
    int GetLastHandIndex(int) override { return 13; }
    void DropDraggedTile(int target) override { Call(N("DropDraggedTile", target)); }
    void ResetOwnTilePositions() override { Call("ResetOwnTilePositions"); }
    int HitTestOwnColumn(int, int) override { return 4; }
    void GetHandRect(int p, RECT* out) override {
        static const RECT kAreas[4] = {
            {10, 100, 59, 526}, {200, 10, 626, 59}, {740, 100, 789, 526}, {16, 500, 784, 587}};
        if (p >= 0 && p < 4) *out = kAreas[p];
    }
    int CollectRaisedTiles(int* out) override {
        int n = 0;
        for (int i = 0; i < 14; ++i) {
            const TileRecord& r = m_hands[3][i];
            if (r.bStanding && r.bUsed && r.bRaised) out[n++] = r.nTile;
        }
        return n;
    }
    int GetOtherFaceTileIds(int tile, int* out) override {
        int n = 0;
        for (int k = 0; k < 4; ++k) {
            const int id = tile % 9 + (tile / 36) * 36 + 9 * k;
            if (id != tile) out[n++] = id;
        }
        return n;
    }
    int FindHandTile(int p, int tile) override {
        for (int i = 17; i >= 0; --i)
            if (m_hands[p][i].bUsed && m_hands[p][i].nTile == tile) return i;
        return -1;
    }
    int GetClockSeconds() override { return m_clock.seconds; }
    int SendCatchTileNoWait() override { return Call("SendCatchTileNoWait"), 1; }
    int SendThrowTileNoWait() override { return Call("SendThrowTileNoWait"), 1; }
    int PlaySound(int id, int flags) override {
        Call("sound" + std::to_string(id) + "," + std::to_string(flags));
        return 0;
    }
};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        mj_test::UseArt();
        ASSERT_TRUE(app.UseCommandLine(1001, 21299));
        SetEngineWindowCalls({nullptr, nullptr, [] { return true; }});
        scene.InitSettings();
        scene.Init();
        scene.InitScreen(&window.DC(), 800, 600);
    }
    void TearDown() override {
        scene.Cleanup();
        SetEngineWindowCalls({});
    }

    // An own standing tile in hand record `record`, shown by binding `index` through tile
    // control `control` (0: none).
    TileBinding* OwnTile(int record, int tile, int index, int control) {
        TileRecord& r = scene.m_hands[3][record];
        r = TileRecord{};
        r.nTile = tile;
        r.nFace = 1;
        r.nDirection = 1;
        r.bStanding = 1;
        r.bUsed = 1;
        r.nPosition = 3;
        r.nObject = index;
        r.nZ = 2800 - record;
        TileBinding& b = scene.m_bindings[index];
        if (!b.entity) b.entity = scene.CreateImage(2, 100, 540, 0, 0, 0, 54, 77, "tile", 0xff00ff);
        b.kind = TILE_KIND_HAND;
        b.position = 3;
        b.index = record;
        b.face = 1;
        b.direction = 1;
        b.tile = tile;
        b.disabled = 0;
        b.raised = 0;
        b.control = control;
        if (control) {
            if (!scene.m_tileControls[control]) scene.m_tileControls[control] = scene.NewControl();
            scene.BindControl(scene.m_tileControls[control], b.entity, 0);
            scene.SetTileControlEvents(&b);
        }
        return &b;
    }
    // An event of a tile control as the mouse manager raises it.
    std::uint32_t TileEvent(std::uint32_t code, int control) {
        MouseState state{};
        state.hoveredControl = scene.m_tileControls[control]->controlId;
        return scene.OnGameEvent(EventRecord{code, &state, 0});
    }
    std::uint32_t ClickCode(int control) {
        EventRecord* e = scene.m_tileControls[control]->GetEvent(CE_CLICK);
        return e ? e->code : 0;
    }

    mj_test::TestGameApp app;
    ProbeScene scene;
    MemoryWindow window{800, 600};
};

// ---- Seat arithmetic ----

TEST_F(SceneTest, SeatArithmeticOfFourAndThreePlayers) {
    // Own chair 0 at four players: next chair 1 left, opposite 2 top, previous 3 right.
    EXPECT_EQ(scene.PositionFromChair(0), 3);
    EXPECT_EQ(scene.PositionFromChair(1), 0);
    EXPECT_EQ(scene.PositionFromChair(2), 1);
    EXPECT_EQ(scene.PositionFromChair(3), 2);
    EXPECT_EQ(scene.PositionFromChair(-1), -1);
    EXPECT_EQ(scene.PositionFromChair(9), -1);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(scene.PositionFromChair(scene.ChairFromPosition(p)), p);
    EXPECT_EQ(scene.ChairFromPosition(7), -1);
    EXPECT_EQ(scene.PrevChair(0), 3);
    EXPECT_EQ(scene.NextChair(3), 0);
    EXPECT_EQ(scene.OppositeChair(3), 1);
    EXPECT_EQ(scene.NextPosition(3), 0);
    EXPECT_EQ(scene.PrevPosition(0), 3);
    int a = 0, b = 0;
    scene.GetSideChairs(2, a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    scene.GetOtherPositions(0, a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    scene.SetPlayerCount(3);
    EXPECT_EQ(scene.NextPosition(0), 2);
    EXPECT_EQ(scene.PrevPosition(2), 0);
    EXPECT_EQ(scene.PositionFromChair(2), 2);
    scene.GetOtherPositions(0, a, b);  // at three players position 1 stays empty
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    scene.GetOtherPositions(2, a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    scene.GetSideChairs(0, a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    scene.SetPlayerCount(5);
    scene.GetSideChairs(0, a, b);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);
}

TEST_F(SceneTest, ThisGamesConstantsAndRuleWrappers) {
    EXPECT_EQ(scene.GetGameFlags(), 0x90002000u);
    EXPECT_EQ(scene.GetTotalTiles(), 136);
    EXPECT_EQ(scene.GetFlowerCount(), 8);
    EXPECT_EQ(scene.GetMaxSeatTiles(), 18);
    EXPECT_EQ(scene.GetHandTiles(), 14);
    EXPECT_EQ(scene.HasJokers(), 1);
    EXPECT_EQ(scene.GetViewMode(), 2);
    // Two of a face in the hand: peng, no chi of an honour, no gang.
    int hand[32];
    std::fill(hand, hand + 32, -1);
    hand[0] = 108;  // east wind
    hand[1] = 115;  // east wind
    int out[32];
    EXPECT_EQ(scene.CanPeng(hand, 122, out), 1);
    EXPECT_EQ(scene.CanMingGang(hand, 122, out), 0);
    EXPECT_EQ(scene.CanChi(hand, 122, out), 0);
    EXPECT_EQ(scene.IsFlowerTile(108), 0);
    EXPECT_EQ(scene.IsJokerTile(108), 0);
}

// ---- Commands ----

TEST_F(SceneTest, PengGangChiHuAndPassCommands) {
    scene.OnPeng();
    EXPECT_EQ(scene.calls, (std::vector<std::string>{"voice3peng0", "ShowOperationButtons0",
                                                     "SendPeng", "DoPeng"}));
    // A gang on another player's discard.
    scene.calls.clear();
    scene.OnGang();
    EXPECT_EQ(scene.calls, (std::vector<std::string>{"voice3gang0", "ShowOperationButtons0",
                                                     "SendGang", "DoGang"}));
    // A gang from the own hand: the choice starts.
    scene.m_clock.target = 6;
    scene.m_hands[3][0].bUsed = 1;
    scene.calls.clear();
    scene.OnGang();
    EXPECT_EQ(scene.calls, (std::vector<std::string>{"voice3gang0", "MarkGangTiles",
                                                     "BindHandTiles3", "SetInputState2"}));
    // Chi at the own seat, then cancelled.
    scene.m_hands[3][0].bUsed = 0;
    scene.m_clock.inputState = 0;
    scene.calls.clear();
    scene.OnChi();
    EXPECT_EQ(scene.calls, (std::vector<std::string>{
                               "voice3chi0", "SetOperationButton2,0", "SetOperationButton5,0",
                               "SendChi", "MarkChiTiles", "BindHandTiles3", "SetInputState3"}));
    scene.calls.clear();
    scene.OnPass();
    EXPECT_EQ(scene.calls, (std::vector<std::string>{"ShowOperationButtons0", "SendPass"}));
    // A chi only while the clock points at the own seat.
    scene.m_clock.target = 2;
    scene.calls.clear();
    scene.OnChi();
    EXPECT_TRUE(scene.calls.empty());
}

TEST_F(SceneTest, HuOnlyWhenOfferedAndWaitingWhenPending) {
    EXPECT_EQ(scene.DoHu(), 0);
    EXPECT_FALSE(scene.Called("SendHu") || scene.Called("SendHu2"));
    scene.m_claims[CLAIM_OPTION_HU].enabled = 1;
    scene.m_hands[3][0].bUsed = 1;
    EXPECT_EQ(scene.DoHu(), 1);
    EXPECT_TRUE(scene.Called("SendHu"));
    scene.m_hands[3][0].bUsed = 0;
    scene.sendHuResult = mjwire::GRC_PENDING;
    EXPECT_EQ(scene.DoHu(), 0);
    EXPECT_TRUE(scene.Called("SendHu2"));
    EXPECT_EQ(scene.m_bClaimPending, 1);
    EXPECT_EQ(scene.m_clock.inputState, INPUT_HU_WAIT);
    // Not delivered, or not sent: no success.
    for (int result : {0, mjwire::GRC_SEND_FAILED}) {
        scene.sendHuResult = result;
        EXPECT_EQ(scene.DoHu(), 0) << result;
    }
}

TEST_F(SceneTest, ALookerCannotAct) {
    ASSERT_TRUE(app.UseCommandLine(1005, 21299, true));
    scene.m_claims[CLAIM_OPTION_HU].enabled = 1;
    scene.OnPeng();
    scene.OnGang();
    scene.OnChi();
    scene.OnPass();
    EXPECT_EQ(scene.DoHu(), 0);
    EXPECT_TRUE(scene.calls.empty());
}

// ---- Routing of the game event codes ----

TEST_F(SceneTest, EveryBarCodeReachesItsCommandAndEndsAutoPlay) {
    const struct {
        std::uint32_t code;
        const char* call;
    } cases[] = {
        {210023, "OnStart"},        {210024, "AskKanpai"},      {210029, "SendPass"},
        {210030, "ToggleMusic"},    {210031, "NextSkin"},       {210032, "SortHandCommand"},
        {210033, "ToggleAutoPlay"}, {210034, "ToggleAutoPlay"}, {210035, "ToggleAutoPlay"},
        {210037, "TakeScreenshot"}, {210026, "DoPeng"},         {210027, "DoGang"},
    };
    for (const auto& c : cases) {
        scene.calls.clear();
        scene.m_nAutoPlay = 2;
        EXPECT_EQ(scene.OnGameEvent(EventRecord{c.code, nullptr, 0}), 1u) << c.code;
        EXPECT_TRUE(scene.Called(c.call)) << c.code;
        EXPECT_EQ(scene.m_nAutoPlay, 0) << c.code;
    }
    // The pointer entering an enabled button keeps auto-play.
    scene.m_nAutoPlay = 3;
    scene.calls.clear();
    EXPECT_EQ(scene.OnGameEvent(EventRecord{210036, nullptr, 0}), 1u);
    EXPECT_TRUE(scene.Called("sound29011,1"));
    EXPECT_EQ(scene.m_nAutoPlay, 3);
}

TEST_F(SceneTest, DealAndAnimationCodesReachTheirOperations) {
    auto post = [this](std::uint32_t code, void* param = nullptr) {
        scene.calls.clear();
        return scene.OnGameEvent(EventRecord{code, param, 0});
    };
    // The steps of the deal carry the position and the hand they deal (the one played now).
    std::vector<void*> steps;
    auto step = [&](std::uint32_t code, int position) {
        steps.push_back(scene.NewDealStep(position));
        return post(code, steps.back());
    };
    EXPECT_EQ(step(210002, -1), 1u);
    EXPECT_TRUE(scene.Called("DealHands"));
    EXPECT_EQ(step(210003, 2), 1u);
    EXPECT_EQ(scene.calls, (std::vector<std::string>{"sound29103,1", "BindHandTiles2"}));
    scene.flowers = 1;
    EXPECT_EQ(step(210005, 0), 1u);
    EXPECT_EQ(scene.calls, (std::vector<std::string>{"BindFlowers0", "sound29103,5"}));
    EXPECT_EQ(step(210006, -1), 1u);
    EXPECT_EQ(scene.calls,
              (std::vector<std::string>{
                  "SortHandCommand", "PrepareOperations", "StartClock",    "ShowScores",
                  "BindWall",        "BindHandTiles3",    "BindDiscards3", "BindFlowers3",
                  "BindThrownTile3", "BindHandTiles0",    "BindDiscards0", "BindFlowers0",
                  "BindThrownTile0", "BindHandTiles1",    "BindDiscards1", "BindFlowers1",
                  "BindThrownTile1", "BindHandTiles2",    "BindDiscards2", "BindFlowers2",
                  "BindThrownTile2", "ShowClock"}));
    // A step of a hand the scene has let go since (its result came, or a new hand or a rebuilt
    // table replaced it), or one that names no hand, goes nowhere: the clock of an ended hand
    // does not start.
    steps.push_back(scene.NewDealStep(-1));
    scene.ClearPlaying();
    for (std::uint32_t code : {210002u, 210004u, 210006u}) {
        EXPECT_EQ(post(code, steps.back()), 1u);
        EXPECT_TRUE(scene.calls.empty()) << code;
        EXPECT_EQ(post(code), 1u);
        EXPECT_TRUE(scene.calls.empty()) << code;
    }
    for (void* p : steps)
        FreeEventParam(p);
    // The parameter of these four stays with its sender.
    int clockSteps[10] = {3, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(post(210040, clockSteps), 0u);
    EXPECT_TRUE(scene.Called("QE_Moveing"));
    EXPECT_EQ(post(210053, const_cast<char*>("音乐")), 0u);
    EXPECT_EQ(post(210054), 0u);
    EXPECT_EQ(post(210060), 0u);
    EXPECT_TRUE(scene.Called("BindHandTiles3"));
    scene.m_thrown[3].nTile = 77;
    EXPECT_EQ(post(210057), 1u);
    EXPECT_EQ(scene.calls,
              (std::vector<std::string>{"BindThrownTile3", "voice3#77", "BindHandTiles3"}));
    EXPECT_EQ(post(210056), 1u);
    EXPECT_EQ(scene.calls, (std::vector<std::string>{"BindHandTiles3"}));
    scene.m_hands[3][0].bUsed = 1;
    EXPECT_EQ(post(210058), 1u);
    EXPECT_EQ(scene.calls, (std::vector<std::string>{"SortHand0,13", "BindHandTiles3"}));
    EXPECT_EQ(post(210059), 1u);
    EXPECT_EQ(scene.calls, (std::vector<std::string>{"BindHandTiles3"}));
    // Codes of the range without a handler do nothing; codes outside it reach this game's
    // handler.
    EXPECT_EQ(post(210009), 1u);
    EXPECT_EQ(post(210044), 1u);
    EXPECT_EQ(post(210067), 1u);
    EXPECT_TRUE(scene.calls.empty());
}

// The replacement tile after an own flower: taken into the caught place, its wall place
// emptied; a block naming a tile or wall place outside the table changes nothing.
TEST_F(SceneTest, AReplacementTileIsTakenAndABadOneIgnored) {
    auto block = [](int tile, int place, int bits) {
        auto* words = static_cast<std::int32_t*>(NewEventParam(32));
        std::memset(words, 0, 32);
        words[1] = tile;
        words[2] = place;
        words[3] = bits;
        return words;
    };
    scene.m_wall[20].bUsed = 1;
    std::int32_t* good = block(57, 20, rules::CLAIM_HU);
    EXPECT_EQ(scene.OnGameEvent(EventRecord{210008, good, 0}), 1u);
    FreeEventParam(good);
    EXPECT_EQ(scene.m_hands[3][0].nTile, 57);
    EXPECT_EQ(scene.m_hands[3][0].bUsed, 1);
    EXPECT_EQ(scene.m_hands[3][0].bStanding, 1);
    EXPECT_EQ(scene.m_wall[20].bUsed, 0);
    EXPECT_EQ(scene.calls,
              (std::vector<std::string>{"BindWall", "MarkSelectableTiles", "FindSelfGang",
                                        "SetSelfHuOption8", "BindHandTiles3"}));
    for (auto [tile, place] : {std::pair{152, 20}, {-4, 20}, {57, 136}, {57, -1}}) {
        scene.calls.clear();
        scene.m_hands[3][0] = TileRecord{};
        std::int32_t* bad = block(tile, place, 0);
        EXPECT_EQ(scene.OnGameEvent(EventRecord{210008, bad, 0}), 1u);
        FreeEventParam(bad);
        EXPECT_EQ(scene.m_hands[3][0].bUsed, 0) << tile << "," << place;
        EXPECT_TRUE(scene.calls.empty()) << tile << "," << place;
    }
    EXPECT_EQ(scene.OnGameEvent(EventRecord{210007, nullptr, 0}), 1u);
    auto* tooShort = static_cast<std::int32_t*>(NewEventParam(8));
    EXPECT_EQ(scene.OnGameEvent(EventRecord{210007, tooShort, 0}), 1u);
    FreeEventParam(tooShort);
    EXPECT_TRUE(scene.calls.empty());
}

// ---- Tile controls ----

TEST_F(SceneTest, ClickEventsFollowTheClockAndTheInputState) {
    TileBinding* b = OwnTile(3, 40, 5, 1);
    const struct {
        int target;
        int state;
        int caught;
        std::uint32_t click;
    } cases[] = {
        {2, INPUT_NONE, 1, 0},           {6, INPUT_NONE, 1, 210018}, {6, INPUT_CHI, 0, 210017},
        {6, INPUT_PENG_WAIT, 0, 210015}, {6, INPUT_GANG, 1, 210016}, {6, INPUT_HU_WAIT, 1, 0},
        {6, INPUT_GANG_CHOICE, 1, 0},
    };
    for (const auto& c : cases) {
        scene.m_clock.target = c.target;
        scene.m_clock.inputState = c.state;
        scene.m_hands[3][0].bUsed = c.caught;
        scene.SetTileControlEvents(b);
        EXPECT_EQ(ClickCode(1), c.click) << c.target << "," << c.state;
    }
    ControlRecord* control = scene.m_tileControls[1];
    EXPECT_EQ(control->userData, b);
    EXPECT_EQ(control->GetEvent(CE_ENTER)->code, 210013u);
    EXPECT_EQ(control->GetEvent(CE_RBUTTONDOWN)->code, 210019u);
    EXPECT_EQ(control->GetEvent(CE_RDRAG)->code, 210020u);
    EXPECT_EQ(control->GetEvent(CE_RBUTTONUP)->code, 210021u);
    // State 0 without a caught tile leaves the click as it was.
    scene.m_clock.inputState = INPUT_CHI;
    scene.SetTileControlEvents(b);
    scene.m_clock.inputState = INPUT_NONE;
    scene.m_hands[3][0].bUsed = 0;
    scene.SetTileControlEvents(b);
    EXPECT_EQ(ClickCode(1), 210017u);
}

TEST_F(SceneTest, ALookersTilesOnlyHighlight) {
    ASSERT_TRUE(app.UseCommandLine(1005, 21299, true));
    OwnTile(2, 40, 5, 1);
    ControlRecord* control = scene.m_tileControls[1];
    EXPECT_EQ(control->GetEvent(CE_ENTER)->code, 210011u);
    EXPECT_EQ(control->GetEvent(CE_LEAVE)->code, 210012u);
    EXPECT_EQ(control->GetEvent(CE_CLICK), nullptr);
    EXPECT_EQ(TileEvent(210011, 1), 1u);
    EXPECT_DOUBLE_EQ(scene.m_bindings[5].entity->GetAlpha(), 0.8);
    EXPECT_TRUE(scene.Called("sound29100,17"));
    EXPECT_EQ(TileEvent(210012, 1), 1u);
    EXPECT_DOUBLE_EQ(scene.m_bindings[5].entity->GetAlpha(), 1.0);
}

TEST_F(SceneTest, TileControlCodesReachTheirHandlers) {
    scene.m_clock.target = 6;
    scene.m_hands[3][0].bUsed = 1;
    scene.m_hands[3][0].bStanding = 1;
    scene.m_hands[3][0].nTile = 99;
    OwnTile(4, 40, 5, 1);
    OwnTile(5, 137, 6, 2);  // a flower
    // Hovering raises the tile by 10 pixels, leaving lowers it.
    EXPECT_EQ(TileEvent(210013, 1), 1u);
    EXPECT_EQ(scene.m_bindings[5].entity->GetY(), scene.GetRaisedTileY());
    EXPECT_EQ(TileEvent(210014, 1), 1u);
    EXPECT_EQ(scene.m_bindings[5].entity->GetY(), scene.GetRaisedTileY() + 10);
    // A click in state 0 throws, or replaces a flower, and ends auto-play.
    scene.m_nAutoPlay = 2;
    scene.calls.clear();
    EXPECT_EQ(TileEvent(210018, 1), 1u);
    EXPECT_TRUE(scene.Called("ThrowTile4"));
    EXPECT_EQ(scene.m_nAutoPlay, 0);
    EXPECT_EQ(TileEvent(210018, 2), 1u);
    EXPECT_TRUE(scene.Called("ReplaceFlower5"));
    // A disabled tile is not thrown.
    scene.calls.clear();
    scene.m_hands[3][4].bDisabled = 1;
    EXPECT_EQ(TileEvent(210018, 1), 1u);
    EXPECT_TRUE(scene.calls.empty());
    scene.m_hands[3][4].bDisabled = 0;
    // State 1 does nothing.
    EXPECT_EQ(TileEvent(210015, 1), 1u);
    EXPECT_TRUE(scene.calls.empty());
    // An event without a mouse state, or of a control without an entity, is ignored.
    EXPECT_EQ(scene.OnGameEvent(EventRecord{210018, nullptr, 0}), 1u);
    scene.m_tileControls[3] = scene.NewControl();
    EXPECT_EQ(TileEvent(210018, 3), 1u);
    EXPECT_TRUE(scene.calls.empty());
}

TEST_F(SceneTest, ChiAndGangChoicesByRaisedTiles) {
    scene.m_clock.target = 6;
    OwnTile(1, 40, 5, 1);  // five of bamboo
    OwnTile(2, 41, 6, 2);
    // Chi: the second raised tile carries the chi out.
    EXPECT_EQ(TileEvent(210017, 1), 1u);
    EXPECT_EQ(scene.m_hands[3][1].bRaised, 1);
    EXPECT_EQ(scene.m_bindings[5].raised, 1);
    EXPECT_EQ(scene.m_bindings[5].entity->GetY(), scene.GetRaisedTileY());
    EXPECT_FALSE(scene.Called("DoChi"));
    EXPECT_EQ(TileEvent(210017, 2), 1u);
    EXPECT_TRUE(scene.Called("DoChi"));
    // Lowering again.
    EXPECT_EQ(TileEvent(210017, 2), 1u);
    EXPECT_EQ(scene.m_hands[3][2].bRaised, 0);
    EXPECT_EQ(scene.m_bindings[6].entity->GetY(), scene.GetLoweredTileY());
    EXPECT_EQ(TileEvent(210017, 1), 1u);
    // Gang: one raised tile; its face's other tile held concealed or in a peng decides.
    OwnTile(3, 49, 7, 3);  // another five of bamboo, concealed
    scene.calls.clear();
    EXPECT_EQ(TileEvent(210016, 1), 1u);
    EXPECT_TRUE(scene.Called("DoSelfGang40"));
    EXPECT_EQ(TileEvent(210016, 1), 1u);  // lowered again
    scene.m_hands[3][3].nMeld = MELD_PENG;
    scene.m_hands[3][3].bStanding = 0;
    scene.calls.clear();
    EXPECT_EQ(TileEvent(210016, 1), 1u);
    EXPECT_TRUE(scene.Called("DoAnnouncedGang40"));
}

TEST_F(SceneTest, RightButtonDragMovesAnOwnTile) {
    OwnTile(4, 40, 5, 1);
    OwnTile(6, 44, 7, 2);
    EXPECT_EQ(TileEvent(210019, 1), 1u);
    EXPECT_EQ(scene.m_drag.dragging, 1);
    EXPECT_EQ(scene.m_drag.record, 4);
    EXPECT_EQ(scene.m_drag.binding, 5);
    EXPECT_EQ(scene.m_bindings[5].entity->GetZ(), 2900);
    // A drag that reaches another tile's control ends the drag and puts the tiles back.
    EXPECT_EQ(TileEvent(210020, 2), 1u);
    EXPECT_TRUE(scene.Called("ResetOwnTilePositions"));
    EXPECT_EQ(scene.m_drag.dragging, 0);
    EXPECT_EQ(scene.m_drag.dropped, 1);
    // A drop puts the tile where it lies (the column under it).
    EXPECT_EQ(TileEvent(210019, 1), 1u);
    EXPECT_EQ(TileEvent(210021, 1), 1u);
    EXPECT_TRUE(scene.Called("DropDraggedTile4"));
    EXPECT_EQ(scene.m_bindings[5].entity->GetZ(), scene.m_hands[3][4].nZ);
    // No drag outside state 0 or on a disabled tile.
    scene.m_clock.inputState = INPUT_CHI;
    EXPECT_EQ(TileEvent(210019, 1), 1u);
    EXPECT_EQ(scene.m_drag.dragging, 0);
}

// ---- The pool ----

TEST_F(SceneTest, BindingsAreTakenInOrderAndReleasedWithTheirControls) {
    for (int i = 1; i < MJ_BINDINGS; ++i)
        scene.m_bindings[i].kind = i == 7 ? 0 : TILE_KIND_WALL;
    EXPECT_EQ(scene.AllocBinding(), 7);
    scene.m_bindings[7].kind = TILE_KIND_WALL;
    EXPECT_EQ(scene.AllocBinding(), 0);
    for (TileBinding& b : scene.m_bindings)
        b.kind = 0;
    // Controls: free while they have no bound entity.
    EXPECT_EQ(scene.AllocTileControl(), 0);
    TileBinding* b = OwnTile(2, 40, 9, 2);
    scene.m_tileControls[1] = scene.NewControl();
    scene.m_tileControls[3] = scene.NewControl();
    EXPECT_EQ(scene.AllocTileControl(), 1);
    ControlRecord* control = scene.m_tileControls[2];
    ASSERT_NE(control->entity, nullptr);
    scene.ReleaseRecordBinding(&scene.m_hands[3][2]);
    EXPECT_EQ(scene.m_hands[3][2].nObject, 0);
    EXPECT_EQ(b->kind, 0);
    EXPECT_EQ(b->tile, TILE_UNKNOWN);
    EXPECT_EQ(b->control, 0);
    EXPECT_FALSE(b->entity->IsVisible());
    EXPECT_DOUBLE_EQ(b->entity->GetAlpha(), 1.0);
    EXPECT_EQ(control->entity, nullptr);
    EXPECT_EQ(control->userData, nullptr);
    EXPECT_EQ(scene.GetTileRecord(TILE_KIND_WALL, 9, 167), &scene.m_wall[167]);
    EXPECT_EQ(scene.GetTileRecord(TILE_KIND_WALL, 0, 168), nullptr);
    EXPECT_EQ(scene.GetTileRecord(TILE_KIND_DISCARD, 4, 0), nullptr);
    EXPECT_EQ(scene.GetTileRecord(TILE_KIND_THROWN, 2, 0), &scene.m_thrown[2]);
    EXPECT_EQ(scene.GetTileRecord(7, 0, 0), nullptr);
}

// A tile control serves one tile: a control that a binding holds is not handed out again even
// when its entity is gone, and releasing a binding that no longer owns its control leaves the
// control with the tile it serves.
TEST_F(SceneTest, ATileControlIsNeverPooledTwice) {
    scene.m_tileControls[1] = scene.NewControl();
    scene.m_tileControls[2] = scene.NewControl();
    TileBinding* served = OwnTile(2, 40, 9, 1);
    TileBinding* stale = OwnTile(3, 44, 10, 0);
    stale->control = 1;  // a binding left holding the index of another tile's control
    scene.m_tileControls[1]->entity = nullptr;  // an unbound entity does not free it
    EXPECT_EQ(scene.AllocTileControl(), 2);
    scene.m_tileControls[1]->entity = served->entity;
    scene.ReleaseBinding(&scene.m_hands[3][3], stale);
    EXPECT_EQ(stale->control, 0);
    EXPECT_EQ(scene.m_tileControls[1]->userData, served);
    EXPECT_EQ(served->control, 1);
}

TEST_F(SceneTest, ValidationReleasesTheBindingsOfChangedRecords) {
    const struct {
        const char* name;
        std::function<void(TileRecord&)> change;
        bool released;
    } cases[] = {
        {"unchanged", [](TileRecord&) {}, false},
        {"out of use", [](TileRecord& r) { r.bUsed = 0; }, true},
        {"now in a meld", [](TileRecord& r) { r.nMeld = MELD_PENG; }, true},
        {"no longer standing", [](TileRecord& r) { r.bStanding = 0; }, true},
        {"another face", [](TileRecord& r) { r.nFace = 0; }, true},
        {"another direction", [](TileRecord& r) { r.nDirection = 2; }, true},
        {"another tile", [](TileRecord& r) { r.nTile = 41; }, true},
        {"disabled", [](TileRecord& r) { r.bDisabled = 1; }, true},
        {"another position", [](TileRecord& r) { r.nPosition = 2; }, true},
        {"raised", [](TileRecord& r) { r.bRaised = 1; }, true},
    };
    for (const auto& c : cases) {
        TileBinding* b = OwnTile(3, 40, 11, 0);
        c.change(scene.m_hands[3][3]);
        scene.ValidateBindings();
        EXPECT_EQ(b->kind == 0, c.released) << c.name;
        b->kind = 0;
    }
    // A lying meld record shown as kind 3 is released when it stands again without a meld.
    TileBinding* lying = OwnTile(3, 40, 11, 0);
    lying->kind = TILE_KIND_LYING;
    scene.m_hands[3][3].nMeld = MELD_PENG;
    scene.ValidateBindings();
    EXPECT_EQ(lying->kind, TILE_KIND_LYING);
    scene.m_hands[3][3].nMeld = 0;
    scene.ValidateBindings();
    EXPECT_EQ(lying->kind, 0);
}

TEST_F(SceneTest, ClearingReleasesEveryBindingAndRebindingCallsTheKindsBinders) {
    TileBinding* b = OwnTile(3, 40, 11, 1);
    scene.ReleaseAllBindings();
    EXPECT_EQ(b->kind, 0);
    EXPECT_EQ(b->control, 0);
    EXPECT_EQ(scene.m_tileControls[1]->entity, nullptr);
    scene.calls.clear();
    scene.RebindTiles(TILE_KIND_THROWN);
    EXPECT_EQ(scene.calls, (std::vector<std::string>{"BindThrownTile3", "BindThrownTile0",
                                                     "BindThrownTile1", "BindThrownTile2"}));
    scene.calls.clear();
    scene.RebindTiles(TILE_KIND_WALL);
    EXPECT_EQ(scene.calls, (std::vector<std::string>{"BindWall"}));
}

// ---- Seat marks ----

TEST_F(SceneTest, SeatMarksAreCompactedAndUnknownCodesShowNothing) {
    for (int i = 0; i < MJ_SEAT_MARKS; ++i)
        scene.m_seats[2].marks[i] = scene.CreateImage(2, 0, 0, 0, 0, 0, 30, 30, "mark", 0xff00ff);
    scene.m_markTable[1] = SeatMarkDesc{1, "庄家", scene.Picture(PIC_BUFF), 0, 0, 30, 30};
    scene.m_seats[2].markCodes[3] = 1;
    scene.m_seats[2].markCodes[5] = 49;  // an unused description
    EXPECT_EQ(scene.ShowSeatMarks(2), 1);
    EXPECT_EQ(scene.m_seats[2].markCodes[0], 1);
    EXPECT_EQ(scene.m_seats[2].markCodes[1], 49);
    EXPECT_EQ(scene.m_seats[2].markCodes[2], 0);
    EXPECT_TRUE(scene.m_seats[2].marks[0]->IsVisible());
    EXPECT_FALSE(scene.m_seats[2].marks[1]->IsVisible());
    scene.SetSeatMark(2, 77);  // beyond the table
    EXPECT_EQ(scene.m_seats[2].markCodes[2], 77);
    EXPECT_FALSE(scene.m_seats[2].marks[2]->IsVisible());
    scene.SetSeatMark(9, 1);  // no such position: nothing
    // 35 pixels from the hand area's inner edge, at its middle (the left seat's: on this short
    // view the own seat's would reach its discards and stands before them).
    const POINT mark = scene.GetSeatMarkPoint(0);
    EXPECT_EQ(mark.x, 59 + 35);
    EXPECT_EQ(mark.y, (100 + 526) / 2);
}

// ---- Pictures and settings ----

void WriteIni(const std::string& text) {
    framework_test::WriteFile(mj_test::IniFile(), text);
}

TEST_F(SceneTest, PicturesOfTheSharedFolderAndTheStyle) {
    WriteIni("[SKIN]\r\nStyle0=Classic\r\nStyle1=Crimson\r\nDefault=1\r\n[GAMESET]\r\nMusic=1\r\n");
    scene.LoadResources();
    for (int entry = 0; entry <= PIC_TABLE_LAST; ++entry) {
        const bool unused = entry == 12;
        EXPECT_EQ(scene.Picture(entry) == 0, unused) << entry;
    }
    // The own melds' faces: the small screen's own faces, in every screen size.
    EXPECT_EQ(EngineSystem::GetImage(scene.Picture(PIC_MELD_FACES))->width, 1974);
    EXPECT_EQ(scene.Picture(50), 0u);
    EXPECT_EQ(scene.m_nStyle, 1);
    EXPECT_STREQ(scene.m_szCurrentStyle, "Crimson");
    EXPECT_STREQ(scene.m_szStyle[2], "Classic");
    EXPECT_EQ(scene.m_bMusic, 1);
    EXPECT_EQ(scene.m_nAutoPlayPeriod, 2);
    EXPECT_EQ(scene.m_nLargeWidth, 54);
    EXPECT_EQ(scene.m_nLargeHeight, 77);
    EXPECT_EQ(EngineSystem::GetImage(scene.Picture(PIC_LARGE_FACES))->width, 2538);
    EXPECT_EQ(scene.m_middle[1].height, 25);
    EXPECT_EQ(scene.m_side[0].offset, 19);
    // The bar frame lists: left, right and middle of each bar.
    ASSERT_EQ(scene.m_barFrames[0]->count, 3u);
    EXPECT_EQ(scene.m_barFrames[0]->items[1].imageId, scene.Picture(PIC_OP_BAR_RIGHT));
    EXPECT_EQ(scene.m_barFrames[1]->items[2].imageId, scene.Picture(PIC_SYS_BAR_MAIN));
    // The pictures are taken from the style's folder, the sounds from its sound folder.
    EXPECT_NE(std::string(ResourceManager::GetInstance()->GetResPath()).find("Crimson"),
              std::string::npos);
    EXPECT_NE(std::string(scene.GetEngineCore()->GetSoundPlayer()->GetSoundPath()).find("Crimson"),
              std::string::npos);
    // Loading a style again keeps the lists at three frames.
    scene.LoadTablePictures("Classic");
    EXPECT_EQ(scene.m_barFrames[0]->count, 3u);
    scene.UnloadTablePictures();
    EXPECT_FALSE(ResourceManager::GetInstance()->HasRes(scene.Picture(PIC_TABLE_CLOTH)));
    EXPECT_TRUE(ResourceManager::GetInstance()->HasRes(scene.Picture(PIC_BUFF)));
}

TEST_F(SceneTest, StyleSettingsOutOfRangeAndTheSmallScreen) {
    WriteIni("[SKIN]\r\nStyle0=\r\nDefault=7\r\n");
    app.SetSmallScreen(1);
    scene.LoadResources();
    EXPECT_EQ(scene.m_nStyle, 0);
    EXPECT_STREQ(scene.m_szCurrentStyle, "Classic");
    EXPECT_EQ(scene.m_bMusic, 0);
    EXPECT_EQ(scene.m_nLargeWidth, 42);
    EXPECT_EQ(scene.m_nLargeHeight, 60);
    EXPECT_EQ(EngineSystem::GetImage(scene.Picture(PIC_LARGE_FACES))->width, 1974);
    // Without a [SKIN] section every style is "Classic".
    WriteIni("");
    scene.LoadResources();
    for (const auto& style : scene.m_szStyle)
        EXPECT_STREQ(style, "Classic");
}

TEST_F(SceneTest, ExitWritesTheStyleAndTheMusic) {
    WriteIni("");
    scene.m_nStyle = 2;
    scene.m_bMusic = 1;
    scene.OnExit();
    EXPECT_EQ(GetPrivateProfileInt("SKIN", "Default", 0, mj_test::IniFile().c_str()), 2u);
    EXPECT_EQ(GetPrivateProfileInt("GAMESET", "Music", 0, mj_test::IniFile().c_str()), 1u);
}

// ---- Further operations ----

TEST_F(SceneTest, MarkedTilesShapesAndTheBasicAutoPlayStep) {
    OwnTile(1, 40, 5, 0);
    OwnTile(2, 49, 6, 0);
    OwnTile(3, 108, 7, 0);
    EXPECT_EQ(scene.HasMarkedHandTile(), 0);
    scene.m_hands[3][2].bDisabled = 1;
    EXPECT_EQ(scene.HasMarkedHandTile(), 1);
    int counts[64] = {};
    EXPECT_EQ(scene.CountHandShapes(counts), 3);
    EXPECT_EQ(counts[15], 2);  // five of bamboo
    EXPECT_EQ(counts[31], 1);  // east wind
    // The basic step acts on every second tick: it throws the first tile that is no joker.
    scene.m_clock.target = 6;
    scene.m_hands[3][0] = scene.m_hands[3][1];
    scene.CMJGame2::AutoPlayStep();
    EXPECT_TRUE(scene.calls.empty());
    scene.CMJGame2::AutoPlayStep();
    EXPECT_EQ(scene.calls, (std::vector<std::string>{"ThrowTile0"}));
    // Not while the clock points elsewhere and passing is not offered; never for a looker.
    scene.calls.clear();
    scene.m_clock.target = 2;
    scene.CMJGame2::AutoPlayStep();
    scene.CMJGame2::AutoPlayStep();
    EXPECT_TRUE(scene.calls.empty());
}

// ---- Timers, seat texts and the hu effect ----

TEST_F(SceneTest, TheAutoMoveTimersActOnlyWhenArmedAndStillDue) {
    app.SetViewMode(2);  // the running flag is the scene's
    app.GetGame()->SetPlaying();
    scene.m_clock.target = 0;
    scene.m_clock.seconds = 0;
    // Not armed: nothing.
    scene.OnTimer(IDT_AUTO_CATCH);
    EXPECT_TRUE(scene.calls.empty());
    scene.m_nAutoCatchTimer = IDT_AUTO_CATCH;
    scene.OnTimer(IDT_AUTO_CATCH);
    EXPECT_EQ(scene.calls, (std::vector<std::string>{"SendCatchTileNoWait"}));
    EXPECT_EQ(scene.m_nAutoCatchTimer, 0u);
    // The previous player has caught meanwhile: the throw timer throws for it.
    scene.calls.clear();
    scene.m_hands[0][0].bUsed = 1;
    scene.m_nAutoCatchTimer = IDT_AUTO_CATCH;
    scene.OnTimer(IDT_AUTO_CATCH);
    EXPECT_TRUE(scene.calls.empty());
    scene.m_nAutoThrowTimer = IDT_AUTO_THROW;
    scene.OnTimer(IDT_AUTO_THROW);
    EXPECT_EQ(scene.calls, (std::vector<std::string>{"SendThrowTileNoWait"}));
    // Seconds left on the clock, the clock turned elsewhere, or no game: nothing.
    scene.calls.clear();
    scene.m_clock.seconds = 3;
    scene.m_nAutoThrowTimer = IDT_AUTO_THROW;
    scene.OnTimer(IDT_AUTO_THROW);
    scene.m_clock.seconds = 0;
    scene.m_clock.target = 4;
    scene.m_nAutoThrowTimer = IDT_AUTO_THROW;
    scene.OnTimer(IDT_AUTO_THROW);
    scene.m_clock.target = 0;
    app.GetGame()->ClearPlaying();
    scene.m_nAutoThrowTimer = IDT_AUTO_THROW;
    scene.OnTimer(IDT_AUTO_THROW);
    EXPECT_TRUE(scene.calls.empty());
    // Timers below the clock's ids other than 7, 10 and 11 do nothing, auto-play included.
    scene.m_nAutoPlay = 3;
    for (std::uint32_t id : {3u, 4u, 5u, 100u, 9999u})
        scene.OnTimer(id);
    EXPECT_TRUE(scene.calls.empty());
}

TEST_F(SceneTest, TheSeeTilesButtonComesBackWithItsTimer) {
    scene.m_pKanpaiButton = scene.CreateControl(
        scene.CreateImage(4, 40, 580, scene.Picture(PIC_ASK_KANPAI), 0, 0, 0, 0, "k", 0xff00ff)
            ->GetId(),
        0);
    scene.BT_Enable(scene.m_pKanpaiButton, 0);
    const double dimmed = scene.m_pKanpaiButton->entity->GetAlpha();
    scene.OnTimer(IDT_KANPAI_BUTTON);
    EXPECT_GT(scene.m_pKanpaiButton->entity->GetAlpha(), dimmed);
}

TEST_F(SceneTest, TheSeatTextStandsBeyondTheHandArea) {
    PlaneEntity* plane = scene.CreatePlane(2, 0, 0, 200, 50, 0xff00ff, "seat");
    scene.m_seats[3].textPlane = plane;
    std::strcpy(app.GetSeatPanel()->Seat(3)->name, "东风客");
    scene.DrawSeatText(3);
    EXPECT_TRUE(plane->IsVisible());
    EXPECT_EQ(plane->GetX(), 400);
    // Below the own hand area (587 + 25), moved up into the 600-pixel view.
    EXPECT_EQ(plane->GetY(), 600 - 25);
    app.SetSmallScreen(1);
    scene.DrawSeatText(3);
    // Above it, inside the table, the name's turn frame clear of the hand.
    EXPECT_LE(plane->GetY() + EngineSystem::GetFontSize() / 2 + mj_test::kTurnFramePad, 500 - 1);
    EXPECT_GT(plane->GetY(), 500 - 25);
    scene.DrawSeatText(7);  // no such position: nothing
}

// A scene without an application (no seat records): the seat text is drawn with no name, and
// nothing is read beyond the empty name.
TEST(SceneWithoutAppTest, TheSeatTextShowsNoName) {
    mj_test::UseArt();
    SetEngineWindowCalls({nullptr, nullptr, [] { return true; }});
    ASSERT_EQ(CMJGameApp::Get(), nullptr);
    ProbeScene scene;
    MemoryWindow window{800, 600};
    scene.InitSettings();
    scene.Init();
    scene.InitScreen(&window.DC(), 800, 600);
    PlaneEntity* plane = scene.CreatePlane(2, 0, 0, 200, 50, 0xff00ff, "seat");
    scene.m_seats[3].textPlane = plane;
    EXPECT_EQ(scene.GetSeatName(3), "");
    EXPECT_EQ(scene.GetSeatNameWidth(3), 0);
    scene.DrawSeatText(3);
    EXPECT_TRUE(plane->IsVisible());
    scene.Cleanup();
    SetEngineWindowCalls({});
}

TEST_F(SceneTest, TheHuEffectLeavesEveryPictureForDeletion) {
    scene.LoadResources();
    const std::size_t before = scene.PendingDeletes();
    scene.ShowHuEffect(1);
    EXPECT_EQ(scene.PendingDeletes(), before + 51);
    EXPECT_TRUE(scene.Called("sound29107,17"));
    scene.FlushDeletes();
    EXPECT_EQ(scene.PendingDeletes(), 0u);
}

}  // namespace
