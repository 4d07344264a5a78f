// Playing a hand with the table scene on a screen in memory, its requests going to the game
// server in the test's process (which answers as each test scripts it): the bodies the senders
// build, the claim options offered on a thrown tile, the moves and their answers (a wait, a
// refusal, a carried-out move), the time-out action, the notifications applied to the table,
// this game's tail-tile choice and discard-pile question, and auto-play's choices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/EngineUtil.h"
#include "mahjong/GameDialogs.h"
#include "mahjong/wire/MahjongWire.h"
#include "rules/TileCodes.h"
#include "tests/engine/scene_support.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/mahjong/LocalServer.h"
#include "tests/mahjong/MahjongTestSupport.h"

namespace {

using mj_test::Bytes;
using mj_test::Hex;
using mj_test::Words;

std::int32_t Word(const Bytes& body, int index) {
    return static_cast<std::size_t>(4 * index + 4) <= body.size()
               ? rules::GetInt32(body.data() + 4 * index)
               : -999;
}

// The scene of this game with the voices it asks for recorded.
class PlayScene : public CMJGameEx {
public:
    std::vector<std::string> voices;
    void PlayVoiceNumber(int p, int tile) override {
        voices.push_back(std::to_string(p) + "#" + std::to_string(tile));
        CMJGameEx::PlayVoiceNumber(p, tile);
    }
    void PlayVoice(int p, const char* name) override {
        voices.push_back(std::to_string(p) + name);
        CMJGameEx::PlayVoice(p, name);
    }
};

// The application with that scene in place of its own.
class PlayApp : public mj_test::TestGameApp {
public:
    PlayScene scene;
    CMJGameEx* GetGame() override { return &scene; }
};

class PlayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    void SetUp() override {
        // The tests drive the clock (Tick): a slow run adds no time of its own.
        FreezeTickCountForTesting(true);
        mj_test::UseArt();
        ASSERT_TRUE(server.Start(mj_test::Tables()));
        ASSERT_TRUE(app.UseCommandLine(1001, server.Port()));
        app.m_connection.InitCipher();
        ASSERT_TRUE(app.m_connection.Connect("", "127.0.0.1", server.Port(), nullptr));
        StoreRecord(mj_test::RunningRecord());
        SetEngineWindowCalls({nullptr, nullptr, [] { return true; }});
        scene.InitSettings();
        scene.Init();
        scene.InitScreen(&window.DC(), 800, 600);
        scene.LoadResources();
        scene.InitData();
        // The seats of the table: users 1001 to 1004 on chairs 0 to 3.
        for (int c = 0; c < 4; ++c)
            app.GetSeat(c)->userId = 1001 + c;
    }
    void TearDown() override {
        scene.Cleanup();
        SetEngineWindowCalls({});
        app.m_connection.Disconnect();
        server.Stop();
        FreezeTickCountForTesting(false);
    }
    void StoreRecord(const rules::GameRecord& record) {
        const Bytes bytes = mj_test::Encode(record);
        ASSERT_TRUE(app.m_connection.StoreReply(bytes.data(), static_cast<int>(bytes.size())));
    }
    // The hand of the record rebuilt on the table (the own seat, chair 0, at position 3).
    void Rebuild() {
        scene.RebuildTable();
        server.ClearRequests();
    }
    // The one request of an id the server got.
    Bytes Only(int id) {
        EXPECT_TRUE(server.WaitFor(id)) << id;
        const std::vector<Bytes> bodies = server.Bodies(id);
        EXPECT_EQ(bodies.size(), 1u) << id;
        return bodies.empty() ? Bytes() : bodies[0];
    }
    // The own seat holds a caught tile and the clock points at it.
    void OwnTurn(int caughtTile) {
        TileRecord& caught = scene.m_hands[3][0];
        caught.nTile = caughtTile;
        caught.nFace = 1;
        caught.bUsed = 1;
        caught.bStanding = 1;
        scene.m_clock.target = 6;
        scene.BindHandTiles(3);
    }
    // A tile thrown by a chair, with each chair's claim bits.
    void Thrown(int chair, int tile, std::initializer_list<int> bits) {
        mjwire::TileThrownNotice notice;
        notice.chair = chair;
        notice.tile = tile;
        int c = 0;
        for (int b : bits)
            notice.claimBits[c++] = b;
        const Bytes body = mjwire::Encode(notice);
        scene.OnTileThrown(body.data(), static_cast<int>(body.size()));
    }
    // The own seat may peng tile 31 of chair 3 (own tiles 0 and ...: a pair of the face of tile 40,
    // ids 40 and 49, in the hand).
    void OfferPeng() {
        scene.m_hands[3][1].nTile = 49;
        ClaimOption& peng = scene.m_claims[CLAIM_OPTION_PENG];
        peng.chair = 3;
        peng.tile = 31;
        peng.candidates[0] = 4;
        peng.candidates[1] = 13;
    }
    // GN_PENG_DONE: chair 2 pengs chair 1's tile 40 with its 49 and 58.
    static Bytes PengDone() {
        mjwire::ClaimBody peng;
        peng.header = {1003, 101, 0, 2};
        peng.chair = 1;
        peng.tile = 40;
        peng.tiles[0] = 49;
        peng.tiles[1] = 58;
        return mjwire::Encode(peng);
    }
    // GN_TILE_CAUGHT: a chair catches from a wall place (the tile -1: not seen).
    static Bytes Caught(int chair, int wallIndex, int tile = -1) {
        mjwire::TileCaughtNotice notice;
        notice.chair = chair;
        notice.tile = tile;
        notice.wallIndex = wallIndex;
        return mjwire::Encode(notice);
    }
    int OwnMelds(int kind) {
        int n = 0;
        for (int i = 2; i <= 17; ++i)
            n += scene.m_hands[3][i].bUsed && scene.m_hands[3][i].nMeld == kind ? 1 : 0;
        return n;
    }
    bool Enabled(int button) { return scene.m_opButtons[button]->IsClickable(); }
    // Runs the engine's pump and due animations for ms on the test clock.
    void Tick(DWORD ms) {
        for (DWORD t = 0; t < ms; t += 10) {
            AdvanceTickCountForTesting(10);
            scene.RunTick();
        }
    }

    mj_test::LocalServer server;
    PlayApp app;
    PlayScene& scene = app.scene;
    MemoryWindow window{800, 600};
};

// ---- The senders' bodies ----

TEST_F(PlayTest, EachSenderFillsItsBodyFromTheClaimOptions) {
    // The requests of a hand go out while the table plays one.
    scene.SetPlaying();
    ClaimOption& peng = scene.m_claims[CLAIM_OPTION_PENG];
    peng.chair = 1;
    peng.tile = 40;
    peng.candidates[0] = 4;
    peng.candidates[1] = 13;
    ClaimOption& chi = scene.m_claims[CLAIM_OPTION_CHI];
    chi.chair = 1;
    chi.tile = 41;
    chi.candidates[0] = 5;
    chi.candidates[1] = 15;
    ClaimOption& gang = scene.m_claims[CLAIM_OPTION_GANG];
    gang.chair = 1;
    gang.tile = 40;
    gang.candidates[0] = 4;
    gang.candidates[1] = 13;
    gang.candidates[2] = 22;
    ClaimOption& hu = scene.m_claims[CLAIM_OPTION_HU];
    hu.chair = 2;
    hu.tile = 50;
    scene.m_claims[CLAIM_OPTION_PASS].chair = 1;
    scene.m_claims[CLAIM_OPTION_PASS].tile = 40;
    int out[16] = {}, reply[12] = {};
    const int pair[2] = {14, 23};
    const int three[3] = {9, 18, 27};
    // Own header: user 1001, room 101, table 0, chair 0.
    const struct {
        const char* name;
        int id;
        std::function<void()> send;
        std::vector<std::int32_t> words;  // from word 4 on
    } cases[] = {
        {"peng", mjwire::GR_PENG, [&] { scene.SendPeng(); }, {1, 40, 4, 13, -1, 0}},
        {"do peng", mjwire::GR_DO_PENG, [&] { scene.SendDoPeng(out); }, {1, 40, 4, 13, -1, 0}},
        {"chi", mjwire::GR_CHI, [&] { scene.SendChi(); }, {1, 41, 5, 15, -1, 0}},
        {"do chi", mjwire::GR_DO_CHI, [&] { scene.SendDoChi2(pair, out); }, {1, 41, 14, 23, -1}},
        {"gang on a discard",
         mjwire::GR_GANG,
         [&] { scene.SendGang(reply); },
         {1, 40, 4, 13, 22, 1}},
        {"added gang",
         mjwire::GR_GANG,
         [&] { scene.SendGang2(three, reply); },
         {1, 40, 9, 18, 27, 2}},
        {"do gang",
         mjwire::GR_DO_GANG,
         [&] { scene.SendDoGang2(out, reply); },
         {1, 40, 4, 13, 22, 0}},
        {"do added gang",
         mjwire::GR_DO_ANNOUNCED_GANG,
         [&] { scene.SendDoAnnouncedGang2(three, out, reply); },
         {0, 40, 9, 18, 27, 0}},
        {"do concealed gang",
         mjwire::GR_DO_SELF_GANG,
         [&] { scene.SendDoSelfGangCode(0, out, reply); },
         {0, 0, 9, 18, 27, 0}},
        {"self-drawn hu", mjwire::GR_HU, [&] { scene.SendHu(); }, {0, 50, 2, 0}},
        {"hu on a discard", mjwire::GR_HU, [&] { scene.SendHu2(); }, {2, 50, 1, 0}},
        {"pass", mjwire::GR_PASS, [&] { scene.SendPass(); }, {1, 40}},
        {"gang tail tile",
         mjwire::GR_GANG_TAKE_TILE,
         [&] { scene.SendGangTakeTile(77, reply); },
         {77}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearRequests();
        c.send();
        const Bytes body = Only(c.id);
        EXPECT_EQ(Word(body, 0), 1001);
        EXPECT_EQ(Word(body, 1), 101);
        EXPECT_EQ(Word(body, 2), 0);
        EXPECT_EQ(Word(body, 3), 0);
        for (std::size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(Word(body, 4 + static_cast<int>(i)), c.words[i]) << "word " << 4 + i;
    }
    // Robbing an added gang names the gang's kind.
    hu.robbedGangKind = 2;
    server.ClearRequests();
    scene.SendHu2();
    const Bytes rob = Only(mjwire::GR_HU);
    EXPECT_EQ(Word(rob, 6), 4);
    EXPECT_EQ(Word(rob, 7), 2);
    // The do-request's body comes back for the meld.
    server.ClearRequests();
    std::fill(out, out + 16, 0);
    scene.SendDoPeng(out);
    EXPECT_EQ(out[5], 40);
    EXPECT_EQ(out[6], 4);
}

TEST_F(PlayTest, CatchAndThrowBodiesNameTheActor) {
    scene.SetPlaying();
    // Waited: the own player; without waiting: the chair after the own one (chair 1, user 1002).
    scene.SendThrowTileWait(33);
    Bytes own = Only(mjwire::GR_THROW_TILE);
    EXPECT_EQ(own.size(), 108u);
    EXPECT_EQ(Word(own, 0), 1001);
    EXPECT_EQ(Word(own, 3), 0);
    EXPECT_EQ(Word(own, 4), 0);
    EXPECT_EQ(Word(own, 20), 1);
    EXPECT_EQ(Word(own, 25), 1);
    EXPECT_EQ(Word(own, 26), 33);
    server.ClearRequests();
    scene.SendThrowTileEx(33, 3);
    EXPECT_EQ(Word(Only(mjwire::GR_THROW_TILE), 20), 3);
    server.ClearRequests();
    scene.SendThrowTileNoWait();
    Bytes behalf = Only(mjwire::GR_THROW_TILE);
    EXPECT_EQ(behalf.size(), 104u);
    EXPECT_EQ(Word(behalf, 0), 1002);
    EXPECT_EQ(Word(behalf, 3), 1);
    EXPECT_EQ(Word(behalf, 4), 1);
    EXPECT_EQ(Word(behalf, 6), 0);
    EXPECT_EQ(Word(behalf, 7), 1001);
    EXPECT_EQ(Word(behalf, 20), 0);
    EXPECT_EQ(Word(behalf, 25), 0);
    server.ClearRequests();
    scene.SendCatchTileNoWait();
    Bytes catchBody = Only(mjwire::GR_CATCH_TILE);
    EXPECT_EQ(catchBody.size(), 96u);
    EXPECT_EQ(Word(catchBody, 0), 1002);
    EXPECT_EQ(Word(catchBody, 3), 1);
    EXPECT_EQ(Word(catchBody, 4), 0);
    EXPECT_EQ(Word(catchBody, 7), 1001);
}

// ---- Claims offered on a thrown tile ----

TEST_F(PlayTest, TheServersBitsDecideTheButtonsOnAThrownTile) {
    Rebuild();
    // Nobody may claim, quick claim on, the own seat next: no buttons, one second on the clock.
    rules::PutInt32(app.m_data.ReplyBuffer() + 108, 1);
    Thrown(1, 2, {0, 0, 0, 0});
    for (int i = 1; i <= 5; ++i)
        EXPECT_FALSE(Enabled(i)) << i;
    EXPECT_EQ(scene.m_clock.claimWindow, 0);
    EXPECT_EQ(scene.GetClockSeconds(), 1);
    EXPECT_EQ(scene.QE_GetPointTo(), 6);
    // The server's bits, not the own hand, decide which buttons are enabled.
    Thrown(3, 9, {rules::CLAIM_PENG | rules::CLAIM_PASS, 0, 0, 0});
    EXPECT_TRUE(Enabled(CLAIM_OPTION_PENG));
    EXPECT_TRUE(Enabled(CLAIM_OPTION_PASS));
    EXPECT_FALSE(Enabled(CLAIM_OPTION_HU));
    EXPECT_FALSE(Enabled(CLAIM_OPTION_CHI));
    EXPECT_EQ(scene.m_claims[CLAIM_OPTION_PENG].chair, 3);
    EXPECT_EQ(scene.m_claims[CLAIM_OPTION_PASS].tile, 9);
    // Chi is offered to the seat that plays next after the thrower only (chair 1 throws).
    Thrown(1, 1, {rules::CLAIM_CHI | rules::CLAIM_PASS, 0, 0, 0});
    EXPECT_TRUE(Enabled(CLAIM_OPTION_CHI));
    EXPECT_EQ(scene.m_claims[CLAIM_OPTION_CHI].chair, 1);
    EXPECT_EQ(scene.m_clock.claimWindow, 1);
}

// The server does not wait for the deal: a move it sends while the deal is still shown stays
// on the table when the deal ends, with the buttons, the clock and the thrown tile it brought.
TEST_F(PlayTest, TheDealsEndKeepsWhatArrivedDuringTheDeal) {
    const int claimSeconds = mj_test::RunningRecord().header.claimSeconds;
    const int turnSeconds = mj_test::RunningRecord().header.turnSeconds;
    mjwire::TileCaughtNotice ownCatch;
    ownCatch.chair = 0;
    ownCatch.tile = 100;
    ownCatch.wallIndex = 63;
    const Bytes ownCatchBody = mjwire::Encode(ownCatch);
    const struct {
        const char* name;
        int banker;  // the chair on turn when the hand starts (the own seat is chair 0)
        std::function<void()> duringDeal;
        int thrower;               // the position whose thrown tile shows, or -1
        std::vector<int> enabled;  // the operation buttons enabled after the deal
        int pointTo, seconds, soundOn;
    } cases[] = {
        {"a robot banker's throw offers the own seat a chi",
         1,
         [&] {
             Thrown(1, 13, {rules::CLAIM_CHI | rules::CLAIM_PASS, 0, 0, 0});
         },
         0,
         {CLAIM_OPTION_CHI, CLAIM_OPTION_PASS},
         6,
         claimSeconds,
         0},
        {"the own turn began with a catch after the banker's throw",
         1,
         [&] {
             Thrown(1, 13, {0, 0, 0, 0});
             scene.OnTileCaught(ownCatchBody.data(), static_cast<int>(ownCatchBody.size()));
         },
         -1,
         {},
         6,
         turnSeconds,
         1},
        {"the own banker's first throw, made for it by the server",
         0,
         [&] {
             Thrown(0, scene.m_hands[3][0].nTile, {0, 0, 0, 0});
         },
         3,
         {},
         4,
         claimSeconds,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rules::GameRecord record = mj_test::RunningRecord();
        record.header.banker = record.header.currentChair = c.banker;
        record.header.startHuCode = rules::CLAIM_HU;  // the banker's dealt hand already wins
        record.handCount[0] = c.banker == 0 ? 14 : 13;
        record.handCount[1] = c.banker == 1 ? 14 : 13;
        record.handIds[13] = c.banker == 0 ? 52 : -1;
        StoreRecord(record);
        scene.OnGameStart();
        Tick(1500);  // the dice roll
        ASSERT_EQ(scene.m_clock.shown, 0);
        c.duringDeal();
        if (c.thrower >= 0) {
            EXPECT_NE(scene.m_thrown[c.thrower].nObject, 0);
        }
        // The deal ends when the clock shows.
        for (int t = 0; t < 10000 && !scene.m_clock.shown; t += 10)
            Tick(10);
        ASSERT_EQ(scene.m_clock.shown, 1);
        for (int i = 1; i <= 5; ++i) {
            const bool expected =
                std::find(c.enabled.begin(), c.enabled.end(), i) != c.enabled.end();
            EXPECT_EQ(Enabled(i), expected) << i;
        }
        EXPECT_EQ(scene.QE_GetPointTo(), c.pointTo);
        EXPECT_EQ(scene.GetClockSeconds(), c.seconds);
        EXPECT_EQ(scene.m_clock.soundOn, c.soundOn);
        if (c.thrower >= 0) {
            const TileRecord& thrown = scene.m_thrown[c.thrower];
            EXPECT_EQ(thrown.bUsed, 1);
            TileBinding* binding = scene.Binding(thrown.nObject);
            ASSERT_NE(binding, nullptr);
            ASSERT_NE(binding->entity, nullptr);
            EXPECT_TRUE(binding->entity->IsVisible());
        }
    }
}

TEST_F(PlayTest, TheOwnThrowIsNotAppliedTwiceButOneMadeForTheSeatIs) {
    Rebuild();
    OwnTurn(100);
    ASSERT_EQ(scene.ThrowTile(0), 1);
    EXPECT_EQ(scene.m_thrown[3].nTile, 100);
    EXPECT_EQ(scene.m_hands[3][0].bUsed, 0);
    const int before = scene.m_thrown[3].bUsed;
    scene.voices.clear();
    Thrown(0, 100, {0, 0, 0, 0});
    EXPECT_TRUE(scene.voices.empty());
    EXPECT_EQ(scene.m_thrown[3].bUsed, before);
    // The server threw for the own seat: the caught tile goes.
    OwnTurn(101);
    Thrown(0, 101, {0, 0, 0, 0});
    EXPECT_EQ(scene.m_hands[3][0].bUsed, 0);
    EXPECT_EQ(scene.m_thrown[3].nTile, 101);
}

// ---- Moves and their answers ----

TEST_F(PlayTest, APengWaitsWhenPendingAndIsRetriedAtTheTimeOut) {
    Rebuild();
    OfferPeng();
    server.Answer(mjwire::GR_DO_PENG, mjwire::GRC_PENDING, {}, 1);
    EXPECT_EQ(scene.DoPeng(), 0);
    EXPECT_EQ(scene.m_bClaimPending, 1);
    EXPECT_EQ(scene.GetInputState(), INPUT_PENG_WAIT);
    EXPECT_EQ(OwnMelds(MELD_PENG), 0);
    // A refusal changes nothing.
    server.Answer(mjwire::GR_DO_PENG, GRC_REQUEST_FAILED, {}, 1);
    EXPECT_EQ(scene.DoPeng(), 0);
    EXPECT_EQ(OwnMelds(MELD_PENG), 0);
    // Carried out: the meld, the clock at the own seat with the turn time.
    scene.m_thrown[2].bUsed = 1;
    EXPECT_EQ(scene.DoPeng(), 1);
    EXPECT_EQ(OwnMelds(MELD_PENG), 3);
    EXPECT_EQ(scene.m_bClaimPending, 0);
    EXPECT_EQ(scene.GetInputState(), INPUT_NONE);
    EXPECT_EQ(scene.GetClockSeconds(), 15);
    EXPECT_EQ(scene.QE_GetPointTo(), 6);
    EXPECT_EQ(scene.m_thrown[2].bUsed, 0);
}

// This game's gangs are placed only when the server carried them out; then the tail-tile
// choice opens.
TEST_F(PlayTest, AGangIsPlacedOnlyWhenCarriedOutAndOpensTheTailChoice) {
    Rebuild();
    ClaimOption& gang = scene.m_claims[CLAIM_OPTION_GANG];
    gang.chair = 3;
    gang.tile = 36;
    gang.candidates[0] = 0;
    gang.candidates[1] = 4;
    gang.candidates[2] = 8;
    for (int refusal : {GRC_REQUEST_FAILED, mjwire::GRC_THROW_REFUSED}) {
        server.Answer(mjwire::GR_DO_GANG, refusal, {}, 1);
        EXPECT_EQ(scene.DoGang(), 0) << refusal;
        EXPECT_EQ(OwnMelds(MELD_GANG), 0) << refusal;
        EXPECT_NE(scene.GetInputState(), INPUT_GANG_CHOICE);
    }
    // Concealed and added gangs likewise.
    OwnTurn(12);
    server.Answer(mjwire::GR_DO_SELF_GANG, GRC_REQUEST_FAILED, {}, 1);
    EXPECT_EQ(scene.DoSelfGang(0), 0);
    EXPECT_EQ(OwnMelds(MELD_GANG), 0);
    EXPECT_EQ(scene.m_hands[3][0].bUsed, 1);
    scene.m_anGangChoiceTiles[0] = 120;
    scene.m_anGangChoiceTiles[1] = 121;
    server.Answer(mjwire::GR_DO_SELF_GANG, GRC_OK, Words({0, -1, 0, 120, 121, 0, 0, 0}), 1);
    EXPECT_EQ(scene.DoSelfGang(0), 1);
    EXPECT_EQ(OwnMelds(MELD_GANG), 4);
    EXPECT_EQ(scene.GetInputState(), INPUT_GANG_CHOICE);
    EXPECT_TRUE(scene.m_pGangChoicePanel->IsVisible());
    EXPECT_EQ(scene.m_hands[3][0].bUsed, 0);
    EXPECT_EQ(scene.GetClockSeconds(), 8);
    // A tail tile taken: into the hand, the turn time, the choice closed.
    server.Answer(mjwire::GR_GANG_TAKE_TILE, GRC_OK,
                  Words({1001, 101, 0, 0, 121, rules::CLAIM_HU, 1, 122, -1}), 1);
    scene.OnGameEvent(EventRecord{MJEV_GANG_CHOICE_RIGHT, nullptr, 0});
    EXPECT_EQ(Word(Only(mjwire::GR_GANG_TAKE_TILE), 4), 121);
    EXPECT_EQ(scene.m_hands[3][0].nTile, 121);
    EXPECT_EQ(scene.m_hands[3][0].bUsed, 1);
    EXPECT_EQ(scene.GetInputState(), INPUT_NONE);
    EXPECT_FALSE(scene.m_pGangChoicePanel->IsVisible());
    EXPECT_EQ(scene.GetClockSeconds(), 15);
    EXPECT_TRUE(Enabled(CLAIM_OPTION_HU));
    EXPECT_EQ(scene.m_anGangChoiceTiles[0], 122);
    EXPECT_EQ(scene.m_anGangChoiceTiles[1], -1);
}

// An added gang on an own peng: a refusal leaves the peng and the caught tile; pending waits
// for the others (who may rob it); carried out, the fourth tile joins the peng.
TEST_F(PlayTest, AnAddedGangIsPlacedOnlyWhenCarriedOut) {
    Rebuild();
    OwnTurn(12);
    // The peng of tile 12's face (ids 3, 21, 30) in the last meld places.
    const int peng[3] = {3, 21, 30};
    for (int i = 0; i < 3; ++i) {
        TileRecord& t = scene.m_hands[3][15 + i];
        t.nTile = peng[i];
        t.bUsed = 1;
        t.nFace = 1;
        t.bStanding = 0;
        t.nMeld = MELD_PENG;
    }
    const struct {
        int result;
        int placed;
        int pending;
    } cases[] = {
        {GRC_REQUEST_FAILED, 0, 0},
        {mjwire::GRC_THROW_REFUSED, 0, 0},
        {mjwire::GRC_PENDING, 0, 1},
        {GRC_OK, 1, 0},
    };
    for (const auto& c : cases) {
        server.Answer(mjwire::GR_DO_ANNOUNCED_GANG, c.result,
                      c.result == GRC_OK ? Words({0, -1, 0, 120, 121, 0, 0, 0}) : Bytes(), 1);
        EXPECT_EQ(scene.DoAnnouncedGang(12), c.placed) << c.result;
        EXPECT_EQ(scene.m_bClaimPending, c.pending) << c.result;
        EXPECT_EQ(OwnMelds(MELD_GANG), c.placed ? 4 : 0) << c.result;
        EXPECT_EQ(OwnMelds(MELD_PENG), c.placed ? 0 : 3) << c.result;
        EXPECT_EQ(scene.m_hands[3][0].bUsed, c.placed ? 0 : 1) << c.result;
        EXPECT_EQ(scene.GetInputState() == INPUT_GANG_CHOICE, c.placed != 0) << c.result;
        if (c.pending) {
            EXPECT_EQ(scene.GetInputState(), INPUT_GANG);
        }
    }
    const std::vector<Bytes> sent = server.Bodies(mjwire::GR_DO_ANNOUNCED_GANG);
    EXPECT_EQ(sent.size(), 4u);
    for (const Bytes& body : sent)
        EXPECT_EQ(Word(body, 5), 12);
}

TEST_F(PlayTest, ATailTileIsTakenOnlyDuringTheChoice) {
    Rebuild();
    scene.m_anGangChoiceTiles[0] = 120;
    scene.m_anGangChoiceTiles[1] = 121;
    scene.OnGameEvent(EventRecord{MJEV_GANG_CHOICE_LEFT, nullptr, 0});
    EXPECT_TRUE(server.Bodies(mjwire::GR_GANG_TAKE_TILE).empty());
    // Refused: the choice stays open and the seat holds no tile.
    scene.m_clock.inputState = INPUT_GANG_CHOICE;
    server.Answer(mjwire::GR_GANG_TAKE_TILE, GRC_REQUEST_FAILED, {}, 1);
    scene.OnGameEvent(EventRecord{MJEV_GANG_CHOICE_LEFT, nullptr, 0});
    EXPECT_EQ(Word(Only(mjwire::GR_GANG_TAKE_TILE), 4), 120);
    EXPECT_EQ(scene.GetInputState(), INPUT_GANG_CHOICE);
    EXPECT_EQ(scene.m_hands[3][0].bUsed, 0);
}

// The server takes the tail tile for an own seat that chose too late: the choice ends with the
// tile in the hand, which the player throws from then on.
TEST_F(PlayTest, TheTailTileTheServerTookForTheOwnSeatEndsTheChoice) {
    Rebuild();
    scene.m_anGangChoiceTiles[0] = 120;
    scene.m_anGangChoiceTiles[1] = 121;
    scene.EnterGangChoice();
    ASSERT_EQ(scene.GetInputState(), INPUT_GANG_CHOICE);
    mjwire::GangTakeReply take;
    take.header = {1001, 101, 0, 0};
    take.tile = 120;
    take.tailTaken = 1;
    take.offered[0] = 122;
    const Bytes body = mjwire::Encode(take);
    scene.OnGangTakeTile(body.data(), static_cast<int>(body.size()));
    EXPECT_EQ(scene.GetInputState(), INPUT_NONE);
    EXPECT_FALSE(scene.m_pGangChoicePanel->IsVisible());
    EXPECT_TRUE(scene.HasCaughtTile(3));
    EXPECT_EQ(scene.m_hands[3][0].nTile, 120);
    EXPECT_EQ(scene.m_anGangChoiceTiles[0], 122);
    // Its tiles throw again (the click of input state 0), and the choice takes no more tile.
    server.Answer(mjwire::GR_THROW_TILE, GRC_OK, {}, 1);
    EXPECT_EQ(scene.ThrowTile(0), 1);
    scene.OnGameEvent(EventRecord{MJEV_GANG_CHOICE_LEFT, nullptr, 0});
    EXPECT_TRUE(server.Bodies(mjwire::GR_GANG_TAKE_TILE).empty());
}

// Rebuilt from the record while the own seat chooses its tail tile (a gang carried out, the
// seat on turn one tile short of its caught tile): the choice is open again, and its tile can
// be taken. Any other turn opens none.
TEST_F(PlayTest, ARebuildDuringTheTailTileChoiceOpensItAgain) {
    const struct {
        const char* name;
        int chair, status, count, offered;
        bool choosing;
    } cases[] = {
        {"the own tail-tile choice", 0, 0x181, 10, 120, true},
        {"the tail tile taken", 0, 0x181, 11, 120, false},
        {"a flower replaced", 0, 0x181, 14, -1, false},
        {"the robbing window of an added gang", 0, 0x4000181, 11, 120, false},
        {"another seat chooses", 1, 0x181, 10, 120, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rules::GameRecord record = mj_test::RunningRecord();
        record.header.currentChair = c.chair;
        record.header.status = static_cast<std::uint32_t>(c.status);
        record.handCount[c.chair] = c.count;
        record.tailTiles[0] = c.offered;
        record.tailTiles[1] = c.offered < 0 ? -1 : c.offered + 1;
        if (c.chair == 0) {
            for (int i = 0; i < rules::kHandSlots; ++i)
                record.handIds[i] = i < c.count ? i * 4 : -1;
        }
        StoreRecord(record);
        Rebuild();
        EXPECT_EQ(scene.GetInputState() == INPUT_GANG_CHOICE, c.choosing);
        EXPECT_EQ(scene.m_pGangChoicePanel->IsVisible(), c.choosing);
        // The turn chair's caught tile: none while it chooses.
        EXPECT_EQ(scene.HasCaughtTile(scene.PositionFromChair(c.chair)), c.count % 3 != 1);
    }
    rules::GameRecord record = mj_test::RunningRecord();
    record.header.currentChair = 0;
    record.header.status = 0x181;
    record.handCount[0] = 10;
    for (int i = 0; i < rules::kHandSlots; ++i)
        record.handIds[i] = i < 10 ? i * 4 : -1;
    // The concealed gang of the four tiles of one face.
    rules::MeldUnit& gang = record.melds.anGang[0][0];
    for (int i = 0; i < 4; ++i)
        gang.ids[i] = 73 + 9 * i;
    gang.source = 0;
    record.melds.anGangCount[0] = 1;
    record.tailTiles[0] = 120;
    record.tailTiles[1] = 121;
    StoreRecord(record);
    Rebuild();
    ASSERT_EQ(scene.GetInputState(), INPUT_GANG_CHOICE);
    // Ten tiles stand beside the gang, none of them a caught tile.
    int standing = 0;
    for (int i = 0; i < MJ_HAND_RECORDS; ++i)
        standing += scene.m_hands[3][i].bUsed && scene.m_hands[3][i].bStanding ? 1 : 0;
    EXPECT_EQ(standing, 10);
    EXPECT_EQ(OwnMelds(MELD_GANG), 4);
    server.Answer(mjwire::GR_GANG_TAKE_TILE, GRC_OK, Words({1001, 101, 0, 0, 121, 0, 1, 122, -1}),
                  1);
    scene.OnGameEvent(EventRecord{MJEV_GANG_CHOICE_RIGHT, nullptr, 0});
    EXPECT_EQ(Word(Only(mjwire::GR_GANG_TAKE_TILE), 4), 121);
    EXPECT_EQ(scene.m_hands[3][0].nTile, 121);
    EXPECT_EQ(scene.GetInputState(), INPUT_NONE);
}

// A claim left waiting ends when the table moves on without it: a meld or a catch of another
// seat, or a new hand. A claim still marked waiting would keep the gang button from cancelling
// its choice, and make the time-out repeat a request nobody waits for.
TEST_F(PlayTest, AWaitingClaimEndsWhenTheTableMovesOn) {
    const Bytes pengBody = PengDone();
    const Bytes catchBody = Caught(2, 70);
    const struct {
        const char* name;
        int waiting;  // the input state the claim waits in
        std::function<void()> event;
    } cases[] = {
        {"a peng beaten by a new hand (a hu ended the last)", INPUT_PENG_WAIT,
         [&] { scene.OnGameStart(); }},
        {"a chi beaten by a peng", INPUT_CHI,
         [&] { scene.OnPengDone(pengBody.data(), static_cast<int>(pengBody.size())); }},
        {"a hu beaten by a catch", INPUT_HU_WAIT,
         [&] { scene.OnTileCaught(catchBody.data(), static_cast<int>(catchBody.size())); }},
        {"a retry the server refused", INPUT_NONE,
         [&] { scene.OnTileCaught(catchBody.data(), static_cast<int>(catchBody.size())); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rebuild();
        scene.m_bClaimPending = 1;
        scene.m_clock.inputState = c.waiting;
        c.event();
        EXPECT_EQ(scene.m_bClaimPending, 0);
        EXPECT_EQ(scene.GetInputState(), INPUT_NONE);
        // The gang button's choice on the own turn opens and cancels.
        OwnTurn(12);
        scene.OnGang();
        EXPECT_EQ(scene.GetInputState(), INPUT_GANG);
        scene.OnGang();
        EXPECT_EQ(scene.GetInputState(), INPUT_NONE);
    }
}

TEST_F(PlayTest, RefusedAndUndeliveredHuIsNoSuccess) {
    Rebuild();
    scene.m_claims[CLAIM_OPTION_HU].enabled = 1;
    server.Answer(mjwire::GR_HU, GRC_REQUEST_FAILED, {}, 1);
    EXPECT_EQ(scene.DoHu(), 0);
    scene.m_claims[CLAIM_OPTION_HU].enabled = 1;
    EXPECT_EQ(scene.DoHu(), 1);
}

// A double click gives two clicks: the second finds the tile thrown and sends nothing.
TEST_F(PlayTest, AThrowIsSentOnceOnADoubleClick) {
    Rebuild();
    OwnTurn(100);
    EXPECT_EQ(scene.ThrowTile(5), 1);
    EXPECT_EQ(scene.ThrowTile(5), 0);
    EXPECT_EQ(server.Bodies(mjwire::GR_THROW_TILE).size(), 1u);
    // A refused throw leaves the hand as it was.
    OwnTurn(101);
    server.Answer(mjwire::GR_THROW_TILE, mjwire::GRC_THROW_REFUSED, {}, 1);
    EXPECT_EQ(scene.ThrowTile(0), 0);
    EXPECT_EQ(scene.m_hands[3][0].nTile, 101);
    EXPECT_EQ(scene.m_hands[3][0].bUsed, 1);
}

TEST_F(PlayTest, TheDiscardPileQuestionAndItsAnswer) {
    Rebuild();
    OwnTurn(100);
    server.Answer(mjwire::GR_THROW_TILE, mjwire::GRC_THROW_SPECIAL, {}, 1);
    EXPECT_EQ(scene.ThrowTile(0), 0);
    EXPECT_TRUE(scene.m_pTangHuPrompt->IsVisible());
    EXPECT_EQ(scene.m_hands[3][0].bUsed, 1);
    EXPECT_EQ(scene.m_thrown[3].nTile, 100);
    server.ClearRequests();
    EXPECT_EQ(scene.OnGameEvent(EventRecord{MJEV_TANGHU_NO, nullptr, 0}), 1u);
    EXPECT_EQ(Word(Only(mjwire::GR_THROW_TILE), 20), 2);
    EXPECT_FALSE(scene.m_pTangHuPrompt->IsVisible());
    EXPECT_EQ(scene.m_hands[3][0].bUsed, 0);
    EXPECT_EQ(scene.m_anOwnThrown[0], 100);
    // A refused second throw: the engine's box, the event's result 0.
    OwnTurn(101);
    scene.m_thrown[3].nTile = 101;
    server.Answer(mjwire::GR_THROW_TILE, mjwire::GRC_THROW_REFUSED, {}, 1);
    EXPECT_EQ(scene.OnGameEvent(EventRecord{MJEV_TANGHU_YES, nullptr, 0}), 0u);
}

// ---- The own catch ----

TEST_F(PlayTest, ACatchTakesTheTileAndChecksTheWallPlaceAndTile) {
    Rebuild();
    scene.m_thrown[0].nTile = 60;
    scene.m_thrown[0].bUsed = 1;
    server.Answer(mjwire::GR_CATCH_TILE, GRC_OK, Words({0, 70, 120, 0, 0, 0, 0, 0}), 1);
    scene.m_wall[120].bUsed = 1;
    ASSERT_EQ(scene.CatchTile(), 1);
    EXPECT_EQ(scene.m_hands[3][0].nTile, 70);
    EXPECT_EQ(scene.m_wall[120].bUsed, 0);
    EXPECT_EQ(scene.m_thrown[0].bUsed, 0);
    EXPECT_EQ(scene.m_discards[0][0].nTile, 60);
    // A wall place beyond the wall: the tile is still taken, the wall is left as it was.
    scene.m_hands[3][0].bUsed = 0;
    server.Answer(mjwire::GR_CATCH_TILE, GRC_OK, Words({0, 71, 9999, 0, 0, 0, 0, 0}), 1);
    ASSERT_EQ(scene.CatchTile(), 1);
    EXPECT_EQ(scene.m_hands[3][0].nTile, 71);
    // No tile left: nothing changes.
    scene.m_hands[3][0].bUsed = 0;
    server.Answer(mjwire::GR_CATCH_TILE, mjwire::GRC_NO_TILE, {}, 1);
    EXPECT_EQ(scene.CatchTile(), 0);
    EXPECT_EQ(scene.m_hands[3][0].bUsed, 0);
    // A tile the table cannot show: the table is brought back in step with the server.
    server.Answer(mjwire::GR_CATCH_TILE, GRC_OK, Words({0, 500, 1, 0, 0, 0, 0, 0}), 1);
    EXPECT_EQ(scene.CatchTile(), 0);
    EXPECT_EQ(scene.m_hands[3][0].bUsed, 0);
    EXPECT_TRUE(app.IsRecovering());
}

// ---- Notifications applied ----

TEST_F(PlayTest, CatchesOfOthersMoveTheDiscardAndCheckTheWallPlace) {
    Rebuild();
    scene.m_thrown[2].nTile = 60;
    scene.m_thrown[2].bUsed = 1;
    auto caught = [&](int chair, int wall) {
        mjwire::TileCaughtNotice notice;
        notice.chair = chair;
        notice.wallIndex = wall;
        const Bytes body = mjwire::Encode(notice);
        scene.OnTileCaught(body.data(), static_cast<int>(body.size()));
    };
    scene.m_wall[80].bUsed = 1;
    caught(2, 80);  // position 1 catches after position 2's discard
    EXPECT_EQ(scene.m_thrown[2].bUsed, 0);
    EXPECT_EQ(scene.m_discards[2][0].nTile, 60);
    EXPECT_EQ(scene.m_hands[1][0].bUsed, 1);
    EXPECT_EQ(scene.m_wall[80].bUsed, 0);
    EXPECT_EQ(scene.QE_GetPointTo(), 2);
    // A second catch finds no discard in the centre; a wall place the decoder refuses changes
    // nothing.
    caught(1, 81);
    EXPECT_EQ(scene.m_discards[1][0].bUsed, 0);
    EXPECT_EQ(scene.m_discards[2][1].bUsed, 0);
    const int holding = scene.m_hands[0][0].bUsed;
    caught(1, 9999);
    EXPECT_EQ(scene.m_hands[0][0].bUsed, holding);
}

TEST_F(PlayTest, AHandSyncOfMoreThan32TilesIsDropped) {
    Rebuild();
    auto sync = [&](int n) {
        Bytes body = Words({1001, 0, n});
        for (int i = 0; i < n; ++i) {
            const Bytes id = Words({100 + i % 36});
            body.insert(body.end(), id.begin(), id.end());
        }
        scene.OnHandSync(body.data(), static_cast<int>(body.size()));
    };
    auto own = [&] {
        std::vector<int> ids;
        for (int i = 0; i <= 13; ++i)
            if (scene.m_hands[3][i].bUsed) ids.push_back(scene.m_hands[3][i].nTile);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const std::vector<int> before = own();
    sync(33);
    EXPECT_EQ(own(), before);
    sync(13);
    std::vector<int> ids;
    for (int i = 0; i <= 13; ++i)
        if (scene.m_hands[3][i].bUsed) ids.push_back(scene.m_hands[3][i].nTile);
    EXPECT_EQ(ids.size(), 13u);
    EXPECT_NE(std::find(ids.begin(), ids.end(), 112), ids.end());
}

TEST_F(PlayTest, AResultWithoutWinnerLaysEveryHandOpen) {
    Rebuild();
    rules::GameEndRecord end{};
    end.endFlags = 2;
    end.winChair = -1;
    end.huFromChair = -1;
    end.chairResultCount = 0;
    for (int c = 0; c < 4; ++c) {
        end.handCount[c] = 13;
        for (int i = 0; i < 32; ++i)
            end.handIds[c][i] = i < 13 ? c * 13 + i : -1;
    }
    const Bytes body = mj_test::EncodeEnd(end);
    ASSERT_TRUE(app.m_data.SetEndRecord(body.data(), static_cast<int>(body.size())));
    // The clock points at the right seat, whose seat text is framed.
    scene.m_clock.shown = 1;
    scene.m_clock.target = 2;
    scene.ShowClock();
    ASSERT_EQ(scene.m_nTurnMarked, 1);
    scene.voices.clear();
    scene.OnGameResult(body.data(), static_cast<int>(body.size()));
    EXPECT_EQ(scene.IsPlaying(), 0);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(scene.m_hands[p][1].bStanding, 0) << p;
    // No seat's turn is framed over the laid-open hands, and the clock is gone.
    EXPECT_EQ(scene.m_nTurnMarked, -1);
    ASSERT_NE(scene.m_pClockFace, nullptr);
    EXPECT_FALSE(scene.m_pClockFace->IsVisible());
    EXPECT_EQ(
        std::count_if(scene.voices.begin(), scene.voices.end(),
                      [](const std::string& v) { return v.find("hu1") != std::string::npos; }),
        0);
    // At a table of three a winner chair without a place shows no effect and no voice.
    scene.SetPlayerCount(3);
    end.winChair = 3;
    end.won[3] = 1;
    end.winCount = 1;
    end.endFlags = 0x2000000;
    app.m_data.SetStatus(1);
    const Bytes won = mj_test::EncodeEnd(end);
    ASSERT_TRUE(app.m_data.SetEndRecord(won.data(), static_cast<int>(won.size())));
    scene.voices.clear();
    scene.OnGameResult(won.data(), static_cast<int>(won.size()));
    EXPECT_TRUE(scene.voices.empty());
    scene.SetPlayerCount(4);
}

// At a win no tile is left in the table centre: a tile won from another seat's throw went into
// the winner's hand (it shows there), the winner's own throw (the discard-pile win) goes to its
// discards; a shown throw that is not the won tile stays.
TEST_F(PlayTest, AWinTakesTheWonTileOutOfTheTableCentre) {
    struct Case {
        const char* name;
        int thrower;         // the chair whose throw lies in the centre
        int huFrom;          // the end record's chair whose tile was won
        int huCard;          // the won tile
        bool centreCleared;  // the thrower's tile left the centre
        bool toDiscards;     // and went to its discards
    };
    const Case cases[] = {
        {"won on another seat's throw", 1, 1, 40, true, false},
        {"the discard-pile win on the own throw", 2, 2, 40, true, true},
        {"a robbed gang: the shown throw is another tile", 1, 1, 44, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rebuild();
        Thrown(c.thrower, 40, {0, 0, 0, 0});
        const int p = scene.PositionFromChair(c.thrower);
        ASSERT_EQ(scene.m_thrown[p].bUsed, 1);
        const int discards = scene.GetLastDiscard(p);
        rules::GameEndRecord end{};
        end.endFlags = 0x1000000;
        end.winChair = 2;
        end.won[2] = 1;
        end.winCount = 1;
        end.huFromChair = c.huFrom;
        end.huCard = c.huCard;
        for (int chair = 0; chair < 4; ++chair) {
            end.handCount[chair] = 13;
            for (int i = 0; i < 32; ++i)
                end.handIds[chair][i] = i < 13 ? 60 + chair * 13 + i : -1;
        }
        const Bytes body = mj_test::EncodeEnd(end);
        ASSERT_TRUE(app.m_data.SetEndRecord(body.data(), static_cast<int>(body.size())));
        scene.OnGameResult(body.data(), static_cast<int>(body.size()));
        EXPECT_EQ(scene.m_thrown[p].bUsed, c.centreCleared ? 0 : 1);
        EXPECT_EQ(scene.m_thrown[p].nObject == 0, c.centreCleared);
        EXPECT_EQ(scene.GetLastDiscard(p), c.toDiscards ? discards + 1 : discards);
        // The winner shows the won tile in its hand.
        EXPECT_EQ(scene.m_hands[scene.PositionFromChair(2)][0].nTile, c.huCard);
    }
    // The last result dialog closed as its OK button closes it.
    if (CGameResultDlg* dialog = scene.m_pResultDlg) {
        scene.m_pResultDlg = nullptr;
        dialog->Confirm();
    }
}

// A result dialog that goes by itself (as with its parent) is no longer the game's.
TEST_F(PlayTest, AResultDialogThatWentIsForgotten) {
    Rebuild();
    rules::GameEndRecord end{};
    end.winChair = -1;
    end.huFromChair = -1;
    const Bytes body = mj_test::EncodeEnd(end);
    ASSERT_TRUE(app.m_data.SetEndRecord(body.data(), static_cast<int>(body.size())));
    scene.OnGameResult(body.data(), static_cast<int>(body.size()));
    ASSERT_NE(scene.m_pResultDlg, nullptr);
    scene.m_pResultDlg->DestroyWindow();
    EXPECT_EQ(scene.m_pResultDlg, nullptr);
}

// No animation finishes on an emptied table: the throw's flight is stopped by ClearTable.
TEST_F(PlayTest, ClearingTheTableStopsTheFlightOfTheOwnThrow) {
    Rebuild();
    OwnTurn(100);
    ASSERT_EQ(scene.ThrowTile(0), 1);
    scene.voices.clear();
    scene.ClearTable();
    Tick(3000);
    EXPECT_TRUE(scene.voices.empty());
    EXPECT_FALSE(scene.m_pFlyingTile->IsVisible());
    // Without the clear the flight ends in the tile's voice.
    OwnTurn(101);
    scene.m_clock.target = 6;
    ASSERT_EQ(scene.ThrowTile(0), 1);
    Tick(3000);
    EXPECT_EQ(scene.voices, (std::vector<std::string>{"3#101"}));
}

TEST_F(PlayTest, TheTailWalkEndsWhenItsCountStepsOverTheGivenOne) {
    Rebuild();
    // The face-up tile lies where the tail walk passes: its place counts twice.
    rules::GameRecord record = mj_test::RunningRecord();
    record.header.wallStart = 10;
    record.header.jokerIndex = 8;
    StoreRecord(record);
    for (int count : {1, 3, 500}) {
        scene.UpdateGangChoiceTiles(count, 90, 91);
        EXPECT_EQ(scene.m_anGangChoiceTiles[0], 90);
    }
}

// ---- The turn clock ----

// Each turn shows its full time from its start, also where the clock's hand already points at
// the seat whose turn begins (the hand does not turn, and no step of a turning hand redraws the
// clock): the digits show the new time at once, not the last turn's seconds until the next tick.
TEST_F(PlayTest, EachTurnShowsItsFullTimeFromItsStart) {
    const int turnSeconds = mj_test::RunningRecord().header.turnSeconds;
    mjwire::GangTakeReply tail;
    tail.header = {1003, 101, 0, 2};
    tail.tile = 101;
    tail.tailTaken = 1;
    const Bytes othersCatchBody = Caught(2, 80);
    const Bytes ownCatchBody = Caught(0, 81, 70);
    const Bytes pengBody = PengDone();
    const Bytes tailBody = mjwire::Encode(tail);
    const struct {
        const char* name;
        int pointTo;  // where the clock's hand points when the turn begins
        std::function<void()> turn;
    } cases[] = {
        {"another seat's catch", 2,
         [&] {
             scene.OnTileCaught(othersCatchBody.data(), static_cast<int>(othersCatchBody.size()));
         }},
        {"a catch the server made for the own seat", 6,
         [&] { scene.OnTileCaught(ownCatchBody.data(), static_cast<int>(ownCatchBody.size())); }},
        {"the own peng", 6,
         [&] {
             OfferPeng();
             server.Answer(mjwire::GR_DO_PENG, GRC_OK, {}, 1);
             ASSERT_EQ(scene.DoPeng(), 1);
         }},
        {"another seat's peng", 2,
         [&] { scene.OnPengDone(pengBody.data(), static_cast<int>(pengBody.size())); }},
        {"the own tail tile after a gang", 6,
         [&] {
             scene.m_anGangChoiceTiles[0] = 120;
             scene.m_anGangChoiceTiles[1] = 121;
             scene.m_clock.inputState = INPUT_GANG_CHOICE;
             server.Answer(mjwire::GR_GANG_TAKE_TILE, GRC_OK,
                           Words({1001, 101, 0, 0, 121, 0, 1, 122, -1}), 1);
             scene.OnGameEvent(EventRecord{MJEV_GANG_CHOICE_RIGHT, nullptr, 0});
             ASSERT_EQ(scene.m_hands[3][0].nTile, 121);
         }},
        {"another seat's tail tile after its gang", 2,
         [&] { scene.OnGangTakeTile(tailBody.data(), static_cast<int>(tailBody.size())); }},
        {"the hand rebuilt", 0, [&] { Rebuild(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rebuild();
        scene.SetClockPointer(c.pointTo);
        // The last turn's time ran out.
        scene.SetClockSeconds(0);
        scene.ShowClock();
        ASSERT_EQ(mj_test::ShownClockSeconds(scene), 0);
        c.turn();
        EXPECT_EQ(scene.QE_GetPointTo(), c.pointTo);
        EXPECT_EQ(scene.GetClockSeconds(), turnSeconds);
        EXPECT_EQ(mj_test::ShownClockSeconds(scene), turnSeconds);
    }
}

// ---- Auto-play ----

// A hand of fourteen records (ids; -1 empty) as the own seat holds it.
void SetOwnHand(CMJGameEx& game, std::initializer_list<int> ids) {
    int i = 0;
    for (int id : ids) {
        TileRecord& r = game.m_hands[3][i++];
        r.nTile = id;
        r.bUsed = id >= 0;
        r.bStanding = 1;
        r.nFace = 1;
    }
}

TEST_F(PlayTest, AutoPlayThrowsByTheWeightedEvaluation) {
    Rebuild();
    for (auto& r : scene.m_hands[3])
        r = TileRecord{};
    // Characters 1 2 3, dots 5 5, east x3, bamboo 8 9 - and a lone north wind (honours hold no
    // run and no pair): the north is thrown.
    // ids: characters k -> k - 1; bamboos 36 + k - 1; dots 72 + k - 1; east 108, 115, 122;
    // north 111.
    SetOwnHand(scene, {111, 0, 1, 2, 76, 85, 108, 115, 122, 43, 44, 3, 12, 21});
    EXPECT_EQ(scene.m_hands[3][scene.ChooseDiscard()].nTile, 111);
    // Ties keep the lower index; an empty hand scores nothing and throws record 0.
    for (auto& r : scene.m_hands[3])
        r = TileRecord{};
    EXPECT_EQ(scene.ChooseDiscard(), 0);
    int hand[32];
    std::fill(hand, hand + 32, -1);
    int available[49];
    std::fill(available, available + 49, 4);
    const int none[5] = {};
    EXPECT_EQ(scene.EvaluateHand(hand, available, none, 0), 0);
    // An 8 and a 9 of a suit form an open run (nothing lies above 9); a 1 and a 2 only while a
    // 3 is still available.
    hand[0] = 43;  // bamboo 8
    hand[1] = 44;  // bamboo 9
    const int w = scene.Weights().shun;
    const int bonus = 2 * 2 * scene.Weights().shape;
    EXPECT_EQ(scene.EvaluateHand(hand, available, none, 5), w + bonus);
    hand[0] = 36;  // bamboo 1
    hand[1] = 37;  // bamboo 2
    EXPECT_EQ(scene.EvaluateHand(hand, available, none, 5), w + bonus);
    available[13] = 0;
    EXPECT_EQ(scene.EvaluateHand(hand, available, none, 5), bonus);
}

TEST_F(PlayTest, AutoPlayWeightsComeFromTheIniFileWithDefaults) {
    framework_test::WriteFile(mj_test::IniFile(), "[AI]\r\nweight_Shun=0\r\nweight_use=9\r\n");
    scene.LoadSettings();
    EXPECT_EQ(scene.Weights().shun, 0);
    EXPECT_EQ(scene.Weights().use, 9);
    EXPECT_EQ(scene.Weights().jiang, 100);
    EXPECT_EQ(scene.Weights().pengPeng, 200);
    EXPECT_EQ(scene.Weights().shape, 1);
    // A zero weight removes its term: two runs score only their suit bonus.
    int hand[32];
    std::fill(hand, hand + 32, -1);
    hand[0] = 36;
    hand[1] = 37;
    int available[49];
    std::fill(available, available + 49, 4);
    const int none[5] = {};
    EXPECT_EQ(scene.EvaluateHand(hand, available, none, 5), 4);
    mj_test::UseArt();
}

TEST_F(PlayTest, AutoPlayClaimsWhatTheButtonsOfferAndPassesOtherwise) {
    Rebuild();
    scene.m_nAutoPlay = 3;
    scene.m_clock.target = 0;
    // Neither the own turn nor a pass offered: no move, no tick counted.
    scene.AutoPlayStep();
    EXPECT_EQ(scene.m_nAutoPlayTicks, 0);
    // A peng offered: on the second tick the peng is claimed.
    Thrown(3, 9, {rules::CLAIM_PENG | rules::CLAIM_PASS, 0, 0, 0});
    scene.m_claims[CLAIM_OPTION_PENG].candidates[0] = 0;
    scene.m_claims[CLAIM_OPTION_PENG].candidates[1] = 18;
    scene.AutoPlayStep();
    EXPECT_TRUE(server.Bodies(mjwire::GR_PENG).empty());
    scene.AutoPlayStep();
    EXPECT_TRUE(server.WaitFor(mjwire::GR_PENG));
    // Only a pass offered: passed.
    Thrown(3, 10, {rules::CLAIM_PASS, 0, 0, 0});
    scene.AutoPlayStep();
    scene.AutoPlayStep();
    EXPECT_TRUE(server.WaitFor(mjwire::GR_PASS));
    // The own turn: the evaluated tile is thrown.
    OwnTurn(111);
    server.ClearRequests();
    scene.AutoPlayStep();
    scene.AutoPlayStep();
    EXPECT_EQ(server.Bodies(mjwire::GR_THROW_TILE).size(), 1u);
}

// Auto-play answers the tail-tile choice after a gang on a discard and the discard-pile question
// after an own throw with the engine's random source: an even number takes the left tile or
// declares (3), an odd one the right tile or declines (2).
int g_random = 0;

TEST_F(PlayTest, AutoPlayAnswersItsTwoQuestionsAsTheRandomSourceSays) {
    const struct {
        bool gang;  // else the discard-pile question
        int random;
        int id;    // the answer's request
        int word;  // its word that carries the answer
        int value;
    } cases[] = {
        {true, 0, mjwire::GR_GANG_TAKE_TILE, 4, 120},
        {true, 1, mjwire::GR_GANG_TAKE_TILE, 4, 121},
        {true, 32766, mjwire::GR_GANG_TAKE_TILE, 4, 120},
        {true, 32767, mjwire::GR_GANG_TAKE_TILE, 4, 121},
        {false, 0, mjwire::GR_THROW_TILE, 20, 3},
        {false, 1, mjwire::GR_THROW_TILE, 20, 2},
        {false, 32766, mjwire::GR_THROW_TILE, 20, 3},
        {false, 32767, mjwire::GR_THROW_TILE, 20, 2},
    };
    SetEngineRandomSource([] { return g_random; });
    for (const auto& c : cases) {
        g_random = c.random;
        Rebuild();
        scene.m_nAutoPlay = 3;
        scene.m_nAutoPlayTicks = 0;
        if (c.gang) {
            Thrown(3, 9, {rules::CLAIM_GANG | rules::CLAIM_PASS, 0, 0, 0});
            ClaimOption& gang = scene.m_claims[CLAIM_OPTION_GANG];
            gang.candidates[0] = 0;
            gang.candidates[1] = 18;
            gang.candidates[2] = 27;
            scene.m_anGangChoiceTiles[0] = 120;
            scene.m_anGangChoiceTiles[1] = 121;
            server.Answer(mjwire::GR_DO_GANG, GRC_OK, Words({0, -1, 0, 120, 121, 0, 0, 0}), 1);
        } else {
            OwnTurn(100);
            server.Answer(mjwire::GR_THROW_TILE, mjwire::GRC_THROW_SPECIAL, {}, 1);
        }
        scene.AutoPlayStep();
        scene.AutoPlayStep();
        if (c.gang) {
            ASSERT_EQ(scene.GetInputState(), INPUT_GANG_CHOICE) << c.random;
        } else {
            ASSERT_TRUE(server.WaitFor(mjwire::GR_THROW_TILE)) << c.random;
            ASSERT_TRUE(scene.m_pTangHuPrompt->IsVisible()) << c.random;
        }
        server.ClearRequests();
        // The answer is an event: the engine's next step delivers it.
        Tick(20);
        EXPECT_EQ(Word(Only(c.id), c.word), c.value) << c.gang << " " << c.random;
        EXPECT_FALSE(scene.m_pTangHuPrompt->IsVisible()) << c.random;
    }
    SetEngineRandomSource(nullptr);
}

TEST_F(PlayTest, ALookerNeverAutoPlays) {
    ASSERT_TRUE(app.UseCommandLine(1005, server.Port(), true));
    scene.m_nAutoPlay = 3;
    OwnTurn(111);
    for (int i = 0; i < 4; ++i)
        scene.AutoPlayStep();
    EXPECT_TRUE(server.Bodies(mjwire::GR_THROW_TILE).empty());
    EXPECT_EQ(scene.m_nAutoPlayTicks, 0);
}

}  // namespace
