/*
 * Tests the Winsock calls, the window messages of WSAAsyncSelect and the CAsyncSocket class over
 * loopback connections. A test registers a socket with a message-only window, whose procedure
 * hands each WM_SOCK message to the test's Handler; PumpUntil dispatches these messages until the
 * test's condition holds. Handlers therefore run on the test's own thread, inside PumpUntil, and
 * may change its locals without a lock. Peers that need a thread of their own are kept in step
 * through events, and what they collect is read after the thread has ended.
 */
#include "platform/win/asyncsocket.h"
#include "platform/win/sync.h"
#include "platform/win/window.h"
#include "platform/win/winsock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr DWORD kGuardMs = 60000;  // failure guard only
constexpr UINT WM_SOCK = WM_APP + 1;

// Runs the calling thread's messages until done() holds; false when the guard time ran out.
bool PumpUntil(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    MSG msg;
    // The condition is tested before each message, so pumping stops right after the message that
    // fulfils it and later ones stay in the queue.
    while (!done()) {
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessage(&msg);
            continue;
        }
        // The clock is read only when the queue is empty; messages that already wait are
        // dispatched first.
        if (std::chrono::steady_clock::now() >= end) return false;
        // Waits 50 ms at most, so that done() is asked again even when no message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return true;
}

// Pairs each WSAStartup with a WSACleanup. The SocketsWithoutStartup tests depend on that balance,
// since they expect Winsock to be down again in the same process.
class Sockets : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override {
        // Every socket is closed by now, so nothing more is posted: drop what still waits, so
        // that later tests in this process find an empty queue.
        MSG msg;
        // The messages are removed but not dispatched: the handlers they were meant for were
        // locals of the finished test.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        WSACleanup();
    }
};

// A listening socket on a free loopback port.
SOCKET Listener(USHORT* port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The zeroed port asks bind for a free one; getsockname below reads back which it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The system completes connections into this backlog before accept is called, which lets a
    // test connect and accept one after the other on a single thread.
    EXPECT_EQ(listen(s, 5), 0);
    int n = sizeof a;
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &n), 0);
    *port = ntohs(a.sin_port);
    return s;
}

sockaddr_in Loopback(USHORT port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    return a;
}

using Handler = std::function<void(SOCKET, WORD event, WORD error)>;

// Carries the Handler pointer from CreateWindowEx to the socket messages: WM_NCCREATE stores it in
// the window's user data and WM_SOCK reads it back. WM_NCCREATE must still reach DefWindowProc,
// because a zero result would cancel the creation of the window.
LRESULT CALLBACK EventProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    if (message == WM_SOCK) {
        // wParam holds the socket; the low word of lParam holds the event and the high word the
        // error.
        auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
        (*handler)(static_cast<SOCKET>(wParam), WSAGETSELECTEVENT(lParam),
                   WSAGETSELECTERROR(lParam));
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Gives a window that receives messages but is never shown. It keeps only the pointer to the
// handler, so the handler must live until the window is destroyed.
HWND EventWindow(Handler* handler) {
    // A class name can be registered once per process, so a static does it on the first call and
    // later calls reuse the result.
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = EventProc;
        wc.lpszClassName = "Socket Events";
        return RegisterClass(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowEx(0, "Socket Events", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                          handler);
}

// Shared by the test and its peer thread. The thread alone writes received, and the test reads it
// only after waiting for the thread to end, so it needs no lock.
struct Peer {
    SOCKET listener;
    HANDLE gotFirst;
    std::string received;
};

// Sends "ab", waits until the client has read it, sends "cd", closes its sending half, and
// then reads what the client still sends until the client closes.
DWORD WINAPI PieceByPiecePeer(LPVOID p) {
    auto* peer = static_cast<Peer*>(p);
    SOCKET s = accept(peer->listener, nullptr, nullptr);
    if (s == INVALID_SOCKET) return 1;
    send(s, "ab", 2, 0);
    // Without this wait "ab" and "cd" could arrive together, and the test would not show that new
    // data raises FD_READ again after the client has emptied its buffer.
    WaitForSingleObject(peer->gotFirst, kGuardMs);
    send(s, "c", 1, 0);
    send(s, "d", 1, 0);
    // Ends only the direction to the client, which sees FD_CLOSE after the last byte and can still
    // send its answer.
    shutdown(s, SD_SEND);
    char buffer[16];
    int n;
    // The answer may come in several pieces, so they are joined until recv returns 0, once the
    // client has shut down its sending half.
    while ((n = recv(s, buffer, sizeof buffer, 0)) > 0)
        peer->received.append(buffer, n);
    closesocket(s);
    return 0;
}

TEST_F(Sockets, AsyncSelectAgainstAPeerThatSendsInPiecesAndClosesHalfWay) {
    USHORT port;
    // A manual-reset event stays set, so it makes no difference whether the peer is already
    // waiting when it is signalled.
    Peer peer{Listener(&port), CreateEvent(nullptr, TRUE, FALSE, nullptr), {}};
    HANDLE thread = CreateThread(nullptr, 0, PieceByPiecePeer, &peer, 0, nullptr);

    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    std::vector<WORD> events;
    std::string data;
    int emptyReads = 0;
    Handler handler = [&](SOCKET s, WORD event, WORD error) {
        EXPECT_EQ(s, client);
        EXPECT_EQ(error, 0);
        events.push_back(event);
        if (event == FD_READ) {
            char c;
            int n = recv(s, &c, 1, 0);  // one byte per event: the rest makes a new FD_READ
            // An FD_READ that finds nothing to read would be a false notification; these are
            // counted and none is expected.
            if (n == 1) {
                data += c;
            } else {
                ++emptyReads;
            }
            // True only on the read that brings the second byte, "b"; that is when the peer may go
            // on with "c" and "d".
            if (data.size() == 2) SetEvent(peer.gotFirst);
        }
        if (event == FD_CLOSE) {
            EXPECT_EQ(send(s, "bye", 3, 0), 3);  // our sending half is still open
            shutdown(s, SD_SEND);
        }
    };
    HWND window = EventWindow(&handler);
    ASSERT_EQ(WSAAsyncSelect(client, window, WM_SOCK, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE),
              0);
    sockaddr_in a = Loopback(port);
    // WSAAsyncSelect has made the socket non-blocking, so connect returns at once and its outcome
    // comes later as FD_CONNECT.
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    ASSERT_TRUE(PumpUntil([&] { return !events.empty() && events.back() == FD_CLOSE; }));
    // The peer ends only after the client's shutdown in the FD_CLOSE handler; waiting for it makes
    // peer.received complete for the checks below.
    ASSERT_EQ(WaitForSingleObject(thread, kGuardMs), WAIT_OBJECT_0);

    EXPECT_EQ(data, "abcd");
    EXPECT_EQ(emptyReads, 0);
    EXPECT_EQ(peer.received, "bye");
    // Four bytes read one at a time give four FD_READ events, and FD_CLOSE comes only after the
    // last of them.
    const std::vector<WORD> expected = {FD_CONNECT, FD_WRITE, FD_READ, FD_READ,
                                        FD_READ,    FD_READ,  FD_CLOSE};
    std::vector<WORD> sorted = events;  // FD_WRITE may come before or after the first read
    // Connect, read, write, read becomes connect, write, read, read; other orders are left as they
    // are and fail the comparison.
    if (sorted.size() > 2 && sorted[1] == FD_READ) std::swap(sorted[1], sorted[2]);
    EXPECT_EQ(sorted, expected);
    closesocket(client);
    closesocket(peer.listener);
    // The window goes after the sockets, so that no socket is left to post messages to it.
    DestroyWindow(window);
    CloseHandle(thread);
    CloseHandle(peer.gotFirst);
}

// Passes the amount to read from the test's thread to the peer. toRead must be stored before start
// is signalled, because the peer reads it once, right after its wait.
struct Drain {
    SOCKET listener;
    HANDLE start;
    std::atomic<long> toRead{0};
};

// Reads nothing until start is set, so that the client's data piles up and its send has to fail
// with WSAEWOULDBLOCK. Then it takes in as many bytes as were sent, which makes room again and
// brings the second FD_WRITE.
DWORD WINAPI DrainingPeer(LPVOID p) {
    auto* d = static_cast<Drain*>(p);
    SOCKET s = accept(d->listener, nullptr, nullptr);
    WaitForSingleObject(d->start, kGuardMs);
    std::vector<char> buffer(65536);
    long left = d->toRead;
    while (left > 0) {
        int n = recv(s, buffer.data(), static_cast<int>(buffer.size()), 0);
        if (n <= 0) break;
        left -= n;
    }
    closesocket(s);
    return static_cast<DWORD>(left);
}

TEST_F(Sockets, WriteEventComesAgainOnlyAfterWouldBlock) {
    USHORT port;
    Drain drain{Listener(&port), CreateEvent(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, DrainingPeer, &drain, 0, nullptr);
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    int writes = 0;
    long sent = 0;
    int blocked = 0;
    Handler handler = [&](SOCKET s, WORD event, WORD) {
        if (event != FD_WRITE) return;
        // The second FD_WRITE is only counted: sending again would fill the buffers with data that
        // the peer does not expect.
        if (++writes > 1) return;
        std::vector<char> chunk(65536, 'x');
        // Sends until the buffers are full. A send may take only part of the chunk, so the total
        // is summed from the results, not from the chunk size.
        for (;;) {
            int n = send(s, chunk.data(), static_cast<int>(chunk.size()), 0);
            if (n == SOCKET_ERROR) {
                if (WSAGetLastError() == WSAEWOULDBLOCK) ++blocked;
                break;
            }
            sent += n;
        }
        drain.toRead = sent;
        SetEvent(drain.start);
    };
    HWND window = EventWindow(&handler);
    WSAAsyncSelect(client, window, WM_SOCK, FD_WRITE | FD_CONNECT);
    sockaddr_in a = Loopback(port);
    connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The first FD_WRITE follows the connect and the second needs the failed send; the successful
    // sends in between raise none.
    ASSERT_TRUE(PumpUntil([&] { return writes == 2; }));
    EXPECT_EQ(blocked, 1);
    EXPECT_GT(sent, 0);
    closesocket(client);
    ASSERT_EQ(WaitForSingleObject(thread, kGuardMs), WAIT_OBJECT_0);
    closesocket(drain.listener);
    DestroyWindow(window);
    CloseHandle(thread);
    CloseHandle(drain.start);
}

// FD_ACCEPT is posted once and then held back until accept is called. With two clients waiting,
// the second event comes only because the handler accepts the first.
TEST_F(Sockets, AcceptEventIsReenabledByAcceptAndPassesItsRegistrationOn) {
    USHORT port;
    SOCKET listener = Listener(&port);
    std::vector<SOCKET> accepted;
    int acceptedWrites = 0;
    Handler handler = [&](SOCKET s, WORD event, WORD) {
        if (event == FD_ACCEPT) {
            EXPECT_EQ(s, listener);
            SOCKET c = accept(s, nullptr, nullptr);
            EXPECT_NE(c, INVALID_SOCKET);
            accepted.push_back(c);
        } else if (event == FD_WRITE && s != listener) {
            ++acceptedWrites;
        }
    };
    HWND window = EventWindow(&handler);
    // FD_WRITE is meant for the accepted sockets, not the listener: they take over its window,
    // message and events, and so report FD_WRITE without being registered themselves.
    ASSERT_EQ(WSAAsyncSelect(listener, window, WM_SOCK, FD_ACCEPT | FD_WRITE), 0);
    SOCKET clients[2];
    for (SOCKET& c : clients) {
        c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = Loopback(port);
        ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);  // blocking
    }
    // Pumping starts when both clients are connected, so both connections already wait in the
    // backlog.
    ASSERT_TRUE(PumpUntil([&] { return accepted.size() == 2 && acceptedWrites == 2; }));
    for (SOCKET c : clients)
        closesocket(c);
    for (SOCKET c : accepted)
        closesocket(c);
    closesocket(listener);
    DestroyWindow(window);
}

TEST_F(Sockets, RefusedConnectIsReportedWithItsError) {
    // A port that is bound but not listening refuses connections, and no other program can
    // take it while the test runs.
    SOCKET held = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Port 0 lets the system choose; the number it gave is read back with getsockname.
    sockaddr_in bound = Loopback(0);
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
    int length = sizeof bound;
    ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    USHORT port = ntohs(bound.sin_port);
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    std::vector<std::pair<WORD, WORD>> events;
    Handler handler = [&](SOCKET, WORD event, WORD error) { events.push_back({event, error}); };
    HWND window = EventWindow(&handler);
    WSAAsyncSelect(client, window, WM_SOCK, FD_CONNECT | FD_WRITE | FD_READ | FD_CLOSE);
    sockaddr_in a = Loopback(port);
    connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
    // The failure is reported through FD_CONNECT, with the reason in the error word, and it is the
    // first event.
    EXPECT_EQ(events[0], (std::pair<WORD, WORD>{FD_CONNECT, WSAECONNREFUSED}));

    // The blocking form and select see the same.
    SOCKET blocking = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_EQ(connect(blocking, reinterpret_cast<sockaddr*>(&a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(blocking, &writable);
    // A zero timeout makes select look once and return without waiting.
    timeval tv{0, 0};
    EXPECT_EQ(select(0, nullptr, &writable, nullptr, &tv), 0);  // never connected
    closesocket(blocking);
    closesocket(client);
    closesocket(held);
    DestroyWindow(window);
}

TEST_F(Sockets, ConnectionResetBeforeItIsRegisteredIsReportedClosed) {
    // The packet client connects (waiting in select), then registers the socket on its worker;
    // a server that resets the connection in between must still be heard of.
    for (bool waitInSelect : {true, false}) {
        SCOPED_TRACE(waitInSelect ? "connected through select" : "blocking connect");
        USHORT port = 0;
        SOCKET listener = Listener(&port);
        SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = Loopback(port);
        fd_set set;
        // The guard time is in milliseconds and timeval counts seconds: 60000 / 1000 = 60.
        timeval guard{kGuardMs / 1000, 0};
        if (waitInSelect) {
            u_long on = 1;
            // In non-blocking mode connect returns at once, and the socket becomes writable in
            // select when the connection stands. Winsock ignores select's first argument, hence
            // the 0.
            ASSERT_EQ(ioctlsocket(client, FIONBIO, &on), 0);
            connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
            FD_ZERO(&set);
            FD_SET(client, &set);
            ASSERT_EQ(select(0, nullptr, &set, nullptr, &guard), 1);
        } else {
            ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        }
        SOCKET accepted = accept(listener, nullptr, nullptr);
        ASSERT_NE(accepted, INVALID_SOCKET);
        linger abort{1, 0};  // closing sends a reset
        ASSERT_EQ(setsockopt(accepted, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&abort),
                             sizeof abort),
                  0);
        closesocket(accepted);
        FD_ZERO(&set);
        FD_SET(client, &set);
        // A reset makes the socket readable. Without this wait it could arrive after the
        // registration, and the test would only cover the ordinary case of a reset on a registered
        // socket.
        ASSERT_EQ(select(0, &set, nullptr, nullptr, &guard), 1);  // the reset has arrived

        std::vector<std::pair<WORD, WORD>> events;
        Handler handler = [&](SOCKET, WORD event, WORD error) { events.push_back({event, error}); };
        HWND window = EventWindow(&handler);
        // Nothing more will happen on this connection, so the registration itself has to notice
        // the state that is already there and post it.
        ASSERT_EQ(WSAAsyncSelect(client, window, WM_SOCK, FD_READ | FD_CLOSE), 0);
        ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
        // FD_READ was asked for as well, but the reset has to come first and as FD_CLOSE with its
        // error.
        EXPECT_EQ(events[0], (std::pair<WORD, WORD>{FD_CLOSE, WSAECONNRESET}));
        closesocket(client);
        closesocket(listener);
        DestroyWindow(window);
    }
}

TEST_F(Sockets, ClosedSocketFailsWithNotSocketAndIsNotReused) {
    SOCKET closed = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(closed, INVALID_SOCKET);
    ASSERT_EQ(closesocket(closed), 0);
    // Opened straight after the close, when a handle number that was given out again would show
    // up. With reuse, a late call on the old handle would act on this socket.
    SOCKET fresh = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_NE(fresh, closed);
    sockaddr_in a = Loopback(1);
    int n = sizeof a;
    char buffer[4] = {};
    u_long arg = 1;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(closed, &set);
    timeval tv{0, 0};
    Handler none = [](SOCKET, WORD, WORD) {};
    HWND window = EventWindow(&none);
    // Each entry makes one call on the closed handle and tells whether it returned its own failure
    // value, which is INVALID_SOCKET for accept and SOCKET_ERROR for the others.
    const std::pair<const char*, std::function<bool()>> calls[] = {
        {"send", [&] { return send(closed, buffer, 1, 0) == SOCKET_ERROR; }},
        {"recv", [&] { return recv(closed, buffer, 1, 0) == SOCKET_ERROR; }},
        {"connect",
         [&] { return connect(closed, reinterpret_cast<sockaddr*>(&a), n) == SOCKET_ERROR; }},
        {"bind", [&] { return bind(closed, reinterpret_cast<sockaddr*>(&a), n) == SOCKET_ERROR; }},
        {"listen", [&] { return listen(closed, 1) == SOCKET_ERROR; }},
        {"accept", [&] { return accept(closed, nullptr, nullptr) == INVALID_SOCKET; }},
        {"shutdown", [&] { return shutdown(closed, SD_BOTH) == SOCKET_ERROR; }},
        {"ioctlsocket", [&] { return ioctlsocket(closed, FIONBIO, &arg) == SOCKET_ERROR; }},
        {"getsockopt",
         [&] { return getsockopt(closed, SOL_SOCKET, SO_TYPE, buffer, &n) == SOCKET_ERROR; }},
        {"getpeername",
         [&] { return getpeername(closed, reinterpret_cast<sockaddr*>(&a), &n) == SOCKET_ERROR; }},
        {"select", [&] { return select(0, &set, nullptr, nullptr, &tv) == SOCKET_ERROR; }},
        {"WSAAsyncSelect",
         [&] { return WSAAsyncSelect(closed, window, WM_SOCK, FD_READ) == SOCKET_ERROR; }},
        {"closesocket", [&] { return closesocket(closed) == SOCKET_ERROR; }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // Cleared first, so that the WSAENOTSOCK found afterwards must come from this call and not
        // from the one before.
        WSASetLastError(0);
        EXPECT_TRUE(call());
        EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    }
    // The fresh socket was not touched by any of them.
    int type = 0;
    // getsockopt takes the buffer's size in n and returns the length there, so n is set anew
    // before each call.
    n = sizeof type;
    EXPECT_EQ(getsockopt(fresh, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &n), 0);
    EXPECT_EQ(type, SOCK_STREAM);
    DWORD seconds = 0;
    n = sizeof seconds;
    EXPECT_EQ(getsockopt(fresh, SOL_SOCKET, SO_CONNECT_TIME, reinterpret_cast<char*>(&seconds), &n),
              0);
    // seconds started at 0, so this value also shows that the option was written.
    EXPECT_EQ(seconds, 0xFFFFFFFFu);  // not connected
    closesocket(fresh);
    DestroyWindow(window);
}

// Hands the error of recv over as the thread's exit code, because WSAGetLastError is kept per
// thread and the test could not read it from its own. 0 means that recv did not fail.
DWORD WINAPI BlockInRecv(LPVOID p) {
    char c;
    int n = recv(*static_cast<SOCKET*>(p), &c, 1, 0);
    return n == SOCKET_ERROR ? static_cast<DWORD>(WSAGetLastError()) : 0;
}

TEST_F(Sockets, ClosingEndsABlockedCallOnAnotherThread) {
    USHORT port;
    SOCKET listener = Listener(&port);
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = Loopback(port);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // This side sends nothing and stays open until the thread has ended, so only the closing of
    // the client can end the recv.
    SOCKET peer = accept(listener, nullptr, nullptr);
    // The thread reads the handle through this pointer, so client must outlive it; closesocket
    // leaves the variable's value as it was.
    HANDLE thread = CreateThread(nullptr, 0, BlockInRecv, &client, 0, nullptr);
    EXPECT_EQ(closesocket(client), 0);  // before or while the thread waits in recv
    ASSERT_EQ(WaitForSingleObject(thread, kGuardMs), WAIT_OBJECT_0);
    DWORD error = 0;
    GetExitCodeThread(thread, &error);
    // WSAEINTR when recv was already waiting, WSAENOTSOCK when the socket was closed before the
    // thread got that far. Both orders are possible.
    EXPECT_TRUE(error == WSAEINTR || error == WSAENOTSOCK) << error;
    CloseHandle(thread);
    closesocket(peer);
    closesocket(listener);
}

TEST(SocketsWithoutStartup, FailWithNotInitialised) {
    WSASetLastError(0);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    // A cleanup without a matching startup is an error too.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

TEST(SocketsWithoutStartup, AfxSocketInitStartsThem) {
    WSADATA data{};
    ASSERT_TRUE(AfxSocketInit(&data));
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_NE(s, INVALID_SOCKET);
    EXPECT_EQ(closesocket(s), 0);
}

TEST(Addresses, ConversionsAndByteOrder) {
    // The expected values hold on a little-endian machine, where 0x1234 has its two bytes swapped
    // for the network.
    EXPECT_EQ(htons(0x1234), 0x3412);
    EXPECT_EQ(ntohl(htonl(0x01020304u)), 0x01020304u);
    // The result is in network order, so the first part of the address is in the lowest byte: 1
    // gives 0x01, 4 gives 0x04000000.
    EXPECT_EQ(inet_addr("1.2.3.4"), 0x04030201u);
    EXPECT_EQ(inet_addr("not an address"), INADDR_NONE);
    EXPECT_EQ(inet_addr(""), INADDR_NONE);
    in_addr a;
    a.s_addr = 0x0100007Fu;
    EXPECT_STREQ(inet_ntoa(a), "127.0.0.1");
    // Packs the event into the low word and the error into the high word, the layout that
    // EventProc takes apart.
    EXPECT_EQ(WSAMAKESELECTREPLY(FD_CLOSE, WSAECONNRESET),
              static_cast<LPARAM>(FD_CLOSE | (WSAECONNRESET << 16)));
}

// A socket object that records its notifications.
class Recorder : public CAsyncSocket {
public:
    std::vector<std::string> log;
    std::string data;
    // Runs after the entry is in log and, for "receive", after the bytes are in data, so it can
    // decide by both. It must be set before messages are pumped, or early notifications pass
    // without it.
    std::function<void(Recorder&, const char*)> react;

protected:
    void Note(const char* what, int error) {
        // A failed notification is logged under another text, such as "connect error", so
        // comparing log with plain names also proves that no error came.
        log.push_back(std::string(what) + (error ? " error" : ""));
        if (react) react(*this, what);
    }
    void OnReceive(int e) override {
        char buffer[64];
        // Reads at most 64 bytes per notification; what remains raises another one, and data grows
        // piece by piece.
        int n = Receive(buffer, sizeof buffer);
        if (n > 0) data.append(buffer, n);
        Note("receive", e);
    }
    void OnSend(int e) override { Note("send", e); }
    void OnConnect(int e) override { Note("connect", e); }
    void OnAccept(int e) override { Note("accept", e); }
    void OnClose(int e) override { Note("close", e); }
};

TEST_F(Sockets, AsyncSocketObjectsConnectByNameOrAddressAndTalk) {
    for (const char* host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        Recorder listener, server, client;
        ASSERT_TRUE(listener.Create(0, SOCK_STREAM, CAsyncSocket::kAllEvents, "127.0.0.1"));
        ASSERT_TRUE(listener.Listen());
        sockaddr_in a{};
        int n = sizeof a;
        ASSERT_TRUE(listener.GetSockName(reinterpret_cast<SOCKADDR*>(&a), &n));
        listener.react = [&](Recorder& self, const char* what) {
            if (std::string(what) == "accept") {
                // Accept fills the server object, which must not own a socket yet; from then on
                // server gets its own notifications.
                EXPECT_TRUE(self.Accept(server));
            }
        };
        server.react = [&](Recorder& self, const char* what) {
            // "hello" may arrive in parts, so the server closes only when all of it is there. That
            // close is what ends the client's log.
            if (std::string(what) == "receive" && self.data == "hello") self.Close();
        };
        client.react = [&](Recorder& self, const char* what) {
            if (std::string(what) == "send") {
                EXPECT_EQ(self.Send("hello", 5), 5);
            }
        };
        ASSERT_TRUE(client.Create());
        // Connect gives FALSE even though nothing has failed: the connection is still being made,
        // for a name as for an address.
        EXPECT_FALSE(client.Connect(host, ntohs(a.sin_port)));
        EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
        ASSERT_TRUE(PumpUntil([&] { return !client.log.empty() && client.log.back() == "close"; }));
        // The server never sends, so the client's log has no "receive".
        EXPECT_EQ(client.log, (std::vector<std::string>{"connect", "send", "close"}));
        EXPECT_EQ(server.data, "hello");
        EXPECT_EQ(listener.log, (std::vector<std::string>{"accept"}));
    }
    Recorder bad;
    ASSERT_TRUE(bad.Create());
    EXPECT_FALSE(bad.Connect("", 1));
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEINVAL);
}

TEST_F(Sockets, AsyncSocketHandleMovesToAnotherObject) {
    USHORT port;
    SOCKET listener = Listener(&port);
    Recorder first, second;
    ASSERT_TRUE(first.Create());
    first.Connect("127.0.0.1", port);
    SOCKET peer = accept(listener, nullptr, nullptr);               // blocking
    // Both notifications must be delivered before the handle moves, so that none is still on its
    // way to the first object.
    ASSERT_TRUE(PumpUntil([&] { return first.log.size() == 2; }));  // connect, send
    SOCKET s = first.Detach();
    // Detach gives up the handle without closing it; the connection lives on and the caller must
    // pass it to a new owner.
    EXPECT_EQ(first.m_hSocket, INVALID_SOCKET);
    ASSERT_TRUE(second.Attach(s));
    EXPECT_EQ(CAsyncSocket::FromHandle(s), &second);
    send(peer, "xy", 2, 0);
    ASSERT_TRUE(PumpUntil([&] { return second.data == "xy"; }));
    // The first log has not grown, so the notification for "xy" went to the second object alone.
    EXPECT_EQ(first.log, (std::vector<std::string>{"connect", "send"}));
    closesocket(peer);
    closesocket(listener);
}

}  // namespace
