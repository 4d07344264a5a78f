// The asynchronous socket object and the per-thread socket window.
#include "platform/win/asyncsocket.h"

#include "platform/win/sync.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// WSAAsyncSelect posts this message with the SOCKET in wParam and the event and its error code
// packed in lParam.
constexpr UINT WM_SOCKET_NOTIFY = 0x0373;
constexpr char kWindowClass[] = "Tavo Async Socket Window";

// The objects of the sockets, each served by the socket window of one thread. Process-wide,
// so that an object closed or destroyed on another thread is forgotten everywhere.
struct Registration {
    // Not owned: the destructor, Close and Detach take the entry out, so no message reaches an
    // object that is gone.
    CAsyncSocket* object;
    DWORD threadId;
};
// Guards the map behind Objects(), whose callers hold it while they use the reference. It is not
// recursive, so no handler may be called under it.
std::mutex g_lock;
std::unordered_map<SOCKET, Registration>& Objects() {
    // Allocated once and not destroyed, so sockets closed by static destructors at exit still find
    // a live map.
    static auto* objects = new std::unordered_map<SOCKET, Registration>;
    return *objects;
}

// A window belongs to the thread that made it, and its messages arrive in that thread's queue,
// hence one per thread.
thread_local HWND t_window = nullptr;

CAsyncSocket* Lookup(SOCKET s) {
    std::lock_guard lock(g_lock);
    auto it = Objects().find(s);
    // The thread check drops a message still queued here for a socket that has since been
    // registered on another thread.
    if (it == Objects().end() || it->second.threadId != GetCurrentThreadId()) return nullptr;
    return it->second.object;
}

LRESULT CALLBACK SocketWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The calling thread's socket window, made on first use.
HWND SocketWindow() {
    // IsWindow also covers a window destroyed in the meantime: the next call then makes a new one.
    if (IsWindow(t_window)) return t_window;
    // The window class is shared by the process, so the static initializer registers it once,
    // whichever thread comes first. The result is not tested, since a failed registration shows up
    // as a null window from CreateWindowEx below.
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = SocketWindowProc;
        wc.lpszClassName = kWindowClass;
        return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    t_window =
        CreateWindowEx(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    return t_window;
}

}  // namespace

// Calls the handlers of the socket objects (a friend of the class).
struct AsyncSocketDispatch {
    static void Notify(SOCKET s, LPARAM lParam) {
        // Lookup has released g_lock by the time it returns, so a handler may call Close, Detach
        // or Accept, which take the lock again. Nothing below touches the object after its
        // handler, so a handler may also delete it.
        CAsyncSocket* socket = Lookup(s);
        if (!socket) return;  // closed or detached meanwhile
        int error = WSAGETSELECTERROR(lParam);
        switch (WSAGETSELECTEVENT(lParam)) {
            case FD_READ: {
                // As MFC does: no OnReceive for a read event with nothing left to read.
                u_long available = 0;
                // A failed query becomes the error passed to OnReceive, so the failure is still
                // reported although available stayed 0.
                if (!socket->IOCtl(FIONREAD, &available)) error = WSAGetLastError();
                if (available != 0 || error != 0) socket->OnReceive(error);
                break;
            }
            case FD_WRITE:
                socket->OnSend(error);
                break;
            case FD_OOB:
                socket->OnOutOfBandData(error);
                break;
            case FD_ACCEPT:
                socket->OnAccept(error);
                break;
            case FD_CONNECT:
                socket->OnConnect(error);
                break;
            case FD_CLOSE:
                socket->OnClose(error);
                break;
            default:
                break;
        }
    }
    // Ties the object to the socket and to the calling thread. Without a window it returns false
    // and changes nothing, and the SOCKET stays the caller's to close. Callers register before
    // asking for events, so that the first message already finds its object.
    static bool Register(CAsyncSocket& socket, SOCKET s) {
        if (!SocketWindow()) return false;
        socket.m_hSocket = s;
        socket.m_threadId = GetCurrentThreadId();
        std::lock_guard lock(g_lock);
        Objects()[s] = {&socket, socket.m_threadId};
        return true;
    }
    static void Unregister(CAsyncSocket& socket) {
        std::lock_guard lock(g_lock);
        auto it = Objects().find(socket.m_hSocket);
        // The entry goes only if it still names this object: when the same SOCKET has been
        // attached to another object since, that registration stays.
        if (it != Objects().end() && it->second.object == &socket) Objects().erase(it);
    }
};

namespace {

LRESULT CALLBACK SocketWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SOCKET_NOTIFY) {
        AsyncSocketDispatch::Notify(static_cast<SOCKET>(wParam), lParam);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

CAsyncSocket::CAsyncSocket() : m_hSocket(INVALID_SOCKET) {}

CAsyncSocket::~CAsyncSocket() {
    // No derived override of Close runs here, because the derived part is already destroyed.
    if (m_hSocket != INVALID_SOCKET) CAsyncSocket::Close();
}

// Each step undoes the earlier ones on failure, so after FALSE the object holds no socket and can
// be used for another Create. An object that already has a socket is refused with WSAEINVAL and
// keeps it.
BOOL CAsyncSocket::Create(UINT socketPort, int socketType, long events, LPCSTR socketAddress) {
    if (m_hSocket != INVALID_SOCKET) {
        WSASetLastError(WSAEINVAL);
        return FALSE;
    }
    SOCKET s = socket(AF_INET, socketType, 0);
    if (s == INVALID_SOCKET) return FALSE;
    if (!AsyncSocketDispatch::Register(*this, s)) {
        closesocket(s);
        m_hSocket = INVALID_SOCKET;
        WSASetLastError(WSAENOBUFS);
        return FALSE;
    }
    // With events 0 AsyncSelect is skipped: the socket stays blocking and sends no messages.
    if ((events && !AsyncSelect(events)) || !Bind(socketPort, socketAddress)) {
        // Saved first because closing the socket may overwrite the thread's last error, which the
        // caller reads to learn why Create failed.
        int error = WSAGetLastError();
        Close();
        WSASetLastError(error);
        return FALSE;
    }
    return TRUE;
}

// When registration fails, the socket is left open and still belongs to the caller. When only
// AsyncSelect fails, the object keeps the socket despite the FALSE.
BOOL CAsyncSocket::Attach(SOCKET s, long events) {
    if (s == INVALID_SOCKET) {
        WSASetLastError(WSAENOTSOCK);
        return FALSE;
    }
    if (!AsyncSocketDispatch::Register(*this, s)) {
        m_hSocket = INVALID_SOCKET;
        WSASetLastError(WSAENOBUFS);
        return FALSE;
    }
    return events ? AsyncSelect(events) : TRUE;
}

// The caller owns the returned SOCKET. Unregister looks the entry up by m_hSocket, so it must run
// before the member is reset.
SOCKET CAsyncSocket::Detach() {
    SOCKET s = m_hSocket;
    if (s != INVALID_SOCKET) AsyncSocketDispatch::Unregister(*this);
    m_hSocket = INVALID_SOCKET;
    return s;
}

// Each call replaces the socket's earlier event set and makes the socket nonblocking. Call it on
// the thread that registered the object: messages sent to another thread's window find no object
// in Lookup.
BOOL CAsyncSocket::AsyncSelect(long events) {
    HWND window = SocketWindow();
    return WSAAsyncSelect(m_hSocket, window, WM_SOCKET_NOTIFY, events) != SOCKET_ERROR;
}

BOOL CAsyncSocket::Bind(UINT socketPort, LPCSTR socketAddress) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<USHORT>(socketPort));
    a.sin_addr.s_addr = INADDR_ANY;
    // A null or empty address keeps INADDR_ANY, which binds to all local interfaces. Only dotted
    // addresses are accepted here; unlike Connect, no name is looked up.
    if (socketAddress && *socketAddress) {
        a.sin_addr.s_addr = inet_addr(socketAddress);
        if (a.sin_addr.s_addr == INADDR_NONE) {
            WSASetLastError(WSAEINVAL);
            return FALSE;
        }
    }
    return bind(m_hSocket, reinterpret_cast<const sockaddr*>(&a), sizeof a) != SOCKET_ERROR;
}

BOOL CAsyncSocket::Connect(LPCSTR hostAddress, UINT hostPort) {
    if (!hostAddress) {
        WSASetLastError(WSAEINVAL);
        return FALSE;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<USHORT>(hostPort));
    a.sin_addr.s_addr = inet_addr(hostAddress);
    // INADDR_NONE means the text is no dotted address, so it is tried as a host name. That lookup
    // blocks the calling thread, even for a nonblocking socket.
    if (a.sin_addr.s_addr == INADDR_NONE) {
        hostent* h = gethostbyname(hostAddress);
        // h_addr is the first entry of the address list and is null when the list is empty.
        if (!h || !h->h_addr) {
            WSASetLastError(WSAEINVAL);
            return FALSE;
        }
        // Copied at once, since the hostent belongs to Winsock and a later lookup may overwrite
        // it. gethostbyname gives IPv4 addresses, hence four bytes.
        std::memcpy(&a.sin_addr.s_addr, h->h_addr, 4);
    }
    // The qualified name skips virtual dispatch, so a derived override of the other overload is
    // not run.
    return CAsyncSocket::Connect(reinterpret_cast<const SOCKADDR*>(&a), sizeof a);
}

BOOL CAsyncSocket::Connect(const SOCKADDR* address, int addressLength) {
    return connect(m_hSocket, address, addressLength) != SOCKET_ERROR;
}

int CAsyncSocket::Receive(void* buffer, int length, int flags) {
    return recv(m_hSocket, static_cast<char*>(buffer), length, flags);
}

int CAsyncSocket::Send(const void* buffer, int length, int flags) {
    return send(m_hSocket, static_cast<const char*>(buffer), length, flags);
}

void CAsyncSocket::Close() {
    if (m_hSocket == INVALID_SOCKET) return;
    // The entry goes before the handle is closed, because the system may give the same SOCKET
    // value to a new socket right after closesocket.
    AsyncSocketDispatch::Unregister(*this);
    closesocket(m_hSocket);
    m_hSocket = INVALID_SOCKET;
}

BOOL CAsyncSocket::Listen(int backlog) {
    return listen(m_hSocket, backlog) != SOCKET_ERROR;
}

// The target object must be empty, or the call fails with WSAEINVAL before a connection is taken
// from the queue. Call it on the listening socket's thread: the inherited registration posts to
// that thread's window, and Register records the calling thread. Messages arriving before Register
// wait in the queue until the thread dispatches again.
BOOL CAsyncSocket::Accept(CAsyncSocket& connected, SOCKADDR* address, int* addressLength) {
    if (connected.m_hSocket != INVALID_SOCKET) {
        WSASetLastError(WSAEINVAL);
        return FALSE;
    }
    SOCKET s = accept(m_hSocket, address, addressLength);
    if (s == INVALID_SOCKET) return FALSE;
    // The new socket carries this one's registration; its events go to the new object.
    if (!AsyncSocketDispatch::Register(connected, s)) {
        closesocket(s);
        connected.m_hSocket = INVALID_SOCKET;
        WSASetLastError(WSAENOBUFS);
        return FALSE;
    }
    return TRUE;
}

BOOL CAsyncSocket::ShutDown(int how) {
    return shutdown(m_hSocket, how) != SOCKET_ERROR;
}

BOOL CAsyncSocket::IOCtl(long command, u_long* argument) {
    return ioctlsocket(m_hSocket, command, argument) != SOCKET_ERROR;
}

BOOL CAsyncSocket::GetPeerName(SOCKADDR* address, int* addressLength) {
    return getpeername(m_hSocket, address, addressLength) != SOCKET_ERROR;
}

BOOL CAsyncSocket::GetSockName(SOCKADDR* address, int* addressLength) {
    return getsockname(m_hSocket, address, addressLength) != SOCKET_ERROR;
}

BOOL CAsyncSocket::SetSockOpt(int option, const void* value, int length, int level) {
    return setsockopt(m_hSocket, level, option, static_cast<const char*>(value), length) !=
           SOCKET_ERROR;
}

BOOL CAsyncSocket::GetSockOpt(int option, void* value, int* length, int level) {
    return getsockopt(m_hSocket, level, option, static_cast<char*>(value), length) != SOCKET_ERROR;
}

int CAsyncSocket::GetLastError() {
    return WSAGetLastError();
}

CAsyncSocket* CAsyncSocket::FromHandle(SOCKET s) {
    return Lookup(s);
}

// The default handlers do nothing, so a derived class overrides just the events it needs.
void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnOutOfBandData(int) {}
void CAsyncSocket::OnAccept(int) {}
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnClose(int) {}

BOOL AfxSocketInit(WSADATA* data) {
    WSADATA local{};
    if (WSAStartup(MAKEWORD(2, 2), data ? data : &local) != 0) return FALSE;
    // One cleanup at exit for every successful start, as the class library pairs them.
    static std::mutex lock;
    // Held across the count and the atexit registration, so two threads starting at once register
    // one exit handler.
    std::lock_guard g(lock);
    static int starts = 0;
    if (starts++ == 0) {
        std::atexit([] {
            std::lock_guard g(lock);
            // WSAStartup counts its successful calls, and each needs its own WSACleanup: after
            // three starts the loop runs three times.
            while (starts > 0) {
                WSACleanup();
                --starts;
            }
        });
    }
    return TRUE;
}
