/*
 * Opens the game server connection, directly or through a proxy tunnel, and carries the client's
 * requests over it. A request method encodes its body, usually from the user, room, table and
 * chair that the application object holds, and passes it to Ask when it needs the answer or to
 * SendNoWait when it does not. Both end in SendRequest, which checks the connection, runs the
 * transaction and turns failures and result codes into texts for the player. Table data in a reply
 * goes through StoreReply into the application's buffer. Connect reads the notify thread id and
 * the proxy settings, so both must be set before it is called.
 */
#include "framework/GameConnection.h"

#include <cstring>

#include "framework/GameApp.h"
#include "framework/MachineId.h"
#include "net/FileLog.h"
#include "platform/ui/mfc.h"

CGameConnection::CGameConnection() : CPacketSocket(nullptr, 0, 0, 0, 1, MAX_CHUNK_SIZE) {}

CGameConnection::~CGameConnection() {
    Close();
}

void CGameConnection::InitCipher() {
    // 0x100: the AES layer (net/PacketCodec.h, whose COM names clash with the window layer's).
    SetCodecParams(kGameServerKey, 128, 0x100, 0);
}

void CGameConnection::Disconnect() {
    m_proxy.Close();
    Close();
}

// Drops any earlier connection first, then takes one of two routes that use the same greeting and
// the same 10000 limit. proxyFailed is only ever set to 1 here, so the caller must clear it
// beforehand to tell a refused tunnel from a server that could not be reached.
BOOL CGameConnection::Connect(const char* name, const char* host, int port, int* proxyFailed) {
    CWaitCursor wait;
    Close();
    BOOL ok;
    if (!m_bNeedProxy) {
        ok = Create(host, port, 10, nullptr, m_dwNotifyThreadId, 0, GREETING_TEXT, GREETING_LENGTH,
                    10000, 0);
    } else {
        if (!m_proxy.ConnectViaProxy(host, port, m_nProxyType, m_szProxyHost, m_nProxyPort,
                                     m_szProxyUser, m_szProxyPassword, 10, 0)) {
            FileLogPrintf("proxy %s:%d (type %d) refused the tunnel to %s:%d", m_szProxyHost,
                          m_nProxyPort, m_nProxyType, host, port);
            m_proxy.Close();
            if (proxyFailed) *proxyFailed = 1;
            return FALSE;
        }
        // Detach takes the tunnelled socket out of the proxy object, and from here the packet
        // connection works on it. A later m_proxy.Close() therefore no longer concerns this
        // socket.
        const SOCKET s = m_proxy.Detach();
        ok = Attach(s, nullptr, m_dwNotifyThreadId, 0, GREETING_TEXT, GREETING_LENGTH, 10000,
                    nullptr, 0, 5);
    }
    // Peer name, host and port change only on success. After a failed attempt the getters still
    // report the last server that was reached. Null names are stored as empty strings.
    if (ok) {
        m_nPeerPort = port;
        GbkCopy(m_szPeerName, sizeof(m_szPeerName), name ? name : "");
        GbkCopy(m_szPeerHost, sizeof(m_szPeerHost), host ? host : "");
    }
    return ok;
}

CString CGameConnection::GetProxyHost() {
    return m_szProxyHost;
}

void CGameConnection::SetNotifyThreadId(DWORD threadId) {
    m_dwNotifyThreadId = threadId;
}

// Missing keys, or a missing file, give a direct connection (Need 0) with port 1080 and type 3 as
// the proxy defaults. The three strings are cut to their 32-byte fields, which leaves 31 bytes and
// the terminator.
void CGameConnection::LoadProxySettings(const char* iniPath) {
    m_bNeedProxy = GetPrivateProfileInt(PROXY_SECTION, "Need", 0, iniPath);
    m_nProxyPort = GetPrivateProfileInt(PROXY_SECTION, "Port", 1080, iniPath);
    m_nProxyType = GetPrivateProfileInt(PROXY_SECTION, "Sock", 3, iniPath);
    GetPrivateProfileString(PROXY_SECTION, "Host", "", m_szProxyHost, sizeof(m_szProxyHost),
                            iniPath);
    GetPrivateProfileString(PROXY_SECTION, "User", "", m_szProxyUser, sizeof(m_szProxyUser),
                            iniPath);
    GetPrivateProfileString(PROXY_SECTION, "pwd", "", m_szProxyPassword, sizeof(m_szProxyPassword),
                            iniPath);
}

// Each failure path leaves reply null, so a caller may free it without looking at the return
// value. A TRUE return means only that the exchange worked: the server may still have refused,
// which shows in result.
BOOL CGameConnection::SendRequest(CString& text, int requestId, int& size, void* body, int& result,
                                  void*& reply, BOOL waitReply) {
    CWaitCursor wait;
    reply = nullptr;
    // Checked before anything is built, so a lost connection gets its own code and text and is not
    // reported as a failed send.
    if (!IsConnected()) {
        result = GRC_DISCONNECTED;
        text = "与服务器连接断开。";
        return FALSE;
    }
    PacketEnvelope envelope{GetSocket(), 0, waitReply ? 1 : 0, 0, {0, 0}};
    PacketMessage message{};
    message.header.id = requestId;
    message.length = size;
    message.data = static_cast<unsigned char*>(body);
    PacketMessage response{};
    int timedOut = 0;
    // GetRequestTimeout gives seconds and Transact takes milliseconds, so a value of 10 becomes
    // 10000.
    if (!Transact(&envelope, &message, &response, &timedOut, GetRequestTimeout(requestId) * 1000, 0,
                  0, 1, nullptr, 0)) {
        // Any data already received is freed here because reply stays null and the caller would
        // never see it.
        FreeMessageData(&response);
        if (timedOut) {
            result = GRC_TIMEOUT;
            text = "请求处理超时。";
        } else {
            // Only the text is set in this case. result keeps the value the caller passed in,
            // which is 0 for calls through Ask and SendNoWait.
            text = "请求发送失败。";
        }
        FileLogPrintf("request %d failed: %s", requestId, text.GetString());
        return FALSE;
    }
    // Without a wait there is no response to read, so size and result are zeroed and text is left
    // alone.
    if (!waitReply) {
        size = 0;
        result = 0;
        return TRUE;
    }
    // The server answered a request of the client: its table runs (the stall count's measure).
    if (CGameApp* app = GetApp()) app->CountGameProgress();
    size = response.data ? response.length : 0;
    result = response.header.id;
    // Ownership of the data passes to the caller at this point. Ask puts it into a unique_ptr; a
    // direct caller must use delete[].
    reply = response.data;
    GetResultText(text, result);
    return TRUE;
}

int CGameConnection::GetRequestTimeout(int requestId) {
    return FrameworkRequestTimeout(requestId);
}

void CGameConnection::GetResultText(CString& text, int result) {
    switch (result) {
        case GRC_OBJECT_NOT_EXIST:
            text = "对象不存在。";
            break;
        case GRC_OBJECT_EXIST:
            text = "对象已存在。";
            break;
        case GRC_REQUEST_FAILED:
            text = "请求处理失败。";
            break;
        case GRC_TIMEOUT:
            text = "请求处理超时。";
            break;
        case GRC_DISCONNECTED:
            text = "与服务器连接断开。";
            break;
        case GRC_UNSUPPORTED:
            text = "不支持的请求。";
            break;
        case GRC_AUTH_FAILED:
            text = "用户认证失败。";
            break;
        case GRC_GAME_NOT_READY:
            text = "游戏还没有准备好,请稍候再旁观。";
            break;
        case GRC_NO_LOOKER_SEAT:
            text = "没有空余的旁观位置。";
            break;
        // Three different codes share one text, so a caller that must tell them apart has to look
        // at result.
        case GRC_ENTER_FAILED:
        case GRC_ENTER_FAILED_2:
        case GRC_ENTER_FAILED_3:
            text = "进入游戏失败，请重新开始。";
            break;
        default:
            break;
    }
}

CGameApp* CGameConnection::GetApp() {
    return CGameApp::Get();
}

// The values are read anew for each request, so a change of table or chair shows in the next one.
// The application object must exist, as it is not checked for null.
GameRequestHeader CGameConnection::OwnHeader() {
    CGameApp* app = GetApp();
    return GameRequestHeader{app->GetUserId(), app->GetRoomId(), app->GetTableNo(),
                             app->GetChair()};
}

// The error text and the result are dropped here; the caller learns only TRUE or FALSE.
BOOL CGameConnection::SendNoWait(int requestId, CWireWriter& body) {
    CString text;
    int size = body.Length();
    int result = 0;
    void* reply = nullptr;
    return SendRequest(text, requestId, size, body.Vector().data(), result, reply, FALSE);
}

BOOL CGameConnection::Ask(CString& text, int requestId, CWireWriter* body, Reply* reply) {
    int size = body ? body->Length() : 0;
    void* data = nullptr;
    const BOOL sent = SendRequest(text, requestId, size, body ? body->Vector().data() : nullptr,
                                  reply->result, data, TRUE);
    // The reply is freed with the record, on every path.
    reply->data.reset(static_cast<unsigned char*>(data));
    // A null pointer always goes with size 0. On a failed send, size still holds the length of the
    // request body, which must not be taken for a reply length.
    reply->size = data ? size : 0;
    return sent;
}

// FALSE means either that no game runs or that the request failed. The room options in the first
// word of the reply are stored whatever the result code says.
BOOL CGameConnection::QueryPlaying() {
    CWireWriter body;
    EncodeTableRequest(OwnHeader(), body);
    CString text;
    Reply reply;
    if (!Ask(text, GR_QUERY_PLAYING, &body, &reply)) return FALSE;
    std::int32_t options = 0;
    if (DecodeFirstWord(CWireReader(reply.data.get(), reply.size), &options))
        GetApp()->SetRoomOptions(options);
    return reply.result == GRC_GAME_PLAYING;
}

BOOL CGameConnection::RequestReconnectData() {
    CWireWriter body;
    EncodeTableRequest(OwnHeader(), body);
    CString text;
    Reply reply;
    if (!Ask(text, GR_RESYNC_TABLE, &body, &reply)) return FALSE;
    if (!reply.data || reply.result != GRC_OK) return FALSE;
    return StoreReply(reply.data.get(), reply.size);
}

// Compares major numbers first and minor numbers only when the majors agree. With an own version
// of 3.5, a reply of 4.0 sets requiredMajor to 4, 3.7 sets requiredMinor to 7, and 3.2 or 2.9 says
// that the service is being updated. The out values are written in those first two cases only, so
// the caller should preset them.
BOOL CGameConnection::CheckVersion(CString& text, int* requiredMajor, int* requiredMinor) {
    Reply reply;
    std::int32_t major = 0;
    std::int32_t minor = 0;
    if (!Ask(text, GR_CHECK_VERSION, nullptr, &reply) || !reply.data ||
        !DecodeVersionReply(CWireReader(reply.data.get(), reply.size), &major, &minor)) {
        // Data is present here only when the request succeeded but the decoding failed, so a
        // failed request is not logged as a short reply.
        if (reply.data) FileLogPrintf("version reply of %d bytes is too short", reply.size);
        text = "服务器繁忙，请稍候再试。";
        return FALSE;
    }
    CGameApp* app = GetApp();
    const int ownMajor = app->GetVersionMajor();
    const int ownMinor = app->GetVersionMinor();
    if (major == ownMajor && minor == ownMinor) return TRUE;
    if (major > ownMajor) {
        text = "您的游戏程序太旧了,必须下载新的程序才能玩游戏。";
        if (requiredMajor) *requiredMajor = major;
    } else if (major < ownMajor) {
        text = "服务正在更新中，请稍候再试。";
    } else if (minor > ownMinor) {
        text = "您的游戏程序需要更新。";
        if (requiredMinor) *requiredMinor = minor;
    } else {
        text = "服务正在更新中，请稍候再试。";
    }
    return FALSE;
}

BOOL CGameConnection::FillEnterHead(EnterGameHead* head) {
    // Clearing first matters to EnterGame, which ignores the return value and recognises a missing
    // own record by userId still being 0.
    std::memset(head, 0, sizeof(*head));
    CGameApp* app = GetApp();
    PlayerRecord* own = app->FindPlayer(app->GetUserId());
    if (!own) return FALSE;
    head->userId = own->userId;
    head->flags = own->flags;
    head->gameId = app->GetGameId();
    head->roomId = app->GetRoomId();
    head->tableNo = app->GetTableNo();
    head->chair = app->GetChair();
    GetMachineId(head->machineId);
    head->isLooker = app->IsLooker();
    head->quickDraw = app->IsQuickDraw();
    head->value76 = app->GetRoomValue76();
    return TRUE;
}

BOOL CGameConnection::FillOwnPlayer(PlayerWireRecord* out) {
    std::memset(out, 0, sizeof(*out));
    CGameApp* app = GetApp();
    PlayerRecord* own = app->FindPlayer(app->GetUserId());
    if (!own) return FALSE;
    CGameApp::PlayerRecordToWire(out, own);
    return TRUE;
}

BOOL CGameConnection::EnterGame(CString& text) {
    EnterGameHead head;
    PlayerWireRecord own;
    FillEnterHead(&head);
    FillOwnPlayer(&own);
    if (head.userId == 0) {
        text = "对象不存在。";
        return FALSE;
    }
    CWireWriter body;
    EncodeEnterHead(head, body);
    // The own player record follows the head only in rooms with this option, so the length of the
    // body depends on the room.
    if (GetApp()->IsRoomOptionB64()) {
        unsigned char record[PLAYER_WIRE_RECORD_SIZE];
        EncodePlayerWire(own, record);
        body.Append(record, sizeof(record));
    }
    Reply reply;
    if (!Ask(text, GR_ENTER_GAME, &body, &reply)) return FALSE;
    if (reply.result != GRC_ENTER_OK) return FALSE;
    if (reply.data && reply.size > 0) {
        // A reply larger than the table record is a failed request, not a cut copy.
        if (!StoreReply(reply.data.get(), reply.size)) {
            text = "进入游戏失败，请重新开始。";
            return FALSE;
        }
        // Table data in the reply marks a seated player's game as resumed. An onlooker gets such
        // data too but has no game to resume, so the flag stays 0.
        GetApp()->SetGameResumed(GetApp()->IsLooker() ? 0 : 1);
    } else {
        GetApp()->SetGameResumed(0);
    }
    return TRUE;
}

BOOL CGameConnection::SendStart(CString& text) {
    text.Empty();
    CWireWriter body;
    EncodeTableRequest(OwnHeader(), body);
    return SendNoWait(GR_START_GAME, body);
}

namespace {

LeaveBody MakeLeaveBody(CGameApp* app, int userId, int chair) {
    LeaveBody b{};
    b.userId = userId;
    b.roomId = app->GetRoomId();
    b.tableNo = app->GetTableNo();
    b.chair = chair;
    // Differs from 0 when the request names another user than the own one. The own user, table and
    // chair are sent as well, so the message holds both the subject and the sender.
    b.notSelf = userId != app->GetUserId() ? 1 : 0;
    b.ownTable = app->GetTableNo();
    b.ownChair = app->GetChair();
    b.ownUserId = app->GetUserId();
    GetMachineId(b.machineId);
    return b;
}

}  // namespace

BOOL CGameConnection::LeaveGame(int userId, int chair) {
    CWireWriter body;
    EncodeLeaveBody(MakeLeaveBody(GetApp(), userId, chair), body);
    return SendNoWait(GR_LEAVE_GAME, body);
}

// TRUE means that the server wants the player to stay and text says why, for example with a wait
// of 30 seconds. FALSE covers both any other result code and a failed request.
BOOL CGameConnection::AskLeave(CString& text, int userId, int chair) {
    text.Empty();
    CWireWriter body;
    EncodeLeaveBody(MakeLeaveBody(GetApp(), userId, chair), body);
    Reply reply;
    if (!Ask(text, GR_ASK_LEAVE, &body, &reply)) return FALSE;
    if (reply.result == GRC_LEAVE_REFUSED) {
        text =
            "生命不息，战斗不止，请继续游戏。\r\n(如果有玩家长时间不活动，请您等待2分钟后再退出)";
        return TRUE;
    }
    if (reply.result == GRC_LEAVE_WAIT) {
        std::int32_t seconds = 0;
        if (!DecodeFirstWord(CWireReader(reply.data.get(), reply.size), &seconds))
            FileLogPrintf("leave-wait reply of %d bytes carries no seconds", reply.size);
        text.Format("系统已经为您分配了随机桌位，\r\n\r\n必须再等 %d 秒钟才能离开。", seconds);
        return TRUE;
    }
    return FALSE;
}

BOOL CGameConnection::SendChat(const char* text) {
    ChatBody chat{};
    chat.header = OwnHeader();
    GetMachineId(chat.machineId);
    // The copy is bounded to CHAT_TEXT_MAX bytes and a terminator, and a null text goes out as an
    // empty one.
    GbkCopy(chat.text, CHAT_TEXT_MAX + 1, text ? text : "");
    CWireWriter body;
    EncodeChatBody(chat, body);
    return SendNoWait(GR_CHAT, body);
}

BOOL CGameConnection::CallPlayer(int userId) {
    CallBody call{};
    call.header = OwnHeader();
    call.targetUserId = userId;
    call.targetChair = GetApp()->GetPlayerChair(userId);
    CWireWriter body;
    EncodeCallBody(call, body);
    return SendNoWait(GR_CALL_PLAYER, body);
}

BOOL CGameConnection::SendValue(int value) {
    CWireWriter body;
    EncodeSetValue(OwnHeader(), value, body);
    return SendNoWait(GR_SET_VALUE, body);
}

BOOL CGameConnection::SendKeepAlive() {
    CWireWriter body;
    EncodeKeepAlive(GetApp()->GetUserId(), body);
    return SendNoWait(GR_KEEP_ALIVE, body);
}

// An empty reply counts as success and leaves the buffer's earlier contents in place. The size is
// checked before copying, so an oversized reply never overwrites part of the table record.
BOOL CGameConnection::StoreReply(const void* data, int size) {
    if (size <= 0) return TRUE;
    CGameApp* app = GetApp();
    void* buffer = app->GetReplyBuffer();
    const int capacity = app->GetReplyBufferSize();
    if (!buffer || size > capacity) {
        FileLogPrintf("reply of %d bytes does not fit the table record (%d bytes)", size,
                      buffer ? capacity : 0);
        return FALSE;
    }
    std::memcpy(buffer, data, size);
    return TRUE;
}
