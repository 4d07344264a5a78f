#include "tools/devserver/core/DevServer.h"

#include <malloc.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The program's AES-128 key (the client's cipher settings).
const unsigned char kKey[16] = {0x9e, 0x4c, 0x21, 0xb7, 0xd0, 0x5a, 0x3f, 0x86,
                                0xc1, 0xe7, 0x04, 0x2b, 0x9d, 0x6a, 0x58, 0xf3};

const char kWindowClass[] = "Tavo Dev Server Window";

constexpr UINT WM_DEV_ACCEPT = WM_USER + 2001;  // to the acceptor: FD_ACCEPT on the listener
constexpr UINT WM_DEV_PUSH = WM_USER + 2002;    // wParam = new PushRequest
constexpr UINT WM_DEV_CLOSE = WM_USER + 2003;   // wParam = connection id (0: all)
// A connection's worker has taken its greeting: wParam = connection id.
constexpr UINT WM_DEV_GREETED = WM_USER + 2004;
// To the closer thread: wParam = a dropped CDevConnection to close and free.
constexpr UINT WM_DEV_FREE = WM_USER + 2005;
// From the closer thread: wParam = the id of a connection now freed.
constexpr UINT WM_DEV_FREED = WM_USER + 2006;
// From the acceptor: wParam = a new std::vector of new CDevConnection, their workers waiting
// to be let go.
constexpr UINT WM_DEV_ACCEPTED = WM_USER + 2007;
// From the acceptor: wParam = a socket accepted under NoGreet, never to be served.
constexpr UINT WM_DEV_SILENT = WM_USER + 2008;
// From the acceptor: wParam = a new std::string, a line for the log.
constexpr UINT WM_DEV_LOG = WM_USER + 2009;

// Timers of the dispatch thread besides the delayed responses (which count up from 1).
constexpr UINT_PTR kSweepTimer = 0x7FFF0001;
constexpr UINT_PTR kAcceptTimer = 0x7FFF0002;
constexpr DWORD kLongestAcceptPauseMs = 1000;
// New connections the acceptor hands over in one message at most: a burst costs the dispatch
// thread a few messages, not one per connection.
constexpr std::size_t kAcceptBatch = 32;
// Dropped connections the closer ends together at most: enough that their workers end side by
// side (8,000 connections are let go in about 60 % of the time of one after the other), few enough
// that threads ending at once do not starve the dispatch thread (with 256, a client that connected
// while thousands were let go waited until all were freed).
constexpr std::size_t kCloseBatch = 4;

// Milliseconds from then to now (GetTickCount values).
DWORD Since(DWORD then, DWORD now) {
    return now - then;
}

struct PushRequest {
    int connectionId;
    int id;
    std::vector<unsigned char> data;
};

struct FaultNameEntry {
    DevFault kind;
    const char* name;
};

const FaultNameEntry kFaultNames[] = {
    {DevFault::None, "none"},
    {DevFault::Drop, "drop"},
    {DevFault::Delay, "delay"},
    {DevFault::FlipBit, "flip"},
    {DevFault::BadLength, "badlength"},
    {DevFault::TruncatedLayer, "truncated"},
    {DevFault::CloseMidMessage, "closemid"},
    {DevFault::NoGreet, "nogreet"},
    {DevFault::Twice, "twice"},
    {DevFault::Late, "late"},
};

PacketMessage CopyOf(const PacketMessage& m) {
    PacketMessage copy{};
    CopyPacketMessage(&copy, &m);
    return copy;
}

}  // namespace

bool ParseDevFault(const char* text, DevFaultSetting* out) {
    if (!text || !out) return false;
    const char* colon = std::strchr(text, ':');
    const std::size_t length = colon ? static_cast<std::size_t>(colon - text) : std::strlen(text);
    for (const auto& entry : kFaultNames) {
        if (std::strlen(entry.name) == length && std::strncmp(entry.name, text, length) == 0) {
            out->kind = entry.kind;
            out->arg = colon ? std::atoi(colon + 1) : 0;
            return true;
        }
    }
    return false;
}

const char* DevFaultName(DevFault kind) {
    for (const auto& entry : kFaultNames) {
        if (entry.kind == kind) return entry.name;
    }
    return "?";
}

bool CEchoHandler::OnRequest(CDevServer& /*server*/, int /*connectionId*/,
                             const PacketMessage& request, PacketMessage& reply) {
    reply.header.id = DEV_RESULT_OK;
    CopyPacketMessage(&reply, &request);
    reply.header = MessageHeader{};
    reply.header.id = DEV_RESULT_OK;
    return true;
}

CDevConnection::CDevConnection(CDevServer& server, const unsigned char* key, int keyBits,
                               int cipherFlags, int compressionFlags)
    : CPacketSocket(key, keyBits, cipherFlags, compressionFlags, 1, MAX_CHUNK_SIZE),
      m_server(server),
      m_go(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
    InitializeCriticalSection(&m_queueLock);
    const DWORD now = GetTickCount();
    m_lastIn = now;
    m_lastOut = now;
}

CDevConnection::~CDevConnection() {
    // A worker still waiting to be let go ends through its usual way out.
    Go();
    Close();
    if (m_go) CloseHandle(m_go);
    // What it still held is given back to the server's count.
    AddHeld(-m_held.load());
    DeleteCriticalSection(&m_queueLock);
}

std::string CDevConnection::Failure() {
    const CString failure = GetLastFailure();
    if (!failure.IsEmpty()) return failure.GetString();
    // A write finds the socket no longer connected before the worker has read its end.
    return IsConnected() ? "the connection could not take a message"
                         : "its client ended the connection before the server's message to it "
                           "went out";
}

void CDevConnection::AddHeld(std::int64_t delta) {
    if (delta == 0) return;
    m_held += delta;
    m_server.m_held += delta;
}

BOOL CDevConnection::SendResponse(int messageId, const PacketMessage& msg, DevFault fault) {
    CByteBuffer data;
    SerializeMessage(msg, data);
    CPacketCodec codec(GetKey(), GetKeyBits(), GetCipherFlags(), GetCompressionFlags());
    if (!codec.Process(data, 1)) return FALSE;
    if (fault == DevFault::TruncatedLayer) {
        // Only the first 12 bytes of the 20-byte cipher layer header go out.
        CByteBuffer cut;
        cut.Append(data.GetAt(0), 12);
        data.Clear();
        data.Append(cut.GetAt(0), 12);
    }
    CByteBuffer items;
    SplitChunks(data, items, GetMaxChunk());
    CString key;
    PeerRecord* peer = GetFirstPeer(key);
    if (!peer || peer->closing > 0 || IsBroken()) return FALSE;
    PartHeader header{};
    header.type = PART_RESPONSE;
    header.messageId = messageId;
    const std::uint32_t size = items.GetSize();
    std::uint32_t offset = 0;
    BOOL ok = TRUE;
    EnterCriticalSection(&m_sendLock);
    while (ok && size - offset > 4) {
        const std::int32_t n = LoadLe32(items.GetAt(offset));
        header.sequence = InterlockedIncrement(&peer->nextSequence);
        ++header.partIndex;
        header.lastPart = size - offset - 4 - static_cast<std::uint32_t>(n) < 5 ? 1 : 0;
        if (header.partIndex == 1) InterlockedExchange(&m_frameFault, static_cast<LONG>(fault));
        ok = SendPart(items.GetAt(offset + 4), n, &header, 1, "", 0);
        offset += 4 + static_cast<std::uint32_t>(n);
    }
    LeaveCriticalSection(&m_sendLock);
    return ok;
}

BOOL CDevConnection::SendPush(const PacketMessage& msg) {
    CByteBuffer data;
    SerializeMessage(msg, data);
    CPacketCodec codec(GetKey(), GetKeyBits(), GetCipherFlags(), GetCompressionFlags());
    if (!codec.Process(data, 1)) return FALSE;
    CByteBuffer items;
    SplitChunks(data, items, GetMaxChunk());
    return SendParts(items, 0, 1, "", 0);
}

std::uint32_t CDevConnection::SendAll(CByteBuffer& data, const char* /*host*/, int /*port*/) {
    const auto fault = static_cast<DevFault>(InterlockedExchange(&m_frameFault, 0));
    const std::uint32_t size = data.GetSize();
    std::uint32_t queued = size;
    switch (fault) {
        case DevFault::Drop:
            return size;  // as if it had gone out
        case DevFault::FlipBit:
            if (size > 60) *data.GetAt(60) ^= 0x10;  // first byte of the chunk
            break;
        case DevFault::BadLength:
            StoreLe32(data.GetAt(0), 0x7FFFFFF0);
            break;
        case DevFault::CloseMidMessage:
            queued = size / 2;
            break;
        default:
            break;
    }
    EnterCriticalSection(&m_queueLock);
    if (m_discardSends) {
        LeaveCriticalSection(&m_queueLock);
        return size;
    }
    const std::uint32_t waiting = m_queued.load();
    const CDevServer::Options& o = m_server.m_options;
    const char* refused = nullptr;
    if (static_cast<std::uint64_t>(waiting) + m_heldIn + queued > o.maxConnectionBytes) {
        refused = "its replies are not read: the connection's memory bound is reached";
    } else if (m_server.m_held.load() + queued > static_cast<std::int64_t>(o.maxTotalBytes)) {
        refused = "the server's memory bound is reached";
    }
    if (refused) {
        LeaveCriticalSection(&m_queueLock);
        Break(TRUE, "%s (%lu bytes unsent)", refused, static_cast<unsigned long>(waiting));
        return 0;
    }
    if (waiting == 0) m_lastOut = GetTickCount();  // the stall clock starts with the queue
    m_queue.emplace_back(data.GetAt(0), data.GetAt(0) + queued);
    m_queued += queued;
    AddHeld(queued);
    if (fault == DevFault::CloseMidMessage) {
        m_shutWhenSent = true;
        m_discardSends = true;
    }
    Flush();
    LeaveCriticalSection(&m_queueLock);
    return size;
}

void CDevConnection::Flush() {
    while (!m_queue.empty()) {
        std::vector<unsigned char>& front = m_queue.front();
        const int left = static_cast<int>(front.size() - m_frontSent);
        const int n = left > 0 ? Send(GetSocket(), front.data() + m_frontSent, left, "", 0) : 0;
        if (n == SOCKET_ERROR) {
            const int error = WSAGetLastError();
            // The socket takes no more now; the next "can send" event writes on.
            if (error == WSAEWOULDBLOCK) return;
            Break(TRUE, "its replies cannot be written (error %d)", error);
            return;
        }
        m_frontSent += static_cast<std::size_t>(n);
        m_queued -= static_cast<std::uint32_t>(n);
        AddHeld(-n);
        m_lastOut = GetTickCount();
        if (m_frontSent == front.size()) {
            m_queue.pop_front();
            m_frontSent = 0;
        }
    }
    if (m_shutWhenSent) {
        m_shutWhenSent = false;
        shutdown(GetSocket(), SD_BOTH);
    }
}

BOOL CDevConnection::OnSend() {
    CPacketSocket::OnSend();
    EnterCriticalSection(&m_queueLock);
    Flush();
    LeaveCriticalSection(&m_queueLock);
    return TRUE;
}

BOOL CDevConnection::OnReceive() {
    const BOOL ok = CPacketSocket::OnReceive();
    // A message handled (or given up) holds nothing any more; part of one still does.
    CString key;
    if (PeerRecord* peer = GetFirstPeer(key)) {
        const std::uint32_t held = peer->reassembly.GetSize();
        AddHeld(static_cast<std::int64_t>(held) - m_heldIn);
        m_heldIn = held;
        m_inboundPending = peer->receiveBuffer.GetSize() > 0 || peer->currentMessageId != 0;
    }
    return ok;
}

BOOL CDevConnection::WaitGreeting(int /*timeoutMs*/, const char* /*host*/, int /*port*/) {
    return TRUE;
}

BOOL CDevConnection::WaitThreadReady(DWORD /*threadId*/) {
    return TRUE;
}

DWORD CDevConnection::ThreadMain() {
    WaitForSingleObject(m_go, INFINITE);
    return CPacketSocket::ThreadMain();
}

void CDevConnection::Go() {
    if (m_go) SetEvent(m_go);
}

void CDevConnection::EndWorker() {
    Go();
    // Fails while the worker has no queue yet; Close then tells it again until it ends.
    if (const DWORD worker = GetWorkerThreadId()) PostThreadMessage(worker, WM_QUIT, 0, 0);
}

int CDevConnection::OnGreeting(PeerRecord* peer) {
    const int result = CPacketSocket::OnGreeting(peer);
    m_greeted = true;
    PostThreadMessage(m_server.m_dispatchThreadId.load(), WM_DEV_GREETED,
                      static_cast<WPARAM>(GetId()), 0);
    return result;
}

int CDevConnection::OnRawData(PeerRecord* /*peer*/, const unsigned char* /*data*/, int length) {
    m_bytesIn += static_cast<std::uint32_t>(length);
    m_lastIn = GetTickCount();
    return 0;
}

BOOL CDevConnection::AppendPart(CByteBuffer& target, const unsigned char* frame,
                                PartHeader* header) {
    const std::int32_t n = LoadLe32(frame + PART_HEADER_SIZE);
    const std::uint64_t before = header->partIndex == 1 ? 0 : target.GetSize();
    const std::uint64_t after = (before == 0 ? 24 : before) + static_cast<std::uint32_t>(n) + 4;
    const CDevServer::Options& o = m_server.m_options;
    if (after + m_queued.load() > o.maxConnectionBytes) {
        SetFailure("its message passes the connection's memory bound (%lu bytes)",
                   static_cast<unsigned long>(o.maxConnectionBytes));
        return FALSE;
    }
    const std::int64_t growth = static_cast<std::int64_t>(after) - m_heldIn;
    if (m_server.m_held.load() + growth > static_cast<std::int64_t>(o.maxTotalBytes)) {
        SetFailure("its message passes the server's memory bound (%llu bytes)",
                   static_cast<unsigned long long>(o.maxTotalBytes));
        return FALSE;
    }
    if (!CPacketSocket::AppendPart(target, frame, header)) return FALSE;
    // Only requests are taken in (a response part has nothing to answer here), so the target
    // is the message being received.
    const std::uint32_t held = target.GetSize();
    AddHeld(static_cast<std::int64_t>(held) - m_heldIn);
    m_heldIn = held;
    return TRUE;
}

CDevServer::CDevServer(IRequestHandler* handler) : m_handler(handler) {
    InitializeCriticalSection(&m_lock);
}

CDevServer::~CDevServer() {
    Stop();
    DeleteCriticalSection(&m_lock);
}

const unsigned char* CDevServer::Key() {
    return kKey;
}

void CDevServer::Log(bool always, const char* format, ...) {
    if (!always && !m_options.verbose) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (m_options.log) {
        m_options.log(line);
    } else {
        std::fprintf(stderr, "%s\n", line);
    }
}

bool CDevServer::Start(const Options& options) {
    if (m_thread) return false;
    m_options = options;
    RegisterSocketWindowClass();
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = kWindowClass;
    RegisterClass(&wc);

    m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_listener == INVALID_SOCKET) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(options.port));
    int length = sizeof(address);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == SOCKET_ERROR ||
        listen(m_listener, SOMAXCONN) == SOCKET_ERROR ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == SOCKET_ERROR) {
        closesocket(m_listener);
        m_listener = INVALID_SOCKET;
        return false;
    }
    m_port = ntohs(address.sin_port);

    // Starts a thread and waits until it has said it started (whether it is ready or not). A
    // thread says so only once it has its message queue: a message posted to a thread without
    // one is lost, and with a dropped connection in it, the connection would never be freed.
    auto start = [this](unsigned(WINAPI * proc)(void*), HANDLE* thread, DWORD* id) {
        m_started = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        unsigned threadId = 0;
        *thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, proc, this, 0, &threadId));
        *id = threadId;
        if (*thread) WaitForSingleObject(m_started, INFINITE);
        CloseHandle(m_started);
        m_started = nullptr;
    };
    // The closer first: the dispatch thread hands it connections from its first message on;
    // then the dispatch thread; the acceptor once the dispatch thread takes what it hands over.
    start(&CDevServer::CloserProc, &m_closer, &m_closerId);
    if (m_closer) start(&CDevServer::ThreadProc, &m_thread, &m_threadId);
    if (m_closer && m_thread && m_ok) start(&CDevServer::AcceptorProc, &m_acceptor, &m_acceptorId);
    if (!m_closer || !m_thread || !m_acceptor || !m_ok || !m_acceptorOk) {
        Stop();
        return false;
    }
    return true;
}

void CDevServer::Stop() {
    auto end = [](HANDLE& thread, DWORD& id) {
        if (!thread) return;
        while (!PostThreadMessage(id, WM_QUIT, 0, 0) &&
               WaitForSingleObject(thread, 10) == WAIT_TIMEOUT) {
        }
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        thread = nullptr;
        id = 0;
    };
    // The acceptor first, so that no new connection comes; then the dispatch thread, which
    // hands its last connections to the closer and waits for it.
    end(m_acceptor, m_acceptorId);
    end(m_thread, m_threadId);
    end(m_closer, m_closerId);
    if (m_listener != INVALID_SOCKET) {
        closesocket(m_listener);
        m_listener = INVALID_SOCKET;
    }
}

unsigned WINAPI CDevServer::ThreadProc(void* self) {
    static_cast<CDevServer*>(self)->Run();
    return 0;
}

unsigned WINAPI CDevServer::CloserProc(void* self) {
    auto* server = static_cast<CDevServer*>(self);
    MSG msg;
    // The queue exists from here on: what is posted to this thread is kept.
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(server->m_started);
    if (server->m_options.closerStarts) server->m_options.closerStarts();
    std::vector<CDevConnection*> batch;
    bool quit = false;
    while (!quit && GetMessage(&msg, nullptr, 0, 0) > 0) {
        if (msg.message != WM_DEV_FREE) continue;
        // The connections handed over so far are ended together: each worker is told to end
        // first, so that they end side by side and the closer then only collects them, instead
        // of waiting for one worker after the other to wake up and end.
        batch.assign(1, reinterpret_cast<CDevConnection*>(msg.wParam));
        while (batch.size() < kCloseBatch &&
               PeekMessage(&msg, nullptr, WM_DEV_FREE, WM_DEV_FREE, PM_REMOVE)) {
            // A filter lets WM_QUIT through as well: the batch is the last.
            if (msg.message == WM_QUIT) {
                quit = true;
                break;
            }
            batch.push_back(reinterpret_cast<CDevConnection*>(msg.wParam));
        }
        for (CDevConnection* connection : batch)
            connection->EndWorker();
        // Ends the worker, closes the socket, frees the buffers; then the freed memory goes
        // back to the system rather than staying with the process, once for a run of
        // connections (giving memory back costs every thread of the process a pause).
        for (CDevConnection* connection : batch) {
            const int id = connection->GetId();
            delete connection;
            --server->m_open;
            const DWORD dispatch = server->m_dispatchThreadId.load();
            if (id != 0 && dispatch != 0) {
                PostThreadMessage(dispatch, WM_DEV_FREED, static_cast<WPARAM>(id), 0);
            }
        }
        MSG next;
        if (!PeekMessage(&next, nullptr, WM_DEV_FREE, WM_DEV_FREE, PM_NOREMOVE)) malloc_trim(0);
    }
    // Anything handed over after the last look.
    while (PeekMessage(&msg, nullptr, WM_DEV_FREE, WM_DEV_FREE, PM_REMOVE)) {
        if (msg.message != WM_DEV_FREE) continue;
        delete reinterpret_cast<CDevConnection*>(msg.wParam);
        --server->m_open;
    }
    return 0;
}

void CDevServer::Run() {
    m_window = CreateWindowEx(0, kWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr);
    m_ok = m_window != nullptr;
    // The queue exists from here on: the thread takes posted messages.
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    m_dispatchThreadId = GetCurrentThreadId();
    if (m_ok) {
        // Time-outs are looked at a few times within the shortest of them.
        int shortest = m_options.greetingTimeoutMs;
        for (int t : {m_options.idleTimeoutMs, m_options.stallTimeoutMs}) {
            if (t > 0 && t < shortest) shortest = t;
        }
        SetTimer(m_window, kSweepTimer, static_cast<UINT>(std::clamp(shortest / 5, 10, 250)),
                 nullptr);
    }
    SetEvent(m_started);
    if (!m_ok) {
        m_dispatchThreadId = 0;
        if (m_window) DestroyWindow(m_window);
        m_window = nullptr;
        return;
    }
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        switch (msg.message) {
            case WM_SOCKET_PACKET:
                OnPacket(reinterpret_cast<PacketEnvelope*>(msg.wParam),
                         reinterpret_cast<PacketMessage*>(msg.lParam));
                break;
            case WM_DEV_ACCEPTED: {
                auto* batch = reinterpret_cast<std::vector<CDevConnection*>*>(msg.wParam);
                for (CDevConnection* connection : *batch)
                    OnAccepted(connection);
                delete batch;
                break;
            }
            case WM_DEV_SILENT:
                m_silent.push_back({static_cast<SOCKET>(msg.wParam), GetTickCount()});
                Log(false, "devserver: accepted, never serving");
                break;
            case WM_DEV_LOG: {
                auto* line = reinterpret_cast<std::string*>(msg.wParam);
                Log(true, "%s", line->c_str());
                delete line;
                break;
            }
            case WM_DEV_PUSH: {
                auto* push = reinterpret_cast<PushRequest*>(msg.wParam);
                PushNow(push->connectionId, push->id, push->data.data(),
                        static_cast<int>(push->data.size()));
                delete push;
                break;
            }
            case WM_DEV_CLOSE:
                Drop(static_cast<int>(msg.wParam), "closed by the server", false);
                break;
            case WM_DEV_GREETED:
                OnGreeted(static_cast<int>(msg.wParam));
                break;
            case WM_DEV_FREED:
                Log(false, "devserver: connection %d freed (%lld bytes held in all)",
                    static_cast<int>(msg.wParam), static_cast<long long>(m_held.load()));
                break;
            case WM_TIMER:
                OnTimer(msg.wParam);
                break;
            default:
                DispatchMessage(&msg);
                break;
        }
    }
    // Leaving: everything this thread owns goes.
    m_dispatchThreadId = 0;
    KillTimer(m_window, kSweepTimer);
    Drop(0, "the server stops", false);
    // What the acceptor handed over last (it has ended).
    while (PeekMessage(&msg, nullptr, WM_DEV_ACCEPTED, WM_DEV_LOG, PM_REMOVE)) {
        if (msg.message == WM_DEV_ACCEPTED) {
            auto* batch = reinterpret_cast<std::vector<CDevConnection*>*>(msg.wParam);
            for (CDevConnection* connection : *batch)
                Free(connection);
            delete batch;
        } else if (msg.message == WM_DEV_SILENT) {
            closesocket(static_cast<SOCKET>(msg.wParam));
        } else {
            delete reinterpret_cast<std::string*>(msg.wParam);
        }
    }
    for (auto& [timer, delayed] : m_delayed) {
        KillTimer(m_window, timer);
        FreeMessageData(&delayed.reply);
    }
    m_delayed.clear();
    for (const Silent& s : m_silent)
        closesocket(s.socket);
    m_silent.clear();
    // The closer ends the last connections; once it has, no worker can post here any more, and
    // what they posted before is freed below.
    while (!PostThreadMessage(m_closerId, WM_QUIT, 0, 0) &&
           WaitForSingleObject(m_closer, 10) == WAIT_TIMEOUT) {
    }
    WaitForSingleObject(m_closer, INFINITE);
    // Records posted by connections just before they closed.
    while (PeekMessage(&msg, nullptr, WM_SOCKET_PACKET, WM_SOCKET_PACKET, PM_REMOVE)) {
        auto* m = reinterpret_cast<PacketMessage*>(msg.lParam);
        FreeMessageData(m);
        delete m;
        delete reinterpret_cast<PacketEnvelope*>(msg.wParam);
    }
    while (PeekMessage(&msg, nullptr, WM_DEV_PUSH, WM_DEV_PUSH, PM_REMOVE)) {
        delete reinterpret_cast<PushRequest*>(msg.wParam);
    }
    DestroyWindow(m_window);
    m_window = nullptr;
}

unsigned WINAPI CDevServer::AcceptorProc(void* self) {
    static_cast<CDevServer*>(self)->RunAcceptor();
    return 0;
}

void CDevServer::RunAcceptor() {
    HWND window = CreateWindowEx(0, kWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 nullptr, nullptr);
    const bool ok =
        window && WSAAsyncSelect(m_listener, window, WM_DEV_ACCEPT, FD_ACCEPT) != SOCKET_ERROR;
    m_acceptorOk = ok;
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(m_started);
    if (!ok) {
        if (window) DestroyWindow(window);
        return;
    }
    m_acceptorWindow = window;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_DEV_ACCEPT) {
            // While accepting pauses after an error, the next try is the timer's.
            if (WSAGETSELECTEVENT(msg.lParam) == FD_ACCEPT && m_acceptPauseMs == 0) Accept();
        } else if (msg.message == WM_TIMER && msg.wParam == kAcceptTimer) {
            KillTimer(window, kAcceptTimer);
            Accept();
        } else {
            DispatchMessage(&msg);
        }
    }
    KillTimer(window, kAcceptTimer);
    WSAAsyncSelect(m_listener, window, 0, 0);
    m_acceptorWindow = nullptr;
    DestroyWindow(window);
}

void CDevServer::LogFromAcceptor(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    auto* text = new std::string(line);
    if (!PostThreadMessage(m_threadId, WM_DEV_LOG, reinterpret_cast<WPARAM>(text), 0)) {
        delete text;
    }
}

void CDevServer::Accept() {
    auto batch = std::make_unique<std::vector<CDevConnection*>>();
    // The connections made so far go to the dispatch thread (or, when it is gone, are freed).
    auto handOver = [this, &batch] {
        if (batch->empty()) return;
        if (PostThreadMessage(m_threadId, WM_DEV_ACCEPTED, reinterpret_cast<WPARAM>(batch.get()),
                              0)) {
            batch.release();
        } else {
            for (CDevConnection* connection : *batch)
                Free(connection);
        }
        batch = std::make_unique<std::vector<CDevConnection*>>();
    };
    // Connections past the cap are closed at once, and so are those their clients have ended
    // already; one log line says how many were.
    int refused = 0, ended = 0;
    auto finish = [this, &handOver, &refused, &ended] {
        handOver();
        if (ended > 0) {
            LogFromAcceptor("devserver: %d new connection%s ended by the client before %s taken on",
                            ended, ended == 1 ? " was" : "s were",
                            ended == 1 ? "it was" : "they were");
        }
        if (refused > 0) {
            LogFromAcceptor(
                "devserver: refused %d new connection%s: %d are open, the most "
                "allowed (--max-connections)",
                refused, refused == 1 ? "" : "s", m_options.maxConnections);
        }
    };
    struct AtEnd {
        const decltype(finish)& f;
        ~AtEnd() { f(); }
    } atEnd{finish};
    for (;;) {
        if (batch->size() == kAcceptBatch) handOver();
        SOCKET s = accept(m_listener, nullptr, nullptr);
        if (s == INVALID_SOCKET) {
            const int error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK) {
                m_acceptPauseMs = 0;
                return;
            }
            // Out of file handles, say: trying again at once would only spin.
            m_acceptPauseMs =
                m_acceptPauseMs ? std::min(2 * m_acceptPauseMs, kLongestAcceptPauseMs) : 10;
            LogFromAcceptor("devserver: accept failed (error %d); trying again in %lu ms", error,
                            static_cast<unsigned long>(m_acceptPauseMs));
            SetTimer(m_acceptorWindow, kAcceptTimer, m_acceptPauseMs, nullptr);
            return;
        }
        m_acceptPauseMs = 0;
        EnterCriticalSection(&m_lock);
        const bool silent = m_options.fault.kind == DevFault::NoGreet;
        LeaveCriticalSection(&m_lock);
        if (silent) {
            TakeFault();
            if (!PostThreadMessage(m_threadId, WM_DEV_SILENT, static_cast<WPARAM>(s), 0)) {
                closesocket(s);
            }
            continue;
        }
        // A connection its client has reset, or closed without sending a byte, costs no worker:
        // under a storm of connect-and-reset the clients behind it in the listen queue are
        // reached sooner.
        char first;
        const int peeked = recv(s, &first, 1, MSG_PEEK);
        if (peeked == 0 || (peeked == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK)) {
            closesocket(s);
            ++ended;
            continue;
        }
        if (m_open.load() >= m_options.maxConnections) {
            closesocket(s);
            ++refused;
            continue;
        }
        // The connection and its worker are made here; the worker waits until the dispatch
        // thread has taken the connection on, so that nothing it reports comes first.
        ++m_open;  // until the closer has freed it
        auto* connection =
            new CDevConnection(*this, kKey, 128, m_options.cipherFlags, m_options.compressionFlags);
        if (!connection->Attach(s, nullptr, m_threadId, 1, nullptr, 0, 0, "", 0, 0)) {
            LogFromAcceptor("devserver: a client could not be taken on: %s",
                            connection->GetLastFailure().GetString());
            Free(connection);
            continue;
        }
        batch->push_back(connection);
    }
}

void CDevServer::OnAccepted(CDevConnection* connection) {
    Client& client = m_clients[connection->GetId()];
    client.connection = connection;
    client.acceptedAt = GetTickCount();
    connection->Go();
}

void CDevServer::OnGreeted(int connectionId) {
    auto it = m_clients.find(connectionId);
    if (it == m_clients.end() || it->second.greeted) return;
    it->second.greeted = true;
    InterlockedIncrement(&m_count);
    Log(false, "devserver: connection %d open", connectionId);
    m_handler->OnConnected(*this, connectionId);
}

void CDevServer::OnPacket(PacketEnvelope* env, PacketMessage* msg) {
    const int connectionId = env->connectionId;
    const int id = msg->header.id;
    auto client = m_clients.find(connectionId);
    const bool known = client != m_clients.end();
    if (id != GN_SOCKET_CLOSED && id != GN_SOCKET_ERROR) {
        Log(false, "devserver: connection %d message %d id %d (%d bytes)%s", connectionId,
            env->messageId, id, msg->length, env->responseWanted ? ", reply wanted" : "");
    }
    auto word = [msg](int i) {
        return msg->length >= 4 * (i + 1) ? LoadLe32(msg->data + 4 * i) : 0;
    };
    PacketMessage ok{};
    ok.header.id = DEV_RESULT_OK;
    if (!known) {
        // A record of a connection already gone.
    } else if (id == GN_SOCKET_CLOSED) {
        Drop(connectionId, "closed by the client", false);
    } else if (id == GN_SOCKET_ERROR) {
        // What its bytes did wrong, as its connection found it.
        const CString reason = client->second.connection->GetLastFailure();
        Drop(connectionId, reason.IsEmpty() ? "a socket error" : reason.GetString(), true);
    } else if (id == DEV_CTL_SET_FAULT) {
        if (env->responseWanted) SendNow(connectionId, env->messageId, ok, DevFault::None);
        SetFault({static_cast<DevFault>(word(0)), word(1), word(2) ? word(2) : -1});
    } else if (id == DEV_CTL_PUSH || id == DEV_CTL_PUSH_THEN_REPLY) {
        const int size = word(2) > 0 && word(2) <= (8 << 20) ? word(2) : 0;
        std::vector<unsigned char> body(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i)
            body[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 7);
        if (id == DEV_CTL_PUSH && env->responseWanted) {
            SendNow(connectionId, env->messageId, ok, DevFault::None);
        }
        for (int i = 0; i < word(1) && i < 1000; ++i)
            PushNow(connectionId, word(0), body.data(), size);
        if (id == DEV_CTL_PUSH_THEN_REPLY && env->responseWanted) {
            Reply(connectionId, env->messageId, ok);
        }
    } else if (id == DEV_CTL_CLOSE) {
        Drop(connectionId, "asked to close", false);
    } else {
        PacketMessage reply{};
        m_replyDelayMs = 0;
        if (m_handler->OnRequest(*this, connectionId, *msg, reply) && env->responseWanted) {
            Reply(connectionId, env->messageId, reply);
        }
        m_replyDelayMs = 0;
        FreeMessageData(&reply);
    }
    FreeMessageData(msg);
    delete msg;
    delete env;
}

DevFaultSetting CDevServer::TakeFault() {
    EnterCriticalSection(&m_lock);
    DevFaultSetting f = m_options.fault;
    if (m_options.fault.kind != DevFault::None && m_options.fault.count > 0 &&
        --m_options.fault.count == 0) {
        m_options.fault = DevFaultSetting{};
    }
    LeaveCriticalSection(&m_lock);
    return f;
}

void CDevServer::SetFault(const DevFaultSetting& fault) {
    EnterCriticalSection(&m_lock);
    m_options.fault = fault;
    LeaveCriticalSection(&m_lock);
    Log(false, "devserver: fault %s:%d for %d responses", DevFaultName(fault.kind), fault.arg,
        fault.count);
}

void CDevServer::Reply(int connectionId, int messageId, PacketMessage& reply) {
    auto it = m_clients.find(connectionId);
    if (it == m_clients.end()) return;
    // Responses held back go out first, just before this one.
    std::vector<Held> held;
    held.swap(it->second.held);
    for (Held& h : held) {
        SendNow(connectionId, h.messageId, h.reply, DevFault::None);
        FreeMessageData(&h.reply);
    }
    const DevFaultSetting fault =
        m_replyDelayMs > 0 ? DevFaultSetting{DevFault::Delay, m_replyDelayMs, 1} : TakeFault();
    switch (fault.kind) {
        case DevFault::Delay: {
            const UINT_PTR timer = m_nextTimer++;
            m_delayed[timer] = {connectionId, messageId, CopyOf(reply)};
            SetTimer(m_window, timer, static_cast<UINT>(fault.arg > 0 ? fault.arg : 1), nullptr);
            break;
        }
        case DevFault::Late:
            it = m_clients.find(connectionId);
            if (it != m_clients.end()) it->second.held.push_back({messageId, CopyOf(reply)});
            break;
        case DevFault::Twice:
            SendNow(connectionId, messageId, reply, DevFault::None);
            SendNow(connectionId, messageId, reply, DevFault::None);
            break;
        case DevFault::NoGreet:
            SendNow(connectionId, messageId, reply, DevFault::None);
            break;
        default:
            SendNow(connectionId, messageId, reply, fault.kind);
            break;
    }
}

void CDevServer::SendNow(int connectionId, int messageId, const PacketMessage& reply,
                         DevFault fault) {
    auto it = m_clients.find(connectionId);
    if (it == m_clients.end()) return;
    CDevConnection* c = it->second.connection;
    if (!c->SendResponse(messageId, reply, fault)) Drop(connectionId, c->Failure().c_str(), true);
}

void CDevServer::OnTimer(UINT_PTR timerId) {
    if (timerId == kSweepTimer) {
        Sweep();
        return;
    }
    KillTimer(m_window, timerId);
    auto it = m_delayed.find(timerId);
    if (it == m_delayed.end()) return;
    Delayed delayed = it->second;
    m_delayed.erase(it);
    SendNow(delayed.connectionId, delayed.messageId, delayed.reply, DevFault::None);
    FreeMessageData(&delayed.reply);
}

void CDevServer::Sweep() {
    const DWORD now = GetTickCount();
    const Options& o = m_options;
    auto over = [now](DWORD since, int limit) {
        return limit > 0 && Since(since, now) >= static_cast<DWORD>(limit);
    };
    std::vector<std::pair<int, std::string>> ending;
    char reason[160];
    for (auto& [id, client] : m_clients) {
        const CDevConnection& c = *client.connection;
        if (!client.greeted) {
            if (over(client.acceptedAt, o.greetingTimeoutMs)) {
                std::snprintf(
                    reason, sizeof(reason), "%s in %d ms",
                    c.m_bytesIn.load() > 0 ? "sent only part of its greeting" : "sent no greeting",
                    o.greetingTimeoutMs);
                ending.emplace_back(id, reason);
            }
            continue;
        }
        const std::uint32_t queued = c.m_queued.load();
        const DWORD lastIn = c.m_lastIn.load(), lastOut = c.m_lastOut.load();
        if (queued > 0 && over(lastOut, o.stallTimeoutMs)) {
            std::snprintf(reason, sizeof(reason), "left %lu bytes of replies unread for %d ms",
                          static_cast<unsigned long>(queued), o.stallTimeoutMs);
            ending.emplace_back(id, reason);
        } else if (c.m_inboundPending.load() && over(lastIn, o.stallTimeoutMs)) {
            std::snprintf(reason, sizeof(reason), "sent part of a message, then nothing for %d ms",
                          o.stallTimeoutMs);
            ending.emplace_back(id, reason);
        } else if (queued == 0 && over(lastIn, o.idleTimeoutMs) && over(lastOut, o.idleTimeoutMs)) {
            std::snprintf(reason, sizeof(reason), "idle for %d ms", o.idleTimeoutMs);
            ending.emplace_back(id, reason);
        }
    }
    for (const auto& [id, why] : ending)
        Drop(id, why.c_str(), true);
    // Connections held unserved by the NoGreet fault go after the idle time-out.
    for (auto it = m_silent.begin(); it != m_silent.end();) {
        if (over(it->acceptedAt, o.idleTimeoutMs)) {
            closesocket(it->socket);
            it = m_silent.erase(it);
        } else {
            ++it;
        }
    }
}

void CDevServer::PushNow(int connectionId, int id, const unsigned char* data, int length) {
    PacketMessage push{};
    push.header.id = id;
    push.length = length;
    push.data = const_cast<unsigned char*>(data);
    std::vector<std::pair<int, std::string>> failed;
    auto it = connectionId != 0 ? m_clients.find(connectionId) : m_clients.begin();
    for (; it != m_clients.end(); ++it) {
        Client& client = it->second;
        if (client.greeted && !client.connection->SendPush(push)) {
            failed.emplace_back(it->first, client.connection->Failure());
        }
        if (connectionId != 0) break;
    }
    for (const auto& [cid, why] : failed)
        Drop(cid, why.c_str(), true);
}

void CDevServer::Drop(int connectionId, const char* reason, bool error) {
    if (!reason || !*reason) reason = "its connection broke (no cause was recorded)";
    // One connection is looked up, not searched for among all: thousands of connections ending
    // at once cost each the same as one.
    auto it = connectionId != 0 ? m_clients.find(connectionId) : m_clients.begin();
    while (it != m_clients.end()) {
        const int id = it->first;
        const bool greeted = it->second.greeted;
        CDevConnection* connection = it->second.connection;
        for (Held& held : it->second.held)
            FreeMessageData(&held.reply);
        it = m_clients.erase(it);
        if (greeted) InterlockedDecrement(&m_count);
        Log(error, "devserver: connection %d closed: %s", id, reason);
        // Its worker ends, its socket closes and its memory is freed on the closer thread.
        Free(connection);
        if (greeted) m_handler->OnDisconnected(*this, id);
        if (connectionId != 0) break;
    }
}

void CDevServer::Free(CDevConnection* connection) {
    if (PostThreadMessage(m_closerId, WM_DEV_FREE, reinterpret_cast<WPARAM>(connection), 0)) {
        return;
    }
    const unsigned long error = GetLastError();
    const int id = connection->GetId();
    // Waits here for its worker to end: slower than the closer, but nothing stays behind.
    delete connection;
    --m_open;
    char line[160];
    std::snprintf(line, sizeof(line),
                  "devserver: connection %d: the closer thread did not take it (error %lu); "
                  "freed at once",
                  id, error);
    if (GetCurrentThreadId() == m_threadId) {
        Log(true, "%s", line);
    } else {
        LogFromAcceptor("%s", line);
    }
}

void CDevServer::Push(int connectionId, int id, const void* data, int length) {
    auto* push = new PushRequest{connectionId, id, {}};
    if (data && length > 0) {
        const auto* p = static_cast<const unsigned char*>(data);
        push->data.assign(p, p + length);
    }
    if (!m_thread ||
        !PostThreadMessage(m_threadId, WM_DEV_PUSH, reinterpret_cast<WPARAM>(push), 0)) {
        delete push;
    }
}

void CDevServer::CloseConnection(int connectionId) {
    if (m_thread) {
        PostThreadMessage(m_threadId, WM_DEV_CLOSE, static_cast<WPARAM>(connectionId), 0);
    }
}

int CDevServer::GetConnectionCount() {
    return InterlockedCompareExchange(&m_count, 0, 0);
}
