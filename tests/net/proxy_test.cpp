// The proxy socket against the test proxy program: every proxy type opens a tunnel to the
// local server program, and every proxy error code is reached.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/PacketCodec.h"
#include "net/ProxySocket.h"
#include "tests/net/NetTestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A name that cannot be resolved here without asking anyone (its first label is longer than a
// DNS label may be); the test proxy takes names ending in ".tavo-test" as 127.0.0.1.
const std::string kTestName = std::string(64, 'x') + ".tavo-test";
// Long credentials: their base64 text is longer than one 72-character line.
const std::string kLongUser(30, 'u');
const std::string kLongPassword(30, 'p');

class NetProxy : public testing::Test {
protected:
    void SetUp() override {
        StartSockets();
        serverPort = server.StartListening({TAVO_DEVSERVER_PATH});
        proxyPort = proxy.StartListening({TAVO_PROXY_PATH});
        ASSERT_NE(serverPort, 0);
        ASSERT_NE(proxyPort, 0);
    }
    void TearDown() override { StopSockets(); }
    // A round trip over the tunnel, which a packet connection takes over.
    void ExpectTunnelWorks(CBlockingProxySocket& ps) {
        const SOCKET handle = ps.Detach();
        ASSERT_NE(handle, INVALID_SOCKET);
        CPacketSocket c(kTestKey, 128, CODEC_AES, 0, 1, MAX_CHUNK_SIZE);
        ASSERT_TRUE(c.Attach(handle, nullptr, GetCurrentThreadId(), 0, GREETING_TEXT,
                             GREETING_LENGTH, 10000, nullptr, 0, 5));
        for (std::size_t n : {0u, 1u, 3999u, 4000u, 4001u, 1u << 20}) {
            SCOPED_TRACE(n);
            const Bytes body = Pattern(n, static_cast<unsigned>(n));
            PacketMessage reply{};
            int timedOut = 0;
            ASSERT_TRUE(Request(c, 201001, body, 10000, &reply, &timedOut));
            EXPECT_EQ(Bytes(reply.data, reply.data + (reply.data ? reply.length : 0)), body);
            FreeMessageData(&reply);
        }
        c.Close();
    }

    ChildProcess server, proxy;
    int serverPort = 0, proxyPort = 0;
};

struct TunnelCase {
    const char* what;
    int type;
    std::string host;
    const char* user;  // null: no credentials
    const char* password;
    std::vector<std::string> proxyCommands;
};

TEST_F(NetProxy, EveryTypeOpensATunnel) {
    const std::string longAuth = "auth " + kLongUser + " " + kLongPassword;
    const TunnelCase cases[] = {
        {"SOCKS4", PROXYTYPE_SOCKS4, "127.0.0.1", nullptr, nullptr, {}},
        {"SOCKS4A by name", PROXYTYPE_SOCKS4A, kTestName, nullptr, nullptr, {}},
        {"SOCKS5", PROXYTYPE_SOCKS5, "127.0.0.1", nullptr, nullptr, {}},
        {"SOCKS5 by name", PROXYTYPE_SOCKS5, kTestName, nullptr, nullptr, {}},
        {"SOCKS5 with credentials",
         PROXYTYPE_SOCKS5,
         "127.0.0.1",
         "bob",
         "secret",
         {"auth bob secret"}},
        {"SOCKS5 credentials not asked for", PROXYTYPE_SOCKS5, "127.0.0.1", "bob", "secret", {}},
        {"SOCKS5 slow", PROXYTYPE_SOCKS5, "127.0.0.1", nullptr, nullptr, {"fault slow 5"}},
        {"SOCKS5 long bound name",
         PROXYTYPE_SOCKS5,
         "127.0.0.1",
         nullptr,
         nullptr,
         {"fault longname"}},
        {"SOCKS5 IPv6 bound address",
         PROXYTYPE_SOCKS5,
         "127.0.0.1",
         nullptr,
         nullptr,
         {"fault ipv6"}},
        {"HTTP", PROXYTYPE_HTTP11, "127.0.0.1", nullptr, nullptr, {}},
        {"HTTP by name, long credentials",
         PROXYTYPE_HTTP11,
         kTestName,
         kLongUser.c_str(),
         kLongPassword.c_str(),
         {longAuth}},
        {"HTTP slow", PROXYTYPE_HTTP11, "127.0.0.1", nullptr, nullptr, {"fault slow 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(proxy.Command("fault none"));
        ASSERT_TRUE(proxy.Command("auth none"));
        for (const auto& command : c.proxyCommands)
            ASSERT_TRUE(proxy.Command(command));
        CBlockingProxySocket ps;
        ASSERT_TRUE(ps.ConnectViaProxy(c.host.c_str(), static_cast<UINT>(serverPort), c.type,
                                       "127.0.0.1", proxyPort, c.user, c.password, 10, 0));
        EXPECT_EQ(ps.GetProxyError(), PROXYERROR_NOERROR);
        ExpectTunnelWorks(ps);
    }
}

struct ErrorCase {
    const char* what;
    int type;
    std::string host;
    const char* user;
    const char* password;
    std::vector<std::string> proxyCommands;
    int error;
};

TEST_F(NetProxy, EveryErrorIsReported) {
    const ErrorCase cases[] = {
        {"SOCKS4 name not resolvable here",
         PROXYTYPE_SOCKS4,
         kTestName,
         nullptr,
         nullptr,
         {},
         PROXYERROR_CANTRESOLVEHOST},
        {"SOCKS4 refused",
         PROXYTYPE_SOCKS4,
         "127.0.0.1",
         nullptr,
         nullptr,
         {"fault refuse"},
         PROXYERROR_REQUESTFAILED},
        {"SOCKS4A garbage",
         PROXYTYPE_SOCKS4A,
         kTestName,
         nullptr,
         nullptr,
         {"fault garbage"},
         PROXYERROR_REQUESTFAILED},
        {"SOCKS5 refused",
         PROXYTYPE_SOCKS5,
         "127.0.0.1",
         nullptr,
         nullptr,
         {"fault refuse"},
         PROXYERROR_REQUESTFAILED},
        {"SOCKS5 closed",
         PROXYTYPE_SOCKS5,
         "127.0.0.1",
         nullptr,
         nullptr,
         {"fault close"},
         PROXYERROR_REQUESTFAILED},
        {"SOCKS5 wrong version",
         PROXYTYPE_SOCKS5,
         "127.0.0.1",
         nullptr,
         nullptr,
         {"fault garbage"},
         PROXYERROR_AUTHTYPEUNKNOWN},
        {"SOCKS5 no acceptable method",
         PROXYTYPE_SOCKS5,
         "127.0.0.1",
         nullptr,
         nullptr,
         {"auth bob secret"},
         PROXYERROR_AUTHTYPEUNKNOWN},
        {"SOCKS5 other method",
         PROXYTYPE_SOCKS5,
         "127.0.0.1",
         nullptr,
         nullptr,
         {"fault method 1"},
         PROXYERROR_AUTHFAILED},
        {"SOCKS5 wrong password",
         PROXYTYPE_SOCKS5,
         "127.0.0.1",
         "bob",
         "guess",
         {"auth bob secret"},
         PROXYERROR_AUTHNOLOGON},
        {"SOCKS5 credentials wanted, none set",
         PROXYTYPE_SOCKS5,
         "127.0.0.1",
         nullptr,
         nullptr,
         {"fault method 2"},
         PROXYERROR_AUTHREQUIRED},
        {"HTTP refused",
         PROXYTYPE_HTTP11,
         "127.0.0.1",
         nullptr,
         nullptr,
         {"fault refuse"},
         PROXYERROR_REQUESTFAILED},
        {"HTTP garbage",
         PROXYTYPE_HTTP11,
         "127.0.0.1",
         nullptr,
         nullptr,
         {"fault garbage"},
         PROXYERROR_REQUESTFAILED},
        {"HTTP authorisation required",
         PROXYTYPE_HTTP11,
         "127.0.0.1",
         nullptr,
         nullptr,
         {"auth bob secret"},
         PROXYERROR_REQUESTFAILED},
        {"type 9", 9, "127.0.0.1", nullptr, nullptr, {}, PROXYERROR_NOERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(proxy.Command("fault none"));
        ASSERT_TRUE(proxy.Command("auth none"));
        for (const auto& command : c.proxyCommands)
            ASSERT_TRUE(proxy.Command(command));
        CBlockingProxySocket ps;
        const DWORD start = GetTickCount();
        EXPECT_FALSE(ps.ConnectViaProxy(c.host.c_str(), static_cast<UINT>(serverPort), c.type,
                                        "127.0.0.1", proxyPort, c.user, c.password, 120, 0));
        // A failed handshake ends the wait at once instead of at the time-out (two minutes:
        // half of it leaves a loaded machine all the time it could need).
        EXPECT_LT(GetTickCount() - start, 60000u);
        EXPECT_EQ(ps.GetProxyError(), c.error);
    }
}

TEST_F(NetProxy, NoProxyListening) {
    ClosedPort closed;
    ASSERT_NE(closed.Port(), 0);
    CBlockingProxySocket ps;
    EXPECT_FALSE(ps.ConnectViaProxy("127.0.0.1", static_cast<UINT>(serverPort), PROXYTYPE_SOCKS5,
                                    "127.0.0.1", closed.Port(), nullptr, nullptr, 10, 0));
    EXPECT_EQ(ps.GetProxyError(), PROXYERROR_NOCONN);
}

// A socket that is told once more than usual that it can send, as a socket may be: that says
// nothing about the proxy's answer.
class ExtraWritableNotice : public CBlockingProxySocket {
public:
    void OnConnect(int errorCode) override {
        CBlockingProxySocket::OnConnect(errorCode);
        if (extra) OnSend(0);
    }
    bool extra = false;
};

TEST_F(NetProxy, HandshakeThatNeverEndsEndsAtTheTimeOut) {
    // A proxy that never answers (also when the socket hears twice that it can send); and no
    // proxy at all, where the direct connection is made but no handshake ever reports the
    // tunnel open.
    struct Case {
        const char* what;
        int type;
        int port;
        bool extraWritable;
    };
    ASSERT_TRUE(proxy.Command("fault silent"));
    const Case cases[] = {
        {"silent proxy", PROXYTYPE_SOCKS5, proxyPort, false},
        {"silent proxy, socket writable twice", PROXYTYPE_SOCKS5, proxyPort, true},
        {"silent HTTP proxy, socket writable twice", PROXYTYPE_HTTP11, proxyPort, true},
        {"no proxy type", PROXYTYPE_NOPROXY, serverPort, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExtraWritableNotice ps;
        ps.extra = c.extraWritable;
        const DWORD start = GetTickCount();
        EXPECT_FALSE(ps.ConnectViaProxy("127.0.0.1", static_cast<UINT>(serverPort), c.type,
                                        "127.0.0.1", c.port, nullptr, nullptr, 1, 0));
        const DWORD elapsed = GetTickCount() - start;
        // Not before the time-out; after it, at the latest when a loaded machine gets to it.
        EXPECT_GE(elapsed, 900u);
        EXPECT_LT(elapsed, 30000u);
        EXPECT_EQ(ps.GetProxyError(), PROXYERROR_NOERROR);
    }
}

}  // namespace
