#include "tools/devserver/core/DevServer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The program's AES-128 key (the client's cipher settings).
const unsigned char kKey[16] = {0x9e, 0x4c, 0x21, 0xb7, 0xd0, 0x5a, 0x3f, 0x86,
                                0xc1, 0xe7, 0x04, 0x2b, 0x9d, 0x6a, 0x58, 0xf3};

const char kWindowClass[] = "Tavo Dev Server Window";

constexpr UINT WM_DEV_ACCEPT = WM_USER + 2001;  // FD_ACCEPT on the listener
constexpr UINT WM_DEV_PUSH = WM_USER + 2002;    // wParam = new PushRequest
constexpr UINT WM_DEV_CLOSE = WM_USER + 2003;   // wParam = connection id (0: all)
// Socket events of an accepted client that has not sent anything yet.
constexpr UINT WM_DEV_GREETING = WM_USER + 2004;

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

CDevConnection::CDevConnection(const unsigned char* key, int keyBits, int cipherFlags,
                               int compressionFlags)
    : CPacketSocket(key, keyBits, cipherFlags, compressionFlags, 1, MAX_CHUNK_SIZE) {}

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
    if (!peer || peer->closing > 0) return FALSE;
    PartHeader header{};
    header.type = PART_RESPONSE;
    header.messageId = messageId;
    const std::uint32_t size = items.GetSize();
    std::uint32_t offset = 0;
    while (size - offset > 4) {
        const std::int32_t n = LoadLe32(items.GetAt(offset));
        header.sequence = InterlockedIncrement(&peer->nextSequence);
        ++header.partIndex;
        header.lastPart = size - offset - 4 - static_cast<std::uint32_t>(n) < 5 ? 1 : 0;
        if (header.partIndex == 1) InterlockedExchange(&m_frameFault, static_cast<LONG>(fault));
        if (!SendPart(items.GetAt(offset + 4), n, &header, 1, "", 0)) return FALSE;
        offset += 4 + static_cast<std::uint32_t>(n);
    }
    return TRUE;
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

std::uint32_t CDevConnection::SendAll(CByteBuffer& data, const char* host, int port) {
    const auto fault = static_cast<DevFault>(InterlockedExchange(&m_frameFault, 0));
    const std::uint32_t size = data.GetSize();
    switch (fault) {
        case DevFault::Drop:
            return size;  // as if it had gone out
        case DevFault::FlipBit:
            if (size > 60) *data.GetAt(60) ^= 0x10;  // first byte of the chunk
            break;
        case DevFault::BadLength:
            StoreLe32(data.GetAt(0), 0x7FFFFFF0);
            break;
        case DevFault::CloseMidMessage: {
            CByteBuffer half;
            half.Append(data.GetAt(0), size / 2);
            CPacketSocket::SendAll(half, host, port);
            shutdown(GetSocket(), SD_BOTH);
            return 0;
        }
        default:
            break;
    }
    return CPacketSocket::SendAll(data, host, port);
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

    m_started = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    unsigned threadId = 0;
    m_thread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, &CDevServer::ThreadProc, this, 0, &threadId));
    m_threadId = threadId;
    if (m_thread) WaitForSingleObject(m_started, INFINITE);
    CloseHandle(m_started);
    m_started = nullptr;
    if (!m_thread || !m_ok) {
        Stop();
        return false;
    }
    return true;
}

void CDevServer::Stop() {
    if (m_thread) {
        while (!PostThreadMessage(m_threadId, WM_QUIT, 0, 0) &&
               WaitForSingleObject(m_thread, 10) == WAIT_TIMEOUT) {
        }
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
        m_threadId = 0;
    }
    if (m_listener != INVALID_SOCKET) {
        closesocket(m_listener);
        m_listener = INVALID_SOCKET;
    }
}

unsigned WINAPI CDevServer::ThreadProc(void* self) {
    static_cast<CDevServer*>(self)->Run();
    return 0;
}

void CDevServer::Run() {
    m_window = CreateWindowEx(0, kWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr);
    m_ok =
        m_window && WSAAsyncSelect(m_listener, m_window, WM_DEV_ACCEPT, FD_ACCEPT) != SOCKET_ERROR;
    // The queue exists from here on: the thread takes posted messages.
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(m_started);
    if (!m_ok) {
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
            case WM_DEV_ACCEPT:
                if (WSAGETSELECTEVENT(msg.lParam) == FD_ACCEPT) Accept();
                break;
            case WM_DEV_PUSH: {
                auto* push = reinterpret_cast<PushRequest*>(msg.wParam);
                PushNow(push->connectionId, push->id, push->data.data(),
                        static_cast<int>(push->data.size()));
                delete push;
                break;
            }
            case WM_DEV_CLOSE:
                Drop(static_cast<int>(msg.wParam));
                break;
            case WM_DEV_GREETING:
                OnFirstBytes(static_cast<SOCKET>(msg.wParam), WSAGETSELECTEVENT(msg.lParam),
                             WSAGETSELECTERROR(msg.lParam));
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
    WSAAsyncSelect(m_listener, m_window, 0, 0);
    Drop(0);
    for (auto& [timer, delayed] : m_delayed) {
        KillTimer(m_window, timer);
        FreeMessageData(&delayed.reply);
    }
    m_delayed.clear();
    for (auto& [timer, socket] : m_waiting) {
        KillTimer(m_window, timer);
        closesocket(socket);
    }
    m_waiting.clear();
    for (SOCKET s : m_silent)
        closesocket(s);
    m_silent.clear();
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

void CDevServer::Accept() {
    SOCKET s = accept(m_listener, nullptr, nullptr);
    if (s == INVALID_SOCKET) return;
    EnterCriticalSection(&m_lock);
    const bool silent = m_options.fault.kind == DevFault::NoGreet;
    LeaveCriticalSection(&m_lock);
    if (silent) {
        TakeFault();
        m_silent.push_back(s);
        if (m_options.verbose) std::fprintf(stderr, "devserver: accepted, never serving\n");
        return;
    }
    // The greeting is awaited here, not inside Attach, so that a client that never sends one
    // holds up no one else: Attach runs once its first bytes are in.
    const UINT_PTR timer = m_nextTimer++;
    if (WSAAsyncSelect(s, m_window, WM_DEV_GREETING, FD_READ | FD_CLOSE) == SOCKET_ERROR) {
        closesocket(s);
        return;
    }
    m_waiting[timer] = s;
    SetTimer(m_window, timer, static_cast<UINT>(std::max(m_options.greetingTimeoutMs, 1)), nullptr);
}

void CDevServer::OnFirstBytes(SOCKET s, int event, int error) {
    auto it = m_waiting.begin();
    while (it != m_waiting.end() && it->second != s)
        ++it;
    if (it == m_waiting.end()) return;  // an event that was already on its way
    KillTimer(m_window, it->first);
    m_waiting.erase(it);
    WSAAsyncSelect(s, m_window, 0, 0);
    if (error != 0 || event != FD_READ) {
        if (m_options.verbose) std::fprintf(stderr, "devserver: a client left before greeting\n");
        closesocket(s);
        return;
    }
    auto* connection =
        new CDevConnection(kKey, 128, m_options.cipherFlags, m_options.compressionFlags);
    if (!connection->Attach(s, nullptr, m_threadId, 1, nullptr, 0, m_options.greetingTimeoutMs, "",
                            0, 0)) {
        std::fprintf(stderr, "devserver: a client connected but sent no greeting\n");
        delete connection;
        return;
    }
    const int id = connection->GetId();
    m_clients[id].connection = connection;
    InterlockedIncrement(&m_count);
    if (m_options.verbose) std::fprintf(stderr, "devserver: connection %d open\n", id);
    m_handler->OnConnected(*this, id);
}

void CDevServer::OnPacket(PacketEnvelope* env, PacketMessage* msg) {
    const int connectionId = env->connectionId;
    const int id = msg->header.id;
    const bool known = m_clients.count(connectionId) != 0;
    if (m_options.verbose) {
        std::fprintf(stderr, "devserver: connection %d message %d id %d (%d bytes)%s\n",
                     connectionId, env->messageId, id, msg->length,
                     env->responseWanted ? ", reply wanted" : "");
    }
    auto word = [msg](int i) {
        return msg->length >= 4 * (i + 1) ? LoadLe32(msg->data + 4 * i) : 0;
    };
    PacketMessage ok{};
    ok.header.id = DEV_RESULT_OK;
    if (!known) {
        // A record of a connection already gone.
    } else if (id == GN_SOCKET_CLOSED || id == GN_SOCKET_ERROR) {
        Drop(connectionId);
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
        Drop(connectionId);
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
    if (m_options.verbose) {
        std::fprintf(stderr, "devserver: fault %s:%d for %d responses\n", DevFaultName(fault.kind),
                     fault.arg, fault.count);
    }
}

void CDevServer::Reply(int connectionId, int messageId, PacketMessage& reply) {
    auto it = m_clients.find(connectionId);
    if (it == m_clients.end()) return;
    // Responses held back go out first, just before this one.
    for (Held& held : it->second.held) {
        SendNow(connectionId, held.messageId, held.reply, DevFault::None);
        FreeMessageData(&held.reply);
    }
    it->second.held.clear();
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
            it->second.held.push_back({messageId, CopyOf(reply)});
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
    if (!it->second.connection->SendResponse(messageId, reply, fault) && m_options.verbose) {
        std::fprintf(stderr, "devserver: connection %d: response %d not sent\n", connectionId,
                     messageId);
    }
}

void CDevServer::OnTimer(UINT_PTR timerId) {
    KillTimer(m_window, timerId);
    auto waiting = m_waiting.find(timerId);
    if (waiting != m_waiting.end()) {
        WSAAsyncSelect(waiting->second, m_window, 0, 0);
        closesocket(waiting->second);
        m_waiting.erase(waiting);
        std::fprintf(stderr, "devserver: a client connected but sent no greeting\n");
        return;
    }
    auto it = m_delayed.find(timerId);
    if (it == m_delayed.end()) return;
    Delayed delayed = it->second;
    m_delayed.erase(it);
    SendNow(delayed.connectionId, delayed.messageId, delayed.reply, DevFault::None);
    FreeMessageData(&delayed.reply);
}

void CDevServer::PushNow(int connectionId, int id, const unsigned char* data, int length) {
    PacketMessage push{};
    push.header.id = id;
    push.length = length;
    push.data = const_cast<unsigned char*>(data);
    for (auto& [cid, client] : m_clients) {
        if (connectionId == 0 || cid == connectionId) client.connection->SendPush(push);
    }
}

void CDevServer::Drop(int connectionId) {
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        if (connectionId != 0 && it->first != connectionId) {
            ++it;
            continue;
        }
        const int id = it->first;
        it->second.connection->Close();
        delete it->second.connection;
        for (Held& held : it->second.held)
            FreeMessageData(&held.reply);
        it = m_clients.erase(it);
        InterlockedDecrement(&m_count);
        if (m_options.verbose) std::fprintf(stderr, "devserver: connection %d closed\n", id);
        m_handler->OnDisconnected(*this, id);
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
