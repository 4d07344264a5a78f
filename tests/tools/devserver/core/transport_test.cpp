// The server's transport against clients that misbehave: a good client is served while bad,
// silent, half-done and slow clients are connected, and each of those is closed, with a log
// line that says why, when its fault shows or its time-out ends. Memory held by connections
// stays within its bounds and is given back when they end. Every wait is bounded and ends at
// an event: a log line, a reply, the end of a connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/PacketCodec.h"
#include "tests/net/NetTestSupport.h"
#include "tools/devserver/core/DevServer.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A guard only: each wait ends at its event. Ample for a busy two-core machine, where the
// dispatch thread may take seconds over the pushes of a test before it sweeps.
constexpr int kLongTimeoutMs = 60000;
constexpr int kMiB = 1 << 20;

// The server's log lines, for waiting on what it says.
class ServerLog {
public:
    ServerLog() { InitializeCriticalSection(&m_lock); }
    ~ServerLog() {
        CloseHandle(m_event);
        DeleteCriticalSection(&m_lock);
    }
    std::function<void(const char*)> Sink() {
        return [this](const char* line) {
            EnterCriticalSection(&m_lock);
            m_lines.emplace_back(line);
            LeaveCriticalSection(&m_lock);
            SetEvent(m_event);
        };
    }
    // Waits up to timeoutMs (within the test's time) until `count` lines hold `text`; true
    // when they do.
    bool WaitFor(const std::string& text, int timeoutMs, int count = 1) {
        timeoutMs = WithinTestLimit(timeoutMs);
        const DWORD start = GetTickCount();
        for (;;) {
            if (Count(text) >= count) return true;
            const DWORD elapsed = GetTickCount() - start;
            if (elapsed >= static_cast<DWORD>(timeoutMs)) return false;
            WaitForSingleObject(m_event, static_cast<DWORD>(timeoutMs) - elapsed);
        }
    }
    int Count(const std::string& text) {
        EnterCriticalSection(&m_lock);
        int n = 0;
        for (const std::string& line : m_lines)
            n += line.find(text) != std::string::npos;
        LeaveCriticalSection(&m_lock);
        return n;
    }
    void Clear() {
        EnterCriticalSection(&m_lock);
        m_lines.clear();
        LeaveCriticalSection(&m_lock);
    }
    std::string Text() {
        EnterCriticalSection(&m_lock);
        std::string text;
        for (const std::string& line : m_lines)
            text += line + "\n";
        LeaveCriticalSection(&m_lock);
        return text;
    }

private:
    CRITICAL_SECTION m_lock;
    HANDLE m_event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    std::vector<std::string> m_lines;
};

// A plain socket closed when the test ends.
struct Raw {
    explicit Raw(int port) : s(ConnectRaw(port)) {}
    ~Raw() {
        if (s != INVALID_SOCKET) closesocket(s);
    }
    void Close() {
        closesocket(s);
        s = INVALID_SOCKET;
    }
    SOCKET s;
};

// Bytes of a message of `size` bytes without its last frame: the server holds it unfinished.
Bytes UnfinishedMessage(int size) {
    Bytes bytes;
    auto frames = MessageFrames(201001, Pattern(static_cast<std::size_t>(size), 5), 1, true);
    frames.pop_back();
    for (const Bytes& f : frames)
        bytes.insert(bytes.end(), f.begin(), f.end());
    return bytes;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A request for `count` pushes of `size` bytes, which the server sends whether or not they
// are read.
Bytes PushRequest(int count, int size) {
    Bytes bytes;
    for (const Bytes& f : MessageFrames(DEV_CTL_PUSH, Words({400006, count, size}), 1, true))
        bytes.insert(bytes.end(), f.begin(), f.end());
    return bytes;
}

class DevServerTransport : public testing::Test {
protected:
    void SetUp() override { StartSockets(); }
    void TearDown() override {
        if (server) server->Stop();
        StopSockets();
    }
    // Starts a server of its own, with a log of its own.
    void Start(CDevServer::Options options) {
        server.reset();
        log.Clear();
        options.log = log.Sink();
        server = std::make_unique<CDevServer>(&handler);
        ASSERT_TRUE(server->Start(options));
    }
    // A client of the program's settings.
    std::unique_ptr<CPacketSocket> Connect() {
        auto s = std::make_unique<CPacketSocket>(kTestKey, 128, CODEC_AES, 0, 1, MAX_CHUNK_SIZE);
        if (!s->Create("127.0.0.1", server->GetPort(), 5, nullptr, GetCurrentThreadId(), 0,
                       GREETING_TEXT, GREETING_LENGTH, 5000, 0)) {
            return nullptr;
        }
        return s;
    }
    // Whether an echo of body comes back within the long time-out.
    bool Echoes(CPacketSocket& s, const Bytes& body) {
        PacketMessage reply{};
        int timedOut = 0;
        const BOOL ok = Request(s, 201001, body, kLongTimeoutMs, &reply, &timedOut);
        const bool same =
            ok && Bytes(reply.data, reply.data + (reply.data ? reply.length : 0)) == body;
        FreeMessageData(&reply);
        return same;
    }

    ServerLog log;
    CEchoHandler handler;
    std::unique_ptr<CDevServer> server;
};

TEST_F(DevServerTransport, GoodClientIsServedWhileBadOnesAreConnected) {
    // Long time-outs: a client that held up the dispatch thread would hold up the good client
    // for longer than its request may take.
    CDevServer::Options o;
    o.greetingTimeoutMs = 60000;
    o.stallTimeoutMs = 60000;
    o.maxConnectionBytes = 4 * kMiB;
    Start(o);
    const int port = server->GetPort();
    Raw garbage(port), halfGreeting(port), silent(port), slowReader(port);
    ASSERT_TRUE(SendBytes(garbage.s, Bytes(64, 'G')));
    const Bytes greeting = GreetingBytes();
    ASSERT_TRUE(SendBytes(halfGreeting.s, Bytes(greeting.begin(), greeting.begin() + 10)));
    // 40 pushes of 1 MiB that it never reads.
    ASSERT_TRUE(SendBytes(slowReader.s, Concat(greeting, PushRequest(40, kMiB))));

    auto good = Connect();
    ASSERT_TRUE(good);
    EXPECT_TRUE(Echoes(*good, Pattern(100, 1)));
    EXPECT_TRUE(Echoes(*good, Pattern(kMiB, 2)));

    // The garbage is shut out for what it is, and the reader that reads nothing when its
    // unread replies pass its bound; the others wait out their greeting time-out.
    EXPECT_TRUE(log.WaitFor("closed: packet greeting length error!", kLongTimeoutMs)) << log.Text();
    EXPECT_TRUE(WaitClosedByPeer(garbage.s, kLongTimeoutMs));
    EXPECT_TRUE(log.WaitFor("closed: its replies are not read", kLongTimeoutMs)) << log.Text();
    EXPECT_TRUE(WaitClosedByPeer(slowReader.s, kLongTimeoutMs));
    EXPECT_EQ(server->GetConnectionCount(), 1);
    EXPECT_TRUE(Echoes(*good, Pattern(100, 3)));
    EXPECT_EQ(log.Count("greeting in"), 0) << log.Text();
    good->Close();
}

TEST_F(DevServerTransport, SilentIdleAndHalfDoneConnectionsAreClosed) {
    CDevServer::Options o;
    o.greetingTimeoutMs = 300;
    o.idleTimeoutMs = 300;
    o.stallTimeoutMs = 300;
    Start(o);
    const int port = server->GetPort();
    const Bytes greeting = GreetingBytes();
    Raw silent(port), halfGreeting(port), idle(port), halfMessage(port), unread(port);
    ASSERT_TRUE(SendBytes(halfGreeting.s, Bytes(greeting.begin(), greeting.begin() + 10)));
    ASSERT_TRUE(SendBytes(idle.s, greeting));
    ASSERT_TRUE(SendBytes(halfMessage.s, Concat(greeting, UnfinishedMessage(6000))));
    // 16 MiB of pushes: more than the sockets between can take while nothing reads them.
    ASSERT_TRUE(SendBytes(unread.s, Concat(greeting, PushRequest(16, kMiB))));

    for (const char* reason :
         {"sent no greeting in 300 ms", "sent only part of its greeting in 300 ms",
          "idle for 300 ms", "sent part of a message, then nothing for 300 ms",
          "bytes of replies unread for 300 ms"}) {
        EXPECT_TRUE(log.WaitFor(reason, kLongTimeoutMs)) << reason << "\n" << log.Text();
    }
    for (Raw* r : {&silent, &halfGreeting, &idle, &halfMessage, &unread}) {
        EXPECT_TRUE(WaitClosedByPeer(r->s, kLongTimeoutMs));
    }
    EXPECT_EQ(server->GetConnectionCount(), 0);
}

TEST_F(DevServerTransport, MemoryIsBoundedPerConnectionAndOverallAndGivenBack) {
    struct Case {
        const char* what;
        std::uint32_t perConnection;
        std::uint64_t total;
        const char* reason;
    } cases[] = {
        {"per connection", 6 * kMiB, 64 * kMiB, "passes the connection's memory bound"},
        {"overall", 64 * kMiB, 6 * kMiB, "passes the server's memory bound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDevServer::Options o;
        o.maxConnectionBytes = c.perConnection;
        o.maxTotalBytes = c.total;
        o.greetingTimeoutMs = 60000;  // nothing is closed for its silence here
        o.verbose = true;
        Start(o);
        const int port = server->GetPort();
        // A message of 7 MiB that goes past the bound, and one of 4 MiB that stays within it.
        Raw big(port), small(port);
        SendBytes(big.s, Concat(GreetingBytes(), UnfinishedMessage(7 * kMiB)));
        EXPECT_TRUE(log.WaitFor(c.reason, kLongTimeoutMs)) << log.Text();
        EXPECT_TRUE(WaitClosedByPeer(big.s, kLongTimeoutMs));
        ASSERT_TRUE(SendBytes(small.s, Concat(GreetingBytes(), UnfinishedMessage(4 * kMiB))));
        small.Close();
        // Both connections end and give back what they held.
        EXPECT_TRUE(log.WaitFor("freed", kLongTimeoutMs, 2)) << log.Text();
        EXPECT_EQ(server->GetHeldBytes(), 0) << log.Text();
        EXPECT_EQ(log.Count(c.reason), 1) << log.Text();
        server->Stop();
    }

    // Three connections of 4 MiB each under an overall bound of 10 MiB: what they hold stays
    // within it, and all of it is given back when they end.
    CDevServer::Options o;
    o.maxTotalBytes = 10 * kMiB;
    o.greetingTimeoutMs = 60000;  // the last client greets once the others have sent theirs
    o.verbose = true;
    Start(o);
    {
        Raw a(server->GetPort()), b(server->GetPort()), d(server->GetPort());
        for (Raw* r : {&a, &b, &d})
            SendBytes(r->s, Concat(GreetingBytes(), UnfinishedMessage(4 * kMiB)));
        EXPECT_TRUE(log.WaitFor("passes the server's memory bound", kLongTimeoutMs)) << log.Text();
        EXPECT_LE(server->GetHeldBytes(), 10 * kMiB);
    }
    EXPECT_TRUE(log.WaitFor("freed", kLongTimeoutMs, 3)) << log.Text();
    EXPECT_EQ(server->GetHeldBytes(), 0);
}

TEST_F(DevServerTransport, ConnectionsPastTheCapAreRefusedUntilOthersAreFreed) {
    CDevServer::Options o;
    o.maxConnections = 3;
    o.greetingTimeoutMs = 60000;  // nothing is closed for its silence here
    o.verbose = true;
    Start(o);
    const int port = server->GetPort();
    auto first = std::make_unique<Raw>(port);
    Raw second(port), third(port);
    for (Raw* r : {first.get(), &second, &third})
        ASSERT_TRUE(SendBytes(r->s, GreetingBytes()));
    ASSERT_TRUE(log.WaitFor(" open", kLongTimeoutMs, 3)) << log.Text();

    // One more is closed at once, and the log says why; those held are still served.
    Raw fourth(port);
    EXPECT_TRUE(WaitClosedByPeer(fourth.s, kLongTimeoutMs));
    EXPECT_TRUE(
        log.WaitFor("refused 1 new connection: 3 are open, the most allowed", kLongTimeoutMs))
        << log.Text();
    EXPECT_EQ(server->GetConnectionCount(), 3);

    // Once one of them is freed, a good client is served.
    first.reset();
    ASSERT_TRUE(log.WaitFor("freed", kLongTimeoutMs)) << log.Text();
    auto good = Connect();
    ASSERT_TRUE(good);
    EXPECT_TRUE(Echoes(*good, Pattern(100, 1)));
    good->Close();
}

TEST_F(DevServerTransport, AConnectionThatEndsBeforeTheCloserFirstRunsIsFreed) {
    // The closer is held back at its start until a connection has ended: what the dispatch
    // thread hands it meanwhile must wait in its queue, not be lost.
    std::shared_ptr<void> gate(CreateEvent(nullptr, TRUE, FALSE, nullptr), CloseHandle);
    struct Open {
        HANDLE event;
        ~Open() { SetEvent(event); }
    } openAtTheEnd{gate.get()};
    CDevServer::Options o;
    o.verbose = true;
    o.closerStarts = [gate] { WaitForSingleObject(gate.get(), kLongTimeoutMs); };
    Start(o);
    {
        Raw client(server->GetPort());
        ASSERT_TRUE(SendBytes(client.s, GreetingBytes()));
        ASSERT_TRUE(log.WaitFor(" open", kLongTimeoutMs)) << log.Text();
    }
    ASSERT_TRUE(log.WaitFor("closed: closed by the client", kLongTimeoutMs)) << log.Text();
    SetEvent(gate.get());
    EXPECT_TRUE(log.WaitFor("freed", kLongTimeoutMs)) << log.Text();
    // By the closer, not in its place.
    EXPECT_EQ(log.Count("did not take it"), 0) << log.Text();
}

TEST_F(DevServerTransport, AConnectionTheCloserCannotTakeIsFreedAtOnce) {
    // The closer ends as it starts, so that nothing can be posted to it any more: a connection
    // the server drops is then freed where it was dropped, never left behind. One connection at
    // a time is allowed: the next client is served only once the first has been freed.
    CDevServer::Options o;
    o.maxConnections = 1;
    o.closerStarts = [] { PostQuitMessage(0); };
    Start(o);
    // Once the closer has ended, no post reaches it.
    ASSERT_EQ(WaitForSingleObject(server->GetCloserThread(), WithinTestLimit(kLongTimeoutMs)),
              WAIT_OBJECT_0)
        << "the closer thread did not end";
    {
        Raw garbage(server->GetPort());
        ASSERT_TRUE(SendBytes(garbage.s, Bytes(64, 'G')));
        ASSERT_TRUE(log.WaitFor("closed: packet greeting length error!", kLongTimeoutMs))
            << log.Text();
    }
    // (The line follows the free.)
    EXPECT_TRUE(log.WaitFor("the closer thread did not take it", kLongTimeoutMs)) << log.Text();
    auto good = Connect();
    const bool served = good && Echoes(*good, Pattern(100, 1));
    EXPECT_TRUE(served) << "the next client is not served: the dropped connection still takes "
                           "the one place; the server's log:\n"
                        << log.Text();
    if (good) good->Close();
}

TEST_F(DevServerTransport, ConnectionResetAfterARequestIsClosedWithAReason) {
    CDevServer::Options o;
    o.verbose = true;  // closes by the client are logged too
    Start(o);
    const int port = server->GetPort();
    // Clients that send a request and reset their connection at once: the server finds the
    // reset by reading, or by writing the reply before its reading has found it.
    Bytes request = GreetingBytes();
    for (const Bytes& f : MessageFrames(201001, Pattern(64, 1), 1, true))
        request = Concat(request, f);
    constexpr int kClients = 100;
    for (int i = 0; i < kClients; ++i) {
        Raw client(port);
        ASSERT_TRUE(SendBytes(client.s, request));
        const linger reset{1, 0};
        setsockopt(client.s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset),
                   sizeof reset);
    }
    ASSERT_TRUE(log.WaitFor(" closed: ", 60000, kClients)) << log.Text();
    // Every close says why.
    const std::string text = log.Text();
    EXPECT_EQ(text.find(" closed: \n"), std::string::npos) << text;
}

}  // namespace

namespace {

TEST(DevServerProgram, AcceptingPausesWhileNoFileHandleIsLeft) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    // 40 file handles: the clients below take what is left, and accepting then fails.
    ChildProcess server;
    server.SetErrorsToOutput();
    server.SetFileLimit(40);
    const int port = server.StartListening({TAVO_DEVSERVER_PATH, "--verbose"});
    ASSERT_NE(port, 0);
    // One whole connection first: the sanitizer build checks each kind of object's type once,
    // through a pipe it cannot open while no handle is left, and keeps the answer.
    auto served = [&] {
        SOCKET s = ConnectRaw(port);
        const bool ok = s != INVALID_SOCKET &&
                        SendBytes(s, Concat(GreetingBytes(), PushRequest(1, 10))) && [&] {
                            unsigned char head[4];
                            return ReadExactly(s, head, 4, kLongTimeoutMs);
                        }();
        closesocket(s);
        return ok;
    };
    ASSERT_TRUE(served());
    ASSERT_TRUE(server.WaitForLine("freed", kLongTimeoutMs));
    HeldConnections clients(port, 60);
    ASSERT_TRUE(clients.AllOpen());
    // The pause doubles from 10 ms: a server that retried at once would never get there.
    EXPECT_TRUE(server.WaitForLine("trying again in 160 ms", kLongTimeoutMs));
    clients.Close();
    // With its handles back it serves again.
    EXPECT_TRUE(served());
    WSACleanup();
}

}  // namespace
