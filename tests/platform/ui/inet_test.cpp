/*
 * Runs CInternetSession through real HTTP conversations over loopback sockets, with no outside
 * network. A test hands TinyServer an answer function, opens a URL built from the server's port
 * and reads the returned file, while the server's own thread accepts the connection, records the
 * request line and replies. The two threads share the recorded lines, guarded by a mutex, and an
 * atomic stop flag that ends the server's waits. Failures to open arrive as thrown
 * CInternetException pointers, which a helper turns into plain error codes that a table of cases
 * can compare.
 */
#include "platform/ui/afxinet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A one-connection-at-a-time HTTP server on 127.0.0.1. The answer function turns the request
// line into the raw bytes sent back; an empty answer keeps the connection silent until the
// server stops.
class TinyServer {
public:
    explicit TinyServer(std::function<std::string(const std::string&)> answer)
        : answer_(std::move(answer)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, so the system picks a free one and getsockname
        // reads it back. Several servers can thus run side by side.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 4);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last: the socket already listens, so a client that connects before the thread
        // reaches accept waits in the backlog instead of being refused.
        thread_ = std::thread([this] { Serve(); });
    }
    // The flag must be set before the join, or Serve would never return. The listening socket is
    // closed only after the join because Serve still polls it.
    ~TinyServer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    int port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    // Polls in 20 ms slices so that a stop request is noticed soon. False means the server is
    // stopping; true can also mean that the peer hung up, which recv then reports as 0.
    bool WaitReadable(int fd) {
        pollfd p{fd, POLLIN, 0};
        while (!stop_) {
            if (poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }
    void Serve() {
        while (WaitReadable(fd_)) {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::string head;
            char buf[512];
            // The request head may arrive in several pieces, so reading goes on until the blank
            // line that ends it, the peer closes or the server stops.
            while (head.find("\r\n\r\n") == std::string::npos && WaitReadable(c)) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, n);
            }
            std::string line = head.substr(0, head.find("\r\n"));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Recorded before the answer goes out, so a client that has its reply will find
                // its request in the list.
                requests_.push_back(line);
            }
            std::string out = answer_(line);
            if (out.empty()) {
                while (!stop_)
                    WaitReadable(c);  // silent until the server stops
            } else {
                // MSG_NOSIGNAL turns a client that hangs up early into a failed send; otherwise
                // SIGPIPE could end the whole test process.
                send(c, out.data(), out.size(), MSG_NOSIGNAL);
            }
            close(c);
        }
    }

    std::function<std::string(const std::string&)> answer_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

std::string Ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Reads the whole file in pieces of at most 1023 bytes, as the notice download does.
std::string ReadAll(CStdioFile* file, int* pieces = nullptr) {
    std::string all;
    char buf[1024];
    int n = 0;
    // Counts only reads that returned data; the final read of 0 bytes ends the loop uncounted.
    for (UINT got; (got = file->Read(buf, 1023)) > 0; ++n)
        all.append(buf, got);
    if (pieces) *pieces = n;
    return all;
}

DWORD ErrorOfOpening(CInternetSession& session, const std::string& url) {
    try {
        CStdioFile* f = session.OpenURL(url.c_str(), 1, INTERNET_FLAG_TRANSFER_BINARY);
        delete f;
    } catch (CInternetException* e) {
        // The code is copied out first because Delete may free the exception object.
        DWORD error = e->m_dwError;
        e->Delete();
        return error;
    }
    return 0;
}

TEST(InternetSession, ReadsABinaryAnswerInPiecesAndKeepsTheDoubleSlashPath) {
    std::string body = "<notify>";
    for (int i = 0; i < 3000; ++i)
        body += static_cast<char>(i % 256);  // zero bytes too
    // The answer function refers to body, which is declared before the server and so outlives the
    // server's thread.
    TinyServer server([&](const std::string&) { return Ok(body); });

    CInternetSession session;
    CStdioFile* file = session.OpenURL(server.Url("//notify/game/7.txt").c_str(), 1,
                                       INTERNET_FLAG_TRANSFER_BINARY);
    ASSERT_NE(file, nullptr);
    int pieces = 0;
    EXPECT_EQ(ReadAll(file, &pieces), body);
    EXPECT_EQ(pieces, 3);  // 3008 bytes: 1023 + 1023 + 962
    // At the end of the data a read returns 0 without touching the buffer, so even a null one is
    // accepted.
    EXPECT_EQ(file->Read(nullptr, 10), 0u);
    file->Close();
    delete file;
    session.Close();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], "GET //notify/game/7.txt HTTP/1.1");
}

TEST(InternetSession, AnEmptyAnswerReadsNothing) {
    TinyServer server([](const std::string&) { return Ok(""); });
    CInternetSession session;
    CStdioFile* file = session.OpenURL(server.Url("/a").c_str());
    char buf[8];
    EXPECT_EQ(file->Read(buf, sizeof buf), 0u);
    file->Close();
    delete file;
}

TEST(InternetSession, FollowsARedirect) {
    TinyServer server([](const std::string& line) {
        // The trailing space matches the end of the path in "GET /old HTTP/1.1", so the follow-up
        // request for /new gets the body.
        if (line.find("/old ") != std::string::npos)
            return std::string(
                "HTTP/1.1 302 Found\r\nLocation: /new\r\nContent-Length: 0\r\n"
                "Connection: close\r\n\r\n");
        return Ok("moved");
    });
    CInternetSession session;
    CStdioFile* file = session.OpenURL(server.Url("/old").c_str());
    EXPECT_EQ(ReadAll(file), "moved");
    delete file;
}

TEST(InternetSession, FailuresThrowInternetExceptions) {
    // A port that is bound but not listening refuses connections.
    int held = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket stays open until the loop is done, so the port stays reserved while the refused
    // case runs.
    bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(held, reinterpret_cast<sockaddr*>(&a), &len);
    std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/x";

    TinyServer missing([](const std::string&) {
        return std::string(
            "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close"
            "\r\n\r\nnot found");
    });
    TinyServer garbage([](const std::string&) { return std::string("\x01\x02 no http\r\n\r\n"); });
    TinyServer silent([](const std::string&) { return std::string(); });
    TinyServer huge([](const std::string&) { return Ok(std::string(9u << 20, 'x')); });

    // Each case is decided by what its server does, never by how fast the machine is: only the
    // server that never answers meets the (shortened) silence limit; the others answer at once
    // and keep the default limit of 30 seconds, however late they are scheduled.
    struct Case {
        std::string url;
        DWORD error;
        DWORD silenceMs;  // 0: the default
    };
    const Case cases[] = {
        {refused, ERROR_INTERNET_CANNOT_CONNECT, 0},
        {missing.Url("/notify/game/1.txt"), ERROR_INTERNET_EXTENDED_ERROR, 0},
        {garbage.Url("/x"), ERROR_HTTP_INVALID_SERVER_RESPONSE, 0},
        {silent.Url("/x"), ERROR_INTERNET_TIMEOUT, 1000},
        {huge.Url("/x"), ERROR_HTTP_INVALID_SERVER_RESPONSE, 0},  // more than 8 MiB
        {"ftp://127.0.0.1/x", ERROR_INTERNET_UNRECOGNIZED_SCHEME, 0},
        {"http://", ERROR_INTERNET_INVALID_URL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A new session per case keeps the shortened limit from carrying over to the next one.
        CInternetSession session;
        if (c.silenceMs) session.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, c.silenceMs);
        EXPECT_EQ(ErrorOfOpening(session, c.url), c.error);
    }
    close(held);
}

TEST(InternetSession, AClosedSessionRefusesToOpen) {
    TinyServer server([](const std::string&) { return Ok("x"); });
    CInternetSession session;
    session.Close();
    EXPECT_EQ(ErrorOfOpening(session, server.Url("/x")), ERROR_INTERNET_INTERNAL_ERROR);
    // The server would have answered, so the empty list shows that the refusal came without a
    // request reaching it.
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
