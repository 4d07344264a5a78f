// The system's socket calls behind plain types, errors as Winsock numbers.
#include "platform/win/sysnet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace sysnet {
namespace {

// Wraps Linux IPv4 socket, name lookup, poll and epoll calls, translating Winsock option numbers
// on the way in and errno values on the way out. Most calls return zero or a useful number on
// success and a negated Winsock error on failure, so one int carries both; PendingError and
// ParseAddress differ. Sockets are created non-blocking, so the usual path is to try a call, get
// -10035, wait through Poll or a watch set, and try again. No state is kept here: descriptors and
// the watched flags belong to the caller.
int WsaError(int e) {
    switch (e) {
        case EINTR:
            return 10004;  // WSAEINTR
        case EBADF:
        case ENOTSOCK:
            return 10038;  // WSAENOTSOCK
        case EACCES:
        case EPERM:
            return 10013;  // WSAEACCES
        case EFAULT:
            return 10014;  // WSAEFAULT
        case EINVAL:
            return 10022;  // WSAEINVAL
        case EMFILE:
        case ENFILE:
            return 10024;  // WSAEMFILE
        case EAGAIN:
        // A non-blocking connect that has only begun reports EINPROGRESS; Winsock callers expect
        // the would-block number for that case.
        case EINPROGRESS:
            return 10035;  // WSAEWOULDBLOCK
        case EALREADY:
            return 10037;  // WSAEALREADY
        case EDESTADDRREQ:
            return 10039;
        case EMSGSIZE:
            return 10040;
        case EPROTOTYPE:
            return 10041;
        case ENOPROTOOPT:
            return 10042;
        case EPROTONOSUPPORT:
            return 10043;
        case ESOCKTNOSUPPORT:
            return 10044;
        case EOPNOTSUPP:
            return 10045;
        case EPFNOSUPPORT:
            return 10046;
        case EAFNOSUPPORT:
            return 10047;
        case EADDRINUSE:
            return 10048;
        case EADDRNOTAVAIL:
            return 10049;
        case ENETDOWN:
            return 10050;
        case ENETUNREACH:
            return 10051;
        case ENETRESET:
            return 10052;
        case ECONNABORTED:
            return 10053;
        case ECONNRESET:
        // Sending after the peer has gone gives EPIPE here, which callers see as an ordinary
        // connection reset.
        case EPIPE:
            return 10054;  // WSAECONNRESET
        case ENOBUFS:
        case ENOMEM:
            return 10055;
        case EISCONN:
            return 10056;
        case ENOTCONN:
            return 10057;
        case ESHUTDOWN:
            return 10058;
        case ETIMEDOUT:
            return 10060;
        case ECONNREFUSED:
            return 10061;
        case EHOSTDOWN:
            return 10064;
        case EHOSTUNREACH:
            return 10065;
        default:
            return 10022;
    }
}

// Call directly after the failed system call, before anything else can change errno. ECONNREFUSED
// becomes -10061.
int Fail() {
    return -WsaError(errno);
}

// Translates Winsock's level and option numbers, which differ from Linux's: 0xFFFF is its
// SOL_SOCKET. False means the pair is not supported, and then the outputs must not be used, as
// sysLevel may be set already.
bool MapOption(int level, int name, int* sysLevel, int* sysName) {
    if (level == 0xFFFF) {
        *sysLevel = SOL_SOCKET;
        switch (name) {
            case 0x0004:
                *sysName = SO_REUSEADDR;
                return true;
            case 0x0008:
                *sysName = SO_KEEPALIVE;
                return true;
            case 0x0020:
                *sysName = SO_BROADCAST;
                return true;
            case 0x1001:
                *sysName = SO_SNDBUF;
                return true;
            case 0x1002:
                *sysName = SO_RCVBUF;
                return true;
            case 0x1007:
                *sysName = SO_ERROR;
                return true;
            case 0x1008:
                *sysName = SO_TYPE;
                return true;
            default:
                return false;
        }
    }
    if (level == IPPROTO_TCP && name == 0x0001) {
        *sysLevel = IPPROTO_TCP;
        *sysName = TCP_NODELAY;
        return true;
    }
    return false;
}

}  // namespace

int Socket(int af, int type, int protocol) {
    // Close-on-exec is set in the same call that creates the socket, so a program started by
    // another thread at that moment cannot inherit it.
    int fd = ::socket(af, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    return fd < 0 ? Fail() : fd;
}

void Close(int fd) {
    if (fd >= 0) ::close(fd);
}

int Shutdown(int fd, int how) {
    return ::shutdown(fd, how) < 0 ? Fail() : 0;
}

int Bind(int fd, const void* address, int length) {
    // An address shorter than a sockaddr_in would be read past its end; a longer one is accepted
    // and only the IPv4 part is used.
    if (!address || length < static_cast<int>(sizeof(sockaddr_in))) return -10014;
    int yes = 1;  // a port in TIME_WAIT can be bound again, as on Windows
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    return ::bind(fd, static_cast<const sockaddr*>(address), sizeof(sockaddr_in)) < 0 ? Fail() : 0;
}

int Listen(int fd, int backlog) {
    return ::listen(fd, backlog) < 0 ? Fail() : 0;
}

int Accept(int fd, void* address, int* length) {
    sockaddr_in peer{};
    socklen_t n = sizeof peer;
    int client =
        ::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &n, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) return Fail();
    if (address && length && *length > 0) {
        // A short buffer gets a cut-off address but the full size: with *length 8, 8 bytes are
        // copied and *length becomes 16. The client is returned in any case.
        std::memcpy(address, &peer, std::min<size_t>(sizeof peer, static_cast<size_t>(*length)));
        *length = static_cast<int>(sizeof peer);
    }
    return client;
}

int Connect(int fd, const void* address, int length) {
    if (!address || length < static_cast<int>(sizeof(sockaddr_in))) return -10014;
    // On a non-blocking socket -10035 means the connection is under way. It has finished when the
    // socket turns writable, and PendingError then tells whether it worked.
    return ::connect(fd, static_cast<const sockaddr*>(address), sizeof(sockaddr_in)) < 0 ? Fail()
                                                                                         : 0;
}

int Send(int fd, const void* data, int length, int flags) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE, which by
    // default ends the process. Of the caller's flags only MSG_OOB passes. The result may be less
    // than length, and the caller must send the rest.
    ssize_t n = ::send(fd, data, static_cast<size_t>(length), (flags & MSG_OOB) | MSG_NOSIGNAL);
    return n < 0 ? Fail() : static_cast<int>(n);
}

// For a stream socket and a length above 0, a result of 0 means the peer has closed its side; no
// data yet is -10035. Flags other than MSG_OOB and MSG_PEEK are dropped.
int Recv(int fd, void* data, int length, int flags) {
    ssize_t n = ::recv(fd, data, static_cast<size_t>(length), flags & (MSG_OOB | MSG_PEEK));
    return n < 0 ? Fail() : static_cast<int>(n);
}

int SockName(int fd, void* address, int* length) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) < 0) return Fail();
    if (!address || !length || *length < static_cast<int>(sizeof a)) return -10014;
    std::memcpy(address, &a, sizeof a);
    *length = static_cast<int>(sizeof a);
    return 0;
}

int PeerName(int fd, void* address, int* length) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n) < 0) return Fail();
    // The address is optional here, unlike in SockName: without it the call just tells whether the
    // socket is connected, 0 or -10057.
    if (address && length) {
        if (*length < static_cast<int>(sizeof a)) return -10014;
        std::memcpy(address, &a, sizeof a);
        *length = static_cast<int>(sizeof a);
    }
    return 0;
}

// Returns the Winsock number as a positive value, 0 for none, also when the query itself fails.
// Reading SO_ERROR clears it, so a second call does not see the same error again.
int PendingError(int fd) {
    int e = 0;
    socklen_t n = sizeof e;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &n) < 0) return WsaError(errno);
    return e ? WsaError(e) : 0;
}

int Available(int fd) {
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) < 0 ? Fail() : n;
}

int GetOption(int fd, int level, int name, void* value, int* length) {
    if (!value || !length) return -10014;
    if (level == 0xFFFF && name == 0x0080) {  // SO_LINGER: two 16-bit fields in Winsock
        if (*length < 4) return -10014;
        ::linger l{};
        socklen_t n = sizeof l;
        if (::getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &n) < 0) return Fail();
        // Linux keeps two ints, Winsock two 16-bit fields, so the values are narrowed: on with 5
        // seconds becomes {1, 5} in 4 bytes.
        std::uint16_t w[2] = {static_cast<std::uint16_t>(l.l_onoff),
                              static_cast<std::uint16_t>(l.l_linger)};
        std::memcpy(value, w, 4);
        *length = 4;
        return 0;
    }
    int sysLevel, sysName;
    if (!MapOption(level, name, &sysLevel, &sysName)) return -10042;  // WSAENOPROTOOPT
    if (*length < 4) return -10014;
    int v = 0;
    socklen_t n = sizeof v;
    if (::getsockopt(fd, sysLevel, sysName, &v, &n) < 0) return Fail();
    // This option's value is itself an errno and needs translating like a failure: a pending
    // ECONNREFUSED is handed out as 10061. Reading it clears it, as in PendingError.
    if (sysName == SO_ERROR && sysLevel == SOL_SOCKET && v) v = WsaError(v);
    std::memcpy(value, &v, 4);
    *length = 4;
    return 0;
}

int SetOption(int fd, int level, int name, const void* value, int length) {
    if (!value) return -10014;
    if (level == 0xFFFF && name == 0x0080) {
        if (length < 4) return -10014;
        std::uint16_t w[2];
        // Copied rather than read through a cast pointer, since the caller's buffer need not be
        // aligned.
        std::memcpy(w, value, 4);
        ::linger l{w[0], w[1]};
        return ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) < 0 ? Fail() : 0;
    }
    int sysLevel, sysName;
    if (!MapOption(level, name, &sysLevel, &sysName)) return -10042;
    int v = 0;
    // Four bytes or more are read as an int; with one to three only the first byte counts, so a
    // one-byte 1 sets the option to 1.
    if (length >= 4) {
        std::memcpy(&v, value, 4);
    } else if (length >= 1) {
        v = *static_cast<const unsigned char*>(value);  // a BOOL passed as one byte
    } else {
        return -10014;
    }
    return ::setsockopt(fd, sysLevel, sysName, &v, sizeof v) < 0 ? Fail() : 0;
}

// Returns how many items have something to report, 0 on time-out; a negative timeoutMs waits
// without limit. The three result flags are rewritten for the whole list, so nothing remains from
// an earlier call.
int Poll(PollItem* items, std::size_t count, int timeoutMs) {
    std::vector<pollfd> fds(count);
    for (std::size_t i = 0; i < count; ++i) {
        fds[i].fd = items[i].fd;
        fds[i].events = static_cast<short>((items[i].wantRead ? POLLIN : 0) |
                                           (items[i].wantWrite ? POLLOUT : 0));
    }
    int n;
    do {
        // A signal restarts the wait with the full timeoutMs instead of reaching the caller as an
        // error.
        n = ::poll(fds.data(), fds.size(), timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Fail();
    for (std::size_t i = 0; i < count; ++i) {
        items[i].readable = (fds[i].revents & POLLIN) != 0;
        items[i].writable = (fds[i].revents & POLLOUT) != 0;
        // Poll reports these three without being asked. A hang-up can come together with readable
        // while received data is still waiting, so readable matters even when failed is set.
        items[i].failed = (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    }
    return n;
}

int Resolve(const char* name, std::uint32_t* addresses, int capacity, char* canonical,
            std::size_t canonicalSize) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo lists an address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    // Whatever went wrong with the lookup, the caller gets the one number for host not found.
    if (!name || ::getaddrinfo(name, nullptr, &hints, &result) != 0 || !result) return -11001;
    int count = 0;
    for (addrinfo* a = result; a && count < capacity; a = a->ai_next) {
        std::uint32_t v = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        for (int i = 0; i < count; ++i)
            seen = seen || addresses[i] == v;
        // Addresses stay in network byte order. Repeats are skipped and do not use up capacity.
        if (!seen) addresses[count++] = v;
    }
    if (canonical && canonicalSize) {
        const char* c = result->ai_canonname ? result->ai_canonname : name;
        // strncpy adds no terminator when the name fills the space, so the last byte is set below:
        // a size of 8 holds 7 characters.
        std::strncpy(canonical, c, canonicalSize - 1);
        canonical[canonicalSize - 1] = '\0';
    }
    ::freeaddrinfo(result);
    return count > 0 ? count : -11001;
}

std::uint32_t ParseAddress(const char* text) {
    in_addr a{};
    if (!text || !*text || ::inet_aton(text, &a) == 0) return 0xFFFFFFFFu;
    return a.s_addr;
}

void FormatAddress(std::uint32_t address, char* text, std::size_t size) {
    in_addr a{};
    a.s_addr = address;
    // The longest address needs 16 bytes with its terminator. A smaller buffer that cannot hold
    // the text gets an empty string, and with size 0 nothing is written.
    if (!::inet_ntop(AF_INET, &a, text, static_cast<socklen_t>(size)) && size) text[0] = '\0';
}

int WatchSet() {
    const int set = ::epoll_create1(EPOLL_CLOEXEC);
    return set < 0 ? Fail() : set;
}

// The caller keeps *watched for each pair of set and fd, starting with false. It selects adding or
// modifying, since epoll refuses to add a descriptor twice or to modify an absent one.
int Watch(int set, int fd, std::uint64_t key, bool wantRead, bool wantWrite, bool* watched) {
    epoll_event event{};
    event.events = (wantRead ? EPOLLIN : 0u) | (wantWrite ? EPOLLOUT : 0u);
    event.data.u64 = key;
    // With nothing wanted the descriptor is taken out altogether, because epoll would go on
    // reporting errors and hang-ups for an empty event mask.
    if (event.events == 0) {
        if (!*watched) return 0;
        *watched = false;
        return ::epoll_ctl(set, EPOLL_CTL_DEL, fd, &event) < 0 ? Fail() : 0;
    }
    // A failure leaves *watched as it was, still matching the set.
    if (::epoll_ctl(set, *watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event) < 0) return Fail();
    *watched = true;
    return 0;
}

// Hands back the keys given to Watch, at most 256 per call whatever the capacity. Watching is
// level-triggered, so sockets left out, or not fully read, are reported by a later call. A
// capacity below 1 makes epoll_wait fail, giving -10022.
int WaitWatched(int set, WatchEvent* events, int capacity, int timeoutMs) {
    epoll_event ready[256];
    int n;
    do {
        n = ::epoll_wait(set, ready, std::min(capacity, 256), timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Fail();
    for (int i = 0; i < n; ++i) {
        events[i].key = ready[i].data.u64;
        events[i].readable = (ready[i].events & EPOLLIN) != 0;
        events[i].writable = (ready[i].events & EPOLLOUT) != 0;
        events[i].failed = (ready[i].events & (EPOLLERR | EPOLLHUP)) != 0;
    }
    return n;
}

}  // namespace sysnet
