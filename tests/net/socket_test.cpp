// Client connections to the local game server over loopback: round trips of every size with
// and without cipher, compression and checksum, pushes, and every fault the server can inject.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/PacketCodec.h"
#include "tests/net/NetTestSupport.h"
#include "tools/devserver/core/DevServer.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Short time-outs: every test that waits one out waits this long.
constexpr int kShortTimeoutMs = 300;
constexpr int kLongTimeoutMs = 10000;

// A plain client connected to a loopback listener of its own, and the socket the listener
// accepted for it; the caller closes all three.
bool ConnectedPair(SOCKET* listener, SOCKET* client, SOCKET* accepted) {
    *listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    if (bind(*listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(*listener, 1) != 0 ||
        getsockname(*listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return false;
    }
    *client = ConnectRaw(ntohs(address.sin_port));
    *accepted = *client == INVALID_SOCKET ? INVALID_SOCKET : accept(*listener, nullptr, nullptr);
    return *accepted != INVALID_SOCKET;
}

class NetSocket : public testing::Test {
protected:
    void SetUp() override { StartSockets(); }
    void TearDown() override { StopSockets(); }
    // A client of the program's settings: checksum on, AES-128, no compression.
    std::unique_ptr<CPacketSocket> Connect(int port, int cipher = CODEC_AES, int compression = 0,
                                           int checksum = 1) {
        auto s = std::make_unique<CPacketSocket>(nullptr, 0, 0, 0, checksum, MAX_CHUNK_SIZE);
        s->SetCodecParams(kTestKey, 128, cipher, compression);
        if (!s->Create("127.0.0.1", port, 5, nullptr, GetCurrentThreadId(), 0, GREETING_TEXT,
                       GREETING_LENGTH, 5000, 0)) {
            return nullptr;
        }
        return s;
    }
    Bytes Echo(CPacketSocket& s, const Bytes& body, int timeoutMs = kLongTimeoutMs,
               int* timedOut = nullptr, BOOL* ok = nullptr) {
        PacketMessage reply{};
        int t = 0;
        const BOOL r = Request(s, 201001, body, timeoutMs, &reply, &t);
        if (timedOut) *timedOut = t;
        if (ok) *ok = r;
        Bytes out;
        if (r) {
            EXPECT_EQ(reply.header.id, DEV_RESULT_OK);
            out.assign(reply.data, reply.data + (reply.data ? reply.length : 0));
        }
        FreeMessageData(&reply);
        return out;
    }
};

TEST_F(NetSocket, RoundTripsThroughTheServerProgram) {
    // Two servers: the program's settings, and no cipher with compression.
    const std::vector<std::vector<std::string>> servers = {
        {TAVO_DEVSERVER_PATH}, {TAVO_DEVSERVER_PATH, "--no-cipher", "--compress"}};
    struct Client {
        int cipher, compression, checksum;
    };
    const Client clients[] = {
        {CODEC_AES, 0, 1}, {0, 0, 0}, {0, CODEC_ZLIB, 1}, {CODEC_AES, CODEC_ZLIB, 0}};
    for (const auto& args : servers) {
        ChildProcess server;
        const int port = server.StartListening(args);
        ASSERT_NE(port, 0);
        for (const auto& c : clients) {
            auto s = Connect(port, c.cipher, c.compression, c.checksum);
            ASSERT_TRUE(s);
            for (std::size_t n : {0u, 1u, 3999u, 4000u, 4001u, 1u << 20}) {
                SCOPED_TRACE(testing::Message() << args.size() << " cipher=" << c.cipher
                                                << " compression=" << c.compression
                                                << " checksum=" << c.checksum << " n=" << n);
                const Bytes body = Pattern(n, static_cast<unsigned>(n));
                EXPECT_EQ(Echo(*s, body), body);
            }
            s->Close();
        }
    }
}

TEST_F(NetSocket, PushArrivesWhileARequestWaits) {
    CEchoHandler handler;
    CDevServer server(&handler);
    ASSERT_TRUE(server.Start({}));
    auto s = Connect(server.GetPort());
    ASSERT_TRUE(s);
    PacketMessage reply{};
    int timedOut = 0;
    ASSERT_TRUE(Request(*s, DEV_CTL_PUSH_THEN_REPLY, Words({400006, 2, 5000}), kLongTimeoutMs,
                        &reply, &timedOut));
    EXPECT_EQ(reply.header.id, DEV_RESULT_OK);
    FreeMessageData(&reply);
    for (int i = 0; i < 2; ++i) {
        Packet p;
        ASSERT_TRUE(WaitPacket(&p, kLongTimeoutMs));
        EXPECT_EQ(p.id, 400006);
        EXPECT_EQ(p.data.size(), 5000u);
        EXPECT_EQ(p.env.responseWanted, 0);
        EXPECT_EQ(p.env.connectionId, s->GetId());
        EXPECT_GT(p.env.messageId, 0);
    }
    // A message that wants no response returns once it is written.
    PacketMessage untouched{};
    untouched.header.id = 77;
    EXPECT_TRUE(
        Request(*s, 201020, Words({1, 0, 0, 0}), kLongTimeoutMs, &untouched, &timedOut, FALSE));
    EXPECT_EQ(untouched.header.id, 77);
    s->Close();
}

TEST_F(NetSocket, ServerCloseReachesTheOwnerAndCloseIsClean) {
    CEchoHandler handler;
    CDevServer server(&handler);
    ASSERT_TRUE(server.Start({}));
    auto s = Connect(server.GetPort());
    ASSERT_TRUE(s);
    const int id = s->GetId();
    EXPECT_GT(id, 0);
    EXPECT_TRUE(Request(*s, DEV_CTL_CLOSE, {}, kLongTimeoutMs, nullptr, nullptr, FALSE));
    Packet p;
    // Which side lost the close, should it ever be lost: a server still counting the connection
    // never took the request; a count of zero means it closed it (or never heard the greeting).
    ASSERT_TRUE(WaitPacket(&p, kLongTimeoutMs))
        << "connections the server still has: " << server.GetConnectionCount()
        << "; the client's last failure: " << s->GetLastFailure().GetString();
    EXPECT_EQ(p.id, GN_SOCKET_CLOSED);
    EXPECT_EQ(p.env.connectionId, id);
    s->Close();
    EXPECT_EQ(s->GetId(), 0);
    EXPECT_EQ(s->GetSocket(), INVALID_SOCKET);
    int timedOut = 0;
    EXPECT_FALSE(Request(*s, 201001, {}, kLongTimeoutMs, nullptr, &timedOut));
    s->Close();  // a second close finds nothing to do
    // The object opens again, with a new connection id.
    ASSERT_TRUE(s->Create("127.0.0.1", server.GetPort(), 5, nullptr, GetCurrentThreadId(), 0,
                          GREETING_TEXT, GREETING_LENGTH, 5000, 0));
    EXPECT_GT(s->GetId(), id);
    EXPECT_EQ(Echo(*s, Pattern(10, 1)), Pattern(10, 1));
}

TEST_F(NetSocket, FrameArrivingWithTheGreetingIsKept) {
    CEchoHandler handler;
    CDevServer server(&handler);
    ASSERT_TRUE(server.Start({}));
    SOCKET raw = ConnectRaw(server.GetPort());
    ASSERT_NE(raw, INVALID_SOCKET);

    // The greeting and a whole request in one write.
    const Bytes body = Pattern(50, 7);
    Bytes bytes = GreetingBytes();
    for (const Bytes& frame : MessageFrames(201001, body, 1, true))
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    ASSERT_TRUE(SendBytes(raw, bytes));

    // The answer: one response frame under message id 1 with the echoed body.
    unsigned char head[4];
    ASSERT_TRUE(ReadExactly(raw, head, 4, kLongTimeoutMs));
    const std::int32_t length = LoadLe32(head);
    ASSERT_TRUE(IsValidFrameLength(length, MAX_CHUNK_SIZE));
    Bytes reply(4 + static_cast<std::size_t>(length));
    std::copy(head, head + 4, reply.begin());
    ASSERT_TRUE(ReadExactly(raw, reply.data() + 4, length, kLongTimeoutMs));
    EXPECT_TRUE(CheckFrameCrc(reply.data(), length));
    const PartHeader r = DecodePartHeader(reply.data() + 4);
    EXPECT_EQ(r.type, PART_RESPONSE);
    EXPECT_EQ(r.messageId, 1);
    Bytes assembled = Words({0, 1, 0, 0, 0, 0});
    assembled.insert(assembled.end(), reply.begin() + 4 + PART_HEADER_SIZE, reply.end());
    PacketEnvelope* env = nullptr;
    PacketMessage* msg = nullptr;
    ASSERT_TRUE(DecodeMessage(assembled.data(), static_cast<int>(assembled.size()), &env, &msg,
                              kTestKey, 128, 0, 0, MAX_CHUNK_SIZE));
    EXPECT_EQ(msg->header.id, DEV_RESULT_OK);
    EXPECT_EQ(Bytes(msg->data, msg->data + msg->length), body);
    FreeMessageData(msg);
    delete msg;
    delete env;
    closesocket(raw);
}

TEST_F(NetSocket, ConnectFailsCleanlyWithoutAServer) {
    ClosedPort closed;
    const int port = closed.Port();
    ASSERT_NE(port, 0);
    CPacketSocket s(kTestKey, 128, CODEC_AES, 0, 1, MAX_CHUNK_SIZE);
    EXPECT_FALSE(s.Create("127.0.0.1", port, 2, nullptr, GetCurrentThreadId(), 0, GREETING_TEXT,
                          GREETING_LENGTH, 5000, 0));
    EXPECT_EQ(s.GetSocket(), INVALID_SOCKET);
    EXPECT_EQ(s.GetId(), 0);
}

// What a request whose response meets a fault gives.
enum class Outcome {
    Answered,     // the response arrives
    TimesOut,     // no response can be told apart from a late one: the time-out ends the wait
    FailsAtOnce,  // the response can never come: the request fails, not timed out
};

struct FaultCase {
    const char* name;
    DevFault fault;
    int arg;
    // What the faulty request gives, what the owner is told, what the log says, and whether
    // the connection goes on working.
    Outcome outcome;
    int notice;  // 0, GN_SOCKET_ERROR or GN_SOCKET_CLOSED
    const char* logLine;
    bool usableAfter;
};

const FaultCase kFaults[] = {
    {"drop", DevFault::Drop, 0, Outcome::TimesOut, 0, nullptr, true},
    {"delay", DevFault::Delay, 3 * kShortTimeoutMs, Outcome::TimesOut, 0, nullptr, true},
    {"flip", DevFault::FlipBit, 0, Outcome::TimesOut, GN_SOCKET_ERROR, "packet crc error!", true},
    {"badlength", DevFault::BadLength, 0, Outcome::FailsAtOnce, GN_SOCKET_ERROR,
     "packet frame length error!", false},
    {"truncated", DevFault::TruncatedLayer, 0, Outcome::FailsAtOnce, GN_SOCKET_ERROR,
     "packet response decode error!", true},
    {"closemid", DevFault::CloseMidMessage, 0, Outcome::FailsAtOnce, GN_SOCKET_CLOSED,
     "packet connection closed by the peer", false},
    {"twice", DevFault::Twice, 0, Outcome::Answered, 0, "packet late response dropped!", true},
    {"late", DevFault::Late, 0, Outcome::TimesOut, 0, "packet late response dropped!", true},
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class NetFault : public NetSocket, public testing::WithParamInterface<FaultCase> {};

TEST_P(NetFault, ClientReportsItAndGoesOnOrClosesCleanly) {
    const FaultCase& c = GetParam();
    LogCapture log((std::string("NetFault_") + c.name).c_str());
    CEchoHandler handler;
    CDevServer server(&handler);
    ASSERT_TRUE(server.Start({}));
    auto s = Connect(server.GetPort());
    ASSERT_TRUE(s);
    server.SetFault({c.fault, c.arg, 1});

    const Bytes first = Pattern(100, 1);
    int timedOut = 0;
    BOOL ok = FALSE;
    // Only a request that is to time out gets the short time-out: one that fails at once shows
    // it by failing without having timed out.
    const int timeout = c.outcome == Outcome::TimesOut ? kShortTimeoutMs : kLongTimeoutMs;
    const Bytes got = Echo(*s, first, timeout, &timedOut, &ok);
    EXPECT_EQ(ok != FALSE, c.outcome == Outcome::Answered);
    EXPECT_EQ(timedOut, c.outcome == Outcome::TimesOut ? 1 : 0);
    if (c.outcome == Outcome::Answered) {
        EXPECT_EQ(got, first);
    }
    if (c.outcome == Outcome::FailsAtOnce) {
        EXPECT_STRNE(s->GetLastFailure().GetString(), "");
    }
    if (c.notice) {
        Packet p;
        ASSERT_TRUE(WaitPacket(&p, kLongTimeoutMs));
        EXPECT_EQ(p.id, c.notice);
        EXPECT_EQ(p.env.connectionId, s->GetId());
    }
    if (c.usableAfter) {
        // The next request gets its own response, whatever came late.
        const Bytes second = Pattern(200, 2);
        EXPECT_EQ(Echo(*s, second), second);
        const Bytes third = Pattern(300, 3);
        EXPECT_EQ(Echo(*s, third), third);
        if (!c.notice) {
            Packet p;
            EXPECT_FALSE(WaitPacket(&p, 0)) << "unexpected notice " << p.id;
        }
    }
    if (c.logLine) {
        EXPECT_TRUE(log.Contains(c.logLine)) << log.Text();
    }
    s->Close();
}

INSTANTIATE_TEST_SUITE_P(Server, NetFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(NetSocket, ServerThatNeverAnswersTimesOut) {
    CEchoHandler handler;
    CDevServer server(&handler);
    CDevServer::Options options;
    options.fault = {DevFault::NoGreet, 0, 1};
    ASSERT_TRUE(server.Start(options));
    auto s = Connect(server.GetPort());
    ASSERT_TRUE(s);  // the connecting side waits for nothing after its greeting
    int timedOut = 0;
    BOOL ok = TRUE;
    Echo(*s, Pattern(10, 1), kShortTimeoutMs, &timedOut, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(timedOut, 1);
    s->Close();
    // The next connection is served.
    auto t = Connect(server.GetPort());
    ASSERT_TRUE(t);
    EXPECT_EQ(Echo(*t, Pattern(10, 2)), Pattern(10, 2));
}

TEST_F(NetSocket, FaultsByControlMessageOnTheServerProgram) {
    ChildProcess server;
    const int port = server.StartListening({TAVO_DEVSERVER_PATH});
    ASSERT_NE(port, 0);
    auto s = Connect(port);
    ASSERT_TRUE(s);
    PacketMessage reply{};
    int timedOut = 0;
    ASSERT_TRUE(Request(*s, DEV_CTL_SET_FAULT, Words({static_cast<int>(DevFault::FlipBit), 0, 1}),
                        kLongTimeoutMs, &reply, &timedOut));
    FreeMessageData(&reply);
    Echo(*s, Pattern(10, 1), kShortTimeoutMs, &timedOut);
    EXPECT_EQ(timedOut, 1);
    Packet p;
    ASSERT_TRUE(WaitPacket(&p, kLongTimeoutMs));
    EXPECT_EQ(p.id, GN_SOCKET_ERROR);
    EXPECT_EQ(Echo(*s, Pattern(10, 2)), Pattern(10, 2));
}

// Echoes every request but one, which it hands to `take` and leaves unanswered; signals
// `received` when that one has come and `disconnected` when a client has gone.
class OneRequestTaken : public CEchoHandler {
public:
    OneRequestTaken(int id, std::function<void(CDevServer&, int connectionId)> take)
        : m_id(id), m_take(std::move(take)) {}
    OneRequestTaken(const OneRequestTaken&) = delete;
    OneRequestTaken& operator=(const OneRequestTaken&) = delete;
    ~OneRequestTaken() override {
        CloseHandle(received);
        CloseHandle(disconnected);
    }
    bool OnRequest(CDevServer& server, int connectionId, const PacketMessage& request,
                   PacketMessage& reply) override {
        if (request.header.id != m_id) {
            return CEchoHandler::OnRequest(server, connectionId, request, reply);
        }
        m_take(server, connectionId);
        SetEvent(received);
        return false;
    }
    void OnDisconnected(CDevServer&, int) override { SetEvent(disconnected); }
    HANDLE received = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE disconnected = CreateEvent(nullptr, TRUE, FALSE, nullptr);

private:
    int m_id;
    std::function<void(CDevServer&, int)> m_take;
};

// A request taken without an answer while the client is flooded with pushes.
constexpr int kUnanswered = 201050;
// A request the server answers by closing the connection.
constexpr int kCloseInstead = 201060;

OneRequestTaken FloodInstead() {
    return OneRequestTaken(kUnanswered, [](CDevServer& server, int connectionId) {
        const Bytes body(4000, 9);
        for (int i = 0; i < 200; ++i)
            server.Push(connectionId, 400006, body.data(), static_cast<int>(body.size()));
    });
}

OneRequestTaken CloseInstead() {
    return OneRequestTaken(kCloseInstead, [](CDevServer& server, int connectionId) {
        server.CloseConnection(connectionId);
    });
}

TEST_F(NetSocket, CloseEndsAWaitingTransactionWhileMessagesArrive) {
    OneRequestTaken handler = FloodInstead();
    CDevServer server(&handler);
    ASSERT_TRUE(server.Start({}));
    auto s = Connect(server.GetPort());
    ASSERT_TRUE(s);
    BOOL ok = TRUE;
    int timedOut = 0;
    std::thread waiter(
        [&] { ok = Request(*s, kUnanswered, {}, kLongTimeoutMs, nullptr, &timedOut); });
    EXPECT_EQ(WaitForSingleObject(handler.received, kLongTimeoutMs), WAIT_OBJECT_0);
    // The worker is taking the pushes and the request waits: Close ends both, and frees the
    // peers only once neither uses them (the sanitizer build sees any use after that).
    s->Close();
    waiter.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(timedOut, 0);  // ended by the close, not by its time-out
    EXPECT_STREQ(s->GetLastFailure().GetString(), "packet connection closed");
    EXPECT_EQ(s->GetSocket(), INVALID_SOCKET);
}

TEST_F(NetSocket, AcceptingSideWaitsForTheGreeting) {
    LogCapture log("NetGreeting");
    const Bytes greeting = GreetingBytes();
    struct Case {
        const char* what;
        Bytes sent;
        bool greeted;
        bool waitsItOut;  // nothing wrong has come yet: the greeting time-out ends the wait
    };
    Bytes wrong = greeting;
    wrong[10] ^= 0x20;
    // Bytes that cannot be the greeting end the wait at once: those cases get the long
    // time-out, and a wait that ran into it would show as a pass of the greeting.
    const Case cases[] = {
        {"greeting", greeting, true, false},
        {"nothing", {}, false, true},
        {"half a greeting", Bytes(greeting.begin(), greeting.begin() + 10), false, true},
        {"greeting length out of range", Words({0x7FFFFFFF, 0}), false, false},
        {"greeting length not the greeting's", Words({20, 0, 0, 0, 0, 0, 0}), false, false},
        {"greeting bytes not the greeting's", wrong, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SOCKET listener, client, accepted;
        ASSERT_TRUE(ConnectedPair(&listener, &client, &accepted));
        if (!c.sent.empty()) {
            ASSERT_EQ(send(client, reinterpret_cast<const char*>(c.sent.data()),
                           static_cast<int>(c.sent.size()), 0),
                      static_cast<int>(c.sent.size()));
        }
        CPacketSocket s(kTestKey, 128, CODEC_AES, 0, 1, MAX_CHUNK_SIZE);
        const BOOL ok = s.Attach(accepted, nullptr, 0, 1, nullptr, 0,
                                 c.waitsItOut ? kShortTimeoutMs : kLongTimeoutMs, "", 0, 0);
        EXPECT_EQ(ok != FALSE, c.greeted);
        if (ok) {
            EXPECT_GT(s.GetId(), 0);
            s.Close();
        }
        // Whatever happened, nothing stays open.
        EXPECT_EQ(s.GetSocket(), INVALID_SOCKET);
        EXPECT_EQ(s.GetId(), 0);
        closesocket(client);
        closesocket(listener);
    }
    EXPECT_TRUE(log.Contains("packet greeting length error! len = 20")) << log.Text();
    EXPECT_TRUE(log.Contains("packet greeting error!")) << log.Text();
}

// An accepting connection that says when its first bytes have been read.
class FirstReadSignal : public CPacketSocket {
public:
    FirstReadSignal() : CPacketSocket(kTestKey, 128, CODEC_AES, 0, 1, MAX_CHUNK_SIZE) {}
    ~FirstReadSignal() override {
        Close();
        CloseHandle(firstRead);
    }
    int OnRawData(PeerRecord*, const unsigned char*, int) override {
        SetEvent(firstRead);
        return 0;
    }
    HANDLE firstRead = CreateEvent(nullptr, TRUE, FALSE, nullptr);
};

TEST_F(NetSocket, GreetingInTwoReadsIsTakenAndAWrongOneTellsTheOwner) {
    const Bytes greeting = GreetingBytes();
    Bytes wrong = greeting;
    wrong[12] ^= 0x20;
    // A request written with the greeting's rest, in the same write.
    const Bytes body = Pattern(50, 3);
    Bytes request;
    for (const Bytes& frame : MessageFrames(201001, body, 1, true))
        request.insert(request.end(), frame.begin(), frame.end());
    struct Case {
        const char* what;
        std::size_t cut;  // bytes of the first read
        const Bytes& rest;
        bool withRequest;
        bool greeted;
    };
    const Case cases[] = {
        {"cut in the length word", 2, greeting, false, true},
        {"cut in the text", 10, greeting, false, true},
        {"cut in the text, a request with the rest", 10, greeting, true, true},
        {"wrong text in the second read", 10, wrong, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SOCKET listener, client, accepted;
        ASSERT_TRUE(ConnectedPair(&listener, &client, &accepted));
        ASSERT_TRUE(SendBytes(client, Bytes(greeting.begin(), greeting.begin() + c.cut)));
        FirstReadSignal s;
        const DWORD owner = GetCurrentThreadId();
        BOOL ok = FALSE;
        std::thread attach([&] {
            ok = s.Attach(accepted, nullptr, owner, 1, nullptr, 0, kLongTimeoutMs, "", 0, 0);
        });
        // The rest goes once the first part has been read on its own.
        ASSERT_EQ(WaitForSingleObject(s.firstRead, kLongTimeoutMs), WAIT_OBJECT_0);
        Bytes second(c.rest.begin() + c.cut, c.rest.end());
        if (c.withRequest) second.insert(second.end(), request.begin(), request.end());
        EXPECT_TRUE(SendBytes(client, second));
        attach.join();
        EXPECT_EQ(ok != FALSE, c.greeted);
        Packet notice;
        if (c.withRequest) {
            ASSERT_TRUE(WaitPacket(&notice, kLongTimeoutMs));
            EXPECT_EQ(notice.id, 201001);
            EXPECT_EQ(notice.data, body);
            EXPECT_EQ(notice.env.messageId, 1);
        }
        // The owner hears of a wrong greeting first; a sound one gives no notice before the
        // peer's close.
        if (c.greeted) closesocket(client);
        ASSERT_TRUE(WaitPacket(&notice, kLongTimeoutMs));
        EXPECT_EQ(notice.id, c.greeted ? GN_SOCKET_CLOSED : GN_SOCKET_ERROR);
        if (!c.greeted) {
            EXPECT_NE(std::string(s.GetLastFailure().GetString()).find("packet greeting error!"),
                      std::string::npos);
            closesocket(client);
        }
        s.Close();
        DrainPackets();
        closesocket(listener);
    }
}

// Whether memory that nothing refers to any more is held now (the sanitizer build's leak
// check); false where the build has none.
bool LeaksNow() {
#if defined(__SANITIZE_ADDRESS__)
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

// The packets the platform drops unread, counted as it releases them, freed as the network
// library's own release function frees them.
std::atomic<int> g_packetsReleased{0};
void CountAndReleasePacket(WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<PacketMessage*>(lParam);
    FreeMessageData(msg);
    delete msg;
    delete reinterpret_cast<PacketEnvelope*>(wParam);
    ++g_packetsReleased;
}

TEST_F(NetSocket, PacketsLeftUnreadAreFreedWhenTheirReceiverGoes) {
    CEchoHandler handler;
    CDevServer server(&handler);
    ASSERT_TRUE(server.Start({}));
    const char* receivers[] = {"a thread that ends", "a window that is destroyed"};
    for (const char* receiver : receivers) {
        SCOPED_TRACE(receiver);
        const bool window = receiver == receivers[1];
        // The receiver: a thread with a queue of its own, or a window of this thread. Neither
        // reads the packets: they wait in the queue until the receiver goes.
        HANDLE queued = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        DWORD threadId = 0;
        std::thread owner;
        HWND wnd = nullptr;
        if (window) {
            wnd = CreateWindowEx(0, SOCKET_WINDOW_CLASS, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 nullptr, nullptr);
            ASSERT_NE(wnd, nullptr);
        } else {
            owner = std::thread([&] {
                MSG msg;
                PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
                threadId = GetCurrentThreadId();
                SetEvent(ready);
                // Ends once the packets are in its queue, without taking them.
                WaitForSingleObject(queued, kLongTimeoutMs);
            });
            ASSERT_EQ(WaitForSingleObject(ready, kLongTimeoutMs), WAIT_OBJECT_0);
        }
        CPacketSocket s(nullptr, 0, 0, 0, 1, MAX_CHUNK_SIZE);
        s.SetCodecParams(kTestKey, 128, CODEC_AES, 0);
        ASSERT_TRUE(s.Create("127.0.0.1", server.GetPort(), 5, wnd, threadId, 0, GREETING_TEXT,
                             GREETING_LENGTH, 5000, 0));
        // The pushes come before the reply: once it is here they have been posted.
        int timedOut = 0;
        ASSERT_TRUE(Request(s, DEV_CTL_PUSH_THEN_REPLY, Words({400006, 3, 2000}), kLongTimeoutMs,
                            nullptr, &timedOut));
        // The library set its release function as it posted the first packet; this one takes
        // its place from now on (and stays: it frees the same way).
        SetPostedMessageRelease(WM_SOCKET_PACKET, CountAndReleasePacket);
        g_packetsReleased = 0;
        if (window) {
            MSG msg;
            EXPECT_TRUE(PeekMessage(&msg, wnd, WM_SOCKET_PACKET, WM_SOCKET_PACKET, PM_NOREMOVE));
            DestroyWindow(wnd);
        } else {
            SetEvent(queued);
            owner.join();
        }
        EXPECT_EQ(g_packetsReleased, 3);
        s.Close();
        EXPECT_FALSE(LeaksNow());
        CloseHandle(queued);
        CloseHandle(ready);
    }
}

TEST_F(NetSocket, ClientThatNeverGreetsHoldsUpNoOneElse) {
    CEchoHandler handler;
    CDevServer server(&handler);
    CDevServer::Options options;
    options.greetingTimeoutMs = 5000;
    ASSERT_TRUE(server.Start(options));
    SOCKET silent = ConnectRaw(server.GetPort());
    ASSERT_NE(silent, INVALID_SOCKET);
    // Served while the silent client is still waited for: the server has not shut it out yet
    // (it would then read as closed), so the good client did not queue behind its time-out.
    auto s = Connect(server.GetPort());
    ASSERT_TRUE(s);
    EXPECT_EQ(Echo(*s, Pattern(10, 1)), Pattern(10, 1));
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(silent, &readable);
    timeval now{0, 0};
    EXPECT_EQ(select(0, &readable, nullptr, nullptr, &now), 0)
        << "the silent client was shut out first";
    // At its time-out the silent client is shut out.
    unsigned char byte = 0;
    EXPECT_FALSE(ReadExactly(silent, &byte, 1, kLongTimeoutMs));
    EXPECT_EQ(server.GetConnectionCount(), 1);
    closesocket(silent);
}

}  // namespace

namespace {

// A connection whose writes stop after a number of bytes, as when the network fails under it.
class FailingWrites : public CPacketSocket {
public:
    FailingWrites() : CPacketSocket(kTestKey, 128, CODEC_AES, 0, 1, MAX_CHUNK_SIZE) {}
    int Send(SOCKET s, const void* buffer, int length, const char* host, int port) override {
        if (allowed < 0) return CPacketSocket::Send(s, buffer, length, host, port);
        if (allowed == 0) {
            WSASetLastError(WSAECONNRESET);
            return SOCKET_ERROR;
        }
        const int n = std::min(length, allowed);
        allowed -= n;
        return CPacketSocket::Send(s, buffer, n, host, port);
    }
    int allowed = -1;  // bytes that still go out; -1: no limit
};

}  // namespace

TEST_F(NetSocket, ThreadsSendingAtOnceEachGetTheirOwnReplies) {
    CEchoHandler handler;
    CDevServer server(&handler);
    ASSERT_TRUE(server.Start({}));
    auto s = Connect(server.GetPort());
    ASSERT_TRUE(s);
    // Bodies of several frames each, so that interleaved frames would garble both messages.
    std::vector<Bytes> got[2];
    auto run = [&](int who) {
        for (int i = 0; i < 3; ++i) {
            BOOL ok = FALSE;
            got[who].push_back(
                Echo(*s, Pattern(9000 + i, 10 * who + i), kLongTimeoutMs, nullptr, &ok));
            if (!ok) got[who].back() = {1};
        }
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    for (int who = 0; who < 2; ++who) {
        ASSERT_EQ(got[who].size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[who][i], Pattern(9000 + i, 10 * who + i)) << who << " " << i;
        }
    }
    Packet p;
    EXPECT_FALSE(WaitPacket(&p, 0)) << "unexpected notice " << p.id;
}

TEST_F(NetSocket, WaitingRequestFailsAtOnceWhenThePeerCloses) {
    OneRequestTaken handler = CloseInstead();
    CDevServer server(&handler);
    ASSERT_TRUE(server.Start({}));
    auto s = Connect(server.GetPort());
    ASSERT_TRUE(s);
    int timedOut = -1;
    EXPECT_FALSE(Request(*s, kCloseInstead, {}, kLongTimeoutMs, nullptr, &timedOut));
    EXPECT_EQ(timedOut, 0);
    EXPECT_STREQ(s->GetLastFailure().GetString(), "packet connection closed by the peer");
    EXPECT_TRUE(s->IsBroken());
    Packet p;
    ASSERT_TRUE(WaitPacket(&p, kLongTimeoutMs));
    EXPECT_EQ(p.id, GN_SOCKET_CLOSED);
    // What follows on the dead connection fails at once too.
    timedOut = -1;
    EXPECT_FALSE(Request(*s, 201001, {}, kLongTimeoutMs, nullptr, &timedOut));
    EXPECT_EQ(timedOut, 0);
}

TEST_F(NetSocket, WriteThatDoesNotGoOutWholeClosesTheConnection) {
    OneRequestTaken handler = CloseInstead();
    CDevServer server(&handler);
    ASSERT_TRUE(server.Start({}));
    FailingWrites s;
    ASSERT_TRUE(s.Create("127.0.0.1", server.GetPort(), 5, nullptr, GetCurrentThreadId(), 0,
                         GREETING_TEXT, GREETING_LENGTH, 5000, 0));
    EXPECT_EQ(Echo(s, Pattern(10, 1)), Pattern(10, 1));
    s.allowed = 100;  // part of the first frame of the next message
    int timedOut = -1;
    BOOL ok = TRUE;
    Echo(s, Pattern(9000, 2), kLongTimeoutMs, &timedOut, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(timedOut, 0);
    EXPECT_TRUE(s.IsBroken());
    EXPECT_NE(s.GetLastFailure().Find("packet write failed!"), -1)
        << s.GetLastFailure().GetString();
    // The connection is shut down rather than left with half a frame: the owner hears it is
    // closed, and so does the server.
    Packet p;
    ASSERT_TRUE(WaitPacket(&p, kLongTimeoutMs));
    EXPECT_EQ(p.id, GN_SOCKET_CLOSED);
    EXPECT_EQ(WaitForSingleObject(handler.disconnected, kLongTimeoutMs), WAIT_OBJECT_0);
    s.allowed = -1;
    EXPECT_FALSE(Request(s, 201001, {}, kLongTimeoutMs, nullptr, &timedOut));
    EXPECT_EQ(timedOut, 0);
    s.Close();
}
