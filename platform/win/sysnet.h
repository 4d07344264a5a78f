// Internal to platform/win: the system's socket calls behind plain types, so that the Winsock
// sources never see the system's socket headers. Results: a value >= 0 on success, or minus a
// Winsock error number. Addresses are passed as raw bytes in the sockaddr_in layout, which
// both systems share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sysnet {

// A non-blocking, close-on-exec socket.
int Socket(int af, int type, int protocol);
void Close(int fd);
int Shutdown(int fd, int how);
int Bind(int fd, const void* address, int length);
int Listen(int fd, int backlog);
// A new non-blocking socket; *length in, out.
int Accept(int fd, void* address, int* length);
// 0, or -WSAEWOULDBLOCK while the connection is being made.
int Connect(int fd, const void* address, int length);
int Send(int fd, const void* data, int length, int flags);
int Recv(int fd, void* data, int length, int flags);
int SockName(int fd, void* address, int* length);
int PeerName(int fd, void* address, int* length);
// The pending error of a socket as a Winsock number (0: none).
int PendingError(int fd);
// Bytes that can be read without blocking.
int Available(int fd);
// Winsock level and option; value and length as Winsock passes them.
int GetOption(int fd, int level, int name, void* value, int* length);
int SetOption(int fd, int level, int name, const void* value, int length);

struct PollItem {
    int fd = -1;
    bool wantRead = false;
    bool wantWrite = false;
    bool readable = false;
    bool writable = false;
    bool failed = false;  // error or hang-up
};
// Number of ready items; timeoutMs < 0 waits without end.
int Poll(PollItem* items, std::size_t count, int timeoutMs);

// IPv4 addresses of a name (network order), at most `capacity`; the canonical name into
// `canonical`. Returns the count, or -WSAHOST_NOT_FOUND.
int Resolve(const char* name, std::uint32_t* addresses, int capacity, char* canonical,
            std::size_t canonicalSize);
// A dotted address in network order, or 0xFFFFFFFF.
std::uint32_t ParseAddress(const char* text);
void FormatAddress(std::uint32_t address, char* text, std::size_t size);

// A watch set (epoll): sockets stay in it between waits, each with what it waits for, so that
// a wait costs what is ready, not what is watched. Returns the set, or -error.
int WatchSet();
// Watches fd for reading and/or writing under key; with neither, fd leaves the set (an error or
// hang-up is reported only for a socket that waits for something). *watched: whether fd is in
// the set, kept by the caller (in and out). 0 or -error.
int Watch(int set, int fd, std::uint64_t key, bool wantRead, bool wantWrite, bool* watched);
struct WatchEvent {
    std::uint64_t key = 0;
    bool readable = false;
    bool writable = false;
    bool failed = false;  // error or hang-up
};
// Waits for sockets of the set (timeoutMs < 0: without end); the number of events written.
int WaitWatched(int set, WatchEvent* events, int capacity, int timeoutMs);

}  // namespace sysnet
