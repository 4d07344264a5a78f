/*
 * Lets tests act as game clients over a local socket and examine what arrives. A ScriptedClient
 * connects when it is built; Enter then records the user, table and chair that the request
 * builders copy into their bodies, so a successful Enter comes before them. Ask waits for an
 * answer, and PacketBox sorts incoming packets by connection. The rest manages scratch folders,
 * files and line-based output.
 */
#include "tests/tools/ToolsTestSupport.h"

#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "net/PacketCodec.h"
#include "tools/devserver/protocol/PlatformProtocol.h"

Bytes BytesOf(const CWireWriter& w) {
    return Bytes(w.Data(), w.Data() + w.Length());
}

std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// The socket is kept only if Create succeeds. Ask and Tell use it directly, so they need a client
// that did connect.
ScriptedClient::ScriptedClient(int port) {
    auto s = std::make_unique<CPacketSocket>(nullptr, 0, 0, 0, 1, MAX_CHUNK_SIZE);
    s->SetCodecParams(kGameServerKey, 128, CODEC_AES, 0);
    if (s->Create("127.0.0.1", port, 5, nullptr, GetCurrentThreadId(), 0, GREETING_TEXT,
                  GREETING_LENGTH, 5000, 0)) {
        m_socket = std::move(s);
    }
}

ScriptedClient::~ScriptedClient() {
    if (m_socket) m_socket->Close();
}

// True means that a reply came, not that the server agreed; the answer's code is in result. On
// failure result and reply stay untouched, while timedOut is set either way. The data is copied
// out before the response is freed.
bool ScriptedClient::Ask(int id, const Bytes& body, int* result, Bytes* reply, int timeoutMs,
                         int* timedOut) {
    PacketMessage response{};
    int t = 0;
    const BOOL ok = Request(*m_socket, id, body, timeoutMs, &response, &t);
    if (timedOut) *timedOut = t;
    if (ok) {
        if (result) *result = response.header.id;
        if (reply)
            reply->assign(response.data, response.data + (response.data ? response.length : 0));
    }
    FreeMessageData(&response);
    return ok != FALSE;
}

bool ScriptedClient::Tell(int id, const Bytes& body) {
    PacketMessage response{};
    int t = 0;
    const BOOL ok = Request(*m_socket, id, body, kWaitMs, &response, &t, FALSE);
    FreeMessageData(&response);
    return ok != FALSE;
}

// Returns 0 when no reply came, otherwise the server's code. The client's user, table and chair
// change only on GRC_ENTER_OK, so a refused attempt keeps the earlier ones. With extraBytes the
// body differs in length from the encoded head.
int ScriptedClient::Enter(int user, int table, int seat, bool looker, int gameId, int roomId,
                          int extraBytes, Bytes* reply) {
    EnterGameHead head{};
    head.userId = user;
    head.gameId = gameId;
    head.roomId = roomId;
    head.tableNo = table;
    head.chair = seat;
    head.isLooker = looker ? 1 : 0;
    std::snprintf(head.machineId, sizeof head.machineId, "00aa%08d", user);
    CWireWriter w;
    EncodeEnterHead(head, w);
    w.Resize(w.Length() + extraBytes);
    int result = 0;
    if (!Ask(GR_ENTER_GAME, BytesOf(w), &result, reply)) return 0;
    if (result == GRC_ENTER_OK) {
        userId = user;
        tableNo = table;
        chair = seat;
    }
    return result;
}

std::string ScriptedClient::Command(const std::string& text) {
    Bytes body(text.begin(), text.end());
    body.push_back(0);
    Bytes reply;
    int result = 0;
    if (!Ask(DEV_CTL_COMMAND, body, &result, &reply)) return "no reply";
    // The reply's size bounds the search for its terminator, so a reply without one is taken
    // whole.
    return std::string(reinterpret_cast<const char*>(reply.data()),
                       strnlen(reinterpret_cast<const char*>(reply.data()), reply.size()));
}

Bytes TableRequest(const ScriptedClient& c) {
    CWireWriter w;
    EncodeTableRequest({c.userId, 101, c.tableNo, c.chair}, w);
    return BytesOf(w);
}

Bytes ChatRequest(const ScriptedClient& c, const char* text) {
    ChatBody b{};
    b.header = {c.userId, 101, c.tableNo, c.chair};
    CopyTextField(b.text, sizeof b.text, text);
    CWireWriter w;
    EncodeChatBody(b, w);
    return BytesOf(w);
}

Bytes CallRequest(const ScriptedClient& c, int targetUser, int targetChair) {
    CWireWriter w;
    EncodeCallBody({{c.userId, 101, c.tableNo, c.chair}, targetUser, targetChair}, w);
    return BytesOf(w);
}

// The leaver may be another player: if user 1 sends this for user 2, userId is 2, notSelf is true
// and ownUserId is 1. Both table fields take the sender's table.
Bytes LeaveRequest(const ScriptedClient& c, int leaverId, int leaverChair) {
    LeaveBody b{};
    b.userId = leaverId;
    b.roomId = 101;
    b.tableNo = c.tableNo;
    b.chair = leaverChair;
    b.notSelf = leaverId != c.userId;
    b.ownTable = c.tableNo;
    b.ownChair = c.chair;
    b.ownUserId = c.userId;
    CWireWriter w;
    EncodeLeaveBody(b, w);
    return BytesOf(w);
}

// Packets for other connections stay in m_kept, in order of arrival, for later calls. New packets
// pass through the same list, so the oldest match is returned first, and one already kept needs no
// waiting.
bool PacketBox::Next(int connectionId, Packet* out, int timeoutMs) {
    timeoutMs = WithinTestLimit(timeoutMs);
    const DWORD start = GetTickCount();
    for (;;) {
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            if (it->env.connectionId == connectionId) {
                *out = *it;
                m_kept.erase(it);
                return true;
            }
        }
        // The time left shrinks with each round, so traffic for other connections cannot prolong
        // the wait. The unsigned subtraction stays right when the tick count wraps.
        const int left = timeoutMs - static_cast<int>(GetTickCount() - start);
        Packet p;
        if (left <= 0 || !WaitPacket(&p, left)) return false;
        m_kept.push_back(p);
    }
}

// Packets of this connection with another id are taken out and dropped on the way, and the timeout
// starts afresh for each packet.
bool PacketBox::WaitFor(int connectionId, int id, Packet* out, int timeoutMs) {
    Packet p;
    while (Next(connectionId, &p, timeoutMs)) {
        if (p.id == id) {
            if (out) *out = p;
            return true;
        }
    }
    return false;
}

// Both stores must be emptied, or an old packet could still answer a later Next.
void PacketBox::Clear() {
    m_kept.clear();
    DrainPackets();
}

TempFolder::TempFolder(const std::string& name) {
    m_path = std::string(TAVO_BINARY_DIR) + "/testhome/tools-" + name;
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code form reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(m_path, ignored);
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string ReadWholeFile(const std::string& diskPath) {
    std::ifstream in(diskPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only complete lines are compared. With pending "a\nready\nb" and text "ready", seen gains the
// first two lines and "b" stays in pending, so the next call on this descriptor needs the same
// pending string. End of input, an error or 60 seconds without data gives false.
bool ReadUntil(int fd, const std::string& text, std::string* pending, std::string* seen) {
    for (;;) {
        for (auto end = pending->find('\n'); end != std::string::npos; end = pending->find('\n')) {
            const bool found = pending->substr(0, end).find(text) != std::string::npos;
            if (seen) seen->append(*pending, 0, end + 1);
            pending->erase(0, end + 1);
            if (found) return true;
        }
        pollfd p{fd, POLLIN, 0};
        char buffer[4096];
        const ssize_t n = poll(&p, 1, 60000) == 1 ? read(fd, buffer, sizeof buffer) : 0;
        if (n <= 0) return false;
        pending->append(buffer, static_cast<std::size_t>(n));
    }
}
