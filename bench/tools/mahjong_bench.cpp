// Hands per second of the local server's mahjong tables. BM_RobotHands: four robots play seeded
// hands through the referee alone, on a driven clock; it is the bound. BM_LoopbackHands: four
// scripted clients of the network library play through the platform protocol and the transport
// over loopback (they never claim and never win: every hand runs until the wall is exhausted,
// each catch and throw a waited request, as the client sends them). Their "hands/s" counters
// give the ratio.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "mahjong/wire/MahjongWire.h"
#include "rules/GameRecords.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/devserver/mahjonghost/MahjongHost.h"
#include "tools/devserver/protocol/PlatformProtocol.h"

using namespace mjwire;

namespace {

class CNullOutput : public IGameOutput {
public:
    void Push(std::uint32_t, int, const Bytes&) override {}
    void Disconnect(std::uint32_t) override {}
    void Log(const std::string&) override {}
};

void BM_RobotHands(benchmark::State& state) {
    CManualClock clock;
    CGameTime time(clock);
    CNullOutput output;
    MahjongOptions options;
    options.robotChairs = 0xF;
    options.robotDelayMs = 0;
    options.seed = 20240613;
    CMahjongTable table(1, 101, options, time, output);
    for (auto _ : state) {
        const int hands = table.HandsPlayed();
        while (table.HandsPlayed() == hands) {
            clock.Advance(1);
            table.Tick();
        }
    }
    state.counters["hands/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RobotHands)->Unit(benchmark::kMillisecond);

// One client that passes on every claim, catches when its clock runs out and throws what it
// caught.
class CPassivePlayer {
public:
    CPassivePlayer(int port, int chair) : client(port), m_chair(chair) {}
    bool Enter() { return client.Enter(11 + m_chair, 0, m_chair) == GRC_ENTER_OK; }
    bool Start() { return client.Ask(GR_START_GAME, Encode(PlainBody{Header()}), nullptr); }
    // Answers a push; false on an error.
    bool OnPush(const Packet& p, int* hands) {
        switch (p.id) {
            case GN_GAME_START: {
                rules::StartData start;
                if (!rules::DecodeStartData(p.data.data(), p.data.size(), start, nullptr)) {
                    return false;
                }
                return start.header.currentChair != m_chair || Throw(start.handIds[0]);
            }
            case GN_TILE_THROWN: {
                TileThrownNotice n;
                if (!Decode(p.data, &n, nullptr)) return false;
                return n.claimBits[m_chair] == 0 ||
                       client.Tell(GR_PASS, Encode(PassBody{Header(), n.chair, n.tile}));
            }
            case GN_CLOCK_EXPIRED: {
                Bytes reply;
                int result = 0;
                const ActorBlock own{client.userId, 101, 0, m_chair, 0, 0, m_chair, client.userId};
                if (!client.Ask(GR_CATCH_TILE, Encode(CatchBody{own}), &result, &reply)) {
                    return false;
                }
                CatchReply caught;
                if (result == GRC_NO_TILE) return true;  // the hand is drawn
                return result == GRC_OK && Decode(reply, &caught, nullptr) && Throw(caught.tile);
            }
            case GN_GAME_RESULT:
                if (m_chair == 0) ++*hands;
                return Start();
            default:
                return true;
        }
    }
    ScriptedClient client;

private:
    RequestHeader Header() const { return {client.userId, 101, 0, m_chair}; }
    bool Throw(int tile) {
        ThrowBody b;
        b.actor = {client.userId, 101, 0, m_chair, 0, 0, m_chair, client.userId};
        b.value = 2;
        b.tiles = {tile};
        int result = 0;
        return client.Ask(GR_THROW_TILE, Encode(b), &result) && result == GRC_OK;
    }
    int m_chair;
};

void BM_LoopbackHands(benchmark::State& state) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    RegisterSocketWindowClass();
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    std::string text =
        "[Room]\nGameId = 1\nRoomId = 101\nName = Room\nChairs = 4\n"
        "[Table 0]\nChair0 = 11\nChair1 = 12\nChair2 = 13\nChair3 = 14\n";
    for (int u = 11; u <= 14; ++u)
        text += "[User " + std::to_string(u) + "]\nName = P" + std::to_string(u) + "\n";
    TableFile file;
    std::string error;
    if (!file.Parse(text, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    CManualClock clock;
    MahjongOptions options;
    options.seed = 20240613;
    options.quickClaim = false;  // the next chair hears when the claims are over
    CPlatformProtocol protocol(file);
    CMahjongHost game(file, options, clock);
    protocol.SetGame(&game);
    CDevServer server(&protocol);
    protocol.SetServer(&server);
    if (!server.Start({})) {
        state.SkipWithError("the server does not start");
        return;
    }
    std::vector<std::unique_ptr<CPassivePlayer>> players;
    for (int c = 0; c < 4; ++c) {
        players.push_back(std::make_unique<CPassivePlayer>(server.GetPort(), c));
        if (!players.back()->Enter()) state.SkipWithError("a player cannot enter");
    }
    for (auto& p : players) {
        if (!p->Start()) state.SkipWithError("a player cannot start");
    }
    int hands = 0;
    for (auto _ : state) {
        const int before = hands;
        while (hands == before) {
            Packet p;
            if (!WaitPacket(&p, 10000)) {
                state.SkipWithError("the table stopped");
                break;
            }
            for (auto& player : players) {
                if (player->client.Id() == p.env.connectionId && !player->OnPush(p, &hands)) {
                    state.SkipWithError("a request failed");
                }
            }
        }
        if (hands == before) break;
    }
    state.counters["hands/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    players.clear();
    server.Stop();
    DrainPackets();
    WSACleanup();
}
BENCHMARK(BM_LoopbackHands)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
