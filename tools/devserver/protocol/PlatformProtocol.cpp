/*
 * Answers the framework's requests for a room of tables and tracks who is entered, watching or
 * away. OnRequest takes the lock, applies a set fault and calls Handle, which offers the request
 * to the game module before the handlers here; result 0 in the DevReply means that no reply goes
 * out. A person is tied to a connection twice, by the m_entered entry and by connectionId, and
 * PersonOf accepts the pair only when both agree. A hand runs from StartHandIfReady until EndHand
 * or until a seated player leaves. Handlers and host services take no lock themselves, because
 * their callers hold it.
 */
#include "tools/devserver/protocol/PlatformProtocol.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "net/FileLog.h"

namespace {

// Whether hhmm lies in the period [start, end); a period whose end is not after its start
// runs over midnight.
bool InPeriod(const OpenPeriod& p, int hhmm) {
    // The end is exclusive: with 900 to 1700, 1659 is inside and 1700 is not.
    if (p.start < p.end) return hhmm >= p.start && hhmm < p.end;
    // With 2200 to 600, 2330 passes the first test, 530 the second, and 1200 neither. Equal start
    // and end make a period that covers the whole day.
    return hhmm >= p.start || hhmm < p.end;
}

std::vector<unsigned char> Bytes(const CWireWriter& w) {
    return std::vector<unsigned char>(w.Data(), w.Data() + w.Length());
}

}  // namespace

// Builds every table with all its chairs, so a chair's index is its number from then on. Each
// entry of the table file must list at least as many chairs as the room has, since the loop reads
// one per chair.
CPlatformProtocol::CPlatformProtocol(const TableFile& tables)
    : m_room(tables.Room()), m_users(tables.Users()) {
    for (const TableSpec& spec : tables.Tables()) {
        DevTable table;
        table.number = spec.number;
        table.seats.resize(m_room.chairs);
        for (int chair = 0; chair < m_room.chairs; ++chair) {
            DevPerson& seat = table.seats[chair];
            seat.chair = chair;
            seat.userId = spec.chairs[chair];
            // The seat gets its own copy of the user's figures. EndHand changes that copy, while
            // m_users keeps the figures as they were loaded.
            if (const TableUser* u = tables.FindUser(seat.userId)) seat.user = *u;
        }
        m_tables.push_back(table);
    }
}

CPlatformProtocol::~CPlatformProtocol() = default;

void CPlatformProtocol::SetVersion(int major, int minor) {
    std::lock_guard lock(m_lock);
    m_versionMajor = major;
    m_versionMinor = minor;
}

// A value of 0 or more replaces the real clock in TimeOfDay; a negative one brings the clock back.
void CPlatformProtocol::SetTimeOfDay(int hhmm) {
    std::lock_guard lock(m_lock);
    m_timeOfDay = hhmm;
}

// There is one fault for each request id: a new one replaces the old one together with its
// remaining count, and the kind None removes it.
void CPlatformProtocol::SetFault(int requestId, const RequestFault& fault) {
    std::lock_guard lock(m_lock);
    if (fault.kind == RequestFaultKind::None) {
        m_faults.erase(requestId);
    } else {
        m_faults[requestId] = fault;
    }
}

void CPlatformProtocol::Tick() {
    std::lock_guard lock(m_lock);
    if (m_game) m_game->OnTick(*this);
}

// Copies the table out while the lock is held, so the caller can read the copy afterwards without
// it. A null out only asks whether the table exists.
bool CPlatformProtocol::GetTable(int tableNo, DevTable* out) {
    std::lock_guard lock(m_lock);
    const DevTable* t = FindTable(tableNo);
    if (t && out) *out = *t;
    return t != nullptr;
}

void CPlatformProtocol::Log(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    // A text longer than the buffer is cut at 1023 characters, not refused.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Texts from outside (commands, clients' texts) show every byte, as in the client's log:
    // none of them colours the terminal that shows the log or starts a line of its own.
    std::fprintf(stderr, "devserver: %s\n", VisibleLogTextUtf8(line).c_str());
}

// --- Transport callbacks ---

bool CPlatformProtocol::OnRequest(CDevServer& server, int connectionId,
                                  const PacketMessage& request, PacketMessage& reply) {
    std::lock_guard lock(m_lock);
    // Pushes and closes made later, also from Tick, go through this pointer; until the first
    // transport callback it is null and they are dropped.
    m_server = &server;
    const int id = request.header.id;
    const CWireReader body(request.data, request.length);
    DevReply out;
    bool answer = false;
    // Commands are handled before the fault lookup, so a fault cannot lock out the command that
    // would remove it.
    if (id == DEV_CTL_COMMAND) {
        answer = OnControl(body, &out);
    } else {
        const RequestFault fault = TakeFault(id);
        switch (fault.kind) {
            case RequestFaultKind::Refuse:
                Log("connection %d: request %d refused with %d (fault)", connectionId, id,
                    fault.arg);
                out.result = fault.arg;
                answer = true;
                break;
            case RequestFaultKind::Close:
                Log("connection %d: request %d closes the connection (fault)", connectionId, id);
                server.CloseConnection(connectionId);
                // The request is not handled at all here: neither the game module nor a handler
                // sees it, so the tables stay as they were until the disconnect is reported.
                return false;
            default:
                answer = Handle(connectionId, id, body, &out);
                // Dropping happens after handling: the request has taken full effect and its
                // pushes stand, and only the sender is left without its answer.
                if (fault.kind == RequestFaultKind::Drop) {
                    Log("connection %d: the reply to request %d is dropped (fault)", connectionId,
                        id);
                    answer = false;
                } else if (fault.kind == RequestFaultKind::Delay && answer) {
                    Log("connection %d: the reply to request %d goes out %d ms late (fault)",
                        connectionId, id, fault.arg);
                    server.DelayReply(fault.arg);
                }
                break;
        }
    }
    // A handler can return true and still leave the result at 0, so both are tested.
    if (!answer || out.result == 0) return false;
    reply.header = MessageHeader{};
    reply.header.id = out.result;
    reply.length = static_cast<std::int32_t>(out.data.size());
    reply.data = nullptr;
    if (!out.data.empty()) {
        // The body is copied to the heap because out ends with this call. The array goes out with
        // the reply and is not freed here.
        reply.data = new unsigned char[out.data.size()];
        std::memcpy(reply.data, out.data.data(), out.data.size());
    }
    return true;
}

void CPlatformProtocol::OnConnected(CDevServer& server, int connectionId) {
    std::lock_guard lock(m_lock);
    m_server = &server;
    if (m_verbose) Log("connection %d: greeted", connectionId);
}

void CPlatformProtocol::OnDisconnected(CDevServer& server, int connectionId) {
    std::lock_guard lock(m_lock);
    m_server = &server;
    // An old connection that was replaced by a newer entry has no m_entered entry any more, so its
    // late disconnect finds nobody and leaves the returned player in place.
    DevTable* table = TableOf(connectionId);
    DevPerson* person = PersonOf(connectionId);
    if (table && person) {
        Log("connection %d: user %d lost the connection", connectionId, person->userId);
        RemovePerson(*table, *person, true);
    }
    // RemovePerson has erased the entry when a person was found; this also clears one whose person
    // no longer matches.
    m_entered.erase(connectionId);
}

RequestFault CPlatformProtocol::TakeFault(int requestId) {
    auto it = m_faults.find(requestId);
    if (it == m_faults.end()) return {};
    RequestFault fault = it->second;
    // A count of 2 hits two requests and is then erased. A count that starts at 0 or below is not
    // counted down, so the fault stays until SetFault removes it. The copy is taken first because
    // the erase destroys the stored fault.
    if (it->second.count > 0 && --it->second.count == 0) m_faults.erase(it);
    return fault;
}

// --- Requests ---

bool CPlatformProtocol::Handle(int connectionId, int id, const CWireReader& body, DevReply* reply) {
    // The module sees framework requests too and can take them over. Once it returns true, nothing
    // below runs, even if it set no result.
    if (m_game && m_game->OnRequest(*this, connectionId, id, body, reply)) {
        return reply->result != 0;
    }
    // Success is the default, so a handler sets the result only when it differs; several early
    // returns below rely on this.
    reply->result = GRC_OK;
    switch (id) {
        case GR_CHECK_VERSION:
            return OnCheckVersion(reply);
        case GR_ENTER_GAME:
            return OnEnterGame(connectionId, body, reply);
        case GR_KEEP_ALIVE:
            return true;
        case GR_LEAVE_GAME:
            return OnLeave(connectionId, body, false, reply);
        case GR_ASK_LEAVE:
            return OnLeave(connectionId, body, true, reply);
        case GR_QUERY_PLAYING:
            return OnQueryPlaying(connectionId, body, reply);
        case GR_RESYNC_TABLE:
            return OnResync(connectionId, reply);
        case GR_START_GAME:
            return OnStart(connectionId, body, reply);
        case GR_SET_VALUE:
            return OnSetValue(connectionId, body, reply);
        case GR_CHAT:
        case GR_CALL_PLAYER:
            return OnRelay(connectionId, id, body, reply);
        default:
            if (m_verbose) Log("connection %d: request %d is not supported", connectionId, id);
            reply->result = GRC_UNSUPPORTED;
            return true;
    }
}

bool CPlatformProtocol::OnCheckVersion(DevReply* reply) {
    CWireWriter w;
    EncodeVersionReply(m_versionMajor, m_versionMinor, w);
    reply->data = Bytes(w);
    return true;
}

// Checks the request in steps, from its size to the room, the table and the right to the chair,
// before it changes any state. Only then does it release older places, bind the person to this
// connection and ask the game module for the running hand's data.
bool CPlatformProtocol::OnEnterGame(int connectionId, const CWireReader& body, DevReply* reply) {
    EnterGameHead head{};
    // Rooms with this option expect a player record after the head. Only its presence is checked
    // here; the name and figures used come from the table file.
    const bool needsRecord = (m_room.optionsB & ROOM_OPTION_B_64) != 0;
    const int size = needsRecord ? ENTER_HEAD_SIZE + PLAYER_WIRE_RECORD_SIZE : ENTER_HEAD_SIZE;
    if (!DecodeEnterHead(body, &head) || body.Length() < size) {
        Log("connection %d: an enter request of %d bytes (%d expected)", connectionId,
            body.Length(), size);
        reply->result = GRC_ENTER_FAILED;
        return true;
    }
    if (head.gameId != m_room.gameId || head.roomId != m_room.roomId) {
        Log("connection %d: user %d asks for game %d room %d, this is game %d room %d",
            connectionId, head.userId, head.gameId, head.roomId, m_room.gameId, m_room.roomId);
        reply->result = GRC_ENTER_FAILED;
        return true;
    }
    DevTable* table = FindTable(head.tableNo);
    if (!table) {
        Log("connection %d: user %d asks for table %d, which does not exist", connectionId,
            head.userId, head.tableNo);
        reply->result = GRC_OBJECT_NOT_EXIST;
        return true;
    }
    auto user = m_users.find(head.userId);
    DevPerson* seat = table->Seat(head.chair);
    // A player may take only the chair that the table file gives to that user. A looker must name
    // an existing chair to watch and must not own a chair at this table, as FindUser would then
    // find the seat in place of the looker.
    if (user == m_users.end() || (!head.isLooker && (!seat || seat->userId != head.userId)) ||
        (head.isLooker &&
         (head.chair < 0 || head.chair >= m_room.chairs || seat == nullptr ||
          std::any_of(table->seats.begin(), table->seats.end(),
                      [&](const DevPerson& p) { return p.userId == head.userId; })))) {
        Log("connection %d: user %d may not take %s chair %d of table %d", connectionId,
            head.userId, head.isLooker ? "a looker's place at" : "", head.chair, head.tableNo);
        reply->result = GRC_AUTH_FAILED;
        return true;
    }

    // Someone who entered on an earlier connection comes back: the old connection goes.
    DevPerson* person = table->FindUser(head.userId);
    if (person && person->Present() && person->connectionId != connectionId) {
        Log("user %d enters again on connection %d; connection %d is closed", head.userId,
            connectionId, person->connectionId);
        // The entry goes before the connection is closed, so that the later disconnect report does
        // not remove the person who has just come back.
        m_entered.erase(person->connectionId);
        m_server->CloseConnection(person->connectionId);
        person->connectionId = 0;
    }
    // A connection that entered elsewhere before leaves that place first.
    if (DevPerson* before = PersonOf(connectionId); before && before != person) {
        RemovePerson(*TableOf(connectionId), *before, false);
        // Removing a looker moves the later ones within the vector, so a pointer taken before may
        // now point at somebody else and has to be looked up again.
        person = table->FindUser(head.userId);
    }
    const bool returning = person && person->away;
    // A looker who is still listed, such as one coming back on a new connection, reuses that
    // record and takes no further place.
    if (head.isLooker && !person) {
        if (table->lookers.size() >= static_cast<std::size_t>(MAX_LOOKERS)) {
            Log("table %d: no looker's place left for user %d", table->number, head.userId);
            reply->result = GRC_NO_LOOKER_SEAT;
            return true;
        }
        DevPerson looker;
        looker.userId = head.userId;
        looker.looker = true;
        looker.chair = head.chair;
        looker.user = user->second;
        table->lookers.push_back(looker);
        person = &table->lookers.back();
    }
    // Read before the connection is set. Entering again on the same connection counts as present
    // and is not announced a second time, while a return on a new connection counts as absent,
    // because the old id was cleared above.
    const bool wasPresent = person->Present();
    person->connectionId = connectionId;
    person->away = false;
    person->enteredTick = GetTickCount();
    std::memcpy(person->machineId, head.machineId, sizeof person->machineId);
    m_entered[connectionId] = {table->number, head.userId};
    Log("connection %d: user %d entered table %d as %s %d%s", connectionId, head.userId,
        table->number, head.isLooker ? "looker of chair" : "chair", head.chair,
        returning ? " (back in the running hand)" : "");

    reply->result = GRC_ENTER_OK;
    // The person is already bound at this point, so the module finds them present while it builds
    // the reply.
    if (table->handRunning && m_game) {
        reply->data = m_game->EnterReply(*this, *table, *person);
        if (reply->data.size() > static_cast<std::size_t>(GAME_REPLY_BUFFER_SIZE)) {
            Log("table %d: the enter reply of %zu bytes exceeds the client's %d; refused",
                table->number, reply->data.size(), GAME_REPLY_BUFFER_SIZE);
            // A body over the limit is discarded and the connection unbound again, so the refused
            // client gets none of the table's notifications.
            reply->data.clear();
            reply->result = GRC_ENTER_FAILED;
            person->connectionId = 0;
            m_entered.erase(connectionId);
            return true;
        }
    }
    // Only a player who sits down between hands is announced. Lookers and players who come back
    // into a running hand cause no sit-down notification from here.
    if (!head.isLooker && !wasPresent && !table->handRunning) {
        unsigned char record[PLAYER_WIRE_RECORD_SIZE];
        EncodePlayerWire(WireRecordOf(*table, *person), record);
        PushToTable(*table, GN_PLAYER_SIT_DOWN, record, sizeof record, connectionId);
    }
    if (m_game) m_game->OnPersonEntered(*this, *table, *person);
    return true;
}

// The connection decides who the sender is; ids in a readable request header must agree with it,
// or the request is rejected. The table is stored even when the result is null, so callers must
// test the person before using it.
DevPerson* CPlatformProtocol::Sender(int connectionId, const CWireReader& body, DevTable** table) {
    *table = TableOf(connectionId);
    DevPerson* person = PersonOf(connectionId);
    if (!person) {
        Log("connection %d: a request before entering a table", connectionId);
        return nullptr;
    }
    GameRequestHeader h{};
    if (DecodeRequestHeader(body, 0, &h) &&
        (h.userId != person->userId || h.tableNo != (*table)->number)) {
        Log("connection %d: a request for user %d at table %d from user %d at table %d",
            connectionId, h.userId, h.tableNo, person->userId, (*table)->number);
        return nullptr;
    }
    return person;
}

// Handles both the plain leave and the ask-leave, where the request can be refused or told to
// wait. A plain leave may also name another player, whose departure was seen in the hall.
bool CPlatformProtocol::OnLeave(int connectionId, const CWireReader& body, bool ask,
                                DevReply* reply) {
    LeaveBody leave{};
    DevTable* table = TableOf(connectionId);
    DevPerson* sender = PersonOf(connectionId);
    if (!DecodeLeaveBody(body, &leave) || !sender) {
        Log("connection %d: a leave request of %d bytes %s", connectionId, body.Length(),
            sender ? "" : "before entering");
        reply->result = sender ? GRC_REQUEST_FAILED : GRC_OBJECT_NOT_EXIST;
        return true;
    }
    DevPerson* leaver = sender;
    if (leave.userId != sender->userId) {
        // A client tells, on behalf of another player, that the hall saw that player leave.
        leaver = table->FindUser(leave.userId);
        // Leaving for somebody else needs a plain leave, the notSelf mark and a seated player at
        // exactly the chair named, so an outdated report cannot remove the wrong person.
        if (ask || !leave.notSelf || !leaver || leaver->looker || leaver->chair != leave.chair) {
            Log("connection %d: user %d cannot leave for user %d at chair %d", connectionId,
                sender->userId, leave.userId, leave.chair);
            reply->result = GRC_REQUEST_FAILED;
            return true;
        }
        // Several clients can report the same departure: the first report removes the player and
        // the later ones end here with plain success. An away player still counts as there, and
        // removing one ends the running hand.
        if (!leaver->Present() && !leaver->away) {
            if (m_verbose) Log("user %d has left already", leave.userId);
            return true;
        }
    }
    if (ask) {
        if (table->handRunning && !sender->looker &&
            (m_room.options & ROOM_OPTION_QUIT_FORBIDDEN)) {
            reply->result = GRC_LEAVE_REFUSED;
            return true;
        }
        // Whole seconds, rounded down: with a wait of 30 and an entry 12400 ms ago, elapsed is 12
        // and the reply tells the client to wait 18 more.
        const int elapsed = static_cast<int>((GetTickCount() - sender->enteredTick) / 1000);
        if (m_room.leaveWaitSeconds > 0 && elapsed < m_room.leaveWaitSeconds) {
            CWireWriter w(4);
            w.Int(0, m_room.leaveWaitSeconds - elapsed);
            reply->result = GRC_LEAVE_WAIT;
            reply->data = Bytes(w);
            return true;
        }
        // Allowed: the answer is the leave itself.
    }
    Log("table %d: user %d leaves%s", table->number, leaver->userId,
        leaver == sender ? "" : " (told by another client)");
    RemovePerson(*table, *leaver, false);
    return true;
}

// The single way out of a table for leaves, lost connections and changes of place. Lost seats in a
// running hand are kept; otherwise the others are notified first and the module is told
// afterwards. A looker's record is erased here, so the caller must not use the reference after the
// call.
void CPlatformProtocol::RemovePerson(DevTable& table, DevPerson& person, bool connectionLost) {
    // The copy keeps the ids and the state before the change, for the notices and the module,
    // after the original has been reset or erased.
    const DevPerson gone = person;
    if (person.connectionId) m_entered.erase(person.connectionId);
    // Cleared before any push, so the person who goes is not among the receivers.
    person.connectionId = 0;
    person.started = false;
    if (!gone.looker && connectionLost && table.handRunning) {
        // The seat is kept for the player's return while the hand runs.
        person.away = true;
        if (m_game) m_game->OnPersonLeft(*this, table, gone, true);
        return;
    }
    // A seat keeps its user id, so the player can enter the same chair again later.
    person.away = false;
    if (gone.looker) {
        CWireWriter w;
        EncodeUserNotice(gone.userId, w);
        PushToTable(table, GN_LOOKER_LEAVE, w.Data(), w.Length());
        for (auto it = table.lookers.begin(); it != table.lookers.end(); ++it) {
            if (it->userId == gone.userId) {
                table.lookers.erase(it);
                break;
            }
        }
    } else {
        CWireWriter w;
        EncodeStandUp({gone.userId, gone.chair, table.number}, w);
        PushToTable(table, GN_PLAYER_STAND_UP, w.Data(), w.Length());
    }
    if (m_game) m_game->OnPersonLeft(*this, table, gone, connectionLost);
    // If the module ended the hand itself in OnPersonLeft, the flag is already clear. Otherwise
    // the hand is broken off without a settlement: no scores, no round counted.
    if (!gone.looker && table.handRunning) {
        Log("table %d: the hand ends, user %d left", table.number, gone.userId);
        table.handRunning = false;
    }
}

bool CPlatformProtocol::OnQueryPlaying(int connectionId, const CWireReader& body, DevReply* reply) {
    DevTable* table = TableOf(connectionId);
    GameRequestHeader h{};
    // A client can ask before it has entered; the table then comes from the request's header. An
    // unknown table counts as not playing.
    if (!table && DecodeRequestHeader(body, 0, &h)) table = FindTable(h.tableNo);
    reply->result = table && table->handRunning ? GRC_GAME_PLAYING : GRC_OK;
    CWireWriter w(4);
    w.Int(0, m_room.options);
    reply->data = Bytes(w);
    return true;
}

bool CPlatformProtocol::OnResync(int connectionId, DevReply* reply) {
    DevTable* table = TableOf(connectionId);
    DevPerson* person = PersonOf(connectionId);
    std::vector<unsigned char> data;
    // Between hands too: the game module answers with the waiting table's record.
    if (table && person && m_game && m_game->ResyncReply(*this, *table, *person, &data) &&
        data.size() <= static_cast<std::size_t>(GAME_REPLY_BUFFER_SIZE)) {
        reply->data = std::move(data);
        return true;
    }
    reply->result = GRC_OBJECT_NOT_EXIST;
    return true;
}

bool CPlatformProtocol::OnStart(int connectionId, const CWireReader& body, DevReply* reply) {
    DevTable* table = nullptr;
    DevPerson* person = Sender(connectionId, body, &table);
    if (!person) {
        reply->result = GRC_OBJECT_NOT_EXIST;
        return true;
    }
    // A looker's start request, or one during a hand, succeeds without effect.
    if (person->looker || table->handRunning) return true;
    person->started = true;
    // The others hear of the request before the hand can start, so this notification is queued
    // ahead of those of the deal.
    PushToTable(*table, GR_START_GAME, body.Data(), body.Length(), connectionId);
    StartHandIfReady(*table);
    return true;
}

void CPlatformProtocol::StartHandIfReady(DevTable& table) {
    if (table.handRunning) return;
    // Every chair of the room must be filled, connected and ready; one empty chair is enough to
    // hold the hand back.
    for (const DevPerson& p : table.seats)
        if (!p.Present() || !p.started) return;
    // The marks are used up before the limits are checked, so after a refused start each player
    // has to ask again.
    for (DevPerson& p : table.seats)
        p.started = false;
    if (CheckLimits(table)) return;
    // Set before the module is called, as OnHandStart expects a running hand and may itself end
    // it.
    table.handRunning = true;
    Log("table %d: a hand starts", table.number);
    if (m_game) m_game->OnHandStart(*this, table);
}

bool CPlatformProtocol::OnSetValue(int connectionId, const CWireReader& body, DevReply* reply) {
    DevTable* table = nullptr;
    DevPerson* person = Sender(connectionId, body, &table);
    std::int32_t value = 0;
    if (!person || !body.Int(16, &value)) {
        reply->result = GRC_REQUEST_FAILED;
        return true;
    }
    person->value = value;
    return true;
}

bool CPlatformProtocol::OnRelay(int connectionId, int id, const CWireReader& body,
                                DevReply* reply) {
    DevTable* table = nullptr;
    DevPerson* person = Sender(connectionId, body, &table);
    // Each kind of request has a fixed size. A shorter body is refused, and bytes beyond that size
    // are not passed on.
    const int size = id == GR_CHAT ? CHAT_BODY_SIZE : CALL_BODY_SIZE;
    if (!person || body.Length() < size) {
        if (person) Log("connection %d: a %d request of %d bytes", connectionId, id, body.Length());
        reply->result = GRC_REQUEST_FAILED;
        return true;
    }
    // The others see the request as it came, with the sender's own words.
    PushToTable(*table, id, body.Data(), size, connectionId);
    return true;
}

bool CPlatformProtocol::OnControl(const CWireReader& body, DevReply* reply) {
    const char* text = reinterpret_cast<const char*>(body.Data());
    // The text ends at its first zero byte or at the end of the body, so it needs no terminator.
    const std::string answer = Command(std::string(text, strnlen(text, body.Length())));
    reply->result = answer.rfind("ok", 0) == 0 ? GRC_OK : GRC_REQUEST_FAILED;
    reply->data.assign(answer.begin(), answer.end());
    reply->data.push_back(0);
    return true;
}

// --- Host services ---

DevTable* CPlatformProtocol::FindTable(int tableNo) {
    for (auto& t : m_tables)
        if (t.number == tableNo) return &t;
    return nullptr;
}

DevTable* CPlatformProtocol::TableOf(int connectionId) {
    auto it = m_entered.find(connectionId);
    return it == m_entered.end() ? nullptr : FindTable(it->second.tableNo);
}

DevPerson* CPlatformProtocol::PersonOf(int connectionId) {
    auto it = m_entered.find(connectionId);
    if (it == m_entered.end()) return nullptr;
    DevTable* table = FindTable(it->second.tableNo);
    DevPerson* person = table ? table->FindUser(it->second.userId) : nullptr;
    // The stored id must match as well: the user may have entered since on another connection, and
    // the old one must not act for them.
    return person && person->connectionId == connectionId ? person : nullptr;
}

void CPlatformProtocol::PushToTable(const DevTable& table, int id, const void* data, int length,
                                    int exceptConnection) {
    // The cast is needed only because Present is not const; the table is not changed. An exception
    // of 0 leaves nobody out, since a present person's connection is not 0.
    for (DevPerson* p : const_cast<DevTable&>(table).Present()) {
        if (p->connectionId != exceptConnection)
            PushToConnection(p->connectionId, id, data, length);
    }
}

void CPlatformProtocol::PushToConnection(int connectionId, int id, const void* data, int length) {
    if (!m_server || connectionId == 0) return;
    if (m_verbose) Log("connection %d: notification %d (%d bytes)", connectionId, id, length);
    m_server->Push(connectionId, id, data, length);
}

void CPlatformProtocol::CloseConnection(int connectionId) {
    if (m_server && connectionId) m_server->CloseConnection(connectionId);
}

// Settles the scores, counts the round and clears the running flag before it notifies anyone, so
// the totals sent and the limits checked already include this hand.
void CPlatformProtocol::EndHand(DevTable& table, const std::vector<DevScoreChange>& changes) {
    for (const DevScoreChange& c : changes) {
        DevPerson* p = table.Seat(c.chair);
        if (!p || p->userId == 0) continue;
        p->user.score += c.score;
        p->user.silver += c.silver;
        // The sign of the score decides the outcome: 8 counts as won, -8 as lost and 0 as drawn,
        // whatever the silver. A chair without a change gets none of the three, though its round
        // still counts below.
        if (c.score > 0) {
            ++p->user.won;
        } else if (c.score < 0) {
            ++p->user.lost;
        } else {
            ++p->user.drawn;
        }
    }
    for (DevPerson& p : table.seats)
        if (p.userId != 0) ++p.totalRounds;
    ++table.rounds;
    table.handRunning = false;
    Log("table %d: hand %d ends", table.number, table.rounds);
    PushScores(table);
    // Here only the notification matters; the next start checks the limits again and is refused if
    // they are still broken.
    CheckLimits(table);
}

void CPlatformProtocol::PushScores(DevTable& table) {
    std::vector<ScoreEntry> entries;
    for (const DevPerson& p : table.seats) {
        if (p.userId == 0) continue;
        ScoreEntry e{};
        e.userId = p.userId;
        // These are the new totals, not the hand's changes, so a client can replace what it shows.
        e.score = p.user.score;
        e.silver = p.user.silver;
        e.level = p.user.level;
        // A level without a name in the room's list is sent with an empty name.
        if (e.level >= 0 && e.level < static_cast<int>(m_room.levels.size())) {
            CopyTextField(e.levelName, sizeof e.levelName, m_room.levels[e.level].c_str());
        }
        entries.push_back(e);
    }
    CWireWriter w;
    EncodeScoreNotice(entries, w);
    PushToTable(table, GN_PLAYER_SCORE, w.Data(), w.Length());
}

int CPlatformProtocol::TimeOfDay() const {
    if (m_timeOfDay >= 0) return m_timeOfDay;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Hours and minutes are packed as decimal digits: five past nine in the evening gives 2105.
    return local.tm_hour * 100 + local.tm_min;
}

// Returns true at the first limit that is broken and sends only that one notification. Players are
// checked in chair order, then the table's rounds and the opening hours; absent players are
// skipped.
bool CPlatformProtocol::CheckLimits(DevTable& table) {
    const RoomSpec& r = m_room;
    for (const DevPerson& p : table.seats) {
        if (!p.Present()) continue;
        const TableUser& u = p.user;
        int id = 0;
        CWireWriter w;
        if (r.minSilver > 0 && u.silver < r.minSilver) {
            id = GN_SILVER_NOT_ENOUGH;
        } else if (r.hasMinScore && u.score < r.minScore) {
            id = GN_SCORE_NOT_ENOUGH;
        } else if (r.hasMaxScore && u.score > r.maxScore) {
            id = GN_SCORE_OVER_LIMIT;
        } else if (r.maxTotalRounds > 0 && p.totalRounds >= r.maxTotalRounds) {
            id = GN_TOTAL_ROUNDS_OVER_LIMIT;
            EncodeTotalRoundsNotice(p.userId, r.maxTotalRounds, w);
        }
        if (id == 0) continue;
        // The rounds notice has already filled the writer; the other three limits share this plain
        // user notice.
        if (w.Length() == 0) EncodeUserNotice(p.userId, w);
        Log("table %d: user %d is outside the room's limits (notification %d)", table.number,
            p.userId, id);
        PushToTable(table, id, w.Data(), w.Length());
        return true;
    }
    // With a limit of 4, the end of the fourth hand brings the count to 4 and sends the notice,
    // and a fifth start is refused here.
    if (r.maxTableRounds > 0 && table.rounds >= r.maxTableRounds) {
        CWireWriter w;
        EncodeTableRoundsNotice(r.maxTableRounds, w);
        Log("table %d: %d hands played, the limit", table.number, table.rounds);
        PushToTable(table, GN_TABLE_ROUNDS_OVER_LIMIT, w.Data(), w.Length());
        return true;
    }
    // A room without listed periods is open at all times.
    if (!r.openHours.empty()) {
        // Read once, so that all periods are compared with the same minute.
        const int now = TimeOfDay();
        bool open = false;
        for (const OpenPeriod& p : r.openHours)
            open = open || InPeriod(p, now);
        if (!open) {
            OpenHoursNotice n{};
            n.count = static_cast<std::int32_t>(r.openHours.size());
            for (int i = 0; i < n.count; ++i) {
                n.starts[i] = r.openHours[i].start;
                n.ends[i] = r.openHours[i].end;
            }
            CWireWriter w;
            EncodeOpenHours(n, w);
            Log("table %d: %04d is outside the open hours", table.number, now);
            PushToTable(table, GN_OUTSIDE_OPEN_HOURS, w.Data(), w.Length());
            return true;
        }
    }
    return false;
}
