// The mahjong requests over loopback against the game server in the test's process: each body
// and its size, whether the request waits, the reply words and result codes handed back, the
// echoes to the table scene, the time-outs, and replies too short for what the caller reads.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "mahjong/wire/MahjongWire.h"
#include "tests/mahjong/LocalServer.h"
#include "tests/mahjong/MahjongTestSupport.h"
#include "tests/net/NetTestSupport.h"

namespace {

using mj_test::Bytes;
using mj_test::Hex;
using mj_test::Words;

// A caller-built body of n bytes: byte i holds i + 1 (the connection sends what it is given).
Bytes Pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i + 1);
    return b;
}

class RequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    void SetUp() override {
        ASSERT_TRUE(server.Start(mj_test::Tables()));
        ASSERT_TRUE(app.UseCommandLine(1001, server.Port()));
        app.m_connection.InitCipher();
        ASSERT_TRUE(app.m_connection.Connect("", "127.0.0.1", server.Port(), nullptr));
        CMJGameConnection::SetEchoHookForTesting(
            [](int id, const void* body, int size, void* self) {
                auto* p = static_cast<const std::uint8_t*>(body);
                static_cast<RequestTest*>(self)->echoes.emplace_back(id, Bytes(p, p + size));
            },
            this);
    }
    void TearDown() override {
        CMJGameConnection::SetEchoHookForTesting(nullptr, nullptr);
        app.m_connection.Disconnect();
        server.Stop();
    }
    CGameConnectionEx& Connection() { return app.m_connection; }
    // The one request of an id the server got.
    Bytes Only(int id) {
        EXPECT_TRUE(server.WaitFor(id)) << id;
        const std::vector<Bytes> bodies = server.Bodies(id);
        EXPECT_EQ(bodies.size(), 1u) << id;
        return bodies.empty() ? Bytes() : bodies[0];
    }

    mj_test::LocalServer server;
    mj_test::TestGameApp app;
    std::vector<std::pair<int, Bytes>> echoes;
};

// The caller-built bodies go out with the size of their request; the waited ones hand the
// scene an echo of the body sent.
TEST_F(RequestTest, CallerBodiesGoOutWithTheirSizesAndEchoes) {
    CString text;
    int out[12] = {};
    int result = 0;
    Bytes throwOne = Pattern(360);
    rules::PutInt32(throwOne.data() + 100, 1);
    Bytes throwNone = Pattern(360);
    rules::PutInt32(throwNone.data() + 100, 0);
    const struct {
        const char* name;
        int id;
        Bytes body;
        std::size_t size;
        int echo;
        std::function<void(const Bytes&)> send;
    } cases[] = {
        {"pass", mjwire::GR_PASS, Pattern(40), 40, 0,
         [&](const Bytes& b) { EXPECT_TRUE(Connection().SendPass(text, b.data())); }},
        {"hu", mjwire::GR_HU, Pattern(48), 48, mjwire::GR_HU,
         [&](const Bytes& b) { EXPECT_EQ(Connection().SendHu(text, b.data()), 10); }},
        {"do gang", mjwire::GR_DO_GANG, Pattern(64), 64, 0,
         [&](const Bytes& b) {
             EXPECT_TRUE(Connection().SendDoGang(text, mjwire::GR_DO_GANG, b.data(), out, &result));
         }},
        {"do self gang", mjwire::GR_DO_SELF_GANG, Pattern(64), 64, 0,
         [&](const Bytes& b) {
             EXPECT_TRUE(
                 Connection().SendDoGang(text, mjwire::GR_DO_SELF_GANG, b.data(), out, &result));
         }},
        {"do peng", mjwire::GR_DO_PENG, Pattern(64), 64, mjwire::GN_PENG_DONE,
         [&](const Bytes& b) { EXPECT_TRUE(Connection().SendDoPeng(text, &result, b.data())); }},
        {"do chi", mjwire::GR_DO_CHI, Pattern(64), 64, mjwire::GN_CHI_DONE,
         [&](const Bytes& b) { EXPECT_TRUE(Connection().SendDoChi(text, b.data(), &result)); }},
        {"chi", mjwire::GR_CHI, Pattern(64), 64, 0,
         [&](const Bytes& b) { EXPECT_TRUE(Connection().SendChi(text, b.data())); }},
        {"peng", mjwire::GR_PENG, Pattern(64), 64, 0,
         [&](const Bytes& b) { EXPECT_TRUE(Connection().SendPeng(text, b.data())); }},
        {"gang", mjwire::GR_GANG, Pattern(64), 64, 0,
         [&](const Bytes& b) { EXPECT_TRUE(Connection().SendGang(text, b.data(), out)); }},
        {"own throw", mjwire::GR_THROW_TILE, throwOne, 108, mjwire::GN_TILE_THROWN,
         [&](const Bytes& b) { EXPECT_TRUE(Connection().SendThrowTile(text, b.data())); }},
        {"throw answering its code", mjwire::GR_THROW_TILE, throwOne, 108, 0,
         [&](const Bytes& b) { EXPECT_EQ(Connection().SendThrowTileWait(text, b.data()), 10); }},
        {"throw on behalf", mjwire::GR_THROW_TILE, throwNone, 104, 0,
         [&](const Bytes& b) { EXPECT_TRUE(Connection().SendThrowTileNoWait(text, b.data())); }},
        {"catch", mjwire::GR_CATCH_TILE, Pattern(96), 96, mjwire::GN_TILE_CAUGHT,
         [&](const Bytes& b) { EXPECT_TRUE(Connection().SendCatchTile(text, b.data(), out)); }},
        {"catch on behalf", mjwire::GR_CATCH_TILE, Pattern(96), 96, 0,
         [&](const Bytes& b) { EXPECT_TRUE(Connection().SendCatchTileNoWait(text, b.data())); }},
        {"flower", mjwire::GR_REPLACE_FLOWER, Pattern(44), 44, mjwire::GN_FLOWER_REPLACED,
         [&](const Bytes& b) { EXPECT_TRUE(Connection().SendReplaceFlower(text, b.data(), out)); }},
        {"gang take", mjwire::GR_GANG_TAKE_TILE, Pattern(36), 36, 0,
         [&](const Bytes& b) {
             EXPECT_TRUE(Connection().SendGangTakeTile(&result, b.data(), out));
         }},
    };
    for (const auto& c : cases) {
        server.ClearRequests();
        echoes.clear();
        c.send(c.body);
        const Bytes sent = Only(c.id);
        EXPECT_EQ(sent, Bytes(c.body.begin(), c.body.begin() + c.size)) << c.name;
        if (c.echo) {
            ASSERT_EQ(echoes.size(), 1u) << c.name;
            EXPECT_EQ(echoes[0].first, c.echo) << c.name;
            EXPECT_EQ(echoes[0].second, sent) << c.name;
        } else {
            EXPECT_TRUE(echoes.empty()) << c.name;
        }
    }
    EXPECT_FALSE(app.IsRecovering());
}

// The bodies the connection builds itself carry the own request header.
TEST_F(RequestTest, OwnBodiesCarryTheOwnHeader) {
    const Bytes header = Words({1001, 101, 0, 0});
    auto withHeader = [&](const Bytes& tail) {
        Bytes b = header;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    EXPECT_TRUE(Connection().SendAskKanpai());
    EXPECT_EQ(Only(mjwire::GR_ASK_KANPAI), withHeader(Bytes(16)));
    EXPECT_TRUE(Connection().SendAnswerKanpai(1005, 1));
    EXPECT_EQ(Only(mjwire::GR_ANSWER_KANPAI), withHeader(Words({1005, 1, 0, 0, 0, 0})));
    EXPECT_TRUE(Connection().SendReportStall());
    EXPECT_EQ(Only(mjwire::GR_REPORT_STALL), withHeader(Bytes(16)));
    EXPECT_TRUE(Connection().SendTableEvent(mjwire::TABLE_EVENT_PLAYER_BACK));
    EXPECT_EQ(Only(mjwire::GR_TABLE_EVENT), withHeader(Words({1, 0, 0, 0})));
    EXPECT_TRUE(Connection().Send229505());
    EXPECT_EQ(Only(mjwire::GR_229505), withHeader(Bytes(16)));
    EXPECT_TRUE(Connection().SendExitReply(1002, 0));
    EXPECT_EQ(Only(mjwire::GR_EXIT_REPLY), withHeader(Words({1002, 0, 0, 0, 0, 0})));
    // The reason is cut to 63 bytes at a whole character, zero-padded to 64.
    std::string reason;
    for (int i = 0; i < 40; ++i)
        reason += "走";
    EXPECT_TRUE(Connection().SendExitRequest(reason.c_str()));
    const Bytes exit = Only(mjwire::GR_EXIT_REQUEST);
    ASSERT_EQ(exit.size(), 80u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(exit.data() + 16)), reason.substr(0, 62));
    EXPECT_EQ(exit[79], 0);
}

TEST_F(RequestTest, RepliesAndResultCodes) {
    CString text;
    const Bytes reply = Words({7, 42, 99, 8, 5, 6, 7, 8, 9, 10, 11, 12});
    // A catch: 8 reply words on GRC_OK; GRC_NO_TILE leaves -1 in word 1; another result leaves
    // the buffer as it was.
    server.Answer(mjwire::GR_CATCH_TILE, GRC_OK, reply, 1);
    server.Answer(mjwire::GR_CATCH_TILE, mjwire::GRC_NO_TILE, {}, 1);
    server.Answer(mjwire::GR_CATCH_TILE, 1010, reply, 1);
    const Bytes body = Pattern(96);
    int out[8] = {};
    EXPECT_TRUE(Connection().SendCatchTile(text, body.data(), out));
    EXPECT_EQ(out[1], 42);
    EXPECT_EQ(out[7], 8);
    int none[8] = {5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_FALSE(Connection().SendCatchTile(text, body.data(), none));
    EXPECT_EQ(none[1], -1);
    EXPECT_EQ(none[0], 5);
    // A peng answered GRC_PENDING still echoes, and answers false with the result.
    server.Answer(mjwire::GR_DO_PENG, mjwire::GRC_PENDING, {}, 1);
    echoes.clear();
    int result = 0;
    EXPECT_FALSE(Connection().SendDoPeng(text, &result, Pattern(64).data()));
    EXPECT_EQ(result, mjwire::GRC_PENDING);
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes[0].first, mjwire::GN_PENG_DONE);
    // GR_GANG copies 12 words, the gang-take 9; a do-gang refused gives its result.
    server.Answer(mjwire::GR_GANG, GRC_OK, reply, 1);
    int twelve[12] = {};
    EXPECT_TRUE(Connection().SendGang(text, Pattern(64).data(), twelve));
    EXPECT_EQ(twelve[11], 12);
    server.Answer(mjwire::GR_DO_ANNOUNCED_GANG, mjwire::GRC_PENDING, {}, 1);
    result = 0;
    EXPECT_FALSE(Connection().SendDoGang(text, mjwire::GR_DO_ANNOUNCED_GANG, Pattern(64).data(),
                                         out, &result));
    EXPECT_EQ(result, mjwire::GRC_PENDING);
    server.Answer(mjwire::GR_THROW_TILE, mjwire::GRC_THROW_SPECIAL, {}, 1);
    Bytes throwOne = Pattern(360);
    rules::PutInt32(throwOne.data() + 100, 1);
    EXPECT_EQ(Connection().SendThrowTileWait(text, throwOne.data()), mjwire::GRC_THROW_SPECIAL);
    EXPECT_FALSE(app.IsRecovering());
    // A catch refused otherwise: the buffer stays as it was, and the hand is not what the table
    // shows, so the table resynchronises.
    int refused[8] = {5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_FALSE(Connection().SendCatchTile(text, body.data(), refused));
    EXPECT_EQ(refused[1], 5);
    EXPECT_TRUE(app.IsRecovering());
}

// A throw block whose count lies outside 0..64 sends at most the 64 ids its buffer holds.
TEST_F(RequestTest, AThrowCountBeyondTheListIsClamped) {
    LogCapture log("Game");
    CString text;
    Bytes body = Pattern(360);
    rules::PutInt32(body.data() + 100, 1000);
    EXPECT_TRUE(Connection().SendThrowTileNoWait(text, body.data()));
    EXPECT_EQ(Only(mjwire::GR_THROW_TILE).size(), 360u);
    rules::PutInt32(body.data() + 100, -3);
    server.ClearRequests();
    EXPECT_TRUE(Connection().SendThrowTileNoWait(text, body.data()));
    EXPECT_EQ(Only(mjwire::GR_THROW_TILE).size(), 104u);
    EXPECT_TRUE(log.Contains("throw body counts 1000 tiles; sent with 64"));
}

// A reply too short for the words its caller reads is not copied: the move is reported as
// failed and the table is resynchronised.
TEST_F(RequestTest, AShortReplyIsNotCopiedAndResynchronises) {
    LogCapture log("Game");
    CString text;
    server.Answer(mjwire::GR_CATCH_TILE, GRC_OK, Words({1, 2, 3}), 1);
    int out[8] = {5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_FALSE(Connection().SendCatchTile(text, Pattern(96).data(), out));
    for (int w : out)
        EXPECT_EQ(w, 5);
    EXPECT_TRUE(log.Contains("reply of request 229000 holds 12 bytes, 32 expected"));
    EXPECT_TRUE(app.IsRecovering());
    EXPECT_EQ(app.GetRecoveryTries(), 1);
}

// Without a connection a no-wait request still reports success and starts no recovery; a
// waited one fails and does.
TEST_F(RequestTest, DisconnectedNoWaitSucceedsAndWaitedStartsTheRecovery) {
    Connection().Disconnect();
    CString text;
    EXPECT_TRUE(Connection().SendPass(text, Pattern(40).data()));
    EXPECT_FALSE(app.IsRecovering());
    int result = 0;
    EXPECT_FALSE(Connection().SendDoPeng(text, &result, Pattern(64).data()));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(app.IsRecovering());
    EXPECT_EQ(app.GetRecoveryTries(), 1);
}

TEST_F(RequestTest, EveryMahjongRequestWaitsTenSeconds) {
    for (int id :
         {mjwire::GR_CATCH_TILE, mjwire::GR_THROW_TILE, mjwire::GR_ASK_KANPAI, mjwire::GR_PASS,
          mjwire::GR_PENG, mjwire::GR_GANG, mjwire::GR_CHI, mjwire::GR_DO_PENG, mjwire::GR_DO_CHI,
          mjwire::GR_DO_GANG, mjwire::GR_DO_SELF_GANG, mjwire::GR_DO_ANNOUNCED_GANG,
          mjwire::GR_REPLACE_FLOWER, mjwire::GR_HU, mjwire::GR_GANG_TAKE_TILE,
          mjwire::GR_EXIT_REQUEST, mjwire::GR_EXIT_REPLY})
        EXPECT_EQ(Connection().GetRequestTimeout(id), 10) << id;
    // The framework's own keep their time-outs.
    EXPECT_EQ(Connection().GetRequestTimeout(200110), 30);
    EXPECT_EQ(Connection().GetRequestTimeout(201001), 15);
}

// A waited request whose reply never comes fails with GRC_TIMEOUT after its ten seconds and
// starts the recovery.
TEST_F(RequestTest, AWaitedRequestWithoutReplyTimesOut) {
    ASSERT_EQ(server.Command("fault 229025 drop").rfind("ok", 0), 0u);
    CString text;
    int size = 64;
    int result = 0;
    void* reply = nullptr;
    Bytes body = Pattern(64);
    EXPECT_FALSE(
        Connection().SendRequest(text, mjwire::GR_DO_PENG, size, body.data(), result, reply, TRUE));
    EXPECT_EQ(result, GRC_TIMEOUT);
    EXPECT_EQ(reply, nullptr);
    EXPECT_TRUE(app.IsRecovering());
}

}  // namespace
