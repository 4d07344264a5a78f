// The platform's web server: our own pages over HTTP on loopback, the notice file in GBK, the
// path forms the client sends, refusals, and a server told to hold its answers.
#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/ToolsTestSupport.h"

namespace {

SOCKET ConnectTo(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<u_short>(port));
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// What comes on a connection until the server ends it (or nothing comes for kWaitMs).
std::string ReadToEnd(SOCKET s) {
    std::string answer;
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval wait{kWaitMs / 1000, 0};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) break;
        char buffer[4096];
        const int n = recv(s, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer;
}

// Sends a request and reads the whole answer (the server closes after it).
std::string Fetch(int port, const std::string& request) {
    std::string answer;
    const SOCKET s = ConnectTo(port);
    if (s == INVALID_SOCKET) return answer;
    if (send(s, request.data(), static_cast<int>(request.size()), 0) ==
        static_cast<int>(request.size())) {
        answer = ReadToEnd(s);
    }
    closesocket(s);
    return answer;
}

std::string Get(int port, const std::string& path) {
    return Fetch(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

std::string Body(const std::string& answer) {
    const auto end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

class Web : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        port = server.StartListening({TAVO_WEB_PATH});
        ASSERT_NE(port, 0);
    }
    void TearDown() override { WSACleanup(); }
    ChildProcess server;
    int port = 0;
};

TEST_F(Web, ServesTheNoticeInGbkAtThePathTheClientAsksFor) {
    // The client joins host and path with "%s/%s", so the path begins with two slashes.
    const std::string answer = Get(port, "//notify/game/1.txt");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("Content-Type: text/plain; charset=gbk\r\n"), std::string::npos);
    const std::string body = Body(answer);
    EXPECT_EQ(body.rfind("<notify>", 0), 0u);
    EXPECT_NE(body.find("欢迎"), std::string::npos);  // GBK, as this file's literals are
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(body.size()) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(server.ReadLine(kWaitMs), "GET //notify/game/1.txt 200");
}

// The requested path shows on the server's line as on the client's log: a control byte, a
// backslash and a byte of no UTF-8 character are escaped or marked.
TEST_F(Web, ItsLineShowsEveryByteOfTheRequestedPath) {
    Fetch(port, "GET /a\x1b[31m\\b\x7f\xff HTTP/1.1\r\n\r\n");
    EXPECT_EQ(server.ReadLine(kWaitMs), "GET /a\\x1b[31m\\\\b\\x7f\xef\xbf\xbd 404");
}

TEST_F(Web, AnswersEveryPageAndRefusesWhatIsNotOne) {
    const struct {
        const char* request;
        const char* status;
        const char* bodyPart;
    } cases[] = {
        {"GET /advert/window/1/zr.htm HTTP/1.1", "200", "<html>"},
        {"GET /rules/Tavo.html HTTP/1.1", "200", "<html>"},
        {"GET /skin/Tavo/ HTTP/1.1", "200", "<html>"},
        {"GET /skin/Tavo HTTP/1.1", "200", "<html>"},
        {"GET /rules/Tavo.html?x=1 HTTP/1.1", "200", "<html>"},
        {"GET /notify/game/%31.txt HTTP/1.1", "200", "<notify>"},
        {"GET /notify/game/99.txt HTTP/1.1", "404", ""},
        {"GET /../tools/web/web_main.cpp HTTP/1.1", "404", ""},
        {"GET /notify/%2e%2e/%2e%2e/web_main.cpp HTTP/1.1", "404", ""},
        {"POST /rules/Tavo.html HTTP/1.1", "405", ""},
        {"GET", "400", ""},
    };
    for (const auto& c : cases) {
        const std::string answer = Fetch(port, std::string(c.request) + "\r\nHost: x\r\n\r\n");
        EXPECT_EQ(answer.substr(9, 3), c.status) << c.request;
        EXPECT_NE(Body(answer).find(c.bodyPart), std::string::npos) << c.request;
        EXPECT_FALSE(server.ReadLine(kWaitMs).empty());
    }
    const std::string head = Fetch(port, "HEAD /rules/Tavo.html HTTP/1.1\r\n\r\n");
    EXPECT_EQ(head.substr(9, 3), "200");
    EXPECT_EQ(Body(head), "");
}

TEST_F(Web, CanHoldItsAnswersUntilToldOtherwise) {
    ASSERT_TRUE(server.Command("silent"));
    const SOCKET held = ConnectTo(port);
    ASSERT_NE(held, INVALID_SOCKET);
    const std::string request = "GET //notify/game/1.txt HTTP/1.1\r\n\r\n";
    ASSERT_EQ(send(held, request.data(), static_cast<int>(request.size()), 0),
              static_cast<int>(request.size()));
    EXPECT_EQ(server.ReadLine(kWaitMs), "HELD //notify/game/1.txt");
    // The held request stays unanswered while later ones are answered again.
    ASSERT_TRUE(server.Command("answer"));
    EXPECT_EQ(Get(port, "/rules/Tavo.html").substr(9, 3), "200");
    EXPECT_EQ(server.ReadLine(kWaitMs), "GET /rules/Tavo.html 200");
    u_long waiting = 1;
    ASSERT_EQ(ioctlsocket(held, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0u);
    closesocket(held);
    EXPECT_FALSE(server.Command("louder"));  // "error unknown command" is no "ok"
}

// A server of its own settings, its log lines on its output.
class WebLimits : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    void TearDown() override { WSACleanup(); }
    void Start(std::vector<std::string> options, int fileLimit = 0) {
        options.insert(options.begin(), TAVO_WEB_PATH);
        server.SetErrorsToOutput();
        server.SetFileLimit(fileLimit);
        port = server.StartListening(options);
        ASSERT_NE(port, 0);
    }
    // Sends the bytes on a new connection, which stays open.
    SOCKET Half(const std::string& bytes) {
        const SOCKET s = ConnectTo(port);
        if (s != INVALID_SOCKET) SendBytes(s, Bytes(bytes.begin(), bytes.end()));
        return s;
    }
    // Connections whose request heads are not whole, in the order they were opened; the
    // server has had a round of its loop with them (they may make room for a new one).
    std::vector<SOCKET> UnfinishedHeads() {
        std::vector<SOCKET> open;
        for (const char* sent : {"", "GET /rules/Tavo.html HTTP/1.1\r\n", "G"})
            open.push_back(Half(sent));
        // A round answers the first command: it has accepted them (they were open before).
        // The round that answers the second, sent after that answer, has read them.
        EXPECT_TRUE(server.Command("answer"));
        EXPECT_TRUE(server.Command("answer"));
        return open;
    }
    ChildProcess server;
    int port = 0;
};

TEST_F(WebLimits, HeadsNotWholeInTimeAreClosed) {
    Start({"--header-timeout", "300", "--max-connections", "3"});
    const std::vector<SOCKET> open = UnfinishedHeads();
    ASSERT_EQ(std::count(open.begin(), open.end(), INVALID_SOCKET), 0);
    for (SOCKET s : open) {
        EXPECT_TRUE(WaitClosedByPeer(s, kWaitMs));
        closesocket(s);
    }
    EXPECT_TRUE(server.WaitForLine("a request head not whole within 300 ms is closed", kWaitMs));
    // Room again: a whole request is answered.
    EXPECT_EQ(Get(port, "/rules/Tavo.html").substr(9, 3), "200");
}

TEST_F(WebLimits, AtTheCapTheOldestUnfinishedHeadMakesRoomForANewClient) {
    // Heads that never end hold every place: a new client takes the oldest one's.
    Start({"--header-timeout", "600000", "--max-connections", "3"});
    const std::vector<SOCKET> open = UnfinishedHeads();
    ASSERT_EQ(std::count(open.begin(), open.end(), INVALID_SOCKET), 0);
    EXPECT_EQ(Get(port, "/rules/Tavo.html").substr(9, 3), "200");
    EXPECT_TRUE(
        server.WaitForLine("the oldest whose request head is not whole is closed", kWaitMs));
    EXPECT_TRUE(WaitClosedByPeer(open[0], kWaitMs));
    for (SOCKET s : open)
        closesocket(s);
}

// A burst at the cap, every client sending its whole request at once: a new connection does
// not close one that has not yet been read. The server stopped, 60 clients queue; let go, it
// accepts them in one round and answers the first four, and closes the others unanswered;
// 40 more come while it runs. Every answer is whole, and the server serves on.
TEST_F(WebLimits, ABurstAtTheCapClosesNoConnectionBeforeItIsRead) {
    Start({"--max-connections", "4"});
    const std::string request = "GET /rules/Tavo.html HTTP/1.1\r\n\r\n";
    const std::string page = Body(Get(port, "/rules/Tavo.html"));
    ASSERT_FALSE(page.empty());
    std::vector<SOCKET> burst;
    ASSERT_EQ(kill(server.Pid(), SIGSTOP), 0);
    for (int i = 0; i < 60; ++i)  // within the listen queue (64)
        burst.push_back(Half(request));
    kill(server.Pid(), SIGCONT);
    for (int i = 0; i < 40; ++i)
        burst.push_back(Half(request));
    ASSERT_EQ(std::count(burst.begin(), burst.end(), INVALID_SOCKET), 0);
    int served = 0;
    for (std::size_t i = 0; i < burst.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string answer = ReadToEnd(burst[i]);
        closesocket(burst[i]);
        if (i < 4) {
            EXPECT_FALSE(answer.empty()) << "one of the first four was closed unanswered";
        }
        if (answer.empty()) continue;
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
        EXPECT_EQ(Body(answer), page);
        ++served;
    }
    EXPECT_GE(served, 4);
    EXPECT_TRUE(server.WaitForLine("4 connections are open already: a new one is closed", kWaitMs));
    EXPECT_EQ(Get(port, "/rules/Tavo.html").substr(9, 3), "200");
}

TEST_F(WebLimits, AtTheCapOfWholeRequestsANewConnectionIsClosed) {
    Start({"--silent", "--max-connections", "3"});
    std::vector<SOCKET> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(Half("GET /rules/Tavo.html HTTP/1.1\r\n\r\n"));
        ASSERT_NE(held.back(), INVALID_SOCKET);
        EXPECT_TRUE(server.WaitForLine("HELD /rules/Tavo.html", kWaitMs));
    }
    const SOCKET extra = ConnectTo(port);
    ASSERT_NE(extra, INVALID_SOCKET);
    EXPECT_TRUE(WaitClosedByPeer(extra, kWaitMs));
    closesocket(extra);
    EXPECT_TRUE(server.WaitForLine("3 connections are open already: a new one is closed", kWaitMs));
    for (SOCKET s : held)
        closesocket(s);
}

TEST_F(WebLimits, FilesAreReadPieceByPieceAsTheClientTakesThem) {
    TempFolder root("web-pieces");
    const std::string path = root.Path() + "/big.bin";
    const std::vector<unsigned char> pattern = Pattern(32 << 20, 7);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(pattern.data()),
               static_cast<std::streamsize>(pattern.size()));
    Start({"--root", root.Path()});
    const std::string whole = Body(Get(port, "/big.bin"));
    EXPECT_TRUE(whole == std::string(pattern.begin(), pattern.end())) << whole.size();
    EXPECT_TRUE(server.WaitForLine("GET /big.bin 200", kWaitMs));
    // A client that has not read yet: the file has not been read for it either, so what it
    // loses meanwhile is not sent, and the answer ends short.
    const SOCKET reader = Half("GET /big.bin HTTP/1.1\r\n\r\n");
    ASSERT_NE(reader, INVALID_SOCKET);
    EXPECT_TRUE(server.WaitForLine("GET /big.bin 200", kWaitMs));
    std::filesystem::resize_file(path, 0);
    std::string answer;
    for (char buffer[65536];;) {
        const int n = recv(reader, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    closesocket(reader);
    EXPECT_TRUE(server.WaitForLine("a file ended before its length was sent", kWaitMs));
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(pattern.size()) + "\r\n"),
              std::string::npos);
    EXPECT_LT(Body(answer).size(), pattern.size());
}

TEST_F(WebLimits, AClientThatDoesNotReadItsAnswerHoldsUpNoOther) {
    // A page far larger than what the sockets' buffers hold.
    TempFolder root("web-large");
    {
        std::ofstream big(root.Path() + "/big.bin", std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 32; ++i)
            big << block;
    }
    std::ofstream(root.Path() + "/small.txt") << "small";
    Start({"--root", root.Path(), "--idle-timeout", "500"});
    const SOCKET reader = Half("GET /big.bin HTTP/1.1\r\n\r\n");
    ASSERT_NE(reader, INVALID_SOCKET);
    EXPECT_TRUE(server.WaitForLine("GET /big.bin 200", kWaitMs));
    EXPECT_EQ(Body(Get(port, "/small.txt")), "small");
    // It is closed once its answer has made no progress for the idle time.
    EXPECT_TRUE(server.WaitForLine("a client that does not take its answer is closed", kWaitMs));
    EXPECT_TRUE(WaitClosedByPeer(reader, kWaitMs));
    closesocket(reader);
}

TEST_F(WebLimits, AcceptingPausesWhileNoFileHandleIsLeft) {
    Start({"--max-connections", "1000"}, 24);
    HeldConnections clients(port, 40);
    ASSERT_TRUE(clients.AllOpen());
    // The pause doubles from 10 ms: a server that retried at once would never get there.
    EXPECT_TRUE(server.WaitForLine("next try in 160 ms", kWaitMs));
    clients.Close();
    // With its handles back it answers again.
    EXPECT_EQ(Get(port, "/rules/Tavo.html").substr(9, 3), "200");
}

}  // namespace
