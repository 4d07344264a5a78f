// The hall link: window messages between processes of the same user.
//
// Each process that makes windows claims a tag (1 to 2047) by binding the abstract local
// socket "tavo-link/<uid>/<tag>"; the tag forms the high bits of its window values, so a window
// value names the endpoint of the process that owns it. A binding disappears with its process,
// so a tag is free again once its process has ended. A message to a window of another tag is
// one request on a new connection to that endpoint, answered once:
//
//   request (little-endian): magic "TVLK", kind (1 is-window, 2 post, 3 send), window (u32),
//   message (u32), wParam (u64), lParam (u64), time-out in ms (u32, 0xFFFFFFFF none),
//   copy-data flag (u32), dwData (u64), cbData (u32), then cbData bytes of copy data;
//   reply: status (u32, 1 done), error (u32), result (u64).
//
// The receiving process handles each request on a thread of its own, which posts or sends the
// message to the window's thread; so a sender that waits for a reply and is sent a message
// meanwhile handles it, and two processes sending to each other do not deadlock.
#include "platform/win/error.h"
#include "platform/win/kernel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace winimpl {
namespace {

constexpr DWORD kMaxTag = (1u << (31 - kLocalWindowBits)) - 1;  // window values stay positive
constexpr std::uint32_t kMagic = 0x4B4C5654;                    // "TVLK"
constexpr std::uint32_t kIsWindow = 1;
constexpr std::uint32_t kPost = 2;
constexpr std::uint32_t kSend = 3;
constexpr std::size_t kHeaderSize = 52;
constexpr std::size_t kReplySize = 16;
constexpr std::uint32_t kMaxCopyData = 16u << 20;
constexpr int kQuickTimeoutMs = 5000;     // posts and window queries
constexpr int kRequestTimeoutMs = 10000;  // reading a request on the receiving side

DWORD TagOf(HWND hwnd) {
    return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(hwnd) >> kLocalWindowBits);
}

socklen_t EndpointAddress(DWORD tag, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::string name = "tavo-link/" + std::to_string(getuid()) + "/" + std::to_string(tag);
    std::memcpy(address->sun_path + 1, name.data(), name.size());  // abstract: leading 0
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

void SetTimeouts(int fd, int ms) {
    if (ms < 0) return;
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool WriteAll(int fd, const BYTE* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, BYTE* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void Put32(std::vector<BYTE>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<BYTE>(v >> (8 * i)));
}

void Put64(std::vector<BYTE>& b, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<BYTE>(v >> (8 * i)));
}

std::uint32_t Get32(const BYTE* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t Get64(const BYTE* p) {
    return Get32(p) | static_cast<std::uint64_t>(Get32(p + 4)) << 32;
}

// Messages that may cross: their parameters are numbers, or (WM_COPYDATA, sent only) a block
// that travels as a copy. Others of the system range carry pointers into the sender.
bool MayCross(UINT message, bool post) {
    if (message >= WM_USER) return true;
    switch (message) {
        case WM_NULL:
        case WM_CLOSE:
        case WM_QUIT:
            return true;
        case WM_COPYDATA:
            return !post;
        default:
            return false;
    }
}

struct Request {
    std::uint32_t kind = 0;
    DWORD hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD timeoutMs = INFINITE;
    bool hasCopy = false;
    ULONG_PTR dwData = 0;
    std::vector<BYTE> data;
};

std::vector<BYTE> Encode(const Request& r) {
    std::vector<BYTE> b;
    b.reserve(kHeaderSize + r.data.size());
    Put32(b, kMagic);
    Put32(b, r.kind);
    Put32(b, r.hwnd);
    Put32(b, r.message);
    Put64(b, r.wParam);
    Put64(b, static_cast<std::uint64_t>(r.lParam));
    Put32(b, r.timeoutMs);
    Put32(b, r.hasCopy ? 1 : 0);
    Put64(b, r.dwData);
    Put32(b, static_cast<std::uint32_t>(r.data.size()));
    b.insert(b.end(), r.data.begin(), r.data.end());
    return b;
}

struct Reply {
    bool done = false;
    DWORD error = ERROR_INVALID_WINDOW_HANDLE;
    LRESULT result = 0;
};

// One request to the endpoint of a tag. False when the endpoint cannot be reached or does not
// answer within the time-out (negative: none).
bool Exchange(DWORD tag, const std::vector<BYTE>& request, int timeoutMs, Reply* reply) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address;
    socklen_t length = EndpointAddress(tag, &address);
    SetTimeouts(fd, timeoutMs);
    BYTE answer[kReplySize];
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
              WriteAll(fd, request.data(), request.size()) && ReadAll(fd, answer, kReplySize);
    close(fd);
    if (!ok) return false;
    reply->done = Get32(answer) == 1;
    reply->error = Get32(answer + 4);
    reply->result = static_cast<LRESULT>(Get64(answer + 8));
    return true;
}

// The receiving side: one request on an accepted connection.
void HandleConnection(int fd) {
    SetTimeouts(fd, kRequestTimeoutMs);
    BYTE header[kHeaderSize];
    if (!ReadAll(fd, header, kHeaderSize) || Get32(header) != kMagic) {
        close(fd);
        return;
    }
    Request r;
    r.kind = Get32(header + 4);
    r.hwnd = Get32(header + 8);
    r.message = Get32(header + 12);
    r.wParam = static_cast<WPARAM>(Get64(header + 16));
    r.lParam = static_cast<LPARAM>(Get64(header + 24));
    r.timeoutMs = Get32(header + 32);
    r.hasCopy = Get32(header + 36) != 0;
    r.dwData = static_cast<ULONG_PTR>(Get64(header + 40));
    std::uint32_t size = Get32(header + 48);
    if (size > kMaxCopyData) {
        close(fd);
        return;
    }
    r.data.resize(size);
    if (!ReadAll(fd, r.data.data(), size)) {
        close(fd);
        return;
    }
    HWND hwnd = UlongToHwnd(r.hwnd);
    Reply reply;
    bool ours = TagOf(hwnd) == OwnLinkTag();
    if (r.kind == kIsWindow) {
        reply.done = true;
        reply.result = ours && IsWindow(hwnd);
    } else if (!ours) {
        reply.error = ERROR_INVALID_WINDOW_HANDLE;
    } else if (!MayCross(r.message, r.kind == kPost) || (r.kind != kPost && r.kind != kSend)) {
        reply.error = ERROR_NOT_SUPPORTED;
    } else if (r.kind == kPost) {
        reply.done = PostMessage(hwnd, r.message, r.wParam, r.lParam) != FALSE;
        if (!reply.done) reply.error = GetLastError();
    } else {
        COPYDATASTRUCT copy{r.dwData, size, size ? r.data.data() : nullptr};
        LPARAM lParam = r.message == WM_COPYDATA ? reinterpret_cast<LPARAM>(&copy) : r.lParam;
        if (r.message == WM_COPYDATA && !r.hasCopy) lParam = 0;
        DWORD_PTR result = 0;
        reply.done = SendMessageTimeout(hwnd, r.message, r.wParam, lParam, SMTO_NORMAL, r.timeoutMs,
                                        &result) != FALSE;
        reply.result = static_cast<LRESULT>(result);
        if (!reply.done) reply.error = GetLastError();
    }
    std::vector<BYTE> answer;
    Put32(answer, reply.done ? 1 : 0);
    Put32(answer, reply.error);
    Put64(answer, static_cast<std::uint64_t>(reply.result));
    WriteAll(fd, answer.data(), answer.size());
    close(fd);
}

void AcceptLoop(int listener) {
    for (;;) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            poll(nullptr, 0, 100);  // out of descriptors: try again a little later
            continue;
        }
        ucred peer{};
        socklen_t n = sizeof peer;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &n) != 0 || peer.uid != getuid()) {
            close(fd);
            continue;
        }
        try {
            std::thread(HandleConnection, fd).detach();
        } catch (...) {
            close(fd);
        }
    }
}

DWORD ClaimTag() {
    DWORD start = static_cast<DWORD>(getpid()) % kMaxTag;
    for (DWORD i = 0; i < kMaxTag; ++i) {
        DWORD tag = (start + i) % kMaxTag + 1;
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return 0;
        sockaddr_un address;
        socklen_t length = EndpointAddress(tag, &address);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 64) == 0) {
            try {
                std::thread(AcceptLoop, fd).detach();
            } catch (...) {
                close(fd);
                return 0;
            }
            return tag;
        }
        int error = errno;
        close(fd);
        if (error != EADDRINUSE) return 0;
    }
    return 0;
}

bool CheckRemote(UINT message, bool post) {
    if (!MayCross(message, post)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    return true;
}

}  // namespace

DWORD OwnLinkTag() {
    static std::once_flag once;
    static DWORD tag = 0;
    std::call_once(once, [] { tag = ClaimTag(); });
    return tag;
}

bool RemoteIsWindow(HWND hwnd) {
    Request r;
    r.kind = kIsWindow;
    r.hwnd = HandleToUlong(hwnd);
    Reply reply;
    return Exchange(TagOf(hwnd), Encode(r), kQuickTimeoutMs, &reply) && reply.done &&
           reply.result != 0;
}

bool RemotePost(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!CheckRemote(message, true)) return false;
    Request r;
    r.kind = kPost;
    r.hwnd = HandleToUlong(hwnd);
    r.message = message;
    r.wParam = wParam;
    r.lParam = lParam;
    Reply reply;
    if (!Exchange(TagOf(hwnd), Encode(r), kQuickTimeoutMs, &reply)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (!reply.done) SetLastError(reply.error);
    return reply.done;
}

bool RemoteSend(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Deadline deadline,
                LRESULT* result) {
    if (!CheckRemote(message, false)) return false;
    Request r;
    r.kind = kSend;
    r.hwnd = HandleToUlong(hwnd);
    r.message = message;
    r.wParam = wParam;
    r.lParam = lParam;
    if (message == WM_COPYDATA && lParam) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (cds->cbData > kMaxCopyData || (cds->cbData > 0 && !cds->lpData)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        r.hasCopy = true;
        r.dwData = cds->dwData;
        const auto* bytes = static_cast<const BYTE*>(cds->lpData);
        if (bytes) r.data.assign(bytes, bytes + cds->cbData);
        r.lParam = 0;
    }
    int ioTimeoutMs = -1;
    if (deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
        r.timeoutMs = static_cast<DWORD>(std::max<long long>(left.count(), 0));
        ioTimeoutMs = static_cast<int>(std::min<long long>(left.count(), 0x7FFFFFF0 - 1000)) + 1000;
    }
    auto call = std::make_shared<PendingCall>();
    call->waiter = CurrentThreadShared();
    std::vector<BYTE> request = Encode(r);
    DWORD tag = TagOf(hwnd);
    try {
        std::thread([call, tag, request = std::move(request), ioTimeoutMs] {
            Reply reply;
            bool reached = Exchange(tag, request, ioTimeoutMs, &reply);
            CompleteCall(call, reached && reply.done, reply.result,
                         reached ? reply.error : ERROR_INVALID_WINDOW_HANDLE);
        }).detach();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return AwaitCall(call, deadline, result);
}

}  // namespace winimpl
