// The server's side of the platform protocol on top of the devserver's transport: the
// framework's requests (version check, enter, leave, ask leave, query playing, resync, start,
// set value, chat, call player, keep-alive) answered with the platform's ids, bodies and
// result codes, and the framework's notifications sent when a server sends them (players
// sitting down and standing up, lookers leaving, scores, the room's limits, the session end,
// server messages, random tables, passing a user to the hall). The room, its tables and the
// people allowed at them come from the table file the local hall reads too.
//
// Tests and the program's standard input drive it with text commands (Command), which also
// arrive as the control request DEV_CTL_COMMAND; the same commands set per-request faults.
#pragma once

#include <cstdarg>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/devserver/core/DevServer.h"
#include "tools/devserver/protocol/DevGame.h"

// A control request whose body is the text of one command; answered with result 10 and the
// command's answer ("ok ..."), or GRC_REQUEST_FAILED and "error ...".
constexpr int DEV_CTL_COMMAND = 990100;

// What a per-request fault does to the next request(s) of one id.
enum class RequestFaultKind {
    None,
    Refuse,  // answered with the given result code and no body; the request has no effect
    Delay,   // handled, its reply goes out arg milliseconds late
    Drop,    // handled, its reply is never sent
    Close,   // not handled: the server closes the connection
};

struct RequestFault {
    RequestFaultKind kind = RequestFaultKind::None;
    int arg = 0;    // the result code of Refuse, the milliseconds of Delay
    int count = 1;  // requests it applies to; 0: every one
};

class CPlatformProtocol : public IRequestHandler, private IDevTableHost {
public:
    explicit CPlatformProtocol(const TableFile& tables);
    ~CPlatformProtocol() override;

    // The server whose connections this protocol serves; set before it starts.
    void SetServer(CDevServer* server) { m_server = server; }
    // The game module (may be null); set before the server starts.
    void SetGame(IDevGame* game) { m_game = game; }
    // The version the server reports to GR_CHECK_VERSION (3.0 unless set).
    void SetVersion(int major, int minor);
    // A fixed time of day (hour * 100 + minute) for the open-hours limit; -1: the clock.
    void SetTimeOfDay(int hhmm);
    void SetFault(int requestId, const RequestFault& fault);
    void SetVerbose(bool verbose) { m_verbose = verbose; }

    // Lets the game module run what its clock has made due (IDevGame::OnTick), on the lock.
    void Tick();

    // Runs one text command (see the program's --help); the answer is "ok..." or "error ...".
    std::string Command(const std::string& line);

    // IRequestHandler, on the dispatch thread.
    bool OnRequest(CDevServer& server, int connectionId, const PacketMessage& request,
                   PacketMessage& reply) override;
    void OnConnected(CDevServer& server, int connectionId) override;
    void OnDisconnected(CDevServer& server, int connectionId) override;

    // A copy of a table for tests and the commands; false when there is no such table.
    bool GetTable(int tableNo, DevTable* out);

private:
    struct Seat {
        int tableNo = 0;
        int userId = 0;
    };

    // IDevTableHost.
    const RoomSpec& Room() const override { return m_room; }
    DevTable* FindTable(int tableNo) override;
    DevTable* TableOf(int connectionId) override;
    DevPerson* PersonOf(int connectionId) override;
    void PushToTable(const DevTable& table, int id, const void* data, int length,
                     int exceptConnection = 0) override;
    void PushToConnection(int connectionId, int id, const void* data, int length) override;
    void EndHand(DevTable& table, const std::vector<DevScoreChange>& changes) override;
    void CloseConnection(int connectionId) override;
    void Log(const char* format, ...) override __attribute__((format(printf, 2, 3)));

    // Request handlers; each returns whether a reply is sent (its result and body in reply).
    bool Handle(int connectionId, int id, const CWireReader& body, DevReply* reply);
    bool OnCheckVersion(DevReply* reply);
    bool OnEnterGame(int connectionId, const CWireReader& body, DevReply* reply);
    bool OnLeave(int connectionId, const CWireReader& body, bool ask, DevReply* reply);
    bool OnQueryPlaying(int connectionId, const CWireReader& body, DevReply* reply);
    bool OnResync(int connectionId, DevReply* reply);
    bool OnStart(int connectionId, const CWireReader& body, DevReply* reply);
    bool OnSetValue(int connectionId, const CWireReader& body, DevReply* reply);
    bool OnRelay(int connectionId, int id, const CWireReader& body, DevReply* reply);
    bool OnControl(const CWireReader& body, DevReply* reply);

    // The person a request's sender entered as; when the request header names someone else,
    // a log line and null.
    DevPerson* Sender(int connectionId, const CWireReader& body, DevTable** table);
    // Takes a present person off the table: tells the others and the game.
    void RemovePerson(DevTable& table, DevPerson& person, bool connectionLost);
    // The first limit of the room that a seated player or the table is outside; when there is
    // one, its notification goes to the table and the result is true.
    bool CheckLimits(DevTable& table);
    void StartHandIfReady(DevTable& table);
    void PushScores(DevTable& table);
    int TimeOfDay() const;
    // Takes the fault for one request id, counting it down.
    RequestFault TakeFault(int requestId);

    // Commands.
    std::string RunCommand(const std::vector<std::string>& words, const std::string& line);
    std::string NotifyCommand(DevTable& table, const std::vector<std::string>& words,
                              const std::string& line);
    std::string RandomTable(DevTable& table, int newNumber);

    std::recursive_mutex m_lock;
    CDevServer* m_server = nullptr;
    IDevGame* m_game = nullptr;
    RoomSpec m_room;
    std::map<int, TableUser> m_users;
    std::vector<DevTable> m_tables;
    std::map<int, Seat> m_entered;  // connection id -> where its sender entered
    std::map<int, RequestFault> m_faults;
    int m_versionMajor = 3;
    int m_versionMinor = 0;
    int m_timeOfDay = -1;
    bool m_verbose = false;
};
