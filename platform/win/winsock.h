// Windows Sockets under their Winsock names, values and error numbers, over the system's
// sockets, with WSAAsyncSelect.
//
// Not part of win.h: the Winsock declarations (sockaddr, hostent, socket(), connect(), ...)
// cannot share a source file with the system's socket headers. fd_set, FD_SET and select
// take their Winsock form here (a list of SOCKETs, any value), replacing the system's
// bitmask forms that <sys/types.h> brings in.
//
// A SOCKET's value is an id, never a system descriptor: it is not given out again after it
// was closed (ids count up), so a call on a closed SOCKET fails with WSAENOTSOCK and never
// reaches another socket. Calls before WSAStartup (or after the last WSACleanup) fail with
// WSANOTINITIALISED. WSAGetLastError is the thread's GetLastError value.
//
// WSAAsyncSelect: one poller thread per process posts the registered message to the window,
// wParam = the SOCKET, lParam = WSAMAKESELECTREPLY(event, error), with the Winsock re-enabling
// rules: FD_READ once until the next recv; FD_WRITE once when the socket is connected (after
// FD_CONNECT, or at registration when already connected) and again only after a send failed
// with WSAEWOULDBLOCK; FD_ACCEPT once until the next accept; FD_CONNECT once per connect;
// FD_CLOSE once, after the data that arrived before the close has been read. A registered
// socket is non-blocking; a socket accepted from a registered one gets the same registration.
#pragma once

#include "platform/win/error.h"
#include "platform/win/types.h"
#include "platform/win/window.h"

#include <sys/select.h>  // first, so that its fd_set, select and FD_* exist before ours
#include <sys/types.h>

#if defined(_SYS_SOCKET_H) || defined(_NETINET_IN_H) || defined(_NETDB_H) || defined(_ARPA_INET_H)
#error "platform/win/winsock.h cannot share a source file with the system's socket headers"
#endif

using SOCKET = UINT_PTR;
constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
constexpr int SOCKET_ERROR = -1;

// Address families, socket types and protocols (the same values on both systems).
constexpr int AF_UNSPEC = 0;
constexpr int AF_INET = 2;
constexpr int PF_INET = AF_INET;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_IP = 0;
constexpr int IPPROTO_TCP = 6;
constexpr int IPPROTO_UDP = 17;
constexpr ULONG INADDR_ANY = 0x00000000;
constexpr ULONG INADDR_LOOPBACK = 0x7F000001;
constexpr ULONG INADDR_NONE = 0xFFFFFFFF;
constexpr int SOMAXCONN = 0x7FFFFFFF;
constexpr int MSG_OOB = 0x1;
constexpr int MSG_PEEK = 0x2;
constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

// Socket options (Winsock values).
constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_KEEPALIVE = 0x0008;
constexpr int SO_BROADCAST = 0x0020;
constexpr int SO_LINGER = 0x0080;
constexpr int SO_SNDBUF = 0x1001;
constexpr int SO_RCVBUF = 0x1002;
constexpr int SO_ERROR = 0x1007;
constexpr int SO_TYPE = 0x1008;
// Seconds the socket has been connected (DWORD), 0xFFFFFFFF when it is not connected.
constexpr int SO_CONNECT_TIME = 0x700C;
constexpr int TCP_NODELAY = 0x0001;

// ioctlsocket commands.
constexpr long FIONREAD = 0x4004667F;
constexpr long FIONBIO = static_cast<LONG>(0x8004667Eu);

// WSAAsyncSelect events.
constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;
inline constexpr WORD WSAGETSELECTEVENT(LPARAM l) {
    return LOWORD(static_cast<DWORD_PTR>(l));
}
inline constexpr WORD WSAGETSELECTERROR(LPARAM l) {
    return HIWORD(static_cast<DWORD_PTR>(l));
}
inline constexpr LPARAM WSAMAKESELECTREPLY(WORD event, WORD error) {
    return static_cast<LPARAM>(MAKELONG(event, error));
}

// Winsock error numbers.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// Addresses (the Winsock layouts, which match the system's byte for byte).
struct in_addr {
    union {
        struct {
            UCHAR s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        struct {
            USHORT s_w1, s_w2;
        } S_un_w;
        ULONG S_addr;
    } S_un;
};
#define s_addr S_un.S_addr

struct sockaddr {
    USHORT sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    SHORT sin_family;
    USHORT sin_port;
    in_addr sin_addr;
    char sin_zero[8];
};

using SOCKADDR = sockaddr;
using PSOCKADDR = sockaddr*;
using LPSOCKADDR = sockaddr*;
using SOCKADDR_IN = sockaddr_in;
using PSOCKADDR_IN = sockaddr_in*;
using LPSOCKADDR_IN = sockaddr_in*;
using IN_ADDR = in_addr;

struct hostent {
    char* h_name;
    char** h_aliases;
    SHORT h_addrtype;
    SHORT h_length;
    char** h_addr_list;
};
#define h_addr h_addr_list[0]
using HOSTENT = hostent;
using LPHOSTENT = hostent*;

struct linger {
    USHORT l_onoff;
    USHORT l_linger;
};

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    USHORT iMaxSockets;
    USHORT iMaxUdpDg;
    char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

// select's Winsock form: a list of up to FD_SETSIZE sockets.
#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#undef FD_ZERO
#define fd_set WSA_fd_set
#define select WSA_select
constexpr unsigned WSA_FD_SETSIZE = 64;
#define FD_SETSIZE WSA_FD_SETSIZE
struct WSA_fd_set {
    UINT fd_count;
    SOCKET fd_array[WSA_FD_SETSIZE];
};
int WSA_FDIsSet(SOCKET s, WSA_fd_set* set);
void WSA_FDSet(SOCKET s, WSA_fd_set* set);
void WSA_FDClr(SOCKET s, WSA_fd_set* set);
#define FD_ZERO(set) (((WSA_fd_set*)(set))->fd_count = 0)
#define FD_SET(s, set) WSA_FDSet((SOCKET)(s), (WSA_fd_set*)(set))
#define FD_CLR(s, set) WSA_FDClr((SOCKET)(s), (WSA_fd_set*)(set))
#define FD_ISSET(s, set) WSA_FDIsSet((SOCKET)(s), (WSA_fd_set*)(set))
// nfds is ignored; a null time-out waits without end. Readable: data, a pending accept or a
// closed connection; writable: a connected socket with room; except: a failed connect.
int WSA_select(int nfds, WSA_fd_set* readfds, WSA_fd_set* writefds, WSA_fd_set* exceptfds,
               const timeval* timeout);

int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
int bind(SOCKET s, const sockaddr* name, int nameLength);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* address, int* addressLength);
int connect(SOCKET s, const sockaddr* name, int nameLength);
int send(SOCKET s, const char* buffer, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
int shutdown(SOCKET s, int how);
int ioctlsocket(SOCKET s, long command, u_long* argument);
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
int getsockopt(SOCKET s, int level, int name, char* value, int* length);
int getsockname(SOCKET s, sockaddr* name, int* nameLength);
int getpeername(SOCKET s, sockaddr* name, int* nameLength);
// The result lives in storage of the calling thread until its next call.
hostent* gethostbyname(const char* name);
ULONG inet_addr(const char* text);
char* inet_ntoa(in_addr address);
USHORT htons(USHORT v);
USHORT ntohs(USHORT v);
ULONG htonl(ULONG v);
ULONG ntohl(ULONG v);

int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT message, long events);
