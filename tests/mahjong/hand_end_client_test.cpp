// Hands that the local server ends by its command `hand 0 end` at chosen moments of play: the
// client in the test's process plays chair 0 against the server's referee and robots, the
// server's clock and the client's driven together; the server records everything it receives
// in order with the hands' starts and ends. From a hand's end to the next hand's start nothing
// of a hand arrives, no request is refused at all and the client never resynchronises.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/wire/WireIds.h"
#include "framework/wire/WireRecords.h"
#include "mahjong/GameDialogs.h"
#include "mahjong/MJGameConnection.h"
#include "mahjong/MJGameFrameWnd.h"
#include "mahjong/MJGameTableView.h"
#include "mahjong/MJNotifyHandler.h"
#include "mahjong/wire/MahjongWire.h"
#include "platform/ui/uithread.h"
#include "tests/framework/ClientFixture.h"
#include "tests/mahjong/MahjongTestSupport.h"
#include "tests/platform/test_limit.h"
#include "tools/devserver/core/DevServer.h"
#include "tools/devserver/mahjonghost/MahjongHost.h"
#include "tools/devserver/protocol/PlatformProtocol.h"

namespace {

constexpr int kBarrier = 999001;  // a push after all others: the client has taken those
constexpr std::uint32_t kStepMs = 200;

// What the server saw, in its order.
struct Seen {
    enum Kind { Request, HandStart, HandEnd } kind = Request;
    int id = 0;
    int result = 0;  // the answer the server made (also to a request sent without waiting)
};

// The referee behind the platform protocol, with every request, hand start and commanded hand
// end recorded as the protocol hands them over (on its lock, so in the server's order).
class RecordingGame : public IDevGame {
public:
    explicit RecordingGame(IDevGame& inner) : m_inner(inner) {}

    bool OnRequest(IDevTableHost& host, int connectionId, int requestId, const CWireReader& body,
                   DevReply* reply) override {
        DevTable* table = host.TableOf(connectionId);
        if (requestId == mjwire::GR_CATCH_TILE && table && m_endAtCatch.exchange(false)) {
            // The server ends the hand just before the catch reaches it, as its command does.
            if (m_inner.EndHandByCommand(host, *table, {}) == "ok") Add({Seen::HandEnd});
        }
        const bool handled = m_inner.OnRequest(host, connectionId, requestId, body, reply);
        Add({Seen::Request, requestId, handled ? reply->result : GRC_OK});
        return handled;
    }
    void OnHandStart(IDevTableHost& host, DevTable& table) override {
        Add({Seen::HandStart});
        m_inner.OnHandStart(host, table);
    }
    std::vector<unsigned char> EnterReply(IDevTableHost& host, DevTable& table,
                                          const DevPerson& person) override {
        return m_inner.EnterReply(host, table, person);
    }
    bool ResyncReply(IDevTableHost& host, DevTable& table, const DevPerson& person,
                     std::vector<unsigned char>* out) override {
        return m_inner.ResyncReply(host, table, person, out);
    }
    void OnPersonEntered(IDevTableHost& host, DevTable& table, DevPerson& person) override {
        m_inner.OnPersonEntered(host, table, person);
    }
    void OnPersonLeft(IDevTableHost& host, DevTable& table, const DevPerson& person,
                      bool connectionLost) override {
        m_inner.OnPersonLeft(host, table, person, connectionLost);
    }
    std::string EndHandByCommand(IDevTableHost& host, DevTable& table,
                                 const std::vector<DevScoreChange>& changes) override {
        const std::string answer = m_inner.EndHandByCommand(host, table, changes);
        if (answer == "ok") Add({Seen::HandEnd});
        return answer;
    }
    void OnTick(IDevTableHost& host) override { m_inner.OnTick(host); }
    std::string Command(IDevTableHost& host, const std::vector<std::string>& words) override {
        return m_inner.Command(host, words);
    }
    std::vector<unsigned char> RandomTableStartData(IDevTableHost& host, DevTable& table) override {
        return m_inner.RandomTableStartData(host, table);
    }

    std::vector<Seen> Records() {
        std::lock_guard lock(m_lock);
        return m_seen;
    }
    // The hand ends as the next catch arrives: the catch was on its way when the server ended
    // the hand.
    void EndHandAtNextCatch() { m_endAtCatch = true; }

private:
    void Add(const Seen& seen) {
        std::lock_guard lock(m_lock);
        m_seen.push_back(seen);
    }
    IDevGame& m_inner;
    std::atomic<bool> m_endAtCatch{false};
    std::mutex m_lock;
    std::vector<Seen> m_seen;
};

// The local server's mahjong tables in the test's process on a driven clock: chair 0 is the
// client's, robots play chairs 1 to 3.
class RefereeServer {
public:
    bool Start() {
        std::string error;
        if (!m_file.Parse(DefaultTables(), &error)) return false;
        MahjongOptions options;
        options.seed = 11;
        options.robotChairs = 0xE;
        options.turnSeconds = 4;
        options.claimSeconds = 3;
        m_host = std::make_unique<CMahjongHost>(m_file, options, m_clock);
        m_game = std::make_unique<RecordingGame>(*m_host);
        m_protocol = std::make_unique<CPlatformProtocol>(m_file);
        m_protocol->SetGame(m_game.get());
        m_server = std::make_unique<CDevServer>(m_protocol.get());
        m_protocol->SetServer(m_server.get());
        return m_server->Start({});
    }
    void Stop() {
        if (m_server) m_server->Stop();
        m_server.reset();
        m_protocol.reset();
    }
    int Port() const { return m_server ? m_server->GetPort() : 0; }
    std::string Command(const std::string& line) { return m_protocol->Command(line); }
    void Advance(std::uint32_t ms) {
        m_clock.Advance(ms);
        m_protocol->Tick();
    }
    std::vector<Seen> Records() { return m_game->Records(); }
    void EndHandAtNextCatch() { m_game->EndHandAtNextCatch(); }

private:
    CManualClock m_clock;
    TableFile m_file;
    std::unique_ptr<CMahjongHost> m_host;
    std::unique_ptr<RecordingGame> m_game;
    std::unique_ptr<CPlatformProtocol> m_protocol;
    std::unique_ptr<CDevServer> m_server;
};

// The game's handler, counting the barriers that reached the client.
class BarrierHandler : public CGameNotifyHandlerEx {
public:
    int barriers = 0;
    void Dispatch(int id, void* body, int length) override {
        if (id == kBarrier) {
            ++barriers;
            return;
        }
        CGameNotifyHandlerEx::Dispatch(id, body, length);
    }
};

class HandEndApp : public mj_test::TestGameApp {
public:
    BarrierHandler handler;
    CGameNotifyHandler* GetNotifyHandler() override { return &handler; }
};

// A request of a hand: the game's own, and the table's resynchronisation.
bool OfAHand(int id) {
    return id > GR_FRAMEWORK_LAST || id == GR_RESYNC_TABLE;
}

bool Refused(int result) {
    return result == mjwire::GRC_THROW_REFUSED || result == GRC_REQUEST_FAILED ||
           result == GRC_UNSUPPORTED;
}

std::string Describe(const std::vector<Seen>& seen, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < seen.size(); ++i) {
        const Seen& s = seen[i];
        if (s.kind == Seen::HandStart) {
            text += " [start]";
        } else if (s.kind == Seen::HandEnd) {
            text += " [end]";
        } else if (s.id != GR_KEEP_ALIVE) {
            const char* name = mjwire::IdName(s.id);
            text += " " + std::string(*name ? name : std::to_string(s.id).c_str()) + "=" +
                    std::to_string(s.result);
        }
    }
    return text;
}

class HandEndTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // Both clocks move only when the test moves them.
        FreezeClock();
        mj_test::UseArt();
        ASSERT_TRUE(server.Start());
        ToolSetup setup;
        setup.serverPort = server.Port();
        ASSERT_TRUE(StartTools(setup));
        client = std::make_unique<HandEndApp>();
        client->SetCommandLine(CommandLineOf(1001));
        ASSERT_TRUE(client->InitInstance());
        ASSERT_TRUE(Until([this] { return View() && View()->IsStarted(); }));
        Settle();
    }
    void TearDown() override {
        mj_test::EndGame(client);
        ClientTest::TearDown();
        server.Stop();
    }
    CMJGameTableView2* View() const {
        auto* frame = client ? dynamic_cast<CGameFrameEx*>(client->m_pMainWnd) : nullptr;
        return frame ? dynamic_cast<CMJGameTableView2*>(frame->GetTableView()) : nullptr;
    }
    CMJGameEx& Game() { return client->m_game; }

    // Until nothing moves: every push the server made reaches the client (a barrier pushed
    // after them arrives), and every request the client made reaches the server (a waited
    // keep-alive over the client's connection is answered after them).
    void Settle() {
        for (int round = 0; round < 50; ++round) {
            const std::size_t before = server.Records().size();
            ASSERT_EQ(server.Command("notify 0 raw " + std::to_string(kBarrier)), "ok");
            const int wanted = ++m_barriers;
            ASSERT_TRUE(Until([&] { return client->handler.barriers >= wanted; }))
                << "barrier " << wanted << " never arrived";
            tavo::ui::PumpPending();
            ASSERT_TRUE(FlushClient());
            // The keep-alive itself is the one record a settled round adds.
            if (server.Records().size() == before + 1) return;
        }
        FAIL() << "the table never settled";
    }
    bool FlushClient() {
        CWireWriter body;
        EncodeKeepAlive(1001, body);
        return SendOver(*client->GetConnection(), GR_KEEP_ALIVE, body, true, nullptr,
                        WithinTestLimit(60000));
    }
    // Both clocks move on by one step; then the table settles.
    void Step() {
        server.Advance(kStepMs);
        AdvanceClock(kStepMs);
        Settle();
    }
    // Steps until done() (false after `ms` of the driven clocks).
    bool StepUntil(const std::function<bool()>& done, std::uint32_t ms) {
        for (std::uint32_t t = 0; t < ms; t += kStepMs) {
            if (done()) return true;
            Step();
            if (HasFatalFailure()) return false;
        }
        return done();
    }

    RefereeServer server;
    std::unique_ptr<HandEndApp> client;

private:
    int m_barriers = 0;
};

// The moments at which the server ends the hand (the client's state after a settled step).
bool Dealing(CMJGameEx& g) {
    return g.IsPlaying() && !g.m_clock.shown;
}
// The banker before the own seat threw while the own table still deals: the own catch is due.
bool ThrownWhileDealing(CMJGameEx& g) {
    return Dealing(g) && g.m_thrown[0].bUsed;
}
bool OwnCatchDue(CMJGameEx& g) {
    return g.IsPlaying() && g.m_clock.shown && g.QE_GetPointTo() == 6 && g.m_thrown[0].bUsed &&
           !g.HasCaughtTile(3);
}
bool OwnTurn(CMJGameEx& g) {
    return g.IsPlaying() && g.m_clock.shown && g.QE_GetPointTo() == 6 && g.HasCaughtTile(3);
}
bool ClaimOffered(CMJGameEx& g) {
    ControlRecord* pass = g.m_opButtons[CLAIM_OPTION_PASS];
    return g.IsPlaying() && pass && pass->IsClickable();
}
bool OthersTurn(CMJGameEx& g) {
    return g.IsPlaying() && g.m_clock.shown && g.QE_GetPointTo() != 6;
}

// The robots' banker (chair 3) plays before the own seat (chair 0) and keeps the bank through
// the drawn hands. Each row's hand is ended at its moment, on auto-play or not (a hand that ends
// by itself first is followed by another): by the server's command, or just before the own catch
// reaches the server (the catch was on its way). The clocks then run on long enough for every
// clock, timer and animation of the hand to have run out (after the dice roll's row also for the
// stall report's 40 idle seconds). The client shows each result, its table clock stands, and
// nothing of a hand reaches the server until the next hand starts but the catch on its way.
TEST_F(HandEndTest, NothingOfAHandArrivesAfterTheServerEndedIt) {
    const struct {
        const char* what;
        bool autoPlay;
        std::function<bool(CMJGameEx&)> moment;
        std::uint32_t afterMs;  // how long after the moment is first seen
        std::uint32_t watchMs;  // how long the clocks run after the end
        bool atCatch;           // ended as the own catch arrives (else by the command)
    } cases[] = {
        {"the dice roll", false, Dealing, 0, 60000, false},
        {"the deal", false, Dealing, 2000, 12000, false},
        {"the banker's throw while the table deals", false, ThrownWhileDealing, 0, 12000, false},
        {"the own catch is due", false, OwnCatchDue, 0, 12000, false},
        {"the own turn", false, OwnTurn, 0, 12000, false},
        {"a claim offered", false, ClaimOffered, 0, 12000, false},
        {"another chair's turn", false, OthersTurn, 0, 12000, false},
        {"the banker's throw while the table deals, on auto-play", true, ThrownWhileDealing, 0,
         12000, false},
        {"the own catch is due, on auto-play", true, OwnCatchDue, 0, 12000, false},
        {"the own turn, on auto-play", true, OwnTurn, 0, 12000, false},
        {"a claim offered, on auto-play", true, ClaimOffered, 0, 12000, false},
        {"another chair's turn, on auto-play", true, OthersTurn, 0, 12000, false},
        {"the own catch on its way", false, OwnCatchDue, 0, 12000, true},
    };
    int byCommand = 0, onItsWay = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool reached = false;
        for (int hand = 0; hand < 3 && !reached; ++hand) {
            // The last result closed, the next hand started.
            if (CGameResultDlg* dialog = Game().m_pResultDlg)
                dialog->SendMessage(WM_COMMAND, IDOK, 0);
            Settle();
            Game().OnStart();
            ASSERT_TRUE(StepUntil([&] { return Game().IsPlaying() != 0; }, 10000));
            if (c.autoPlay) Game().ToggleAutoPlay();
            reached = StepUntil([&] { return c.moment(Game()) || !Game().IsPlaying(); }, 300000) &&
                      Game().IsPlaying();
            for (std::uint32_t t = 0; reached && t < c.afterMs; t += kStepMs) {
                Step();
                reached = Game().IsPlaying() != 0;
            }
        }
        ASSERT_TRUE(reached) << "three hands ended before the moment came";
        const std::size_t from = server.Records().size();
        if (c.atCatch) {
            server.EndHandAtNextCatch();
            ++onItsWay;
        } else {
            ASSERT_EQ(server.Command("hand 0 end"), "ok");
            ++byCommand;
        }
        for (std::uint32_t t = 0; t < c.watchMs; t += kStepMs)
            Step();
        EXPECT_FALSE(Game().IsPlaying());
        EXPECT_NE(Game().m_pResultDlg, nullptr) << "the result is not shown";
        EXPECT_EQ(View()->GetGameTimerId(), 0u) << "the ended hand's clock runs";
        const std::vector<Seen> seen = server.Records();
        std::size_t i = from;
        while (i < seen.size() && seen[i].kind != Seen::HandEnd)
            ++i;
        ASSERT_LT(i, seen.size()) << "the hand did not end:" << Describe(seen, from);
        std::fprintf(stderr, "hand ended at %s; then:%s\n", c.what, Describe(seen, i + 1).c_str());
        if (c.atCatch) {
            ++i;
            ASSERT_LT(i, seen.size());
            EXPECT_EQ(seen[i].id, mjwire::GR_CATCH_TILE);
            EXPECT_TRUE(Refused(seen[i].result));
        }
        for (++i; i < seen.size() && seen[i].kind != Seen::HandStart; ++i) {
            EXPECT_FALSE(seen[i].kind == Seen::Request && OfAHand(seen[i].id))
                << "after the end:" << Describe(seen, from);
        }
    }
    EXPECT_GE(byCommand, 10);
    EXPECT_EQ(onItsWay, 1);
    // Refused: the catch on its way, nothing else; the table never resynchronised.
    int refused = 0;
    const std::vector<Seen> seen = server.Records();
    for (const Seen& s : seen) {
        refused += s.kind == Seen::Request && Refused(s.result) ? 1 : 0;
        EXPECT_FALSE(s.kind == Seen::Request && s.id == GR_RESYNC_TABLE) << Describe(seen, 0);
    }
    EXPECT_EQ(refused, onItsWay) << Describe(seen, 0);
}

}  // namespace
