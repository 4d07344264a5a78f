// The mahjong tables served through the platform protocol: the game module (IDevGame) that
// gives each table of the table file a referee (tools/devserver/mahjong), hands it the game's
// requests with the sender's seat, carries its replies and pushes to the connections, starts
// its hands when the platform says so and reports their settlements back. Robots sit on the
// chairs of the table file's users that the options give them; the platform then counts them
// as present players who have always asked to start.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/devserver/mahjong/MahjongTable.h"
#include "tools/devserver/protocol/DevGame.h"

// The program's clock: the tick count and the calendar.
class CSystemGameClock : public IGameClock {
public:
    std::uint32_t Now() override;
    std::int64_t Seconds() override;
};

class CMahjongHost : public IDevGame {
public:
    CMahjongHost(const TableFile& tables, const MahjongOptions& options, IGameClock& clock);
    ~CMahjongHost() override;

    // A game-level fault for one table (every table with -1).
    void AddFault(const GameFault& fault, int tableNo = -1);
    // The referee of a table (for tests, while the protocol is idle or on its lock).
    CMahjongTable* Table(int tableNo);

    // IDevGame.
    bool OnRequest(IDevTableHost& host, int connectionId, int requestId, const CWireReader& body,
                   DevReply* reply) override;
    void OnHandStart(IDevTableHost& host, DevTable& table) override;
    std::vector<unsigned char> EnterReply(IDevTableHost& host, DevTable& table,
                                          const DevPerson& person) override;
    bool ResyncReply(IDevTableHost& host, DevTable& table, const DevPerson& person,
                     std::vector<unsigned char>* out) override;
    void OnPersonEntered(IDevTableHost& host, DevTable& table, DevPerson& person) override;
    void OnPersonLeft(IDevTableHost& host, DevTable& table, const DevPerson& person,
                      bool connectionLost) override;
    // A random table: no start data (the players start the new table's first hand as usual);
    // the referee counts the new table's hands from 1.
    std::vector<unsigned char> RandomTableStartData(IDevTableHost& host, DevTable& table) override;
    // The referee ends the running hand as a drawn hand: its result, then the platform's end
    // with the settlement (the command's changes when it gives any).
    std::string EndHandByCommand(IDevTableHost& host, DevTable& table,
                                 const std::vector<DevScoreChange>& changes) override;
    void OnTick(IDevTableHost& host) override;
    std::string Command(IDevTableHost& host, const std::vector<std::string>& words) override;

private:
    class COutput;
    struct Entry {
        std::unique_ptr<COutput> output;
        std::unique_ptr<CMahjongTable> table;
    };
    // The referees, made at the first callback (robots seated in both models).
    void CreateTables(IDevTableHost& host);
    Entry* Find(int tableNo);
    // The referee knows the person as the platform does.
    void Sync(CMahjongTable& table, const DevPerson& person);
    void MarkRobots(DevTable& table);
    void OnHandEnd(int tableNo, const mjwire::Bytes& record);

    CGameTime m_time;
    MahjongOptions m_options;
    std::vector<int> m_numbers;
    std::map<int, Entry> m_tables;
    std::vector<std::pair<int, GameFault>> m_faults;  // set before the tables exist
    IDevTableHost* m_host = nullptr;                  // during a callback
};
