// What a burst of new connections costs the clients already served by the local server.
// BM_RequestDuringBurst/N: N plain connections arrive at once (each sends its greeting), and at
// the same moment a connected client sends a request and the server pushes a message to it (a
// running table's next move goes out the same way, through the dispatch thread). The
// iteration's time is the request's round trip; "push_ms" is the time until the push came.
// N = 0 is the quiet server: the ratio of the times is what the burst costs.
// BM_ClientConnect: what a client's own connection takes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "net/PacketCodec.h"
#include "tests/net/NetTestSupport.h"
#include "tools/devserver/core/DevServer.h"

namespace {

constexpr int kPushId = 400123;
constexpr int kWaitMs = 60000;  // a last guard only

// The performance counter now.
LONGLONG Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

double MsSince(LONGLONG start) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(Now() - start) * 1000.0 / static_cast<double>(f.QuadPart);
}

// Waits until the server counts `count` greeted connections (false after the guard).
bool WaitCount(CDevServer& server, int count) {
    const LONGLONG start = Now();
    while (server.GetConnectionCount() != count) {
        if (MsSince(start) > kWaitMs) return false;
        Sleep(1);
    }
    return true;
}

void BM_RequestDuringBurst(benchmark::State& state) {
    const int burst = static_cast<int>(state.range(0));
    StartSockets();
    CEchoHandler handler;
    CDevServer server(&handler);
    CDevServer::Options options;
    options.greetingTimeoutMs = kWaitMs;
    options.log = [](const char*) {};
    if (!server.Start(options)) {
        state.SkipWithError("the server does not start");
        StopSockets();
        return;
    }
    const int port = server.GetPort();
    auto good = std::make_unique<CPacketSocket>(kTestKey, 128, CODEC_AES, 0, 1, MAX_CHUNK_SIZE);
    if (!good->Create("127.0.0.1", port, 5, nullptr, GetCurrentThreadId(), 0, GREETING_TEXT,
                      GREETING_LENGTH, 5000, 0)) {
        state.SkipWithError("the good client cannot connect");
        StopSockets();
        return;
    }
    if (!WaitCount(server, 1)) {
        state.SkipWithError("the good client is not taken on");
        StopSockets();
        return;
    }
    const int goodId = 0;  // pushes go to every greeted connection; the burst's are not read
    const std::vector<unsigned char> greeting = GreetingBytes();
    const std::vector<unsigned char> body = Pattern(64, 1);
    std::vector<double> pushMs;
    for (auto _ : state) {
        std::vector<SOCKET> sockets(static_cast<std::size_t>(burst), INVALID_SOCKET);
        std::atomic<bool> go{false};
        std::thread arrivals([&] {
            while (!go.load())
                std::this_thread::yield();
            for (SOCKET& s : sockets) {
                s = ConnectRaw(port);
                if (s != INVALID_SOCKET) SendBytes(s, greeting);
            }
        });
        go = true;
        // Let the burst begin before the request goes.
        Sleep(burst > 0 ? 5 : 0);
        const LONGLONG start = Now();
        server.Push(goodId, kPushId, body.data(), static_cast<int>(body.size()));
        PacketMessage reply{};
        int timedOut = 0;
        const BOOL ok = Request(*good, 201001, body, kWaitMs, &reply, &timedOut);
        const double requestMs = MsSince(start);
        FreeMessageData(&reply);
        Packet packet;
        bool pushed = false;
        while (!pushed && WaitPacket(&packet, kWaitMs))
            pushed = packet.id == kPushId;
        pushMs.push_back(MsSince(start));
        state.SetIterationTime(requestMs / 1000.0);
        arrivals.join();
        if (!ok || !pushed) {
            state.SkipWithError("the good client was not served");
            break;
        }
        // The burst ends before the next iteration: all taken on, then all gone.
        state.PauseTiming();
        const bool taken = WaitCount(server, burst + 1);
        for (SOCKET s : sockets) {
            if (s != INVALID_SOCKET) closesocket(s);
        }
        const bool gone = WaitCount(server, 1);
        DrainPackets();
        state.ResumeTiming();
        if (!taken || !gone) {
            state.SkipWithError("the burst was not taken on");
            break;
        }
    }
    if (!pushMs.empty()) {
        std::sort(pushMs.begin(), pushMs.end());
        state.counters["push_ms"] = pushMs[pushMs.size() / 2];
        state.counters["push_max_ms"] = pushMs.back();
    }
    good->Close();
    server.Stop();
    StopSockets();
}
BENCHMARK(BM_RequestDuringBurst)
    ->Arg(0)
    ->Arg(200)
    ->Arg(600)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// BM_ClientConnect: the time a client's Create takes against the quiet server (connect, greeting,
// its worker started and ready).
void BM_ClientConnect(benchmark::State& state) {
    StartSockets();
    CEchoHandler handler;
    CDevServer server(&handler);
    CDevServer::Options options;
    options.log = [](const char*) {};
    if (!server.Start(options)) {
        state.SkipWithError("the server does not start");
        StopSockets();
        return;
    }
    for (auto _ : state) {
        CPacketSocket client(kTestKey, 128, CODEC_AES, 0, 1, MAX_CHUNK_SIZE);
        const LONGLONG start = Now();
        const BOOL ok =
            client.Create("127.0.0.1", server.GetPort(), 5, nullptr, GetCurrentThreadId(), 0,
                          GREETING_TEXT, GREETING_LENGTH, 5000, 0);
        state.SetIterationTime(MsSince(start) / 1000.0);
        client.Close();
        if (!ok) {
            state.SkipWithError("the client cannot connect");
            break;
        }
    }
    server.Stop();
    DrainPackets();
    StopSockets();
}
BENCHMARK(BM_ClientConnect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
