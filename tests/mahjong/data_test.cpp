// The game-record store: every reader answers from the stored record, the start data and end
// record are kept as they should be, the texts and layout numbers, and records that are short
// or out of range are refused with a log line, leaving the store as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "framework/wire/HallWire.h"
#include "tests/mahjong/MahjongTestSupport.h"
#include "tests/net/NetTestSupport.h"

namespace {

using mj_test::Bytes;

// Seats four named players in a test app and feeds encoded records into its game-data store. Tests
// first store a running game record, because start data is laid over it and an end record is
// accepted only while that record shows a running hand. Record() and End() copy the stored bytes,
// so a test can show that a refused record changed nothing.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The banker and result texts name players by chair, so chair 1 must read 南山松 and chair 3
        // 北窗竹 for the expected strings below to match.
        const char* names[4] = {"东风客", "南山松", "西湖月", "北窗竹"};
        for (int chair = 0; chair < 4; ++chair) {
            PlayerRecord* seat = app.GetSeat(chair);
            seat->userId = 1001 + chair;
            std::strcpy(seat->name, names[chair]);
        }
        app.SetPlayerCount(4);
    }
    // Stores a game record as the enter-game reply would.
    bool Store(const Bytes& record) {
        // The record enters through the connection rather than the store itself, so a refusal by
        // the store shows up as a false StoreReply.
        return app.m_connection.StoreReply(record.data(), static_cast<int>(record.size()));
    }
    // Returns a copy, not a view: a snapshot taken before a refused record must not follow later
    // writes to the store. The const_cast only reaches the non-const GetGameData; nothing is
    // modified.
    Bytes Record() const {
        auto* d = const_cast<mj_test::TestGameApp&>(app).GetGameData();
        return Bytes(d->GetGameRecord(), d->GetGameRecord() + rules::kGameRecordSize);
    }
    // Covers the fixed part of the end record only. The 184-byte chair results that follow it in
    // the encoded form are not part of this comparison.
    Bytes End() const {
        auto* d = const_cast<mj_test::TestGameApp&>(app).GetGameData();
        return Bytes(d->GetEndRecord(), d->GetEndRecord() + rules::kGameEndRecordSize);
    }
    CMJGameData* Data() { return app.GetGameData(); }

    mj_test::TestGameApp app;
};

TEST_F(StoreTest, ReadersAnswerFromTheStoredRecord) {
    rules::GameRecord r = mj_test::RunningRecord();
    r.header.faceUpTile = 57;
    // GetFaceUpIndex reads this 40 back, while GetJokerId is still expected to answer -1: setting
    // the index gives the record no joker id.
    r.header.jokerIndex = 40;
    r.header.optionFlags[0] = 1;
    r.header.startHuCode = 8;
    ASSERT_TRUE(Store(mj_test::Encode(r)));
    CMJGameData* d = Data();
    // Flag readers are compared as ints and must answer exactly 1. With a status of 0x101, a
    // reader that returned the masked bit itself would give 0x100 and fail.
    const struct {
        const char* name;
        std::function<int()> read;
        int expected;
    } cases[] = {
        {"IsChiAllowed", [d] { return d->IsChiAllowed(); }, 1},
        {"HasFaceUpTile", [d] { return d->HasFaceUpTile(); }, 1},
        {"IsStatusBit100", [d] { return d->IsStatusBit100(); }, 1},
        {"IsHandRunning", [d] { return d->IsHandRunning(); }, 1},
        {"GetGangDisplayFlag", [d] { return d->GetGangDisplayFlag(); }, 1},
        {"IsSilverGame", [d] { return d->IsSilverGame(); }, 1},
        {"GetStatus", [d] { return d->GetStatus(); }, 0x101},
        {"GetBankerChair", [d] { return d->GetBankerChair(); }, 1},
        {"GetTurnChair", [d] { return d->GetTurnChair(); }, 1},
        {"GetNextHead", [d] { return d->GetNextHead(); }, 63},
        {"GetHeadStart", [d] { return d->GetHeadStart(); }, 10},
        {"GetTailTaken", [d] { return d->GetTailTaken(); }, 0},
        {"GetPointsRate", [d] { return d->GetPointsRate(); }, 2},
        {"GetSilverRate", [d] { return d->GetSilverRate(); }, 5},
        {"GetHandNumber", [d] { return d->GetHandNumber(); }, 3},
        {"GetFaceUpTile", [d] { return d->GetFaceUpTile(); }, 57},
        {"GetFaceUpIndex", [d] { return d->GetFaceUpIndex(); }, 40},
        {"GetJokerId", [d] { return d->GetJokerId(); }, -1},
        {"GetStartHuCode", [d] { return d->GetStartHuCode(); }, 8},
        {"GetHandCount(1)", [d] { return d->GetHandCount(1); }, 14},
        {"GetTurnSeconds", [d] { return d->GetTurnSeconds(); }, 15},
        {"GetClaimSeconds", [d] { return d->GetClaimSeconds(); }, 8},
        {"GetAutoMoveDelay", [d] { return d->GetAutoMoveDelay(); }, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.read(), c.expected) << c.name;
    int dice[4];
    d->GetDice(dice);
    EXPECT_EQ(dice[0], 3);
    EXPECT_EQ(dice[1], 4);
    int ids[32];
    EXPECT_EQ(d->GetOwnHandIds(ids), 13);
    // Thirteen ids fill slots 0 to 12, so slot 12 is the last real tile and slot 13 must hold the
    // -1 that marks an empty slot.
    EXPECT_EQ(ids[12], 48);
    EXPECT_EQ(ids[13], -1);
    // The status word is written back into the record.
    d->SetStatus(0);
    EXPECT_EQ(d->IsHandRunning(), 0);
    // The status is the word at byte 56 of the encoded record. Reading it raw shows that the
    // stored bytes changed, not just a decoded copy.
    EXPECT_EQ(rules::GetInt32(Data()->GetGameRecord() + 56), 0);
}

TEST_F(StoreTest, StartDataReplacesOnlyItsParts) {
    rules::GameRecord r = mj_test::RunningRecord();
    // Chair 2's peng and chair 3's discard are markers: they exist only in the game record, so
    // finding them after the start data proves that the overlay left them alone.
    r.melds.peng[2][0] = rules::MeldUnit{{20, 21, 22, -1}, 1, {0, 0}};
    r.melds.pengCount[2] = 1;
    r.melds.thrown[3][0] = 77;
    r.melds.thrownCount[3] = 1;
    ASSERT_TRUE(Store(mj_test::Encode(r)));
    rules::StartData start = mj_test::StartRecord();
    // Flowers arrive with the start data but live in the meld block of the stored record, so that
    // block is replaced in part while its pengs and discards survive.
    start.flowers[1][0] = 136;
    start.flowerCount[1] = 1;
    const Bytes body = mj_test::Encode(start);
    ASSERT_TRUE(Data()->SetStartRecord(body.data(), static_cast<int>(body.size())));
    // The running record held hand 3 with banker 1; the start data moves it to hand 4 with banker
    // 2, whose chair now counts 14 tiles.
    EXPECT_EQ(Data()->GetHandNumber(), 4);
    EXPECT_EQ(Data()->GetBankerChair(), 2);
    EXPECT_EQ(Data()->GetHandCount(2), 14);
    int ids[32];
    EXPECT_EQ(Data()->GetOwnHandIds(ids), 13);
    EXPECT_EQ(ids[1], 3);
    rules::GameRecord kept{};
    ASSERT_TRUE(Data()->GetDecodedRecord(&kept));
    EXPECT_EQ(kept.tailTiles[0], 100);
    EXPECT_EQ(kept.tailTiles[1], 101);
    EXPECT_EQ(kept.melds.flowers[1][0], 136);
    EXPECT_EQ(kept.melds.flowerCount[1], 1);
    // The melds and discards of the snapshot stay.
    EXPECT_EQ(kept.melds.pengCount[2], 1);
    EXPECT_EQ(kept.melds.peng[2][0].ids[2], 22);
    EXPECT_EQ(kept.melds.thrown[3][0], 77);
    // The meld block starts at byte 196 of the record.
    EXPECT_EQ(Data()->GetGameRecordTail(), Data()->GetGameRecord() + 196);
}

// A self-drawn end with two winners: won[] marks chairs 1 and 3, winCount agrees with it, and
// winChair names only chair 1. huFromChair is -1 because no chair threw the tile.
rules::GameEndRecord WinEnd() {
    rules::GameEndRecord e{};
    e.endFlags = 0x2000000;
    e.chairCount = 4;
    e.handNumber = 3;
    e.banker = 1;
    e.won[1] = 1;
    e.won[3] = 1;
    e.huFromChair = -1;
    e.winChair = 1;
    e.huCard = 44;
    e.nextBanker = 1;
    e.winCount = 2;
    // Announces four results of 184 bytes each after the fixed part of the encoded record; a body
    // with room for fewer is refused.
    e.chairResultCount = 4;
    // Each chair gets its own run of ids, chair * 20 + i: chair 2 holds 40 to 52. Slots 13 to 31
    // are -1, so the reader must count 13 and not 32.
    for (int chair = 0; chair < 4; ++chair)
        for (int i = 0; i < 32; ++i)
            e.handIds[chair][i] = i < 13 ? chair * 20 + i : -1;
    return e;
}

TEST_F(StoreTest, EndRecordKeepsItsChairResultsAndNamesTheWinners) {
    ASSERT_TRUE(Store(mj_test::Encode(mj_test::RunningRecord())));
    const Bytes end = mj_test::EncodeEnd(WinEnd());
    ASSERT_TRUE(Data()->SetEndRecord(end.data(), static_cast<int>(end.size())));
    EXPECT_EQ(Data()->IsSelfDrawnWin(), 1);
    EXPECT_EQ(Data()->IsDiscardWin(), 0);
    EXPECT_EQ(Data()->IsDraw(), 0);
    EXPECT_EQ(Data()->GetWinChair(), 1);
    int ids[32];
    EXPECT_EQ(Data()->GetEndHandIds(2, ids), 13);
    EXPECT_EQ(ids[0], 40);
    const std::uint8_t* results = Data()->GetChairResults();
    // The word at byte 140 of each result counts up from 10, so a wrong stride or a reordered
    // result gives another number.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rules::GetInt32(results + 184 * i + 140), 10 + i);
    // The names come from the won flags, not from winChair: chairs 1 and 3 are both listed
    // although winChair is 1.
    EXPECT_STREQ(Data()->GetResultText(), "【第3局】胡：<c=255>南山松,北窗竹 <>\r\n");
    rules::GameEndRecord draw{};
    draw.endFlags = 0x2;
    draw.handNumber = 3;
    // These fields need -1 for "none"; left at zero they would name chair 0 and tile 0. The second
    // end record is accepted because the stored game record still shows a running hand.
    draw.huFromChair = draw.winChair = draw.huCard = draw.nextBanker = -1;
    const Bytes drawn = mj_test::EncodeEnd(draw);
    ASSERT_TRUE(Data()->SetEndRecord(drawn.data(), static_cast<int>(drawn.size())));
    EXPECT_STREQ(Data()->GetResultText(), "【第3局】流局。<>\r\n");
}

TEST_F(StoreTest, BankerTextOfSilverAndPointsGames) {
    rules::GameRecord r = mj_test::RunningRecord();
    ASSERT_TRUE(Store(mj_test::Encode(r)));
    // A silver game shows the silver rate, 5, with the unit 两. Clearing allSilver below switches
    // the same line to the points rate, 2, with 分.
    EXPECT_STREQ(Data()->GetBankerText(),
                 "【第3局】庄：<c=255>南山松 <>\r\n         番：<c=255>5<> 两\r\n");
    r.header.allSilver = 0;
    ASSERT_TRUE(Store(mj_test::Encode(r)));
    EXPECT_STREQ(Data()->GetBankerText(),
                 "【第3局】庄：<c=255>南山松 <>\r\n         番：<c=255>2<> 分\r\n");
    EXPECT_STREQ(Data()->GetGangUnit(), "杠");
    EXPECT_STREQ(Data()->GetEntryText(), "");
}

TEST_F(StoreTest, LayoutNumbers) {
    EXPECT_EQ(Data()->GetSeatStripLength(), 250);
    EXPECT_EQ(Data()->GetBarHeight(), 24);
    // The width depends on the screen of the machine running the test, so it is computed here in
    // the same integer steps: 1920 pixels give 26880 / 18 = 1493.
    EXPECT_EQ(Data()->GetTableViewWidth(), 14 * GetSystemMetrics(SM_CXSCREEN) / 18);
    EXPECT_EQ(Data()->GetOperateViewHeight(), 36);
    EXPECT_EQ(Data()->GetPlayerViewHeight(), 200);
    EXPECT_EQ(Data()->GetAdvertViewHeight(), 164);
}

// Every reader answers nothing for a chair outside the record's four.
TEST_F(StoreTest, ReadersOfAChairOutsideTheTableAnswerNothing) {
    ASSERT_TRUE(Store(mj_test::Encode(mj_test::RunningRecord())));
    const Bytes end = mj_test::EncodeEnd(WinEnd());
    ASSERT_TRUE(Data()->SetEndRecord(end.data(), static_cast<int>(end.size())));
    // One below the first chair, one past the last, and a value so large that an unchecked index
    // would land far outside the record.
    for (int chair : {-1, 4, 1000000}) {
        int ids[32];
        // Filled with a pattern that is not -1, so the check of all 32 slots proves that the call
        // wrote them even though it returns 0.
        std::memset(ids, 0x55, sizeof ids);
        EXPECT_EQ(Data()->GetEndHandIds(chair, ids), 0) << chair;
        for (int id : ids)
            EXPECT_EQ(id, -1);
        EXPECT_EQ(Data()->GetHandCount(chair), 0) << chair;
    }
}

TEST_F(StoreTest, DamagedRecordsAreRefusedAndChangeNothing) {
    LogCapture log("Game");
    ASSERT_TRUE(Store(mj_test::Encode(mj_test::RunningRecord())));
    const Bytes end = mj_test::EncodeEnd(WinEnd());
    ASSERT_TRUE(Data()->SetEndRecord(end.data(), static_cast<int>(end.size())));
    const Bytes recordBefore = Record();
    const Bytes endBefore = End();

    // This builder and the two after it start from a valid record and change one thing, so a
    // refusal can only come from that change.
    auto record = [](auto change) {
        rules::GameRecord r = mj_test::RunningRecord();
        change(r);
        return mj_test::Encode(r);
    };
    auto start = [](auto change) {
        rules::StartData d = mj_test::StartRecord();
        change(d);
        return mj_test::Encode(d);
    };
    auto ending = [](auto change) {
        rules::GameEndRecord e = WinEnd();
        change(e);
        return mj_test::EncodeEnd(e);
    };
    Bytes shortRecord = mj_test::Encode(mj_test::RunningRecord());
    shortRecord.pop_back();
    // Banker 4 is the first value past chairs 0 to 3, and a hand count of 33 is one more than the
    // 32 slots of a hand.
    const struct {
        const char* name;
        Bytes bytes;
    } records[] = {
        {"a record one byte short", shortRecord},
        {"a meld count of 7", record([](rules::GameRecord& r) { r.melds.pengCount[1] = 7; })},
        {"a banker chair of 4", record([](rules::GameRecord& r) { r.header.banker = 4; })},
        {"a hand tile id of 152", record([](rules::GameRecord& r) { r.handIds[0] = 152; })},
        {"a wall head of 168", record([](rules::GameRecord& r) { r.header.nextHead = 168; })},
        {"a hand count of 33", record([](rules::GameRecord& r) { r.handCount[2] = 33; })},
    };
    for (const auto& c : records) {
        EXPECT_FALSE(Store(c.bytes)) << c.name;
        // Compared after every case, so a partial write is reported under the name of the record
        // that caused it.
        EXPECT_EQ(Record(), recordBefore) << c.name;
    }
    Bytes shortStart = mj_test::Encode(mj_test::StartRecord());
    shortStart.resize(600);
    // The bad tile id is -2 because -1 is the ordinary mark of an empty slot and would not test
    // the range check.
    const struct {
        const char* name;
        Bytes bytes;
    } starts[] = {
        {"start data cut short", shortStart},
        {"a start tile id of -2", start([](rules::StartData& d) { d.handIds[3] = -2; })},
        {"a flower count of 37", start([](rules::StartData& d) { d.flowerCount[0] = 37; })},
        {"a current chair of 9", start([](rules::StartData& d) { d.header.currentChair = 9; })},
        {"a wall start of -5", start([](rules::StartData& d) { d.header.wallStart = -5; })},
    };
    for (const auto& c : starts) {
        EXPECT_FALSE(Data()->SetStartRecord(c.bytes.data(), static_cast<int>(c.bytes.size())))
            << c.name;
        EXPECT_EQ(Record(), recordBefore) << c.name;
    }
    Bytes cutResults = ending([](rules::GameEndRecord&) {});
    // The fixed part stays whole and still announces four results, 736 bytes, but only 368 bytes
    // follow, so the count has to be checked against the size.
    cutResults.resize(rules::kGameEndRecordSize + 184 * 2);
    const struct {
        const char* name;
        Bytes bytes;
    } ends[] = {
        {"chair results missing", cutResults},
        {"five chair results", ending([](rules::GameEndRecord& e) { e.chairResultCount = 5; })},
        {"a winner chair of 6", ending([](rules::GameEndRecord& e) { e.winChair = 6; })},
        {"an end hand tile of 400", ending([](rules::GameEndRecord& e) { e.handIds[1][0] = 400; })},
    };
    for (const auto& c : ends) {
        EXPECT_FALSE(Data()->SetEndRecord(c.bytes.data(), static_cast<int>(c.bytes.size())))
            << c.name;
        EXPECT_EQ(End(), endBefore) << c.name;
    }
    // A null body is refused even when the size passed with it is not zero.
    EXPECT_FALSE(Data()->SetStartRecord(nullptr, 956));
    EXPECT_FALSE(Data()->SetEndRecord(nullptr, 1652));
    EXPECT_TRUE(log.Contains("game record refused: game record: 6859 bytes, 6860 needed"));
    EXPECT_TRUE(log.Contains("start data refused"));
    EXPECT_TRUE(log.Contains("game result refused"));
}

TEST_F(StoreTest, AResultWhileNoHandRunsIsRefused) {
    LogCapture log("Game");
    rules::GameRecord r = mj_test::RunningRecord();
    // The game record is well formed and is stored; only its status says that no hand runs. The
    // end record is the one accepted in the tests above, so the status alone causes the refusal.
    r.header.status = 0;
    ASSERT_TRUE(Store(mj_test::Encode(r)));
    const Bytes endBefore = End();
    const Bytes end = mj_test::EncodeEnd(WinEnd());
    EXPECT_FALSE(Data()->SetEndRecord(end.data(), static_cast<int>(end.size())));
    EXPECT_EQ(End(), endBefore);
    EXPECT_TRUE(log.Contains("game result of hand 3 refused: no hand runs"));
}

}  // namespace
