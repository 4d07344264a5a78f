/*
 * Runs the opening exchange with a SOCKS4, SOCKS4A, SOCKS5 or HTTP proxy over an asynchronous
 * socket, then hands the connection to its user as a plain byte stream. Connect or ListenViaProxy
 * connects to the proxy and stores the target and the pending operation; OnConnect sends the first
 * message, and OnReceive passes replies to the handler for the proxy type. m_pending says which
 * operation is under way and m_step which reply is awaited, so both must be reset together.
 * Success ends in OnSend or OnAccept, failure in OnProxyOperationFailed. The blocking variant
 * pumps the thread's messages until one of these outcomes or a time-out. The proxy must be set
 * before connecting.
 */
#include "net/ProxySocket.h"

#include <cstring>
#include "net/Base64.h"
#include "net/ByteBuffer.h"

namespace {

// Longest HTTP reply head taken before the proxy is deemed broken.
constexpr int kMaxHttpReply = 8192;

// The length test comes first, so a text shorter than the tail gives false instead of comparing
// from before its start.
bool EndsWith(const CString& text, const char* tail) {
    const int n = static_cast<int>(std::strlen(tail));
    return text.GetLength() >= n && std::strcmp(text.GetString() + text.GetLength() - n, tail) == 0;
}

}  // namespace

CProxySocket::CProxySocket() = default;

CProxySocket::~CProxySocket() {
    delete[] m_reply;
}

// Turns authentication off but leaves any earlier user name and password in place; they stay
// unused while m_useAuth is 0.
void CProxySocket::SetProxy(int type, const CString& host, int port) {
    m_proxyType = type;
    m_proxyHost = host;
    m_proxyPort = port;
    m_useAuth = 0;
}

void CProxySocket::SetProxy(int type, const CString& host, int port, const CString& user,
                            const CString& password) {
    // The shorter overload clears m_useAuth, so the flag has to be set after this call.
    SetProxy(type, host, port);
    m_user = user;
    m_password = password;
    m_useAuth = 1;
}

// Needed between two replies of one handshake: ReadReply counts from m_received, so a leftover
// count would make old bytes pass for the next reply.
void CProxySocket::ClearReply() {
    delete[] m_reply;
    m_reply = nullptr;
    m_replyLength = 0;
    m_received = 0;
    m_replyText.Empty();
}

// Drops all handshake state along with the socket but keeps m_error, so the reason for a failure
// can still be read after closing.
void CProxySocket::Close() {
    ClearReply();
    m_step = 0;
    m_pending = PROXYOP_NONE;
    m_tunnelOpen = FALSE;
    CAsyncSocket::Close();
}

// During the handshake the caller sees a socket that is merely not ready. Otherwise it would take
// bytes of the proxy's reply; the handshake itself reads through CAsyncSocket::Receive and so
// passes this check.
int CProxySocket::Receive(void* buffer, int length, int flags) {
    if (m_pending != PROXYOP_NONE) {
        WSASetLastError(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    return CAsyncSocket::Receive(buffer, length, flags);
}

// Refuses user data while an operation is pending, since it would land in the middle of the
// handshake. TunnelOpened calls OnSend to tell the user that writing can start.
int CProxySocket::Send(const void* buffer, int length, int flags) {
    if (m_pending != PROXYOP_NONE) {
        WSASetLastError(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    return CAsyncSocket::Send(buffer, length, flags);
}

// Connects to the proxy and keeps the given address as the target for the later request. As with a
// plain asynchronous connect, FALSE with WSAEWOULDBLOCK means that the attempt is under way.
BOOL CProxySocket::Connect(const SOCKADDR* address, int length) {
    if (m_proxyType == PROXYTYPE_NOPROXY) return CAsyncSocket::Connect(address, length);
    if (!address || length < static_cast<int>(sizeof(sockaddr_in))) {
        WSASetLastError(WSAEINVAL);
        return FALSE;
    }
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    m_error = PROXYERROR_NOERROR;
    m_tunnelOpen = FALSE;
    const BOOL ok = CAsyncSocket::Connect(m_proxyHost, static_cast<UINT>(m_proxyPort));
    if (!ok && GetLastError() != WSAEWOULDBLOCK) {
        m_error = PROXYERROR_NOCONN;
        return FALSE;
    }
    // Address and port stay in network byte order, as the SOCKS messages need them. The empty name
    // makes the request go by address.
    m_targetHost.Empty();
    m_targetAddress = in->sin_addr.s_addr;
    m_targetPort = in->sin_port;
    // Set only after the connect has started, because OnConnect begins a handshake only when an
    // operation is pending.
    m_pending = PROXYOP_CONNECT;
    return ok;
}

// Tries the host as a dotted address, then by a local lookup, which can block the thread. Only
// when both fail does the name itself go to the proxy, marked by m_targetAddress 0 together with a
// non-empty m_targetHost.
BOOL CProxySocket::Connect(const char* host, UINT port) {
    if (m_proxyType == PROXYTYPE_NOPROXY) return CAsyncSocket::Connect(host, port);
    m_error = PROXYERROR_NOERROR;
    m_tunnelOpen = FALSE;
    if (!host) host = "";
    ULONG address = inet_addr(host);
    if (address == INADDR_NONE) {
        hostent* entry = gethostbyname(host);
        if (entry && entry->h_addr_list && entry->h_addr_list[0]) {
            // The entry belongs to Winsock and may be overwritten by the next lookup, so the first
            // address is copied out at once.
            std::memcpy(&address, entry->h_addr_list[0], 4);
        }
    }
    if (address == INADDR_NONE) {
        // Unresolved here: SOCKS4 cannot carry a name, the others send it to the proxy.
        if (m_proxyType == PROXYTYPE_SOCKS4) {
            m_error = PROXYERROR_CANTRESOLVEHOST;
            WSASetLastError(WSAEINVAL);
            return FALSE;
        }
        const BOOL ok = CAsyncSocket::Connect(m_proxyHost, static_cast<UINT>(m_proxyPort));
        if (!ok && GetLastError() != WSAEWOULDBLOCK) {
            m_error = PROXYERROR_NOCONN;
            return FALSE;
        }
        m_targetHost = host;
        m_targetAddress = 0;
        m_targetPort = htons(static_cast<u_short>(port));
        m_pending = PROXYOP_CONNECT;
        return ok;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    target.sin_port = htons(static_cast<u_short>(port));
    const BOOL ok = Connect(reinterpret_cast<const SOCKADDR*>(&target), sizeof(target));
    // The overload just called emptied the name. Restoring it lets an HTTP request name the host
    // instead of its dotted address; SOCKS requests still go by the address when it is not 0.
    m_targetHost = host;
    return ok;
}

// Asks the proxy to listen on this side's behalf for a connection from address. TRUE means only
// that connecting to the proxy has begun: OnListenFinished later reports where the proxy listens,
// and OnAccept that the peer has arrived.
BOOL CProxySocket::ListenViaProxy(ULONG address) {
    m_error = PROXYERROR_NOERROR;
    m_tunnelOpen = FALSE;
    const BOOL ok = CAsyncSocket::Connect(m_proxyHost, static_cast<UINT>(m_proxyPort));
    if (!ok && GetLastError() != WSAEWOULDBLOCK) {
        m_error = PROXYERROR_NOCONN;
        return FALSE;
    }
    m_targetHost.Empty();
    m_targetAddress = address;
    m_targetPort = 0;
    m_pending = PROXYOP_BIND;
    return TRUE;
}

BOOL CProxySocket::Listen(int backlog) {
    return CAsyncSocket::Listen(backlog);
}

BOOL CProxySocket::Accept(CAsyncSocket& connected, SOCKADDR* address, int* length) {
    if (m_proxyType == PROXYTYPE_NOPROXY) return CAsyncSocket::Accept(connected, address, length);
    // Through a proxy the bound connection itself is the accepted one.
    const SOCKET s = Detach();
    // The socket moves to the connected object and this one is left without it. On this path
    // address and length are not filled in.
    if (s == INVALID_SOCKET) return FALSE;
    connected.Attach(s);
    return TRUE;
}

// A partial or would-block send counts as failure, since nothing keeps the rest for later. It
// calls the base class because this class's own Send refuses while an operation is pending.
BOOL CProxySocket::SendWhole(const void* data, int length) {
    return CAsyncSocket::Send(data, length, 0) == length;
}

void CProxySocket::Fail(int error) {
    m_error = error;
    // Close resets m_pending, so the operation is saved first for the callback. The callback runs
    // last and finds the object already closed, with m_error set.
    const int operation = m_pending;
    Close();
    OnProxyOperationFailed(operation);
}

// Ends the handshake but keeps the socket open; from here on Receive, Send and the socket events
// go straight to the base class.
void CProxySocket::Finish() {
    ClearReply();
    m_step = 0;
    m_pending = PROXYOP_NONE;
}

void CProxySocket::TunnelOpened() {
    Finish();
    // Must be set before OnSend, where the blocking variant checks it to decide whether to wake
    // its waiter.
    m_tunnelOpen = TRUE;
    OnSend(0);
}

// In step 2 of SOCKS5 the verdict on the user name and password is awaited, so a hang-up there is
// reported as a refused logon.
void CProxySocket::OnClose(int errorCode) {
    if (m_pending == PROXYOP_NONE) {
        CAsyncSocket::OnClose(errorCode);
        return;
    }
    // The proxy hung up before its reply was complete: the handshake has failed.
    Fail(m_proxyType == PROXYTYPE_SOCKS5 && m_step == 2 ? PROXYERROR_AUTHNOLOGON
                                                        : PROXYERROR_REQUESTFAILED);
}

void CProxySocket::OnConnect(int errorCode) {
    m_error = PROXYERROR_NOERROR;
    m_tunnelOpen = FALSE;
    if (errorCode != 0) {
        // The proxy could not be reached: the handshake ends here.
        if (m_pending != PROXYOP_NONE) {
            Fail(PROXYERROR_NOCONN);
        } else {
            m_step = 0;
        }
        return;
    }
    // Nothing is sent for a direct connection, and a handshake already begun is not started a
    // second time.
    if (m_pending == PROXYOP_NONE || m_step != 0) return;
    ClearReply();
    if (!SendFirstMessage()) {
        Fail(PROXYERROR_REQUESTFAILED);
        return;
    }
    m_step = 1;
}

namespace {

// A handshake message being built: bytes appended one piece at a time.
struct Message {
    CByteBuffer bytes;
    // Keeps only the low eight bits, so callers check lengths against 255 before writing them as
    // one byte.
    void Byte(int b) {
        const auto c = static_cast<unsigned char>(b);
        bytes.Append(&c, 1);
    }
    void Put(const void* data, int n) {
        if (n > 0) bytes.Append(data, static_cast<std::uint32_t>(n));
    }
    // Writes no terminating zero; where the protocol wants one, as after a SOCKS4A name, the
    // caller adds it.
    void Text(const CString& text) { Put(text.GetString(), text.GetLength()); }
};

}  // namespace

// Builds the whole message in memory and sends it in one call. For SOCKS4 and HTTP this is the
// full request; for SOCKS5 it only offers login methods, and the target follows in
// SendSocks5Request.
BOOL CProxySocket::SendFirstMessage() {
    Message m;
    // SOCKS command codes: 1 connects to the target, 2 asks the proxy to listen.
    const int command = m_pending == PROXYOP_BIND ? 2 : 1;
    switch (m_proxyType) {
        case PROXYTYPE_SOCKS4:
        case PROXYTYPE_SOCKS4A: {
            const bool byName = m_targetAddress == 0 && !m_targetHost.IsEmpty();
            if (byName && m_proxyType == PROXYTYPE_SOCKS4) return FALSE;
            const ULONG address = byName ? htonl(1) : m_targetAddress;  // 0.0.0.1: a name follows
            const auto port = static_cast<USHORT>(m_targetPort);
            m.Byte(4);
            m.Byte(command);
            m.Put(&port, 2);
            m.Put(&address, 4);
            m.Byte(0);  // empty user id
            if (byName) {
                m.Text(m_targetHost);
                m.Byte(0);
            }
            break;
        }
        case PROXYTYPE_SOCKS5:
            // Version 5, then the methods offered: user name and password (02) when there are
            // credentials, and none (00).
            m.Byte(5);
            // The second byte is the count of methods: with credentials the message is 05 02 02
            // 00, without them 05 01 00.
            if (m_useAuth) {
                m.Byte(2);
                m.Byte(2);
            } else {
                m.Byte(1);
            }
            m.Byte(0);
            break;
        case PROXYTYPE_HTTP11: {
            CString host = m_targetHost;
            if (host.IsEmpty()) {
                in_addr a{};
                a.s_addr = m_targetAddress;
                host = inet_ntoa(a);
            }
            const int port = ntohs(static_cast<u_short>(m_targetPort));
            CString text;
            text.Format("CONNECT %s:%d HTTP/1.1\r\nHost: %s:%d\r\n", host.GetString(), port,
                        host.GetString(), port);
            if (m_useAuth) {
                CString credentials = m_user;
                credentials += ":";
                credentials += m_password;
                CByteArray bytes;
                for (int i = 0; i < credentials.GetLength(); ++i) {
                    bytes.Add(static_cast<BYTE>(credentials[i]));
                }
                CString encoded;
                CBase64::Encode(bytes, encoded);
                // The line breaks of long base64 text would end the header line early.
                encoded.Remove('\r');
                encoded.Remove('\n');
                text += "Authorization: Basic ";
                text += encoded;
                text += "\r\nProxy-Authorization: Basic ";
                text += encoded;
                text += "\r\n";
            }
            // The empty line ends the request head; without it the proxy would go on waiting for
            // more headers.
            text += "\r\n";
            m.Text(text);
            break;
        }
        default:
            return FALSE;
    }
    return SendWhole(m.bytes.GetAt(0), static_cast<int>(m.bytes.GetSize()));
}

// Names the target once the login method is settled: version, command, a zero byte, address type,
// address, port. The host example.com with port 80 gives 05 01 00 03 0B, the 11 characters, then
// 00 50, 18 bytes in all.
BOOL CProxySocket::SendSocks5Request() {
    Message m;
    m.Byte(5);
    m.Byte(m_pending == PROXYOP_BIND ? 2 : 1);
    m.Byte(0);
    if (m_targetAddress != 0 || m_targetHost.IsEmpty()) {
        m.Byte(1);
        const ULONG address = m_targetAddress;
        m.Put(&address, 4);
    } else {
        // The length of a name travels in a single byte.
        if (m_targetHost.GetLength() > 255) return FALSE;
        m.Byte(3);
        m.Byte(m_targetHost.GetLength());
        m.Text(m_targetHost);
    }
    const auto port = static_cast<USHORT>(m_targetPort);
    m.Put(&port, 2);
    return SendWhole(m.bytes.GetAt(0), static_cast<int>(m.bytes.GetSize()));
}

// Collects a reply across several receive events. TRUE means at least length bytes are in m_reply;
// FALSE with *failed unset means wait for the next event and call again with the same length. It
// never reads past length, so bytes that follow the reply stay in the socket for the tunnel's
// user.
BOOL CProxySocket::ReadReply(int length, BOOL* failed) {
    *failed = FALSE;
    if (length > m_replyLength) {
        // The reply buffer always fits the length the reply turned out to have.
        auto* bigger = new unsigned char[length];
        // A longer length may be asked for once the start of a reply is known, so the bytes
        // already read are carried over: growing from 5 to 10 leaves five to read.
        if (m_received > 0) std::memcpy(bigger, m_reply, static_cast<std::size_t>(m_received));
        delete[] m_reply;
        m_reply = bigger;
        m_replyLength = length;
    }
    while (m_received < length) {
        const int n = CAsyncSocket::Receive(m_reply + m_received, length - m_received, 0);
        if (n == SOCKET_ERROR) {
            if (GetLastError() != WSAEWOULDBLOCK) *failed = TRUE;
            return FALSE;
        }
        if (n == 0) {
            *failed = TRUE;  // the proxy closed the connection
            return FALSE;
        }
        m_received += n;
    }
    return TRUE;
}

void CProxySocket::OnReceive(int errorCode) {
    if (m_pending == PROXYOP_NONE) {
        CAsyncSocket::OnReceive(errorCode);
        return;
    }
    // No request has been sent yet, so data arriving now cannot be a reply.
    if (m_step == 0) {
        Fail(PROXYERROR_REQUESTFAILED);
        return;
    }
    switch (m_proxyType) {
        case PROXYTYPE_SOCKS4:
        case PROXYTYPE_SOCKS4A:
            OnSocks4Reply();
            break;
        case PROXYTYPE_SOCKS5:
            OnSocks5Reply();
            break;
        case PROXYTYPE_HTTP11:
            OnHttpReply();
            break;
        default:
            Fail(PROXYERROR_REQUESTFAILED);
            break;
    }
}

// Each reply has 8 bytes: a zero, a status (5A for granted), port and address. Connecting takes
// one reply; listening takes two, the first when the proxy listens and the second when the peer
// has connected.
void CProxySocket::OnSocks4Reply() {
    BOOL failed = FALSE;
    if (!ReadReply(8, &failed)) {
        if (failed) Fail(PROXYERROR_REQUESTFAILED);
        return;
    }
    if (m_reply[0] != 0 || m_reply[1] != 0x5A) {
        Fail(PROXYERROR_REQUESTFAILED);
        return;
    }
    if (m_step == 1 && m_pending == PROXYOP_CONNECT) {
        TunnelOpened();
        return;
    }
    if (m_step == 1) {
        ULONG address;
        USHORT port;
        std::memcpy(&address, m_reply + 4, 4);
        std::memcpy(&port, m_reply + 2, 2);
        // An address of 0 stands for the proxy's own, which is taken from the other end of this
        // connection.
        if (address == 0) {
            sockaddr_in peer{};
            int size = sizeof(peer);
            if (GetPeerName(reinterpret_cast<SOCKADDR*>(&peer), &size)) {
                address = peer.sin_addr.s_addr;
            }
        }
        // The step advances and the buffer is emptied before the callback, so the second reply is
        // read from its first byte.
        m_step = 2;
        ClearReply();
        OnListenFinished(address, port);
        return;
    }
    Finish();
    OnAccept(0);
}

// Step 1 awaits the chosen login method, step 2 the login result, step 3 the reply to the request,
// and step 4, for listening only, the arrival of the peer. Method 0 skips step 2.
void CProxySocket::OnSocks5Reply() {
    BOOL failed = FALSE;
    if (m_step == 1) {
        if (!ReadReply(2, &failed)) {
            if (failed) Fail(PROXYERROR_REQUESTFAILED);
            return;
        }
        // Copied out first because ClearReply frees the buffer they come from.
        const int version = m_reply[0], method = m_reply[1];
        ClearReply();
        // FF is the proxy's answer that it accepts none of the offered methods.
        if (version != 5 || method == 0xFF) {
            Fail(PROXYERROR_AUTHTYPEUNKNOWN);
        } else if (method == 0) {
            if (SendSocks5Request()) {
                m_step = 3;
            } else {
                Fail(PROXYERROR_REQUESTFAILED);
            }
        } else if (method == 2) {
            if (!m_useAuth) {
                Fail(PROXYERROR_AUTHREQUIRED);
                return;
            }
            // Both lengths are sent as single bytes. The login message is 01, user length, user,
            // password length, password.
            if (m_user.GetLength() > 255 || m_password.GetLength() > 255) {
                Fail(PROXYERROR_REQUESTFAILED);
                return;
            }
            Message m;
            m.Byte(1);
            m.Byte(m_user.GetLength());
            m.Text(m_user);
            m.Byte(m_password.GetLength());
            m.Text(m_password);
            if (SendWhole(m.bytes.GetAt(0), static_cast<int>(m.bytes.GetSize()))) {
                m_step = 2;
            } else {
                Fail(PROXYERROR_REQUESTFAILED);
            }
        } else {
            Fail(PROXYERROR_AUTHFAILED);
        }
        return;
    }
    if (m_step == 2) {
        if (!ReadReply(2, &failed)) {
            if (failed) Fail(PROXYERROR_AUTHNOLOGON);
            return;
        }
        const int status = m_reply[1];
        ClearReply();
        if (status != 0) {
            Fail(PROXYERROR_AUTHNOLOGON);
        } else if (SendSocks5Request()) {
            m_step = 3;
        } else {
            Fail(PROXYERROR_REQUESTFAILED);
        }
        return;
    }
    // Steps 3 and 4: [05][status][00][type][address][port]. The length follows from the
    // address type: IPv4 10 bytes, a name 7 + its length, IPv6 22.
    if (!ReadReply(5, &failed)) {
        if (failed) Fail(PROXYERROR_REQUESTFAILED);
        return;
    }
    // Checked before the rest is awaited, so a refusal is reported even if the proxy sends no
    // address after it.
    if (m_reply[0] != 5 || m_reply[1] != 0) {
        Fail(PROXYERROR_REQUESTFAILED);
        return;
    }
    int length = 0;
    switch (m_reply[3]) {
        case 1:
            length = 10;
            break;
        case 3:
            length = 7 + m_reply[4];
            break;
        case 4:
            length = 22;
            break;
        default:
            Fail(PROXYERROR_REQUESTFAILED);
            return;
    }
    if (!ReadReply(length, &failed)) {
        if (failed) Fail(PROXYERROR_REQUESTFAILED);
        return;
    }
    if (m_pending == PROXYOP_CONNECT) {
        TunnelOpened();
        return;
    }
    if (m_step == 3) {
        ULONG address = 0;
        USHORT port;
        // Only an IPv4 address fits the callback's parameter; for a name or an IPv6 address it
        // gets 0.
        if (m_reply[3] == 1) std::memcpy(&address, m_reply + 4, 4);
        // The port is always the last two bytes, whatever the address type: with an 11-character
        // name the reply has 18 bytes and the port starts at offset 16.
        std::memcpy(&port, m_reply + length - 2, 2);
        m_step = 4;
        ClearReply();
        OnListenFinished(address, port);
        return;
    }
    Finish();
    OnAccept(0);
}

// Reads one byte at a time so as to stop exactly after the empty line; whatever follows belongs to
// the tunnel and must stay in the socket. The partial head is kept in m_replyText between events.
void CProxySocket::OnHttpReply() {
    for (;;) {
        char c;
        const int n = CAsyncSocket::Receive(&c, 1, 0);
        if (n == SOCKET_ERROR && GetLastError() == WSAEWOULDBLOCK) return;
        if (n != 1) {
            Fail(PROXYERROR_REQUESTFAILED);
            return;
        }
        m_replyText += c;
        const int size = m_replyText.GetLength();
        // Compares as many characters as have arrived, up to five, so a peer that does not speak
        // HTTP is dropped at its first wrong byte.
        if (std::strncmp(m_replyText.GetString(), "HTTP/", size < 5 ? size : 5) != 0 ||
            size > kMaxHttpReply) {
            Fail(PROXYERROR_REQUESTFAILED);
            return;
        }
        const int lineEnd = m_replyText.Find("\r\n");
        // True just once, when the first line break has just come in. For "HTTP/1.1 200 OK" the
        // blank is at 8 and the digit tested at 9.
        if (lineEnd >= 0 && EndsWith(m_replyText, "\r\n") && lineEnd == size - 2) {
            // The first line is complete: its status must be 2xx.
            const int blank = m_replyText.Find(' ');
            if (blank < 0 || blank >= lineEnd || m_replyText[blank + 1] != '2') {
                Fail(PROXYERROR_REQUESTFAILED);
                return;
            }
        }
        if (EndsWith(m_replyText, "\r\n\r\n")) {
            TunnelOpened();
            return;
        }
    }
}

CBlockingProxySocket::CBlockingProxySocket() {
    // Auto-reset: the wait that sees the signal also clears it.
    m_event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
}

CBlockingProxySocket::~CBlockingProxySocket() {
    if (m_event) CloseHandle(m_event);
}

// The socket may become writable before the handshake is over, so the waiter is woken only once
// the tunnel is open.
void CBlockingProxySocket::OnSend(int errorCode) {
    CProxySocket::OnSend(errorCode);
    if (IsTunnelOpen()) SetEvent(m_event);
}

void CBlockingProxySocket::OnProxyOperationFailed(int /*operation*/) {
    // Set before the event, so that the woken waiter reads the right outcome.
    m_failed = TRUE;
    SetEvent(m_event);
}

void CBlockingProxySocket::OnListenFinished(ULONG /*address*/, USHORT /*port*/) {}

// Connects and waits in the calling thread, returning TRUE once the event reports success.
// Messages are dispatched meanwhile, because the socket's own notifications arrive through this
// thread's queue; other window handlers can therefore run during the call.
BOOL CBlockingProxySocket::ConnectViaProxy(const char* host, UINT port, int type,
                                           const char* proxyHost, int proxyPort, const char* user,
                                           const char* password, int timeoutSeconds,
                                           int /*spare*/) {
    switch (type) {
        case PROXYTYPE_NOPROXY:
            SetProxyType(PROXYTYPE_NOPROXY);
            break;
        case PROXYTYPE_SOCKS4:
        case PROXYTYPE_SOCKS4A:
            SetProxy(type, proxyHost, proxyPort);
            break;
        case PROXYTYPE_SOCKS5:
        case PROXYTYPE_HTTP11:
            // A null user means no authentication, while a null password counts as an empty one.
            // Credentials are not used for the SOCKS4 types.
            if (user) {
                SetProxy(type, proxyHost, proxyPort, user, password ? password : "");
            } else {
                SetProxy(type, proxyHost, proxyPort);
            }
            break;
        default:
            return FALSE;
    }
    if (!Create(0, SOCK_STREAM, FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE)) {
        return FALSE;
    }
    // Clears a signal left from an earlier attempt, which would otherwise end this wait at once.
    ResetEvent(m_event);
    m_failed = FALSE;
    if (!Connect(host, port) && GetLastError() != WSAEWOULDBLOCK) {
        // Nothing will come of this connection (for SOCKS4, an unresolvable name); the proxy
        // error stays readable.
        Close();
        return FALSE;
    }
    // One deadline for the whole wait, however many messages arrive meanwhile.
    const DWORD start = GetTickCount();
    // Zero or a negative number gives one pass over the messages already queued and then gives up.
    const DWORD timeout = timeoutSeconds > 0 ? static_cast<DWORD>(timeoutSeconds) * 1000 : 0;
    for (;;) {
        MSG msg;
        // The queue is emptied before each wait, because MsgWaitForMultipleObjects does not wake
        // for messages that were already there when the queue was last looked at.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                Close();
                PostQuitMessage(static_cast<int>(msg.wParam));  // the thread's loop ends too
                return FALSE;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        // No Close is needed here, as Fail closed the socket before it reported the failure.
        if (m_failed) return FALSE;
        // Unsigned subtraction stays right when the tick count wraps: from FFFFFFF0 to 00000010
        // gives 32 ms.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeout) break;
        const DWORD r =
            MsgWaitForMultipleObjects(1, &m_event, FALSE, timeout - elapsed, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) return !m_failed;
        // WAIT_OBJECT_0 + 1 means new messages, so the loop goes round to dispatch them; a
        // time-out or a failed wait leaves it and closes the socket.
        if (r != WAIT_OBJECT_0 + 1) break;
    }
    Close();
    return FALSE;
}
