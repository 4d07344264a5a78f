// The hall's copy-data messages at the client's frame: the five types, and payloads of the
// wrong size, type or cipher logged and dropped.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/ClientUtil.h"
#include "tests/framework/ClientFixture.h"

namespace {

class HallLinkTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        ASSERT_TRUE(StartTools());
        ASSERT_TRUE(Enter(1001));
    }
    // Sends a copy-data message to the frame as the hall does (enciphered unless plain).
    void Send(int type, const void* data, int length, bool plain = false, int extra = 0) {
        std::vector<unsigned char> payload(static_cast<const unsigned char*>(data),
                                           static_cast<const unsigned char*>(data) + length);
        if (!plain) EncipherHallData(data, length, payload);
        payload.resize(payload.size() + extra, 0x5A);
        COPYDATASTRUCT cds{static_cast<ULONG_PTR>(type), static_cast<DWORD>(payload.size()),
                           payload.data()};
        ::SendMessage(Frame()->GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    }
    void SendRecord(int type, const PlayerRecord& r, int length = PLAYER_RECORD_SIZE,
                    int extra = 0) {
        unsigned char bytes[PLAYER_RECORD_SIZE] = {};
        EncodePlayerRecord(r, bytes);
        Send(type, bytes, length, false, extra);
    }
    PlayerRecord Looker(int userId) {
        PlayerRecord r{};
        r.userId = userId;
        r.isLooker = 1;
        CopyTextField(r.name, sizeof(r.name), "看客");
        return r;
    }
    int LogCount(const char* text) {
        const std::string log = ClientLog();
        int n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
};

TEST_F(HallLinkTest, LookersFillTheFirstFreeRecord) {
    for (int i = 1; i < 10; ++i)
        SendRecord(HALL_DATA_LOOKER_ENTER, Looker(2000 + i));
    EXPECT_EQ(app->GetLookerRecord(9)->userId, 2009);
    EXPECT_EQ(app->GetLookerRecord(10)->userId, 0);
    SendRecord(HALL_DATA_LOOKER_ENTER, Looker(3000));
    EXPECT_EQ(app->GetLookerRecord(10)->userId, 3000);
    EXPECT_EQ(PlayerView()->rows.back(), 3000);
    // A record with a partial block after it: the whole blocks carry it.
    SendRecord(HALL_DATA_LOOKER_ENTER, Looker(3001), PLAYER_RECORD_SIZE, 10);
    EXPECT_EQ(app->GetLookerRecord(11)->userId, 3001);
    EXPECT_EQ(LogCount("partial block"), 1);
    // When all 64 are taken the message is ignored.
    for (int i = 12; i < MAX_LOOKERS; ++i)
        SendRecord(HALL_DATA_LOOKER_ENTER, Looker(4000 + i));
    SendRecord(HALL_DATA_LOOKER_ENTER, Looker(5000));
    EXPECT_EQ(app->FindPlayer(5000), nullptr);
}

TEST_F(HallLinkTest, DetailsReachTheGameFrameAndExtensionsHaveNoEffect) {
    PlayerRecord details = Looker(1003);
    SendRecord(HALL_DATA_PLAYER_DETAILS, details);
    EXPECT_EQ(Frame()->detailsShown, std::vector<int>{1003});
    const unsigned char extension[16] = {1, 2, 3};
    Send(HALL_DATA_EXTENSION, extension, sizeof(extension));
    EXPECT_EQ(Frame()->hall13, std::vector<int>{16});
    // Unknown types are not even deciphered.
    Send(99, extension, sizeof(extension));
    Send(2, extension, sizeof(extension));
    EXPECT_EQ(Frame()->hall13.size(), 1u);
}

TEST_F(HallLinkTest, PlayerExitOnlyForTheOwnTableFromTheOwnHall) {
    CWireWriter w;
    HallPlayerExit exit{HandleToUlong(app->GetHallWnd()), 1002, 5, 1};
    EncodePlayerExit(exit, w);
    Send(HALL_DATA_PLAYER_EXIT, w.Data(), w.Length());  // another table
    exit.tableNo = 0;
    exit.hallWnd += 1;
    EncodePlayerExit(exit, w);
    Send(HALL_DATA_PLAYER_EXIT, w.Data(), w.Length());  // another hall window
    EXPECT_EQ(TableView()->gameEnds, 0);
    exit.hallWnd -= 1;
    EncodePlayerExit(exit, w);
    Send(HALL_DATA_PLAYER_EXIT, w.Data(), w.Length());
    EXPECT_EQ(TableView()->gameEnds, 1);
}

TEST_F(HallLinkTest, PayloadsOfTheWrongSizeOrCipherAreDropped) {
    const int lookers = 1;  // the hall's looker
    // Too short for their records.
    PlayerRecord r = Looker(6000);
    SendRecord(HALL_DATA_LOOKER_ENTER, r, 100);
    SendRecord(HALL_DATA_PLAYER_DETAILS, r, 300);
    const unsigned char exitBytes[10] = {};
    Send(HALL_DATA_PLAYER_EXIT, exitBytes, sizeof(exitBytes), true);  // a partial block only
    Send(HALL_DATA_TABLE_INFO, exitBytes, sizeof(exitBytes));
    Send(HALL_DATA_LOOKER_ENTER, nullptr, 0);
    // Not enciphered: the deciphered bytes are not a snapshot whose counts fit.
    HallSnapshot s;
    std::memset(&s.room, 0, sizeof(s.room));
    std::memset(&s.table, 0, sizeof(s.table));
    s.seated.assign(2, PlayerRecord{});
    CWireWriter snapshot;
    EncodeHallSnapshot(s, snapshot);
    Send(HALL_DATA_TABLE_INFO, snapshot.Data(), snapshot.Length(), true);
    // A snapshot whose count claims more records than it holds.
    snapshot.Int(ROOM_INFO_SIZE + 8, 40);
    Send(HALL_DATA_TABLE_INFO, snapshot.Data(), snapshot.Length());
    // A snapshot without this client's own record is no snapshot to enter with.
    snapshot.Int(ROOM_INFO_SIZE + 8, 2);
    Send(HALL_DATA_TABLE_INFO, snapshot.Data(), snapshot.Length());
    EXPECT_EQ(app->FindPlayer(6000), nullptr);
    EXPECT_TRUE(Frame()->detailsShown.empty());
    EXPECT_EQ(app->GetLookerRecord(lookers)->userId, 0);
    EXPECT_EQ(app->GetChairUserId(0), 1001);
    EXPECT_EQ(LogCount("is too short; ignored"), 3);
    EXPECT_EQ(LogCount("cannot be deciphered"), 1);
    EXPECT_EQ(LogCount("does not hold its records; ignored"), 3);
    // A snapshot without this client's own record changes no record.
    EXPECT_EQ(LogCount("without this client's own record"), 1);
    EXPECT_STREQ(app->GetRoomName(), "本机房间");
    // The frame entered only once.
    Until([] { return false; }, 100);
    EXPECT_EQ(Frame()->entered, 1);
}

// The table is entered once: a later snapshot through the hall brings the records up to date
// and enters nothing again (no second enter, no second notice download).
TEST_F(HallLinkTest, AnotherSnapshotThroughTheHallUpdatesTheTablesAndNeverEntersAgain) {
    ASSERT_EQ(HallCommand("snapshot 1001"), "ok");
    ASSERT_TRUE(Until([this] { return LogCount("a further table snapshot updated") == 1; }));
    // Garbage through the hall, plain and enciphered, changes nothing.
    ASSERT_EQ(HallCommand("send 1001 1 00112233445566778899aabbccddeeff plain"), "ok");
    ASSERT_EQ(HallCommand("send 1001 4 00112233"), "ok");
    Until([] { return false; }, 100);
    EXPECT_EQ(Frame()->entered, 1);
    EXPECT_EQ(ChatView()->entered, 1);
    EXPECT_EQ(LogCount("table entered"), 1);
    EXPECT_EQ(app->GetChairUserId(0), 1001);
}

}  // namespace
