// The test proxy program: handshakes that never end are closed at their time-out, the number
// of connections served at once is capped (the oldest unfinished handshake making room for a
// new client), a lack of file handles makes accepting pause rather than spin, credentials are
// compared whole and unreachable address types are answered. Every wait is bounded and ends at an
// event: a line of the proxy's output, the end of a connection, a tunnel that works.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/PacketCodec.h"
#include "net/ProxySocket.h"
#include "tests/net/NetTestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kLongTimeoutMs = 10000;

class ProxyTool : public testing::Test {
protected:
    void SetUp() override {
        StartSockets();
        serverPort = server.StartListening({TAVO_DEVSERVER_PATH});
        ASSERT_NE(serverPort, 0);
    }
    void TearDown() override { StopSockets(); }
    // Starts the proxy with its log lines on its output.
    void StartProxy(const std::vector<std::string>& options, int fileLimit = 0) {
        std::vector<std::string> args = {TAVO_PROXY_PATH};
        args.insert(args.end(), options.begin(), options.end());
        proxy.SetErrorsToOutput();
        proxy.SetFileLimit(fileLimit);
        proxyPort = proxy.StartListening(args);
        ASSERT_NE(proxyPort, 0);
    }
    // A SOCKS5 tunnel to the server that carries a round trip; null when it cannot be opened.
    std::unique_ptr<CPacketSocket> Tunnel() {
        CBlockingProxySocket ps;
        if (!ps.ConnectViaProxy("127.0.0.1", static_cast<UINT>(serverPort), PROXYTYPE_SOCKS5,
                                "127.0.0.1", proxyPort, nullptr, nullptr, 10, 0)) {
            return nullptr;
        }
        auto c = std::make_unique<CPacketSocket>(kTestKey, 128, CODEC_AES, 0, 1, MAX_CHUNK_SIZE);
        if (!c->Attach(ps.Detach(), nullptr, GetCurrentThreadId(), 0, GREETING_TEXT,
                       GREETING_LENGTH, 10000, nullptr, 0, 5)) {
            return nullptr;
        }
        PacketMessage reply{};
        int timedOut = 0;
        const BOOL ok = Request(*c, 201001, Pattern(100, 1), kLongTimeoutMs, &reply, &timedOut);
        FreeMessageData(&reply);
        return ok ? std::move(c) : nullptr;
    }

    ChildProcess server, proxy;
    int serverPort = 0, proxyPort = 0;
};

TEST_F(ProxyTool, HandshakesThatNeverEndAreClosedAtTheirTimeOut) {
    StartProxy({"--handshake-timeout", "300"});
    struct Case {
        const char* what;
        std::string sent;
    } cases[] = {
        {"nothing", ""},
        {"SOCKS4 cut short", std::string("\x04\x01\x00", 3)},
        {"SOCKS5 cut short", std::string("\x05\x02\x00", 3)},
        {"HTTP without its empty line", "CONNECT localhost:80 HTTP/1.1\r\nHost: localhost\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SOCKET s = ConnectRaw(proxyPort);
        ASSERT_NE(s, INVALID_SOCKET);
        EXPECT_TRUE(SendBytes(s, Bytes(c.sent.begin(), c.sent.end())));
        EXPECT_TRUE(WaitClosedByPeer(s, kLongTimeoutMs));
        closesocket(s);
    }
    EXPECT_TRUE(proxy.WaitForLine("did not end within 300 ms", kLongTimeoutMs));
    // A handshake that is made in time still opens its tunnel.
    EXPECT_TRUE(Tunnel());
}

TEST_F(ProxyTool, ConnectionsBeyondTheCapAreClosed) {
    StartProxy({"--max-connections", "2", "--verbose"});
    auto first = Tunnel();
    auto second = Tunnel();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_FALSE(Tunnel());
    EXPECT_TRUE(proxy.WaitForLine("2 connections are open already", kLongTimeoutMs));
    // Once one ends, a new one is served.
    first->Close();
    EXPECT_TRUE(proxy.WaitForLine("a connection ended (1 open)", kLongTimeoutMs));
    EXPECT_TRUE(Tunnel());
}

TEST_F(ProxyTool, AtTheCapTheOldestUnfinishedHandshakeMakesRoomForANewClient) {
    StartProxy({"--max-connections", "2", "--handshake-timeout", "600000"});
    // Handshakes that never end hold every place: a new client takes the oldest one's.
    const SOCKET stale[] = {ConnectRaw(proxyPort), ConnectRaw(proxyPort)};
    for (SOCKET s : stale)
        ASSERT_NE(s, INVALID_SOCKET);
    ASSERT_TRUE(SendBytes(stale[1], Bytes{5}));
    EXPECT_TRUE(Tunnel());
    EXPECT_TRUE(
        proxy.WaitForLine("the oldest whose handshake is not over is closed", kLongTimeoutMs));
    EXPECT_TRUE(WaitClosedByPeer(stale[0], kLongTimeoutMs));
    for (SOCKET s : stale)
        closesocket(s);
}

TEST_F(ProxyTool, AcceptingPausesWhileNoFileHandleIsLeft) {
    // 32 file handles: the clients below take what is left, and accepting then fails.
    StartProxy({"--max-connections", "1000"}, 32);
    // One whole tunnel first: the sanitizer build checks each kind of object's type once,
    // through a pipe it cannot open while no handle is left, and keeps the answer.
    ASSERT_TRUE(Tunnel());
    HeldConnections clients(proxyPort, 40);
    ASSERT_TRUE(clients.AllOpen());
    // The pause doubles from 10 ms: a proxy that retried at once would never get there.
    EXPECT_TRUE(proxy.WaitForLine("next try in 160 ms", kLongTimeoutMs));
    clients.Close();
    // With its handles back it accepts again: a connection that speaks no proxy protocol is
    // taken and closed (those closed above may still hold handles for a moment, so this one
    // needs no handle besides its own).
    SOCKET s = ConnectRaw(proxyPort);
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_TRUE(SendBytes(s, Bytes{0}));
    EXPECT_TRUE(WaitClosedByPeer(s, kLongTimeoutMs));
    closesocket(s);
}

TEST_F(ProxyTool, UserPasswordStepOfAnotherVersionIsRefused) {
    StartProxy({"--auth", "u:p"});
    struct Case {
        const char* what;
        unsigned char version;
        unsigned char status;
    } cases[] = {{"version 1", 1, 0}, {"version 9", 9, 1}, {"version 0", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SOCKET s = ConnectRaw(proxyPort);
        ASSERT_NE(s, INVALID_SOCKET);
        ASSERT_TRUE(SendBytes(s, Bytes{5, 1, 2}));
        unsigned char method[2] = {};
        ASSERT_TRUE(ReadExactly(s, method, 2, kLongTimeoutMs));
        EXPECT_EQ(method[1], 2);
        ASSERT_TRUE(SendBytes(s, Bytes{c.version, 1, 'u', 1, 'p'}));
        unsigned char answer[2] = {};
        ASSERT_TRUE(ReadExactly(s, answer, 2, kLongTimeoutMs));
        EXPECT_EQ(answer[0], 1);
        EXPECT_EQ(answer[1], c.status);
        if (c.status != 0) {
            EXPECT_TRUE(WaitClosedByPeer(s, kLongTimeoutMs));
        }
        closesocket(s);
    }
}

// The SOCKS5 handshake up to its request; the user/password step's status (0 when none).
int Socks5Step(SOCKET s, const std::string& user, const std::string& password) {
    const bool auth = !user.empty();
    if (!SendBytes(s, Bytes{5, 1, static_cast<unsigned char>(auth ? 2 : 0)})) return -1;
    unsigned char answer[2] = {};
    if (!ReadExactly(s, answer, 2, kLongTimeoutMs)) return -1;
    if (!auth) return 0;
    Bytes step = {1, static_cast<unsigned char>(user.size())};
    step.insert(step.end(), user.begin(), user.end());
    step.push_back(static_cast<unsigned char>(password.size()));
    step.insert(step.end(), password.begin(), password.end());
    if (!SendBytes(s, step) || !ReadExactly(s, answer, 2, kLongTimeoutMs)) return -1;
    return answer[1];
}

// A listening loopback socket for tunnels to end at.
class Target {
public:
    Target() {
        m_socket = BindLoopback(&m_port);
        if (m_port != 0 && listen(m_socket, 8) != 0) m_port = 0;
    }
    ~Target() { closesocket(m_socket); }
    int Port() const { return m_port; }
    // The next connection the proxy made; INVALID_SOCKET when none came within the wait.
    SOCKET Accept() {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_socket, &readable);
        timeval wait{kLongTimeoutMs / 1000, 0};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) return INVALID_SOCKET;
        return accept(m_socket, nullptr, nullptr);
    }

private:
    SOCKET m_socket = INVALID_SOCKET;
    int m_port = 0;
};

// A client that has read "succeeded" keeps its tunnel: at the cap, a new connection that comes
// while the rest of the reply is still on its way (sent slowly, byte by byte) finds no
// handshake to take the place of and is closed.
TEST_F(ProxyTool, AtTheCapATunnelToldItSucceededIsKept) {
    StartProxy({"--max-connections", "1", "--handshake-timeout", "600000", "--verbose"});
    Target target;
    ASSERT_NE(target.Port(), 0);
    const auto high = static_cast<unsigned char>(target.Port() >> 8);
    const auto low = static_cast<unsigned char>(target.Port() & 0xFF);
    const std::string http =
        "CONNECT 127.0.0.1:" + std::to_string(target.Port()) + " HTTP/1.1\r\n\r\n";
    const std::string httpReply =
        "HTTP/1.1 200 Connection established\r\nProxy-Agent: tavo-proxy\r\n\r\n";
    struct Case {
        const char* what;
        Bytes request;
        Bytes success;      // the reply's first bytes, up to its status
        int rest;           // the bytes of the reply after them
        const char* pause;  // between the reply's bytes, in ms: the rest takes a second or more
    } cases[] = {
        {"SOCKS4", {4, 1, high, low, 127, 0, 0, 1, 0}, {0, 0x5A}, 6, "200"},
        {"SOCKS5", {5, 1, 0, 1, 127, 0, 0, 1, high, low}, {5, 0}, 8, "150"},
        {"HTTP", Bytes(http.begin(), http.end()), Bytes(httpReply.begin(), httpReply.begin() + 12),
         static_cast<int>(httpReply.size()) - 12, "25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(proxy.WriteLine(std::string("fault slow ") + c.pause));
        ASSERT_TRUE(proxy.WaitForLine("ok", kLongTimeoutMs));
        SOCKET client = ConnectRaw(proxyPort);
        ASSERT_NE(client, INVALID_SOCKET);
        if (c.request[0] == 5) {
            ASSERT_EQ(Socks5Step(client, "", ""), 0);
        }
        ASSERT_TRUE(SendBytes(client, c.request));
        Bytes success(c.success.size());
        ASSERT_TRUE(
            ReadExactly(client, success.data(), static_cast<int>(success.size()), kLongTimeoutMs));
        EXPECT_EQ(success, c.success);
        // Told it succeeded: the one place is this tunnel's, and a newcomer is closed.
        SOCKET newcomer = ConnectRaw(proxyPort);
        ASSERT_NE(newcomer, INVALID_SOCKET);
        const bool newcomerClosed = WaitClosedByPeer(newcomer, kLongTimeoutMs);
        closesocket(newcomer);
        ASSERT_TRUE(newcomerClosed);
        // The rest of the reply, then the tunnel carries bytes.
        Bytes rest(static_cast<std::size_t>(c.rest));
        ASSERT_TRUE(ReadExactly(client, rest.data(), c.rest, kLongTimeoutMs));
        const SOCKET far = target.Accept();
        ASSERT_NE(far, INVALID_SOCKET);
        EXPECT_TRUE(SendBytes(client, Bytes{42}));
        unsigned char byte = 0;
        EXPECT_TRUE(ReadExactly(far, &byte, 1, kLongTimeoutMs));
        EXPECT_EQ(byte, 42);
        closesocket(far);
        closesocket(client);
        EXPECT_TRUE(proxy.WaitForLine("a new one is closed", kLongTimeoutMs));
        // The next case's client needs the one place: the proxy has let go of this tunnel.
        EXPECT_TRUE(proxy.WaitForLine("a connection ended (0 open)", kLongTimeoutMs));
    }
}

TEST_F(ProxyTool, UserAndPasswordAreComparedByLengthAndBytes) {
    StartProxy({"--auth", "u:p"});
    using namespace std::string_literals;
    const struct {
        std::string user, password;
        int status;
    } cases[] = {{"u", "p", 0},       {"u\0junk"s, "p", 1}, {"u", "p\0junk"s, 1},
                 {"u\0"s, "p\0"s, 1}, {"uu", "p", 1},       {"u", "", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.user) + " " + testing::PrintToString(c.password));
        SOCKET s = ConnectRaw(proxyPort);
        ASSERT_NE(s, INVALID_SOCKET);
        EXPECT_EQ(Socks5Step(s, c.user, c.password), c.status);
        if (c.status != 0) {
            EXPECT_TRUE(WaitClosedByPeer(s, kLongTimeoutMs));
        }
        closesocket(s);
    }
}

TEST_F(ProxyTool, AddressTypesItCannotReachAreAnsweredNotSupported) {
    StartProxy({});
    // IPv6 (4) and types of no meaning: status 8 before the close.
    for (unsigned char type : {4, 0, 2, 9}) {
        SCOPED_TRACE(static_cast<int>(type));
        SOCKET s = ConnectRaw(proxyPort);
        ASSERT_NE(s, INVALID_SOCKET);
        ASSERT_EQ(Socks5Step(s, "", ""), 0);
        Bytes request = {5, 1, 0, type};
        request.resize(request.size() + 18, 0);
        request[request.size() - 3] = 1;  // ::1, then the port's two bytes
        ASSERT_TRUE(SendBytes(s, request));
        unsigned char reply[10] = {};
        ASSERT_TRUE(ReadExactly(s, reply, 10, kLongTimeoutMs));
        EXPECT_EQ(reply[0], 5);
        EXPECT_EQ(reply[1], 8);
        EXPECT_TRUE(WaitClosedByPeer(s, kLongTimeoutMs));
        closesocket(s);
    }
}

}  // namespace
