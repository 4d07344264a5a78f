// Client connections to the local game server over loopback: round trips of every size with
// and without cipher, compression and checksum, pushes, and every fault the server can inject.
#include <gtest/gtest.h>

#include <vector>

#include "net/PacketCodec.h"
#include "tests/net/NetTestSupport.h"
#include "tools/devserver/core/DevServer.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Short time-outs: every test that waits one out waits this long.
constexpr int kShortTimeoutMs = 300;
constexpr int kLongTimeoutMs = 10000;

class NetSocket : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        RegisterSocketWindowClass();
        MSG msg;
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // this thread takes WM_SOCKET_PACKET
    }
    void TearDown() override {
        DrainPackets();
        WSACleanup();
    }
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
    Request(*s, DEV_CTL_CLOSE, {}, kLongTimeoutMs, nullptr, nullptr, FALSE);
    Packet p;
    ASSERT_TRUE(WaitPacket(&p, kLongTimeoutMs));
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

struct FaultCase {
    const char* name;
    DevFault fault;
    int arg;
    // What the faulty request gives, what the owner is told, what the log says, and whether
    // the connection goes on working.
    bool timesOut;
    int notice;  // 0, GN_SOCKET_ERROR or GN_SOCKET_CLOSED
    const char* logLine;
    bool usableAfter;
};

const FaultCase kFaults[] = {
    {"drop", DevFault::Drop, 0, true, 0, nullptr, true},
    {"delay", DevFault::Delay, 3 * kShortTimeoutMs, true, 0, nullptr, true},
    {"flip", DevFault::FlipBit, 0, true, GN_SOCKET_ERROR, "packet crc error!", true},
    {"badlength", DevFault::BadLength, 0, true, GN_SOCKET_ERROR, "packet frame length error!",
     false},
    {"truncated", DevFault::TruncatedLayer, 0, true, GN_SOCKET_ERROR,
     "packet response decode error!", true},
    {"closemid", DevFault::CloseMidMessage, 0, true, GN_SOCKET_CLOSED, nullptr, false},
    {"twice", DevFault::Twice, 0, false, 0, "packet late response dropped!", true},
    {"late", DevFault::Late, 0, true, 0, "packet late response dropped!", true},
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
    const DWORD start = GetTickCount();
    // Only a request that is to time out gets the short time-out.
    const int timeout = c.timesOut ? kShortTimeoutMs : kLongTimeoutMs;
    const Bytes got = Echo(*s, first, timeout, &timedOut, &ok);
    EXPECT_LT(GetTickCount() - start, static_cast<DWORD>(timeout) + 2000);
    if (c.timesOut) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(timedOut, 1);
    } else {
        EXPECT_TRUE(ok);
        EXPECT_EQ(got, first);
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

}  // namespace
