#include "net/PacketSocket.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "net/FileLog.h"
#include "net/NetUtil.h"
#include "net/PacketCodec.h"

const char SOCKET_WINDOW_CLASS[] = "Wub Socket Window";

namespace {

constexpr int kColorWindow = 5;

volatile LONG g_connectionCounter = 0;

// The message id of the last message SendParts sent on this thread, so that Transact waits
// for the response to its own message.
thread_local std::int32_t t_lastMessageId = 0;

// How long a write may make no progress before it is given up (and the connection with it).
constexpr DWORD kSendStallMs = 1000;

// Bytes one receive event reads at most before the frames in them are handled: a peer that
// sends faster than they are handled cannot make the receive buffer grow without bound. The
// rest is read at the next event (each read arms the next one).
constexpr std::uint32_t kReceiveRoundBytes = 256u << 10;

// A connection's buffers keep at most this much memory between messages; a larger block (left
// by a long message) is given back once the message is done.
constexpr std::uint32_t kKeptBufferBytes = 64u << 10;

void TrimBuffer(CByteBuffer& buffer) {
    if (buffer.GetSize() == 0 && buffer.GetCapacity() > kKeptBufferBytes) buffer.Release();
}

// How long Open waits at most for a new worker to be ready: a last guard, far beyond the
// moment it takes.
constexpr DWORD kReadyGuardMs = 5000;

}  // namespace

BOOL RegisterSocketWindowClass() {
    // A hidden window of the worker: it is never shown, so it needs no cursor and no
    // background (the system colour brush COLOR_WINDOW + 1 is kept as the class's value).
    WNDCLASS wc{};
    wc.style = 0;
    wc.lpfnWndProc = DefWindowProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(kColorWindow + 1));
    wc.lpszClassName = SOCKET_WINDOW_CLASS;
    return RegisterClass(&wc) != 0;
}

void UnregisterSocketWindowClass() {
    UnregisterClass(SOCKET_WINDOW_CLASS, nullptr);
}

int NewConnectionId() {
    return InterlockedIncrement(&g_connectionCounter);
}

CString MakePeerKey(const char* host, int port) {
    CString key;
    key.Format("%s:%d", host ? host : "", port);
    return key;
}

BOOL ResolveAddress(const char* host, int port, sockaddr_in* out) {
    if (!out) return FALSE;
    std::memset(out, 0, sizeof(*out));
    out->sin_family = AF_INET;
    out->sin_port = htons(static_cast<u_short>(port));
    if (!host || !*host) {
        out->sin_addr.s_addr = htonl(INADDR_ANY);
        return TRUE;
    }
    unsigned long address = inet_addr(host);
    if (address == INADDR_NONE) {
        hostent* entry = gethostbyname(host);
        if (!entry || !entry->h_addr_list || !entry->h_addr_list[0]) {
            WSASetLastError(WSAEINVAL);
            return FALSE;
        }
        std::memcpy(&address, entry->h_addr_list[0], 4);
    }
    out->sin_addr.s_addr = static_cast<std::uint32_t>(address);
    return TRUE;
}

int SocketConnectTime(SOCKET s) {
    if (s == INVALID_SOCKET || s == 0) return -1;
    std::uint32_t flags = 0;
    if (!GetOSVersionFlags(&flags) || flags < OSV_NT4) return 1;
    int seconds = -1;
    int size = sizeof(seconds);
    if (getsockopt(s, SOL_SOCKET, SO_CONNECT_TIME, reinterpret_cast<char*>(&seconds), &size) ==
        SOCKET_ERROR) {
        return -1;
    }
    return seconds;
}

BOOL IsSocketConnected(SOCKET s) {
    return SocketConnectTime(s) != -1;
}

CPacketSocket::CPacketSocket(const unsigned char* key, int keyBits, int cipherFlags,
                             int compressionFlags, int checksum, int maxChunk)
    : m_key(key),
      m_keyBits(keyBits),
      m_cipherFlags(cipherFlags),
      m_compressionFlags(compressionFlags),
      m_checksum(checksum),
      m_maxChunk(maxChunk > 0 && maxChunk <= MAX_CHUNK_SIZE ? maxChunk : MAX_CHUNK_SIZE) {
    InitializeCriticalSection(&m_lock);
    InitializeCriticalSection(&m_sendLock);
    InitializeCriticalSection(&m_failureLock);
}

CPacketSocket::~CPacketSocket() {
    // The peers are released by Close; one left open is closed here so nothing outlives us.
    if (m_thread || m_socket != INVALID_SOCKET || m_peers.GetCount() > 0) Close();
    DeleteCriticalSection(&m_failureLock);
    DeleteCriticalSection(&m_sendLock);
    DeleteCriticalSection(&m_lock);
}

BOOL CPacketSocket::Create(const char* host, int port, int connectTimeoutSeconds, HWND notifyWnd,
                           DWORD notifyThreadId, int mode, const void* greeting, int greetingLength,
                           int greetingTimeoutMs, int /*spare*/) {
    SOCKET s = CreateSocket();
    if (s == INVALID_SOCKET) return FALSE;
    return Open(s, notifyWnd, notifyThreadId, mode, greeting, greetingLength, greetingTimeoutMs,
                host, port, connectTimeoutSeconds, FALSE);
}

BOOL CPacketSocket::Attach(SOCKET s, HWND notifyWnd, DWORD notifyThreadId, int mode,
                           const void* greeting, int greetingLength, int greetingTimeoutMs,
                           const char* host, int port, int connectTimeoutSeconds) {
    return Open(s, notifyWnd, notifyThreadId, mode, greeting, greetingLength, greetingTimeoutMs,
                host, port, connectTimeoutSeconds, TRUE);
}

BOOL CPacketSocket::Open(SOCKET s, HWND notifyWnd, DWORD notifyThreadId, int mode,
                         const void* greeting, int greetingLength, int greetingTimeoutMs,
                         const char* host, int port, int connectTimeoutSeconds,
                         BOOL alreadyConnected) {
    m_notifyWnd = notifyWnd;
    m_notifyThreadId = notifyThreadId;
    m_mode = mode;
    m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_canSendEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_threadReadyEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_brokenEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_slotEvent = CreateEvent(nullptr, FALSE, TRUE, nullptr);
    m_socket = s;
    m_workerFailed = 0;
    m_greetingPending = FALSE;
    if (mode != 0) ExpectGreeting(greeting, greetingLength);
    EnterCriticalSection(&m_failureLock);
    m_failure.Empty();
    LeaveCriticalSection(&m_failureLock);
    SetId(NewConnectionId());

    BOOL ok = m_stopEvent && m_canSendEvent && m_threadReadyEvent && m_brokenEvent && m_slotEvent &&
              ConnectSocket(host, port, connectTimeoutSeconds, alreadyConnected) &&
              AddPeer(host, port);
    if (ok) {
        // Every frame is written whole in one call: holding back the small last frame of a
        // message until the previous one is acknowledged would only add a delay.
        const int on = 1;
        setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                   sizeof(on));
    }
    // The connecting side's greeting goes out before the worker exists.
    if (ok && mode == 0) ok = SendRaw(greeting, greetingLength, host, port);
    if (ok) {
        unsigned threadId = 0;
        m_thread = reinterpret_cast<HANDLE>(
            _beginthreadex(nullptr, 0, &CPacketSocket::ThreadProc, this, 0, &threadId));
        m_threadId = threadId;
        ok = m_thread != nullptr && WaitThreadReady(m_threadId);
    }
    // A peer that never greets leaves nothing open behind it either.
    if (ok && mode != 0) ok = WaitGreeting(greetingTimeoutMs, host, port);
    if (!ok) Close();
    return ok;
}

unsigned WINAPI CPacketSocket::ThreadProc(void* self) {
    return static_cast<unsigned>(static_cast<CPacketSocket*>(self)->ThreadMain());
}

BOOL CPacketSocket::WaitThreadReady(DWORD /*threadId*/) {
    // The worker signals once its queue, window and socket events are set up, or ends at once
    // when they cannot be; the guard only bounds a worker that never gets to run.
    HANDLE handles[2] = {m_threadReadyEvent, m_thread};
    if (WaitForMultipleObjects(2, handles, FALSE, kReadyGuardMs) != WAIT_OBJECT_0) return FALSE;
    return InterlockedCompareExchange(&m_workerFailed, 0, 0) == 0;
}

DWORD CPacketSocket::ThreadMain() {
    // The queue first: what is posted to this thread from here on (Close's WM_QUIT) is kept.
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    HWND window = CreateNotifyWindow();
    if (!window || WSAAsyncSelect(m_socket, window, WM_SOCKET_EVENT,
                                  FD_READ | FD_WRITE | FD_CLOSE) == SOCKET_ERROR) {
        if (window) DestroyWindow(window);
        InterlockedExchange(&m_workerFailed, 1);
        Break(FALSE, "packet worker could not watch its socket");
        SetEvent(m_threadReadyEvent);
        return 0;
    }
    m_window = window;
    SetEvent(m_threadReadyEvent);
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_SOCKET_THREAD_READY) {
            SetEvent(m_threadReadyEvent);
        } else if (msg.message == WM_SOCKET_EVENT) {
            const WORD event = WSAGETSELECTEVENT(msg.lParam);
            if (WSAGETSELECTERROR(msg.lParam) != 0) {
                Break(FALSE, "packet socket error! event = %d error = %d", event,
                      WSAGETSELECTERROR(msg.lParam));
                OnError();
            } else if (event == FD_READ) {
                if (!OnReceive()) OnError();
            } else if (event == FD_WRITE) {
                OnSend();
            } else if (event == FD_CLOSE) {
                // Whatever arrived before the close is handled first, all of it: no further
                // read event follows a close.
                BOOL ok = TRUE;
                do {
                    m_receiveRoundFull = FALSE;
                    ok = OnReceive();
                } while (ok && m_receiveRoundFull);
                if (!ok) OnError();
                Break(FALSE, "packet connection closed by the peer");
                OnClose();
            }
        } else {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    WSAAsyncSelect(m_socket, window, 0, 0);
    DestroyWindow(window);
    m_window = nullptr;
    return 0;
}

HWND CPacketSocket::CreateNotifyWindow() {
    return CreateWindowEx(0, SOCKET_WINDOW_CLASS, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                          nullptr, nullptr);
}

void CPacketSocket::Close() {
    if (m_thread && GetCurrentThreadId() == m_threadId) {
        FileLogPrintf("packet socket: Close called on its own worker thread");
        return;
    }
    if (m_stopEvent && !IsBroken()) SetFailure("packet connection closed");
    if (m_stopEvent) SetEvent(m_stopEvent);
    // No new sends from here on; transactions already running end at the stop event.
    MarkPeersClosing();
    if (m_thread) {
        // The worker takes WM_QUIT once it has its queue (it says so, or ends, at once).
        HANDLE handles[2] = {m_threadReadyEvent, m_thread};
        WaitForMultipleObjects(2, handles, FALSE, kReadyGuardMs);
        for (;;) {
            PostThreadMessage(m_threadId, WM_QUIT, 0, 0);
            if (WaitForSingleObject(m_thread, 200) != WAIT_TIMEOUT) break;
        }
        CloseHandle(m_thread);
        m_thread = nullptr;
        m_threadId = 0;
    }
    for (int i = 0; i < 30 && m_transactions > 0; ++i)
        Sleep(100);
    if (m_socket != INVALID_SOCKET) {
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
    }
    SetId(0);
    for (HANDLE* h :
         {&m_canSendEvent, &m_stopEvent, &m_threadReadyEvent, &m_brokenEvent, &m_slotEvent}) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
    m_bytesReceived = 0;
    m_receiveEvents = 0;
    if (m_transactions > 0) {
        // A caller still inside Transact holds a peer: leave the peers rather than free them
        // under it.
        FileLogPrintf("packet socket: %ld transactions still running at close",
                      static_cast<long>(m_transactions));
        return;
    }
    FreePeers();
    m_transactions = 0;
}

SOCKET CPacketSocket::GetSocket() {
    return m_socket;
}

int CPacketSocket::GetId() {
    return InterlockedCompareExchange(&m_id, 0, 0);
}

void CPacketSocket::SetId(int id) {
    InterlockedExchange(&m_id, id);
}

BOOL CPacketSocket::IsConnected() {
    return IsSocketConnected(m_socket);
}

CString CPacketSocket::GetLastFailure() {
    EnterCriticalSection(&m_failureLock);
    CString text = m_failure;
    LeaveCriticalSection(&m_failureLock);
    return text;
}

BOOL CPacketSocket::IsBroken() {
    return m_brokenEvent && WaitForSingleObject(m_brokenEvent, 0) == WAIT_OBJECT_0;
}

void CPacketSocket::SetFailure(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    FileLogPrintf("%s", text);
    EnterCriticalSection(&m_failureLock);
    m_failure = text;
    LeaveCriticalSection(&m_failureLock);
}

void CPacketSocket::Break(BOOL shut, const char* format, ...) {
    // The first reason is the one that counts: what follows (the peer's end after our own
    // shut-down, say) is its consequence.
    if (!m_brokenEvent || IsBroken()) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    SetFailure("%s", text);
    SetEvent(m_brokenEvent);
    if (shut && m_socket != INVALID_SOCKET) shutdown(m_socket, SD_BOTH);
}

BOOL CPacketSocket::SetCodecParams(const unsigned char* key, int keyBits, int cipherFlags,
                                   int compressionFlags) {
    m_key = key;
    m_keyBits = keyBits;
    m_cipherFlags = cipherFlags;
    m_compressionFlags = compressionFlags;
    return TRUE;
}

namespace {

// Calls `f` with every record of a peer table.
template <typename F>
void ForEachPeer(CMapStringToPtr& peers, F f) {
    POSITION pos = peers.GetStartPosition();
    while (pos) {
        CString key;
        void* value = nullptr;
        peers.GetNextAssoc(pos, key, value);
        f(static_cast<PeerRecord*>(value));
    }
}

}  // namespace

void CPacketSocket::MarkPeersClosing() {
    EnterCriticalSection(&m_lock);
    ForEachPeer(m_peers, [](PeerRecord* peer) { InterlockedIncrement(&peer->closing); });
    LeaveCriticalSection(&m_lock);
}

void CPacketSocket::ReleasePeer(PeerRecord* peer) {
    if (!peer) return;
    if (peer->responseEvent) CloseHandle(peer->responseEvent);
    FreeMessageData(&peer->response);
    DeleteCriticalSection(&peer->lockA);
    DeleteCriticalSection(&peer->lockB);
    delete peer;
}

void CPacketSocket::FreePeers() {
    EnterCriticalSection(&m_lock);
    ForEachPeer(m_peers, [this](PeerRecord* peer) { ReleasePeer(peer); });
    m_peers.RemoveAll();
    LeaveCriticalSection(&m_lock);
}

BOOL CPacketSocket::AddPeer(const char* host, int port) {
    auto* peer = new PeerRecord;
    peer->responseEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!peer->responseEvent) {
        delete peer;
        return FALSE;
    }
    InitializeCriticalSection(&peer->lockA);
    InitializeCriticalSection(&peer->lockB);
    const CString key = MakePeerKey(host, port);
    EnterCriticalSection(&m_lock);
    void* old = nullptr;
    if (m_peers.Lookup(key, old)) ReleasePeer(static_cast<PeerRecord*>(old));
    m_peers.SetAt(key, peer);
    LeaveCriticalSection(&m_lock);
    return TRUE;
}

PeerRecord* CPacketSocket::LookupPeer(const char* host, int port, CString& key) {
    key = MakePeerKey(host, port);
    void* value = nullptr;
    EnterCriticalSection(&m_lock);
    BOOL found = m_peers.Lookup(key, value);
    LeaveCriticalSection(&m_lock);
    return found ? static_cast<PeerRecord*>(value) : nullptr;
}

PeerRecord* CPacketSocket::GetFirstPeer(CString& key) {
    void* value = nullptr;
    EnterCriticalSection(&m_lock);
    POSITION pos = m_peers.GetStartPosition();
    if (pos) m_peers.GetNextAssoc(pos, key, value);
    LeaveCriticalSection(&m_lock);
    return static_cast<PeerRecord*>(value);
}

void CPacketSocket::SetPeer(const char* host, int port, PeerRecord* peer) {
    const CString key = MakePeerKey(host, port);
    EnterCriticalSection(&m_lock);
    m_peers.SetAt(key, peer);
    LeaveCriticalSection(&m_lock);
}

SOCKET CPacketSocket::CreateSocket() {
    return socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
}

BOOL CPacketSocket::ConnectSocket(const char* host, int port, int timeoutSeconds,
                                  BOOL alreadyConnected) {
    if (alreadyConnected) return TRUE;
    sockaddr_in address;
    if (!ResolveAddress(host, port, &address)) return FALSE;
    // Non-blocking, so that the time-out bounds the wait for the connection.
    u_long on = 1;
    ioctlsocket(m_socket, FIONBIO, &on);
    if (connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == SOCKET_ERROR &&
        WSAGetLastError() != WSAEWOULDBLOCK) {
        return FALSE;
    }
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(m_socket, &writable);
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(m_socket, &failed);
    timeval wait{timeoutSeconds, 0};
    if (select(0, nullptr, &writable, &failed, &wait) <= 0) return FALSE;
    return FD_ISSET(m_socket, &writable) && !FD_ISSET(m_socket, &failed) &&
           IsSocketConnected(m_socket);
}

BOOL CPacketSocket::BindSocket(const char* host, int port) {
    sockaddr_in address;
    if (!ResolveAddress(host, port, &address)) return FALSE;
    return bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != SOCKET_ERROR;
}

BOOL CPacketSocket::OnReceive() {
    ++m_receiveEvents;
    CMapStringToPtr touched;
    m_bytesReceived += ReceiveAll(touched);
    POSITION pos = touched.GetStartPosition();
    while (pos) {
        CString key;
        void* value = nullptr;
        touched.GetNextAssoc(pos, key, value);
        auto* peer = static_cast<PeerRecord*>(value);
        CByteBuffer& in = peer->receiveBuffer;
        if (m_greetingPending) {
            BOOL taken = FALSE;
            if (!TakeGreeting(peer, &taken)) return FALSE;
            if (!taken) continue;
        }
        // Frames are taken at an offset and the buffer is shifted once at the end, so that a
        // long run of frames is not moved over again for each of them.
        std::uint32_t offset = 0;
        while (in.GetSize() - offset > 4) {
            const std::int32_t length = LoadLe32(in.GetAt(offset));
            // A length out of range means the stream is no longer in step: nothing after it
            // can be trusted, so the bytes are dropped instead of waited for.
            if (!IsValidFrameLength(length, m_maxChunk)) {
                Break(FALSE, "packet frame length error! len = %ld", static_cast<long>(length));
                in.Discard(in.GetSize());
                return FALSE;
            }
            if (in.GetSize() - offset < static_cast<std::uint32_t>(length) + 4) break;
            const unsigned char* frame = in.GetAt(offset + 4);
            const BOOL ok = ValidateFrame(frame, length, peer) && HandleFrame(frame, length, peer);
            offset += static_cast<std::uint32_t>(length) + 4;
            if (!ok) {
                in.Discard(offset);
                return FALSE;
            }
        }
        in.Discard(offset);
        TrimBuffer(in);
    }
    return TRUE;
}

void CPacketSocket::ExpectGreeting(const void* greeting, int length) {
    // The accepting side checks the greeting it receives against the one it was given, or the
    // program's own.
    m_greeting.Clear();
    if (greeting && length > 0) {
        m_greeting.Append(greeting, static_cast<std::uint32_t>(length));
    } else {
        m_greeting.Append(GREETING_TEXT, GREETING_LENGTH);
    }
    m_greetingPending = TRUE;
}

BOOL CPacketSocket::TakeGreeting(PeerRecord* peer, BOOL* taken) {
    *taken = FALSE;
    CByteBuffer& in = peer->receiveBuffer;
    if (in.GetSize() < 4) return TRUE;
    const std::int32_t length = LoadLe32(in.GetAt(0));
    const std::uint32_t expected = m_greeting.GetSize();
    // Checked as the bytes come: a stream that is not ours is shut out at its first wrong byte.
    if (length < 0 || static_cast<std::uint32_t>(length) != expected) {
        Break(TRUE, "packet greeting length error! len = %ld", static_cast<long>(length));
        in.Discard(in.GetSize());
        return FALSE;
    }
    const std::uint32_t present = std::min(in.GetSize() - 4, expected);
    if (present > 0 && std::memcmp(in.GetAt(4), m_greeting.GetAt(0), present) != 0) {
        Break(TRUE, "packet greeting error! the peer's first bytes are not the greeting");
        in.Discard(in.GetSize());
        return FALSE;
    }
    if (present < expected) return TRUE;
    // Only the greeting is dropped: a frame that came in the same read stays.
    in.Discard(expected + 4);
    m_greetingPending = FALSE;
    OnGreeting(peer);
    *taken = TRUE;
    return TRUE;
}

std::uint32_t CPacketSocket::ReceiveAll(CMapStringToPtr& touched) {
    std::uint32_t total = 0;
    const int blockSize = GetRecvBlockSize();
    std::unique_ptr<unsigned char[]> block(new unsigned char[blockSize]);
    for (;;) {
        int port = 0;
        const int n = Recv(m_socket, block.get(), blockSize, "", &port);
        if (n <= 0) break;
        CString key;
        PeerRecord* peer = LookupPeer("", 0, key);
        if (!peer) peer = GetFirstPeer(key);
        if (!peer) break;  // a connection without peers cannot receive
        if (OnRawData(peer, block.get(), n) == 0) {
            CByteBuffer& in = peer->receiveBuffer;
            const std::uint32_t needed = in.GetSize() + static_cast<std::uint32_t>(n);
            if (needed > in.GetCapacity()) in.Reserve(std::max(needed, 2 * in.GetSize()));
            in.Append(block.get(), static_cast<std::uint32_t>(n));
        }
        touched.SetAt(key, peer);
        total += static_cast<std::uint32_t>(n);
        if (total >= kReceiveRoundBytes) {
            m_receiveRoundFull = TRUE;
            break;
        }
    }
    return total;
}

BOOL CPacketSocket::ValidateFrame(const unsigned char* frame, std::int32_t length,
                                  PeerRecord* /*peer*/) {
    if (!IsValidFrameLength(length, m_maxChunk)) return FALSE;
    if (!CheckFrameCrc(frame - 4, length)) {
        SetFailure("packet crc error! len = %ld", static_cast<long>(length));
        return FALSE;
    }
    return TRUE;
}

BOOL CPacketSocket::AppendPart(CByteBuffer& target, const unsigned char* frame,
                               PartHeader* header) {
    const std::int32_t n = LoadLe32(frame + PART_HEADER_SIZE);
    if (header->partIndex == 1) {
        target.Clear();
        unsigned char envelope[24];
        StoreLe32(envelope, static_cast<std::int32_t>(m_socket));
        StoreLe32(envelope + 4, header->messageId);
        StoreLe32(envelope + 8, header->responseWanted);
        StoreLe32(envelope + 12, GetId());
        StoreLe32(envelope + 16, 0);
        StoreLe32(envelope + 20, 0);
        target.Append(envelope, sizeof(envelope));
    }
    // A message may not grow without bound, whatever the peer sends.
    if (target.GetSize() + static_cast<std::uint64_t>(n) + 4 > MAX_MESSAGE_SIZE + 4096) {
        SetFailure("packet message too long! len = %lu",
                   static_cast<unsigned long>(target.GetSize()));
        return FALSE;
    }
    // Grows by doubling: a long message is not copied over again for every part.
    const std::uint32_t needed = target.GetSize() + static_cast<std::uint32_t>(n) + 4;
    if (needed > target.GetCapacity()) target.Reserve(std::max(needed, 2 * target.GetSize()));
    target.Append(frame + PART_HEADER_SIZE, static_cast<std::uint32_t>(n) + 4);
    return TRUE;
}

BOOL CPacketSocket::HandleFrame(const unsigned char* frame, std::int32_t length, PeerRecord* peer) {
    if (length < FRAME_OVERHEAD) {
        // The short frame the length check lets through holds no part: it is dropped.
        FileLogPrintf("packet short frame dropped! len = %ld", static_cast<long>(length));
        return TRUE;
    }
    PartHeader h = DecodePartHeader(frame);
    const std::int32_t n = LoadLe32(frame + PART_HEADER_SIZE);
    if (n != length - FRAME_OVERHEAD) {
        SetFailure("packet chunk length error! len = %ld", static_cast<long>(n));
        return FALSE;
    }
    if ((h.type != PART_MESSAGE && h.type != PART_RESPONSE) || h.messageId <= 0 ||
        h.partIndex <= 0) {
        SetFailure("packet part error! type = %ld id = %ld part = %ld", static_cast<long>(h.type),
                   static_cast<long>(h.messageId), static_cast<long>(h.partIndex));
        return FALSE;
    }

    if (h.type == PART_MESSAGE) {
        auto reset = [peer] {
            peer->currentMessageId = 0;
            peer->lastPartIndex = 0;
            peer->reassembly.Clear();
            TrimBuffer(peer->reassembly);
        };
        if (h.partIndex == 1) {
            // A first part always starts a message; one left unfinished is given up.
            if (peer->currentMessageId != 0) reset();
            peer->currentMessageId = h.messageId;
        } else if (peer->currentMessageId == 0) {
            return TRUE;
        } else if (h.messageId != peer->currentMessageId ||
                   h.partIndex != peer->lastPartIndex + 1) {
            reset();
            return TRUE;
        }
        if (!AppendPart(peer->reassembly, frame, &h)) {
            reset();
            return FALSE;
        }
        peer->lastPartIndex = h.partIndex;
        if (h.lastPart) {
            const BOOL ok = DeliverMessage(peer->reassembly.GetAt(0),
                                           static_cast<int>(peer->reassembly.GetSize()), peer);
            reset();
            return ok;
        }
        return TRUE;
    }

    // The whole decision is taken under lock B: a Transact that times out meanwhile clears the
    // expected id, and a part read against the old state must not land in the cleared buffer.
    EnterCriticalSection(&peer->lockB);
    const BOOL ok = HandleResponsePart(frame, h, peer);
    LeaveCriticalSection(&peer->lockB);
    return ok;
}

BOOL CPacketSocket::HandleResponsePart(const unsigned char* frame, PartHeader& h,
                                       PeerRecord* peer) {
    int expected = 0, parts = 0;
    GetResponseState(&expected, &parts, peer);
    BOOL ok = TRUE;
    if (expected == 0 || h.messageId < expected) {
        // A response to a request of ours that is no longer waited for (it timed out, or this
        // is a second copy) is dropped; one to a request never sent is an error.
        if (h.messageId <= InterlockedCompareExchange(&peer->nextMessageId, 0, 0)) {
            FileLogPrintf("packet late response dropped! id = %ld", static_cast<long>(h.messageId));
            return TRUE;
        }
        SetFailure("packet response to no request! id = %ld", static_cast<long>(h.messageId));
        ok = FALSE;
    } else if (h.messageId > expected) {
        SetFailure("packet response out of step! id = %ld expected = %ld",
                   static_cast<long>(h.messageId), static_cast<long>(expected));
        ok = FALSE;
    } else if (h.partIndex <= parts) {
        return TRUE;
    } else if (h.partIndex > parts + 1) {
        SetFailure("packet response part missing! id = %ld part = %ld",
                   static_cast<long>(h.messageId), static_cast<long>(h.partIndex));
        ok = FALSE;
    } else {
        ++peer->responsePartsReceived;
        ok = AppendPart(peer->responseBuffer, frame, &h);
        if (ok && h.lastPart) {
            ok = DeliverResponse(peer->responseBuffer.GetAt(0),
                                 static_cast<int>(peer->responseBuffer.GetSize()), peer);
        }
    }
    // The awaited response can no longer come whole: its caller hears so at once.
    if (!ok && expected != 0) FailResponse(peer, expected);
    return ok;
}

void CPacketSocket::FailResponse(PeerRecord* peer, std::int32_t id) {
    ExpectResponse(0, peer);
    EnterCriticalSection(&peer->lockA);
    peer->failedResponseId = id;
    LeaveCriticalSection(&peer->lockA);
    SetEvent(peer->responseEvent);
}

namespace {

// The records of one WM_SOCKET_PACKET.
void ReleasePacket(PacketEnvelope* env, PacketMessage* msg) {
    FreeMessageData(msg);
    delete msg;
    delete env;
}

}  // namespace

void CPacketSocket::PostPacket(PacketEnvelope* env, PacketMessage* msg) {
    // A packet still waiting when its receiver goes (a window destroyed, a thread ended before
    // it read its queue) is freed by the platform as it drops the message.
    static const bool releaseSet = [] {
        SetPostedMessageRelease(WM_SOCKET_PACKET, [](WPARAM wParam, LPARAM lParam) {
            ReleasePacket(reinterpret_cast<PacketEnvelope*>(wParam),
                          reinterpret_cast<PacketMessage*>(lParam));
        });
        return true;
    }();
    (void)releaseSet;
    // With both receivers set each gets its own copy.
    const bool both = m_notifyWnd && m_notifyThreadId;
    auto post = [](BOOL posted, PacketEnvelope* e, PacketMessage* m) {
        if (!posted) ReleasePacket(e, m);
    };
    if (m_notifyWnd) {
        PacketEnvelope* e = env;
        PacketMessage* m = msg;
        if (both) {
            e = new PacketEnvelope(*env);
            m = new PacketMessage{};
            CopyPacketMessage(m, msg);
        }
        post(PostMessage(m_notifyWnd, WM_SOCKET_PACKET, reinterpret_cast<WPARAM>(e),
                         reinterpret_cast<LPARAM>(m)),
             e, m);
    }
    if (m_notifyThreadId) {
        post(PostThreadMessage(m_notifyThreadId, WM_SOCKET_PACKET, reinterpret_cast<WPARAM>(env),
                               reinterpret_cast<LPARAM>(msg)),
             env, msg);
    }
    if (!m_notifyWnd && !m_notifyThreadId) post(FALSE, env, msg);
}

BOOL CPacketSocket::DeliverMessage(const unsigned char* data, int size, PeerRecord* /*peer*/) {
    PacketEnvelope* env = nullptr;
    PacketMessage* msg = nullptr;
    if (!DecodeMessage(data, size, &env, &msg, m_key, m_keyBits, m_cipherFlags, m_compressionFlags,
                       m_maxChunk)) {
        SetFailure("packet message decode error! len = %ld", static_cast<long>(size));
        return FALSE;
    }
    PostPacket(env, msg);
    return TRUE;
}

BOOL CPacketSocket::DeliverResponse(const unsigned char* data, int size, PeerRecord* peer) {
    PacketEnvelope* env = nullptr;
    PacketMessage* msg = nullptr;
    if (!DecodeMessage(data, size, &env, &msg, m_key, m_keyBits, m_cipherFlags, m_compressionFlags,
                       m_maxChunk)) {
        SetFailure("packet response decode error! len = %ld", static_cast<long>(size));
        return FALSE;
    }
    const std::int32_t id = env->messageId;
    delete env;
    EnterCriticalSection(&peer->lockA);
    FreeMessageData(&peer->response);
    CopyPacketMessage(&peer->response, msg);
    peer->responseId = id;
    LeaveCriticalSection(&peer->lockA);
    FreeMessageData(msg);
    delete msg;
    ExpectResponse(0, peer);
    SetEvent(peer->responseEvent);
    return TRUE;
}

BOOL CPacketSocket::OnError() {
    PostLocal(GN_SOCKET_ERROR);
    return TRUE;
}

BOOL CPacketSocket::OnClose() {
    PostLocal(GN_SOCKET_CLOSED);
    return TRUE;
}

void CPacketSocket::PostLocal(int code) {
    if (!m_notifyWnd && !m_notifyThreadId) return;
    auto* env = new PacketEnvelope{m_socket, 0, 0, GetId(), {0, 0}};
    auto* msg = new PacketMessage{};
    msg->header.id = code;
    PostPacket(env, msg);
}

BOOL CPacketSocket::OnSend() {
    if (m_canSendEvent) SetEvent(m_canSendEvent);
    return TRUE;
}

namespace {

// Milliseconds left of a time-out begun at start; INFINITE for a negative time-out.
DWORD Remaining(int timeoutMs, DWORD start) {
    if (timeoutMs < 0) return INFINITE;
    const DWORD elapsed = GetTickCount() - start;
    return elapsed >= static_cast<DWORD>(timeoutMs) ? 0 : static_cast<DWORD>(timeoutMs) - elapsed;
}

}  // namespace

BOOL CPacketSocket::Transact(PacketEnvelope* env, PacketMessage* msg, PacketMessage* response,
                             int* timedOut, int timeoutMs, int cipherFlags, int compressionFlags,
                             int checksum, const char* host, int port) {
    if (!env || !msg) return FALSE;
    // Counted and checked under the peer table's lock, so that Close, which marks the peers
    // closing under the same lock, waits for every transaction that got past the check.
    EnterCriticalSection(&m_lock);
    InterlockedIncrement(&m_transactions);
    CString key;
    PeerRecord* peer = LookupPeer(host, port, key);
    if (!peer) peer = GetFirstPeer(key);
    const bool usable = peer && peer->closing <= 0;
    LeaveCriticalSection(&m_lock);
    struct Leave {
        volatile LONG* counter;
        ~Leave() { InterlockedDecrement(counter); }
    } leave{&m_transactions};
    if (!usable) return FALSE;
    if (timedOut) *timedOut = 0;
    // A connection that is already gone fails at once, saying why.
    if (IsBroken()) return FALSE;

    CByteBuffer data;
    SerializeMessage(*msg, data);
    CPacketCodec codec(m_key, m_keyBits, cipherFlags ? cipherFlags : m_cipherFlags,
                       compressionFlags ? compressionFlags : m_compressionFlags);
    if (!codec.Process(data, 1)) return FALSE;
    CByteBuffer items;
    SplitChunks(data, items, m_maxChunk);
    const DWORD start = GetTickCount();

    // The peer keeps one awaited response: a request that wants one takes the slot for the
    // time of its wait, and a second caller waits its turn (within its own time-out) instead of
    // taking the first one's response away.
    struct Slot {
        HANDLE event = nullptr;
        ~Slot() {
            if (event) SetEvent(event);
        }
    } slot;
    if (env->responseWanted) {
        HANDLE handles[3] = {m_stopEvent, m_brokenEvent, m_slotEvent};
        const DWORD r = WaitForMultipleObjects(3, handles, FALSE, Remaining(timeoutMs, start));
        if (r == WAIT_TIMEOUT) {
            if (timedOut) *timedOut = 1;
            SetFailure("packet request timed out behind another request");
            return FALSE;
        }
        if (r != WAIT_OBJECT_0 + 2) return FALSE;  // closed or broken: the reason is recorded
        slot.event = m_slotEvent;
    }
    ResetEvent(peer->responseEvent);
    if (!SendParts(items, env->responseWanted, checksum, host, port)) {
        if (env->responseWanted) ExpectResponse(0, peer);
        return FALSE;
    }
    if (!env->responseWanted) return TRUE;
    return WaitResponse(peer, t_lastMessageId, response, timedOut, timeoutMs, start);
}

BOOL CPacketSocket::WaitResponse(PeerRecord* peer, std::int32_t id, PacketMessage* response,
                                 int* timedOut, int timeoutMs, DWORD start) {
    for (;;) {
        HANDLE handles[3] = {m_stopEvent, m_brokenEvent, peer->responseEvent};
        const DWORD r = WaitForMultipleObjects(3, handles, FALSE, Remaining(timeoutMs, start));
        if (r == WAIT_TIMEOUT) break;
        if (r != WAIT_OBJECT_0 + 2) {
            // Closed or broken meanwhile: no response can come.
            ExpectResponse(0, peer);
            return FALSE;
        }
        EnterCriticalSection(&peer->lockA);
        // Only the response to this request ends the wait; an older one that slipped in
        // before this request's id was set is dropped.
        if (peer->responseId == id) {
            if (response) {
                *response = peer->response;
                peer->response.data = nullptr;
            }
            FreeMessageData(&peer->response);
            peer->responseId = 0;
            ResetEvent(peer->responseEvent);
            LeaveCriticalSection(&peer->lockA);
            return TRUE;
        }
        const bool failed = peer->failedResponseId == id;
        peer->failedResponseId = 0;
        FreeMessageData(&peer->response);
        peer->responseId = 0;
        ResetEvent(peer->responseEvent);
        LeaveCriticalSection(&peer->lockA);
        if (failed) return FALSE;  // its parts were out of step or it did not decode
    }
    if (timedOut) *timedOut = 1;
    SetFailure("packet request timed out! id = %ld", static_cast<long>(id));
    // Parts of this response that still come are dropped as late.
    EnterCriticalSection(&peer->lockB);
    if (peer->expectedResponseId == id) ExpectResponse(0, peer);
    LeaveCriticalSection(&peer->lockB);
    return FALSE;
}

BOOL CPacketSocket::SendParts(CByteBuffer& items, int responseWanted, int checksum,
                              const char* host, int port) {
    CString key;
    PeerRecord* peer = LookupPeer(host, port, key);
    if (!peer) peer = GetFirstPeer(key);
    if (!peer || peer->closing > 0 || m_socket == INVALID_SOCKET || m_socket == 0 ||
        !IsConnected() || IsBroken()) {
        return FALSE;
    }
    // One message at a time: its id and its frames go out together, whatever other threads
    // send meanwhile.
    EnterCriticalSection(&m_sendLock);
    PartHeader header{};
    header.type = PART_MESSAGE;
    header.responseWanted = responseWanted;
    header.messageId = InterlockedIncrement(&peer->nextMessageId);
    t_lastMessageId = header.messageId;
    if (responseWanted) ExpectResponse(header.messageId, peer);
    const std::uint32_t size = items.GetSize();
    std::uint32_t offset = 0;
    BOOL ok = TRUE;
    while (ok && size - offset > 4) {
        const std::int32_t n = LoadLe32(items.GetAt(offset));
        if (n < 0 || static_cast<std::uint32_t>(n) > size - offset - 4) {
            ok = FALSE;
            break;
        }
        header.sequence = InterlockedIncrement(&peer->nextSequence);
        ++header.partIndex;
        header.lastPart = size - offset - 4 - static_cast<std::uint32_t>(n) < 5 ? 1 : 0;
        ok = SendPart(items.GetAt(offset + 4), n, &header, checksum, host, port);
        offset += 4 + static_cast<std::uint32_t>(n);
    }
    LeaveCriticalSection(&m_sendLock);
    return ok;
}

BOOL CPacketSocket::SendPart(const unsigned char* chunk, int length, PartHeader* header,
                             int checksum, const char* host, int port) {
    if (m_socket == INVALID_SOCKET || m_socket == 0 || !IsConnected() || IsBroken()) return FALSE;
    CByteBuffer frame;
    BuildFrame(chunk, length, *header, checksum == 1 || m_checksum, frame);
    const std::uint32_t total = frame.GetSize();
    const std::uint32_t sent = SendAll(frame, host, port);
    if (sent == total) return TRUE;
    // Part of a frame went out, or none of a message whose earlier frames did: the peer's
    // stream is out of step, so the connection ends rather than go on with garbage.
    Break(TRUE, "packet write failed! sent %lu of %lu bytes", static_cast<unsigned long>(sent),
          static_cast<unsigned long>(total));
    return FALSE;
}

BOOL CPacketSocket::SendRaw(const void* data, int length, const char* host, int port) {
    if (m_socket == INVALID_SOCKET || m_socket == 0 || !IsConnected() || length < 0 ||
        (length > 0 && !data) || IsBroken()) {
        return FALSE;
    }
    CByteBuffer bytes;
    unsigned char word[4];
    StoreLe32(word, length);
    bytes.Append(word, 4);
    if (length > 0) bytes.Append(data, static_cast<std::uint32_t>(length));
    EnterCriticalSection(&m_sendLock);
    const std::uint32_t sent = SendAll(bytes, host, port);
    LeaveCriticalSection(&m_sendLock);
    if (sent == static_cast<std::uint32_t>(length) + 4) return TRUE;
    Break(TRUE, "packet write failed! sent %lu of %lu bytes", static_cast<unsigned long>(sent),
          static_cast<unsigned long>(length) + 4);
    return FALSE;
}

int CPacketSocket::Recv(SOCKET s, void* buffer, int length, const char* /*host*/, int* /*port*/) {
    return recv(s, static_cast<char*>(buffer), length, 0);
}

int CPacketSocket::Send(SOCKET s, const void* buffer, int length, const char* /*host*/,
                        int /*port*/) {
    return send(s, static_cast<const char*>(buffer), length, 0);
}

std::uint32_t CPacketSocket::SendAll(CByteBuffer& data, const char* host, int port) {
    std::uint32_t total = 0;
    while (data.GetSize() > 0) {
        const int n = Send(m_socket, data.GetAt(0), static_cast<int>(data.GetSize()), host, port);
        if (n > 0) {
            data.Discard(static_cast<std::uint32_t>(n));
            total += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n != SOCKET_ERROR || WSAGetLastError() != WSAEWOULDBLOCK) break;
        HANDLE handles[2] = {m_stopEvent, m_canSendEvent};
        if (WaitForMultipleObjects(2, handles, FALSE, kSendStallMs) != WAIT_OBJECT_0 + 1) break;
    }
    return total;
}

int CPacketSocket::GetRecvBlockSize() {
    return 4096;
}

int CPacketSocket::OnRawData(PeerRecord* /*peer*/, const unsigned char* /*data*/, int /*length*/) {
    return 0;
}

void CPacketSocket::ExpectResponse(int messageId, PeerRecord* peer) {
    EnterCriticalSection(&peer->lockB);
    peer->responseBuffer.Clear();
    TrimBuffer(peer->responseBuffer);
    peer->expectedResponseId = messageId;
    peer->responsePartsReceived = 0;
    LeaveCriticalSection(&peer->lockB);
}

void CPacketSocket::GetResponseState(int* expectedId, int* partsReceived, PeerRecord* peer) {
    EnterCriticalSection(&peer->lockB);
    if (expectedId) *expectedId = peer->expectedResponseId;
    if (partsReceived) *partsReceived = peer->responsePartsReceived;
    LeaveCriticalSection(&peer->lockB);
}

BOOL CPacketSocket::WaitGreeting(int timeoutMs, const char* host, int port) {
    CString key;
    PeerRecord* peer = LookupPeer(host, port, key);
    if (!peer) peer = GetFirstPeer(key);
    if (!peer) return FALSE;
    // A greeting that is wrong breaks the connection: the wait ends there, not at its time-out.
    HANDLE handles[3] = {peer->responseEvent, m_stopEvent, m_brokenEvent};
    if (WaitForMultipleObjects(3, handles, FALSE, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
        return FALSE;
    }
    ResetEvent(peer->responseEvent);
    return TRUE;
}

int CPacketSocket::OnGreeting(PeerRecord* peer) {
    if (m_mode == 0) return 0;
    SetEvent(peer->responseEvent);
    return 1;
}

int CPacketSocket::SplitChunks(CByteBuffer& src, CByteBuffer& items, int maxChunk) {
    return SplitIntoChunks(src, items, maxChunk);
}

int CPacketSocket::JoinChunks(CByteBuffer& items, CByteBuffer& dst, int maxChunk) {
    return ::JoinChunks(items, dst, maxChunk);
}
