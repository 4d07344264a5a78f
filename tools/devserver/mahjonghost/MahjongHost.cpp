/*
 * Connects the dev server platform to the mahjong referees, one per table number of the table file
 * that the platform also knows. Each platform callback first puts its host in m_host through
 * CHostScope, then has CreateTables build the referees if there are none yet, and then passes the
 * event to the table's referee. What a referee sends comes back through COutput, and the end of a
 * hand through the two callbacks set in CreateTables; both need m_host to reach the platform. The
 * platform's handRunning flag and the referee's own hand are kept in step here.
 */
#include "tools/devserver/mahjonghost/MahjongHost.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "framework/wire/WireIds.h"
#include "platform/win/win.h"
#include "rules/GameRecords.h"

namespace {

// The platform counts a robot's chair as present: its "connection" is a number no real
// connection has, so pushes to it go nowhere.
int RobotConnection(int tableNo, int chair) {
    // Below zero for every table number from 0 up, as the +1 keeps table 0, chair 0 off 0: it
    // gives -1, and table 3, chair 2 gives -(48 + 2 + 1) = -51. The factor 16 leaves room for the
    // chairs, so two tables never share a number.
    return -(tableNo * 16 + chair + 1);
}

// Keeps the platform's host for the length of one callback.
class CHostScope {
public:
    // m_saved reads the slot before the body overwrites it, so a scope opened inside another one
    // puts the outer host back and not null.
    CHostScope(IDevTableHost*& slot, IDevTableHost& host) : m_slot(slot), m_saved(slot) {
        slot = &host;
    }
    ~CHostScope() { m_slot = m_saved; }

private:
    IDevTableHost*& m_slot;
    IDevTableHost* m_saved;
};

}  // namespace

std::uint32_t CSystemGameClock::Now() {
    // Milliseconds in 32 bits, which wrap to 0 after about 49.7 days; times taken from it have to
    // be compared by signed difference, as CMahjongTable::Reached does.
    return GetTickCount();
}

std::int64_t CSystemGameClock::Seconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// The referee's pushes, dropped connections and log lines, through the platform's host.
class CMahjongHost::COutput : public IGameOutput {
public:
    COutput(CMahjongHost& owner, int tableNo) : m_owner(owner), m_tableNo(tableNo) {}
    void Push(std::uint32_t userId, int id, const mjwire::Bytes& body) override {
        // Only a positive connection is a client's: robots carry negative numbers. Person answers
        // null when no host is set, so m_host can be used inside the branch.
        if (const DevPerson* p = Person(userId); p && p->connectionId > 0) {
            m_owner.m_host->PushToConnection(p->connectionId, id, body.data(),
                                             static_cast<int>(body.size()));
        }
    }
    void Disconnect(std::uint32_t userId) override {
        if (const DevPerson* p = Person(userId); p && p->connectionId > 0) {
            m_owner.m_host->CloseConnection(p->connectionId);
        }
    }
    void Log(const std::string& line) override {
        // Outside a callback there may be no host to log to; the line then goes to stderr.
        if (m_owner.m_host) {
            m_owner.m_host->Log("%s", line.c_str());
        } else {
            std::fprintf(stderr, "devserver: %s\n", line.c_str());
        }
    }

private:
    // Looked up again on each call, so no pointer to a platform table or person is kept between
    // callbacks.
    const DevPerson* Person(std::uint32_t userId) {
        if (!m_owner.m_host) return nullptr;
        DevTable* table = m_owner.m_host->FindTable(m_tableNo);
        return table ? table->FindUser(static_cast<int>(userId)) : nullptr;
    }
    CMahjongHost& m_owner;
    int m_tableNo;
};

CMahjongHost::CMahjongHost(const TableFile& tables, const MahjongOptions& options,
                           IGameClock& clock)
    : m_time(clock), m_options(options) {
    // Only the numbers are kept: the referees need the platform's tables and room, which come with
    // the first callback.
    for (const TableSpec& spec : tables.Tables())
        m_numbers.push_back(spec.number);
}

CMahjongHost::~CMahjongHost() = default;

// A negative tableNo means every table. Until the referees exist, the fault is stored together
// with its table number.
void CMahjongHost::AddFault(const GameFault& fault, int tableNo) {
    if (m_tables.empty()) {
        m_faults.push_back({tableNo, fault});
        return;
    }
    for (auto& [number, entry] : m_tables) {
        if (tableNo < 0 || number == tableNo) entry.table->AddFault(fault);
    }
}

CMahjongTable* CMahjongHost::Table(int tableNo) {
    Entry* e = Find(tableNo);
    return e ? e->table.get() : nullptr;
}

CMahjongHost::Entry* CMahjongHost::Find(int tableNo) {
    auto it = m_tables.find(tableNo);
    return it == m_tables.end() ? nullptr : &it->second;
}

// Does nothing once a referee exists, so each callback can call it first. A table number the
// platform does not know gets no entry, and Find answers null for it from then on.
void CMahjongHost::CreateTables(IDevTableHost& host) {
    if (!m_tables.empty()) return;
    MahjongOptions options = m_options;
    options.robotChairs = 0;  // seated below as the table file's users
    for (int number : m_numbers) {
        DevTable* table = host.FindTable(number);
        if (!table) continue;
        Entry& e = m_tables[number];
        // The output comes before the table, which keeps a reference to it.
        e.output = std::make_unique<COutput>(*this, number);
        e.table =
            std::make_unique<CMahjongTable>(number, host.Room().roomId, options, m_time, *e.output);
        // Hands then start through StartHand, called from OnHandStart or OnTick, and not by the
        // table itself when all chairs have sent their start.
        e.table->SetStartedByPlatform(true);
        e.table->onHandEnd = [this, number](const mjwire::Bytes& record) {
            OnHandEnd(number, record);
        };
        // No settlement exists here, so only the platform's running flag is cleared; no score
        // changes are reported, unlike in OnHandEnd.
        e.table->onHandAbandoned = [this, number] {
            if (DevTable* t = m_host ? m_host->FindTable(number) : nullptr) {
                t->handRunning = false;
            }
        };
        // The chairs are the table file's: robots on theirs, the others waiting for their
        // players to enter.
        for (int chair = 0; chair < mjwire::kChairs; ++chair) {
            const DevPerson* seat = table->Seat(chair);
            const auto userId = seat ? static_cast<std::uint32_t>(seat->userId) : 0u;
            // One bit per chair: with robotChairs 12 (binary 1100) chairs 2 and 3 are robots, and
            // chairs 0 and 1 wait for players. The mask is read from m_options, as the local copy
            // was set to 0.
            if (!(m_options.robotChairs & (1u << chair))) {
                if (userId != 0 && e.table->SeatPlayer(userId, chair)) {
                    // The referees are built late, so a player may already be present, or have a
                    // seat without being there.
                    e.table->SetConnected(userId, seat->Present());
                }
            } else if (userId != 0) {
                e.table->SeatRobot(chair, userId);
            } else {
                host.Log("table %d: chair %d has no user in the table file; no robot plays it",
                         number, chair);
            }
        }
        MarkRobots(*table);
    }
    for (const auto& [tableNo, fault] : m_faults)
        AddFault(fault, tableNo);
    m_faults.clear();
}

// Makes the robots' seats look present and ready to the platform. A positive connection is left
// alone, since it belongs to a person entering on the robot's seat, whom Sync then lets take over.
void CMahjongHost::MarkRobots(DevTable& table) {
    Entry* e = Find(table.number);
    if (!e) return;
    for (DevPerson& seat : table.seats) {
        if (!e->table->IsRobotChair(seat.chair)) continue;
        if (seat.connectionId <= 0) seat.connectionId = RobotConnection(table.number, seat.chair);
        seat.started = true;  // a robot is always ready for the next hand
    }
}

// Brings the referee's seating in line with the platform's person. It can run more than once for
// the same entry (EnterReply and OnPersonEntered both call it), so a user is added only when the
// referee does not have them yet.
void CMahjongHost::Sync(CMahjongTable& table, const DevPerson& person) {
    const auto userId = static_cast<std::uint32_t>(person.userId);
    if (person.looker) {
        if (!table.HasUser(userId)) table.AddLooker(userId, person.chair);
        table.SetConnected(userId, true);
        return;
    }
    // The robot's own seat has a negative connection and stays a robot's; only a real client's
    // connection takes the chair over.
    if (table.IsRobotChair(person.chair) && person.connectionId > 0) {
        table.TakeOverRobot(person.chair);
    }
    if (!table.HasUser(userId)) table.SeatPlayer(userId, person.chair);
    table.SetConnected(userId, true);
}

bool CMahjongHost::OnRequest(IDevTableHost& host, int connectionId, int requestId,
                             const CWireReader& body, DevReply* reply) {
    // False hands the request back to the platform, before a scope is opened or a referee built.
    // True means it was answered here, even with an error result.
    if (mjwire::IdName(requestId)[0] == '\0') return false;  // the platform's
    CHostScope scope(m_host, host);
    CreateTables(host);
    DevTable* table = host.TableOf(connectionId);
    DevPerson* person = host.PersonOf(connectionId);
    Entry* e = table ? Find(table->number) : nullptr;
    if (!table || !person || !e) {
        host.Log("connection %d: %s before entering a table", connectionId,
                 mjwire::IdName(requestId));
        reply->result = GRC_OBJECT_NOT_EXIST;
        return true;
    }
    // The sender's identity comes from the platform's record of the connection and not from the
    // request body; for a looker, chair is the one watched.
    const SeatRef seat{static_cast<std::uint32_t>(person->userId), host.Room().roomId,
                       table->number, person->chair, person->looker};
    GameReply r =
        e->table->OnRequest(seat, requestId, body.Data(), static_cast<std::size_t>(body.Length()));
    reply->result = r.result;
    reply->data = std::move(r.body);
    return true;
}

void CMahjongHost::OnHandStart(IDevTableHost& host, DevTable& table) {
    CHostScope scope(m_host, host);
    CreateTables(host);
    Entry* e = Find(table.number);
    // When no hand starts, the platform's flag must come down again, or it would show a running
    // hand that no referee plays.
    if (!e || !e->table->StartHand()) table.handRunning = false;
    MarkRobots(table);
}

std::vector<unsigned char> CMahjongHost::EnterReply(IDevTableHost& host, DevTable& table,
                                                    const DevPerson& person) {
    CHostScope scope(m_host, host);
    CreateTables(host);
    Entry* e = Find(table.number);
    if (!e) return {};
    // Seating comes first, because the record is made for the chair the referee has for this user.
    Sync(*e->table, person);
    return e->table->EnterRecord(static_cast<std::uint32_t>(person.userId));
}

bool CMahjongHost::ResyncReply(IDevTableHost& host, DevTable& table, const DevPerson& person,
                               std::vector<unsigned char>* out) {
    CHostScope scope(m_host, host);
    CreateTables(host);
    Entry* e = Find(table.number);
    if (!e) return false;
    *out = e->table->ResyncRecord(static_cast<std::uint32_t>(person.userId));
    // An empty record counts as nothing to resync.
    return !out->empty();
}

void CMahjongHost::OnPersonEntered(IDevTableHost& host, DevTable& table, DevPerson& person) {
    CHostScope scope(m_host, host);
    CreateTables(host);
    if (Entry* e = Find(table.number)) Sync(*e->table, person);
}

void CMahjongHost::OnPersonLeft(IDevTableHost& host, DevTable& table, const DevPerson& person,
                                bool connectionLost) {
    CHostScope scope(m_host, host);
    CreateTables(host);
    Entry* e = Find(table.number);
    if (!e) return;
    const auto userId = static_cast<std::uint32_t>(person.userId);
    // Only a player whose connection drops during a hand keeps the seat. A looker, a player who
    // leaves on purpose, or anyone going between hands is removed; removing a player in a running
    // hand ends that hand without a settlement.
    if (connectionLost && !person.looker && table.handRunning) {
        e->table->SetConnected(userId, false);  // the seat waits for the player's return
    } else {
        e->table->RemoveUser(userId);
    }
}

std::vector<unsigned char> CMahjongHost::RandomTableStartData(IDevTableHost& host,
                                                              DevTable& table) {
    CHostScope scope(m_host, host);
    CreateTables(host);
    if (Entry* e = Find(table.number)) {
        e->table->BeginNewTable();
    } else {
        // The referees are kept by the table numbers of the table file: a table moved to another
        // number has none (its hand, if one ran, stops; its players' requests are refused).
        host.Log(
            "random table: table %d has no mahjong referee (they are kept by the table file's "
            "numbers): the players moved there play no game; random-table TABLE TABLE keeps the "
            "number",
            table.number);
    }
    // Empty in both cases: the referee only notes that its next hand is a new table's first, and
    // has no start data to send.
    return {};
}

std::string CMahjongHost::EndHandByCommand(IDevTableHost& host, DevTable& table,
                                           const std::vector<DevScoreChange>& changes) {
    CHostScope scope(m_host, host);
    CreateTables(host);
    Entry* e = Find(table.number);
    // A table without a referee, or whose referee plays no hand (a random table moved its
    // players to a number without one), has only the platform's hand to end.
    if (!e || !e->table->IsHandRunning()) return {};
    // Only the chairs named in the command are passed on; the referee counts 0 for the others. An
    // empty list also settles every chair at 0 only if the referee takes it so, as the list is
    // handed over even when empty.
    std::vector<HandTotal> totals;
    for (const DevScoreChange& c : changes)
        totals.push_back({c.chair, c.score, c.silver});
    e->table->EndHandByServer(totals);  // its end reaches the platform through OnHandEnd
    return "ok";
}

void CMahjongHost::OnTick(IDevTableHost& host) {
    CHostScope scope(m_host, host);
    CreateTables(host);
    for (auto& [number, entry] : m_tables) {
        DevTable* table = host.FindTable(number);
        // A table the platform no longer finds gets no tick, so its referee stands still.
        if (!table) continue;
        // A table of robots alone starts its hands itself: nobody else would ask.
        bool robots = true;
        for (const DevPerson& seat : table->seats)
            robots = robots && entry.table->IsRobotChair(seat.chair);
        // The flag goes up before StartHand, so a hand is already marked as running while it is
        // being dealt, and comes down if none starts. The Tick below then runs in the same round.
        if (robots && !table->handRunning) {
            table->handRunning = true;
            if (!entry.table->StartHand()) table->handRunning = false;
        }
        entry.table->Tick();
    }
}

// An empty answer means the command is not one of this game's; otherwise the text starts with "ok"
// or "error".
std::string CMahjongHost::Command(IDevTableHost& host, const std::vector<std::string>& words) {
    if (!words.empty() && words[0] == "settlement") {
        // "settlement TABLE N": the N-th settled hand of the table (from 1).
        CHostScope scope(m_host, host);
        CreateTables(host);
        CMahjongTable* table = words.size() == 3 ? Table(std::atoi(words[1].c_str())) : nullptr;
        const int n = words.size() == 3 ? std::atoi(words[2].c_str()) : 0;
        // atoi gives 0 for text that is no number, so a bad N is refused here along with 0 and
        // negative ones.
        if (!table || n < 1) return "error settlement TABLE N";
        if (n > static_cast<int>(table->settlements.size()))
            return "error table has settled " + std::to_string(table->settlements.size());
        // N counts from 1: "settlement 5 2" reads settlements[1] of table 5, and if that table has
        // settled one hand, the check above answers "error table has settled 1".
        return "ok " + table->settlements[static_cast<std::size_t>(n - 1)];
    }
    if (words.empty() || words[0] != "game-fault") return {};
    CHostScope scope(m_host, host);
    CreateTables(host);
    GameFault fault;
    int tableNo = -1;
    // tableNo is set inside the condition, and only with three words; with two it stays -1 and the
    // fault goes to every table. A typed -1 is refused, because Find knows no such table.
    if ((words.size() != 2 && words.size() != 3) || !ParseGameFault(words[1].c_str(), &fault) ||
        (words.size() == 3 && !Find(tableNo = std::atoi(words[2].c_str())))) {
        return "error game-fault FAULT [TABLE] (" + std::string(kMahjongFaultForms) + ")";
    }
    AddFault(fault, tableNo);
    return "ok";
}

// Turns the referee's end record into the platform's score changes, one for each chair. It runs
// inside the callback that ended the hand, whose scope provides m_host.
void CMahjongHost::OnHandEnd(int tableNo, const mjwire::Bytes& record) {
    DevTable* table = m_host ? m_host->FindTable(tableNo) : nullptr;
    if (!table) return;
    rules::GameEndRecord end;
    rules::ChairResult results[rules::kRecordChairs];
    std::string error;
    std::vector<DevScoreChange> changes;
    if (rules::DecodeGameEnd(record.data(), record.size(), end, results, &error)) {
        for (int c = 0; c < mjwire::kChairs; ++c)
            changes.push_back({c, end.totalScoreChange[c], end.totalSilverChange[c]});
    } else {
        m_host->Log("table %d: the end record does not read back: %s", tableNo, error.c_str());
    }
    // Called even when the record could not be decoded, then with no changes, so the platform's
    // hand still ends.
    m_host->EndHand(*table, changes);
    // Marked again after the platform has closed the hand, so the robots' seats are ready for the
    // next one whatever EndHand did to them.
    MarkRobots(*table);
}
