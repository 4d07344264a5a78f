/*
 * Checks window messages between two processes. The first test feeds malformed requests to this
 * process's own socket, then starts a peer program with the window's value as its argument. The
 * peer's messages arrive in a handler that records what it saw, while the test pumps until the
 * final message sets a flag; after that the peer is reaped and its window must count as gone. The
 * second test checks that messages carrying pointers are refused for a window of another endpoint.
 */
#include "platform/win/error.h"
#include "platform/win/sync.h"
#include "platform/win/window.h"

#include <gtest/gtest.h>

#include "test_window.h"
#include "tests/platform/process_end.h"
#include "tests/platform/test_limit.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

extern char** environ;

namespace {

// A failure guard only, cut to what is left of the test's time (WithinTestLimit).
constexpr int kGuardMs = 60000;
// The hello carries the peer's window in wParam and the check value 1234 in lParam; the closing
// message carries the peer's findings as bits in wParam.
constexpr UINT WM_PEER_HELLO = WM_APP + 1;
constexpr UINT WM_PEER_DONE = WM_APP + 2;

// Dispatches messages on the calling thread until done() holds, and returns false once the time is
// up. The condition is tested again after every message, so a handler that sets a flag ends the
// loop without a further wait.
bool PumpUntil(const std::function<bool()>& done) {
    auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(WithinTestLimit(kGuardMs));
    MSG msg;
    while (!done()) {
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessage(&msg);
            continue;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        // With no handles to wait for, this sleeps until input arrives or 50 ms pass, so the
        // condition and the deadline are looked at again even when no message comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return true;
}

// Sends raw bytes to this process's own link endpoint, as a broken or hostile peer would.
void SendRaw(HWND own, const std::string& bytes) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string name =
        "tavo-link/" + std::to_string(getuid()) + "/" + std::to_string(HandleToUlong(own) >> 20);
    // The name starts at byte 1 and byte 0 stays zero, which on Linux puts the socket in the
    // abstract namespace, with no file on disk. The address length must count that zero and the
    // name exactly, since trailing zeros would be part of the name.
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), length), 0);
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    // Ends the input, so an endpoint waiting for the rest of a short request sees that no more
    // will come.
    shutdown(fd, SHUT_WR);
    char c;
    // 0 is an orderly close and -1 a reset; either counts as dropped, while a positive count would
    // be an answer.
    EXPECT_LE(recv(fd, &c, 1, 0), 0);  // closed without an answer
    close(fd);
}

// Builds a 52-byte request head with the magic at byte 0, the kind at 4 and the data size at 48,
// in the machine's byte order; the other bytes stay zero.
std::string Header(std::uint32_t magic, std::uint32_t kind, std::uint32_t cbData) {
    std::string h(52, '\0');
    std::memcpy(&h[0], &magic, 4);
    std::memcpy(&h[4], &kind, 4);
    std::memcpy(&h[48], &cbData, 4);
    return h;
}

TEST(HallLink, MessagesAndCopyDataBetweenTwoProcesses) {
    HWND peer = nullptr;
    bool peerAlive = false, exitRecordSent = false, snapshotOk = false, done = false;
    WPARAM peerFindings = 0;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_PEER_HELLO) {
            peer = reinterpret_cast<HWND>(w);
            peerAlive = IsWindow(peer) && l == 1234;
            // Sent back while the other process waits for this reply.
            BYTE record[188];
            // The pattern wraps at 256 (byte 100 is 300 - 256 = 44), so shifted or cut data would
            // not match.
            for (int i = 0; i < 188; ++i)
                record[i] = static_cast<BYTE>(i * 3);
            COPYDATASTRUCT cds{2, sizeof record, record};
            DWORD_PTR r = 0;
            // Delivery alone is not enough: the peer must also answer 1.
            exitRecordSent = SendMessageTimeout(peer, WM_COPYDATA, reinterpret_cast<WPARAM>(h),
                                                reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL,
                                                static_cast<UINT>(WithinTestLimit(kGuardMs)), &r) &&
                             r == 1;
            return 77;
        }
        if (m == WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
            const auto* bytes = static_cast<const BYTE*>(cds->lpData);
            snapshotOk =
                reinterpret_cast<HWND>(w) == peer && cds->dwData == 1 && cds->cbData == 3000;
            // snapshotOk is tested first, so a block of the wrong size is never read.
            for (DWORD i = 0; snapshotOk && i < cds->cbData; ++i)
                snapshotOk = bytes[i] == static_cast<BYTE>(i * 7);
            return cds->cbData;
        }
        if (m == WM_PEER_DONE) {
            peerFindings = w;
            done = true;
            return 0;
        }
        return DefWindowProc(h, m, w, l);
    };
    HWND own = MakeWindow(&handler);
    ASSERT_NE(own, nullptr);
    // The top 12 bits of the window value name the endpoint of its process; zero there would leave
    // the peer nothing to connect to.
    ASSERT_NE(HandleToUlong(own) >> 20, 0u) << "no link endpoint";

    // Broken requests are dropped without harm: a wrong magic, an oversized block.
    SendRaw(own, Header(0x12345678, 2, 0));
    SendRaw(own, Header(0x4B4C5654, 3, 0xFFFFFFF0u));
    SendRaw(own, "short");

    std::string value = std::to_string(HandleToUlong(own));
    char* argv[] = {const_cast<char*>(LINK_PEER_PATH), value.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself rather than setting errno.
    ASSERT_EQ(posix_spawn(&pid, LINK_PEER_PATH, nullptr, nullptr, argv, environ), 0);
    bool finished = PumpUntil([&] { return done; });
    // A peer that has not ended by the same bound is ended: the wait for it stays bounded.
    const bool ended = WaitForProcessEnd(pid, WithinTestLimit(kGuardMs));
    if (!ended) kill(pid, SIGKILL);
    int status = 0;
    // Reaps the child in both cases. WaitForProcessEnd must leave it unreaped, or this call would
    // not return pid.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string seen = std::string("the peer's hello ") + (peer ? "came" : "never came") +
                             ", the exit record " + (exitRecordSent ? "sent" : "not sent") +
                             ", the snapshot " + (snapshotOk ? "intact" : "not received intact") +
                             ", the peer " + (ended ? "ended with status " : "killed, status ") +
                             std::to_string(status);
    ASSERT_TRUE(finished) << "the peer's findings never came within the test's time; " << seen;
    ASSERT_TRUE(ended) << "the peer did not end within the test's time; " << seen;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(peerAlive);
    EXPECT_TRUE(exitRecordSent);
    EXPECT_TRUE(snapshotOk);
    EXPECT_EQ(peerFindings, 7u);  // hello answered, snapshot answered, exit record intact

    // The other process has ended (without destroying its window).
    EXPECT_FALSE(IsWindow(peer));
    SetLastError(0);
    EXPECT_FALSE(PostMessage(peer, WM_APP, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // A marker value: a send that fails must leave the result variable untouched.
    DWORD_PTR r = 5;
    EXPECT_EQ(SendMessageTimeout(peer, WM_APP, 0, 0, SMTO_NORMAL, 1000, &r), 0);
    EXPECT_EQ(r, 5u);
    EXPECT_EQ(SendMessage(peer, WM_APP, 0, 0), 0);
    DestroyWindow(own);
}

TEST(HallLink, MessagesWithPointersDoNotCross) {
    Handler none;
    HWND own = MakeWindow(&none);
    // A window value of another endpoint (whether or not some process holds it).
    DWORD otherTag = (HandleToUlong(own) >> 20) % 2047 + 1;
    HWND remote = UlongToHwnd(otherTag << 20 | 5);
    char text[] = "x";
    // A pointer means nothing in another process's address space. WM_COPYDATA can be sent across,
    // as the test above does, but not posted, since a post returns before the data is read.
    const UINT refusedPosts[] = {WM_SETTEXT, WM_GETTEXT, WM_CREATE, WM_COPYDATA};
    for (UINT m : refusedPosts) {
        SetLastError(0);
        EXPECT_FALSE(PostMessage(remote, m, 0, reinterpret_cast<LPARAM>(text)));
        EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    }
    SetLastError(0);
    EXPECT_EQ(SendMessage(remote, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    DestroyWindow(own);
}

}  // namespace
