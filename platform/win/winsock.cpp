// Winsock over the system's sockets: the SOCKET table, blocking and non-blocking calls, select,
// name lookup and the WSAAsyncSelect poller.
//
// The poller keeps every registered socket in a watch set (epoll) with what it waits for now,
// changed where that changes (a read re-arms reading, a send that would block arms writing, an
// event posted disarms it), so that a wait costs the sockets that are ready, not all of them:
// thousands of connections opening or closing cost time in proportion to their number.
#include "platform/win/winsock.h"

#include "platform/win/sync.h"
#include "platform/win/sysnet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// State of one socket, held through shared_ptr by the table and by calls in progress. The
// destructor closes the descriptor, so a call that still holds its pointer keeps fd valid after
// closesocket has erased the entry.
struct Sock {
    int fd = -1;
    // Atomic because WaitReady reads it without the table's lock.
    std::atomic<bool> closed{false};
    bool nonBlocking = false;
    bool listening = false;
    bool connecting = false;  // a non-blocking connect is under way
    // Means something only once connectedSeen is set; MarkConnected writes both.
    SteadyClock::time_point connectedAt{};
    bool connectedSeen = false;
    // WSAAsyncSelect registration and the events that may be posted now.
    HWND hwnd = nullptr;
    UINT message = 0;
    long events = 0;
    bool readArmed = false;
    bool writeArmed = false;
    bool acceptArmed = false;
    // Once set, WatchLocked stops asking for reads, so the close is reported a single time;
    // WSAAsyncSelect clears it.
    bool closeSent = false;
    bool watched = false;  // in the poller's watch set
    ~Sock() { sysnet::Close(fd); }
};

// The mutex guards the map, the counters and the arming flags of the sockets. SOCKET values count
// up from 0x100 and a closed one is not handed out again by the counter, so a late poller event
// finds no entry instead of a newer socket.
struct Table {
    std::mutex lock;
    std::unordered_map<SOCKET, std::shared_ptr<Sock>> sockets;
    SOCKET next = 0x100;
    int startups = 0;
    // The poller, started on the first WSAAsyncSelect, and its watch set.
    bool pollerStarted = false;
    int watchSet = -1;
};

Table& T() {
    static auto* table = new Table;  // never destroyed: the poller runs until the process ends
    return *table;
}

// Takes the positive Winsock code. The sysnet calls return negative codes, which is why callers
// pass -r or -n.
int Failed(int error) {
    SetLastError(static_cast<DWORD>(error));
    return SOCKET_ERROR;
}

// The socket of a SOCKET value, or null with the Winsock error set.
std::shared_ptr<Sock> Find(SOCKET s) {
    Table& t = T();
    // The mutex is not recursive, so Find must not be called with it held. It covers the lookup
    // only; the returned shared_ptr is what keeps the socket alive afterwards.
    std::lock_guard lock(t.lock);
    if (t.startups <= 0) {
        SetLastError(WSANOTINITIALISED);
        return nullptr;
    }
    auto it = t.sockets.find(s);
    if (it == t.sockets.end()) {
        SetLastError(WSAENOTSOCK);
        return nullptr;
    }
    return it->second;
}

// Puts what a socket waits for now into the poller's watch set (under the table's lock): the
// same choice the poller makes when an event comes.
void WatchLocked(SOCKET id, Sock& s) {
    Table& t = T();
    // Before the first WSAAsyncSelect there is no watch set. That call starts the poller and then
    // comes here itself, so nothing is lost by returning.
    if (t.watchSet < 0) return;
    bool wantRead = false, wantWrite = false;
    // A closed or unregistered socket wants neither direction, which takes it out of the watch
    // set.
    if (!s.closed && s.hwnd && s.events != 0) {
        // A connect under way shows its outcome, good or bad, through writability, so the read and
        // write flags do not count yet.
        if (s.connecting) {
            wantWrite = true;
        } else if (s.listening) {
            wantRead = s.acceptArmed;
        } else {
            wantRead = s.readArmed && !s.closeSent;
            wantWrite = s.writeArmed;
        }
    }
    // The key is the SOCKET value and not a pointer: an event may arrive after the socket is gone,
    // and PollerRound looks the value up again.
    sysnet::Watch(t.watchSet, s.fd, static_cast<std::uint64_t>(id), wantRead, wantWrite,
                  &s.watched);
}

// Keeps the first moment the connection was noticed; later calls change nothing, so the time
// SO_CONNECT_TIME reports does not restart. Callers hold the table's lock.
void MarkConnected(Sock& s) {
    if (!s.connectedSeen) {
        s.connectedSeen = true;
        s.connectedAt = SteadyClock::now();
    }
}

void Post(const Sock& s, SOCKET id, long event, int error) {
    // The SOCKET travels in wParam; the event and its error share lParam, event in the low word
    // and error in the high word.
    PostMessage(s.hwnd, s.message, id,
                WSAMAKESELECTREPLY(static_cast<WORD>(event), static_cast<WORD>(error)));
}

// Waits until a blocking call can go on (or the socket was closed). Returns 0 or -error.
int WaitReady(Sock& s, bool forWrite) {
    for (;;) {
        // Checked before each slice, so a close is noticed within about 100 ms and ends the call
        // with WSAEINTR. A poll result of 0 only means that the slice ran out.
        if (s.closed) return -WSAEINTR;
        sysnet::PollItem item;
        item.fd = s.fd;
        item.wantRead = !forWrite;
        item.wantWrite = forWrite;
        // A bounded slice, so that a closesocket from another thread ends the wait.
        int n = sysnet::Poll(&item, 1, 100);
        if (n < 0) return n;
        if (n > 0) return 0;
    }
}

// A ready socket's events (under the table's lock).
void PostReadyLocked(SOCKET id, Sock* s, const sysnet::WatchEvent& item) {
    if (s->closed || !s->hwnd) return;
    if (!item.readable && !item.writable && !item.failed) return;
    if (s->connecting) {
        // A socket seen connected before it was registered (a blocking connect, or select
        // said so) made its connection: a failure found now is that connection closing,
        // which its owner must hear of, not a connect that failed.
        const bool wasConnected = s->connectedSeen;
        // Reading the pending error clears it, so it is fetched once and kept for both posts
        // below.
        int error = sysnet::PendingError(s->fd);
        if (!error && sysnet::PeerName(s->fd, nullptr, nullptr) < 0)
            error = wasConnected ? WSAECONNRESET : WSAECONNREFUSED;
        // The attempt is over whatever its result. For a socket that was connected and then reset,
        // the owner gets FD_CONNECT with 0 first and FD_CLOSE with the error second, in the order
        // the things happened.
        s->connecting = false;
        if (s->events & FD_CONNECT) Post(*s, id, FD_CONNECT, wasConnected ? 0 : error);
        if (error && wasConnected) {
            if (s->events & FD_CLOSE) Post(*s, id, FD_CLOSE, error);
            s->closeSent = true;
        }
        // Success arms reading and writing but posts neither here. PollerRound puts the new wishes
        // into the watch set, and a later round posts FD_READ or FD_WRITE.
        if (!error) {
            MarkConnected(*s);
            s->readArmed = true;
            s->writeArmed = (s->events & FD_WRITE) != 0;
        }
        return;
    }
    if (s->listening) {
        if (s->acceptArmed && (s->events & FD_ACCEPT)) Post(*s, id, FD_ACCEPT, 0);
        // One FD_ACCEPT is posted until accept is called and arms it again, however many
        // connections are queued.
        s->acceptArmed = false;
        return;
    }
    // A failed socket is probed like a readable one, since the receive is what brings out its
    // error.
    if (s->readArmed && !s->closeSent && (item.readable || item.failed)) {
        char probe;
        // Peeking takes nothing from the stream, yet tells data, end and error apart. With 10
        // bytes queued before the peer's close, the owner gets FD_READ first; only when recv has
        // emptied the queue does the probe return 0 and FD_CLOSE follow.
        int n = sysnet::Recv(s->fd, &probe, 1, MSG_PEEK);
        if (n > 0) {
            if (s->events & FD_READ) Post(*s, id, FD_READ, 0);
            s->readArmed = false;  // until the next recv
        } else if (n == 0 || n != -WSAEWOULDBLOCK) {
            // An orderly end is posted with error 0, a broken connection with its code. A
            // would-block result comes to neither branch and leaves reading armed.
            if (s->events & FD_CLOSE) Post(*s, id, FD_CLOSE, n == 0 ? 0 : -n);
            s->closeSent = true;
            s->readArmed = false;
        }
    }
    if (s->writeArmed && (item.writable || item.failed)) {
        if (s->events & FD_WRITE) Post(*s, id, FD_WRITE, 0);
        s->writeArmed = false;  // until a send fails with WSAEWOULDBLOCK
    }
}

// One round of the poller: waits for sockets of the watch set and posts their events.
void PollerRound() {
    Table& t = T();
    sysnet::WatchEvent ready[256];
    // Waits without a time limit and without the table's lock; holding it here would stop the
    // other socket calls until something became ready.
    const int n = sysnet::WaitWatched(t.watchSet, ready, 256, -1);
    if (n <= 0) return;
    std::lock_guard lock(t.lock);
    for (int i = 0; i < n; ++i) {
        const SOCKET id = static_cast<SOCKET>(ready[i].key);
        auto it = t.sockets.find(id);
        if (it == t.sockets.end()) continue;  // closed meanwhile
        Sock* s = it->second.get();
        PostReadyLocked(id, s, ready[i]);
        // The flags were just changed by the posting, so the watch set must follow; otherwise a
        // socket could keep waking the poller for an event already posted.
        WatchLocked(id, *s);
    }
}

void StartPollerLocked() {
    Table& t = T();
    if (t.pollerStarted) return;
    // Must be stored before the thread starts, because PollerRound reads it without the lock. If
    // it cannot be made, pollerStarted stays false and the next WSAAsyncSelect tries again.
    t.watchSet = sysnet::WatchSet();
    if (t.watchSet < 0) return;
    t.pollerStarted = true;
    std::thread([] {
        for (;;)
            PollerRound();
    }).detach();
}

}  // namespace

int WSA_FDIsSet(SOCKET s, WSA_fd_set* set) {
    if (!set) return 0;
    // Bounded by FD_SETSIZE as well, so a count larger than the array does not lead the search
    // past its end.
    for (UINT i = 0; i < set->fd_count && i < FD_SETSIZE; ++i) {
        if (set->fd_array[i] == s) return 1;
    }
    return 0;
}

void WSA_FDSet(SOCKET s, WSA_fd_set* set) {
    // A socket already in the set and a full set are both passed over silently.
    if (!set || WSA_FDIsSet(s, set) || set->fd_count >= FD_SETSIZE) return;
    set->fd_array[set->fd_count++] = s;
}

void WSA_FDClr(SOCKET s, WSA_fd_set* set) {
    if (!set) return;
    for (UINT i = 0; i < set->fd_count && i < FD_SETSIZE; ++i) {
        if (set->fd_array[i] == s) {
            // Closes the gap and keeps the order: removing index 1 of 4 entries moves 4 - 1 - 1 =
            // 2 of them down.
            std::memmove(&set->fd_array[i], &set->fd_array[i + 1],
                         (set->fd_count - i - 1) * sizeof(SOCKET));
            --set->fd_count;
            return;
        }
    }
}

// Copies the three sets into one list of entries, empties the sets, then polls in slices and puts
// back the sockets that are ready. The first argument is ignored. Returns the number of entries
// ready, so a socket ready in two sets counts twice.
int WSA_select(int, WSA_fd_set* readfds, WSA_fd_set* writefds, WSA_fd_set* exceptfds,
               const timeval* timeout) {
    struct Entry {
        SOCKET id;
        std::shared_ptr<Sock> sock;
        int set;  // 0 read, 1 write, 2 except
    };
    std::vector<Entry> entries;
    WSA_fd_set* sets[3] = {readfds, writefds, exceptfds};
    for (int k = 0; k < 3; ++k) {
        if (!sets[k]) continue;
        for (UINT i = 0; i < sets[k]->fd_count && i < FD_SETSIZE; ++i) {
            auto s = Find(sets[k]->fd_array[i]);
            // An unknown socket ends the call here, while the caller's sets are still untouched.
            if (!s) return SOCKET_ERROR;
            entries.push_back({sets[k]->fd_array[i], s, k});
        }
    }
    if (entries.empty()) return Failed(WSAEINVAL);
    int timeoutMs = -1;
    if (timeout) {
        // Microseconds are cut to whole milliseconds: 1 s and 500999 us give 1500 ms, and 0 s with
        // 999 us gives 0, a single look without waiting.
        long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + timeout->tv_usec / 1000;
        timeoutMs = static_cast<int>(std::clamp<long long>(ms, 0, 0x7FFFFFFF));
    }
    // With no timeout this is simply now, but the deadline is consulted only when timeoutMs is not
    // negative.
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (int k = 0; k < 3; ++k) {
        // Safe for the list because the entries were copied out above. From here the sets hold
        // only what is ready, so a timeout leaves them empty.
        if (sets[k]) sets[k]->fd_count = 0;
    }
    for (;;) {
        std::vector<sysnet::PollItem> items(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            items[i].fd = entries[i].sock->fd;
            items[i].wantRead = entries[i].set == 0;
            // The except set waits for writability too, as that is how a finished connect attempt
            // shows itself.
            items[i].wantWrite = entries[i].set != 0;
        }
        int slice = 100;
        if (timeoutMs >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now())
                    .count();
            // A timeout of 250 ms is waited in slices of about 100, 100 and 50 ms.
            slice = static_cast<int>(std::clamp<long long>(left, 0, 100));
        }
        int n = sysnet::Poll(items.data(), items.size(), slice);
        if (n < 0) return Failed(-n);
        int ready = 0;
        // A socket's pending error is read once per round (reading it clears it).
        std::unordered_map<const Sock*, int> pendingOf;
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            const sysnet::PollItem& item = items[i];
            bool connected = sysnet::PeerName(e.sock->fd, nullptr, nullptr) == 0;
            int pending = 0;
            if ((item.failed || item.writable) && e.set != 0) {
                // A socket may be in both the write and the except set. The second entry takes the
                // stored value; a second read would give 0 and hide the failed connect from it.
                auto [it, fresh] = pendingOf.try_emplace(e.sock.get(), 0);
                // On a connected socket the error is left unread, for the call that next uses the
                // socket.
                if (fresh) it->second = connected ? 0 : sysnet::PendingError(e.sock->fd);
                pending = it->second;
            }
            bool hit = false;
            if (e.set == 0) {
                // A failure makes a connected or listening socket readable, so that its owner
                // calls recv or accept and learns of it. A failed connect belongs to the except
                // set instead.
                hit = item.readable || (item.failed && (connected || e.sock->listening));
            } else if (e.set == 1) {
                hit = item.writable && connected && !pending;
                if (hit) {
                    std::lock_guard lock(T().lock);
                    MarkConnected(*e.sock);
                }
            } else {
                // The second half catches a failed connect whose pending error has already been
                // taken by someone else.
                hit = pending != 0 || (e.sock->connecting && item.failed && !connected);
            }
            if (hit) {
                WSA_FDSet(e.id, sets[e.set]);
                ++ready;
            }
        }
        if (ready > 0) return ready;
        // Tested after the poll, so even a zero timeout looks at the sockets once.
        if (timeoutMs >= 0 && SteadyClock::now() >= deadline) return 0;
    }
}

int WSAStartup(WORD versionRequested, LPWSADATA data) {
    // Errors are returned directly here, not through the last error.
    if (!data) return WSAEFAULT;
    if (LOBYTE(versionRequested) < 1) return WSAVERNOTSUPPORTED;
    std::memset(data, 0, sizeof *data);
    // A request for 1.1 gets 1.1 back, while 2.0 gets 2.2.
    data->wVersion = LOBYTE(versionRequested) >= 2 ? MAKEWORD(2, 2) : versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "Tavo Sockets 2.2");
    std::strcpy(data->szSystemStatus, "Running");
    data->iMaxSockets = 0xFFFF;
    std::lock_guard lock(T().lock);
    // Calls are counted, and each successful one needs its own WSACleanup.
    ++T().startups;
    return 0;
}

int WSACleanup() {
    std::lock_guard lock(T().lock);
    if (T().startups <= 0) return Failed(WSANOTINITIALISED);
    // Sockets stay in the table when the count reaches 0, but Find refuses them with
    // WSANOTINITIALISED until WSAStartup is called again.
    --T().startups;
    return 0;
}

int WSAGetLastError() {
    // Winsock errors share the thread's ordinary last-error value, so another call that sets it
    // replaces them.
    return static_cast<int>(GetLastError());
}

void WSASetLastError(int error) {
    SetLastError(static_cast<DWORD>(error));
}

SOCKET socket(int af, int type, int protocol) {
    {
        std::lock_guard lock(T().lock);
        if (T().startups <= 0) {
            SetLastError(WSANOTINITIALISED);
            return INVALID_SOCKET;
        }
    }
    if (af != AF_INET) {
        SetLastError(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    int fd = sysnet::Socket(af, type, protocol);
    if (fd < 0) {
        SetLastError(static_cast<DWORD>(-fd));
        return INVALID_SOCKET;
    }
    auto s = std::make_shared<Sock>();
    // From here the Sock owns the descriptor and closes it if a later step throws.
    s->fd = fd;
    std::lock_guard lock(T().lock);
    SOCKET id = T().next++;
    T().sockets.emplace(id, std::move(s));
    return id;
}

int closesocket(SOCKET id) {
    std::shared_ptr<Sock> s;
    {
        Table& t = T();
        std::lock_guard lock(t.lock);
        if (t.startups <= 0) return Failed(WSANOTINITIALISED);
        auto it = t.sockets.find(id);
        if (it == t.sockets.end()) return Failed(WSAENOTSOCK);
        // Moved out to the variable declared outside the block, so that a last reference is
        // dropped, and the descriptor closed, after the lock is released.
        s = std::move(it->second);
        t.sockets.erase(it);
        // Set before WatchLocked, which reads it to decide that nothing is wanted any more. It
        // also ends a WaitReady on another thread.
        s->closed = true;
        WatchLocked(id, *s);  // leaves the watch set
    }
    // The descriptor closes when the last user lets go (a blocked call on another thread).
    return 0;
}

int bind(SOCKET id, const sockaddr* name, int nameLength) {
    auto s = Find(id);
    if (!s) return SOCKET_ERROR;
    int r = sysnet::Bind(s->fd, name, nameLength);
    return r < 0 ? Failed(-r) : 0;
}

int listen(SOCKET id, int backlog) {
    auto s = Find(id);
    if (!s) return SOCKET_ERROR;
    // A backlog of 0 or less becomes 1, and SOMAXCONN becomes 4096.
    int r = sysnet::Listen(s->fd, std::clamp(backlog, 1, 4096));
    if (r < 0) return Failed(-r);
    {
        std::lock_guard lock(T().lock);
        s->listening = true;
        s->acceptArmed = true;
        WatchLocked(id, *s);
    }
    return 0;
}

SOCKET accept(SOCKET id, sockaddr* address, int* addressLength) {
    auto s = Find(id);
    if (!s) return INVALID_SOCKET;
    int fd;
    for (;;) {
        fd = sysnet::Accept(s->fd, address, addressLength);
        if (fd >= 0 || fd != -WSAEWOULDBLOCK || s->nonBlocking) break;
        int w = WaitReady(*s, false);
        if (w < 0) {
            fd = w;
            break;
        }
    }
    auto client = std::make_shared<Sock>();
    SOCKET clientId = INVALID_SOCKET;
    {
        std::lock_guard lock(T().lock);
        // Armed again whether or not a connection was taken, so connections still queued or yet to
        // come cause a new FD_ACCEPT.
        s->acceptArmed = true;
        WatchLocked(id, *s);
        if (fd >= 0) {
            client->fd = fd;
            MarkConnected(*client);
            // An accepted socket inherits the listener's window, message and events, and becomes
            // non-blocking with them. Its owner can therefore get FD_READ without calling
            // WSAAsyncSelect for it.
            if (s->hwnd) {
                client->nonBlocking = true;
                client->hwnd = s->hwnd;
                client->message = s->message;
                client->events = s->events;
                client->readArmed = true;
                client->writeArmed = (s->events & FD_WRITE) != 0;
            }
            clientId = T().next++;
            T().sockets.emplace(clientId, client);
            WatchLocked(clientId, *client);
        }
    }
    if (fd < 0) {
        SetLastError(static_cast<DWORD>(-fd));
        return INVALID_SOCKET;
    }
    return clientId;
}

int connect(SOCKET id, const sockaddr* name, int nameLength) {
    auto s = Find(id);
    if (!s) return SOCKET_ERROR;
    int r = sysnet::Connect(s->fd, name, nameLength);
    // The codes excluded here say that this call was out of place or malformed, not how a connect
    // ended, so they go straight back to the caller.
    if (r < 0 && r != -WSAEWOULDBLOCK && s->hwnd && r != -WSAEISCONN && r != -WSAEALREADY &&
        r != -WSAEFAULT) {
        // A registered socket learns the outcome from FD_CONNECT, also when it is known now.
        std::lock_guard lock(T().lock);
        if (s->events & FD_CONNECT) Post(*s, id, FD_CONNECT, -r);
        // The caller sees the same course as for a connect still under way: WSAEWOULDBLOCK now,
        // the real error in the message.
        return Failed(WSAEWOULDBLOCK);
    }
    if (r == -WSAEWOULDBLOCK) {
        if (s->nonBlocking) {
            {
                std::lock_guard lock(T().lock);
                s->connecting = true;
                WatchLocked(id, *s);
            }
            return Failed(WSAEWOULDBLOCK);
        }
        int w = WaitReady(*s, true);
        // Writability alone does not mean success; the pending error decides, and 0 stands for
        // connected.
        r = w < 0 ? w : -sysnet::PendingError(s->fd);
    }
    if (r < 0) return Failed(-r);
    std::lock_guard lock(T().lock);
    // Comes before the poller can see the socket as connecting: connectedSeen is what makes
    // PostReadyLocked report a later reset as FD_CLOSE and not as a failed connect.
    MarkConnected(*s);
    if (s->hwnd) s->connecting = true;  // the poller posts FD_CONNECT and FD_WRITE
    WatchLocked(id, *s);
    return 0;
}

int send(SOCKET id, const char* buffer, int length, int flags) {
    auto s = Find(id);
    if (!s) return SOCKET_ERROR;
    if (length < 0 || (length > 0 && !buffer)) return Failed(WSAEFAULT);
    int total = 0;
    for (;;) {
        int n = sysnet::Send(s->fd, buffer + total, length - total, flags);
        if (n >= 0) {
            total += n;
            // A non-blocking send may return a part, while a blocking one goes on until all is
            // taken: of 10000 bytes with 4000 accepted, it sends the other 6000 from buffer +
            // 4000.
            if (s->nonBlocking || total == length) return total;
            continue;
        }
        if (n == -WSAEWOULDBLOCK) {
            if (s->nonBlocking) {
                if (total > 0) return total;
                {
                    std::lock_guard lock(T().lock);
                    // Asks for one FD_WRITE when there is room again; without it the owner would
                    // not be told to retry.
                    s->writeArmed = true;
                    WatchLocked(id, *s);
                }
                return Failed(WSAEWOULDBLOCK);
            }
            int w = WaitReady(*s, true);
            if (w == 0) continue;
            n = w;
        }
        // Bytes already taken outweigh the error: a failure after 4000 bytes returns 4000, since
        // the caller must not send those again.
        return total > 0 ? total : Failed(-n);
    }
}

int recv(SOCKET id, char* buffer, int length, int flags) {
    auto s = Find(id);
    if (!s) return SOCKET_ERROR;
    if (length < 0 || (length > 0 && !buffer)) return Failed(WSAEFAULT);
    int n;
    for (;;) {
        n = sysnet::Recv(s->fd, buffer, length, flags);
        if (n != -WSAEWOULDBLOCK || s->nonBlocking) break;
        int w = WaitReady(*s, false);
        if (w < 0) {
            n = w;
            break;
        }
    }
    if (s->hwnd) {
        {
            std::lock_guard lock(T().lock);
            // Any recv arms reading again, even one that took only part: with 5000 bytes queued
            // and 1000 read, the poller posts another FD_READ for the remaining 4000. A socket not
            // yet seen connected stays unarmed.
            s->readArmed = s->connectedSeen;
            WatchLocked(id, *s);
        }
    }
    return n < 0 ? Failed(-n) : n;
}

int shutdown(SOCKET id, int how) {
    auto s = Find(id);
    if (!s) return SOCKET_ERROR;
    int r = sysnet::Shutdown(s->fd, how);
    return r < 0 ? Failed(-r) : 0;
}

int ioctlsocket(SOCKET id, long command, u_long* argument) {
    auto s = Find(id);
    if (!s) return SOCKET_ERROR;
    if (!argument) return Failed(WSAEFAULT);
    if (command == FIONBIO) {
        std::lock_guard lock(T().lock);
        // Registration must be ended first, by WSAAsyncSelect with no events, which clears hwnd.
        if (*argument == 0 && s->hwnd) return Failed(WSAEINVAL);  // still registered
        // The calls in this table consult this flag to choose between returning WSAEWOULDBLOCK and
        // waiting in WaitReady.
        s->nonBlocking = *argument != 0;
        return 0;
    }
    if (command == FIONREAD) {
        int n = sysnet::Available(s->fd);
        if (n < 0) return Failed(-n);
        *argument = static_cast<u_long>(n);
        return 0;
    }
    return Failed(WSAEINVAL);
}

int setsockopt(SOCKET id, int level, int name, const char* value, int length) {
    auto s = Find(id);
    if (!s) return SOCKET_ERROR;
    int r = sysnet::SetOption(s->fd, level, name, value, length);
    return r < 0 ? Failed(-r) : 0;
}

int getsockopt(SOCKET id, int level, int name, char* value, int* length) {
    auto s = Find(id);
    if (!s) return SOCKET_ERROR;
    if (level == SOL_SOCKET && name == SO_CONNECT_TIME) {
        if (!value || !length || *length < 4) return Failed(WSAEFAULT);
        // The value reported for a socket that is not connected.
        DWORD seconds = 0xFFFFFFFFu;
        if (sysnet::PeerName(s->fd, nullptr, nullptr) == 0) {
            std::lock_guard lock(T().lock);
            // A connection first noticed here starts its clock now and reports 0 seconds.
            MarkConnected(*s);
            seconds = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::seconds>(
                                             SteadyClock::now() - s->connectedAt)
                                             .count());
        }
        std::memcpy(value, &seconds, 4);
        *length = 4;
        return 0;
    }
    int r = sysnet::GetOption(s->fd, level, name, value, length);
    return r < 0 ? Failed(-r) : 0;
}

int getsockname(SOCKET id, sockaddr* name, int* nameLength) {
    auto s = Find(id);
    if (!s) return SOCKET_ERROR;
    int r = sysnet::SockName(s->fd, name, nameLength);
    return r < 0 ? Failed(-r) : 0;
}

int getpeername(SOCKET id, sockaddr* name, int* nameLength) {
    auto s = Find(id);
    if (!s) return SOCKET_ERROR;
    if (!name || !nameLength) return Failed(WSAEFAULT);
    int r = sysnet::PeerName(s->fd, name, nameLength);
    return r < 0 ? Failed(-r) : 0;
}

hostent* gethostbyname(const char* name) {
    struct Storage {
        hostent entry;
        char name[256];
        char* aliases[1];
        // Eight addresses and the null that ends the list.
        char* list[9];
        std::uint32_t addresses[8];
    };
    // The result lives in storage of the calling thread, and the next lookup on that thread
    // overwrites it.
    thread_local Storage storage;
    {
        std::lock_guard lock(T().lock);
        if (T().startups <= 0) {
            SetLastError(WSANOTINITIALISED);
            return nullptr;
        }
    }
    int n = sysnet::Resolve(name, storage.addresses, 8, storage.name, sizeof storage.name);
    if (n <= 0) {
        SetLastError(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    storage.aliases[0] = nullptr;
    for (int i = 0; i < n; ++i)
        storage.list[i] = reinterpret_cast<char*>(&storage.addresses[i]);
    storage.list[n] = nullptr;
    storage.entry = {storage.name, storage.aliases, AF_INET, 4, storage.list};
    return &storage.entry;
}

ULONG inet_addr(const char* text) {
    return sysnet::ParseAddress(text);
}

char* inet_ntoa(in_addr address) {
    thread_local char text[16];
    sysnet::FormatAddress(address.S_un.S_addr, text, sizeof text);
    return text;
}

USHORT htons(USHORT v) {
    // The shift works on int and the cast drops the surplus: 0x1234 gives 0x123412, cut to 0x3412.
    // Swapping twice restores the value, so ntohs can use the same function.
    return static_cast<USHORT>((v << 8) | (v >> 8));
}

USHORT ntohs(USHORT v) {
    return htons(v);
}

ULONG htonl(ULONG v) {
    // Swaps without a test, which fits a little-endian host: 0x01020304 becomes 0x04030201.
    return __builtin_bswap32(v);
}

ULONG ntohl(ULONG v) {
    return htonl(v);
}

int WSAAsyncSelect(SOCKET id, HWND hwnd, UINT message, long events) {
    auto s = Find(id);
    if (!s) return SOCKET_ERROR;
    // With no events the call ends the registration, so the window is not checked.
    if (events && !IsWindow(hwnd)) return Failed(WSAEINVAL);
    {
        Table& t = T();
        std::lock_guard lock(t.lock);
        StartPollerLocked();
        // Stays set when a registration is ended; ioctlsocket can then make the socket blocking
        // again.
        s->nonBlocking = true;
        s->hwnd = events ? hwnd : nullptr;
        s->message = message;
        s->events = events;
        // Registering anew arms afresh, so what is ready at this moment is posted even if an
        // earlier registration was already told. A connect under way arms neither reading nor
        // writing; its outcome does that in PostReadyLocked.
        s->acceptArmed = s->listening;
        s->closeSent = false;
        // A connection reset before this call has no peer name any more; it was connected all
        // the same, and reading is what tells its owner that it closed.
        bool connected =
            !s->connecting && (s->connectedSeen || sysnet::PeerName(s->fd, nullptr, nullptr) == 0);
        s->readArmed = connected;
        s->writeArmed = connected && (events & FD_WRITE) != 0;
        if (connected) MarkConnected(*s);
        WatchLocked(id, *s);
    }
    return 0;
}
