// The seam between the platform protocol and a game played on top of it. The platform protocol
// (PlatformProtocol.h) answers the framework's requests and keeps the tables; a game module
// answers the game's own requests, deals and plays the hands, and pushes its notifications
// through the host. docs/devserver.md describes the contract.
#pragma once

#include <string>
#include <vector>

#include "framework/wire/WireBytes.h"
#include "tools/common/TableFile.h"
#include "tools/devserver/protocol/DevTables.h"

// A reply to a waited request: the result code (message header word 1) and the body.
struct DevReply {
    int result = 0;
    std::vector<unsigned char> data;
};

// A hand's outcome for one chair, applied when the hand ends.
struct DevScoreChange {
    int chair = 0;
    int score = 0;   // added to the player's score
    int silver = 0;  // added to the player's silver
};

// What the platform protocol offers a game module. Every call is made from inside a module
// callback (on the protocol's lock); pushes are queued and leave after the reply of the
// request being handled.
class IDevTableHost {
public:
    virtual ~IDevTableHost() = default;
    virtual const RoomSpec& Room() const = 0;
    virtual DevTable* FindTable(int tableNo) = 0;
    // The table and person a connection entered as; null before entering and after leaving.
    virtual DevTable* TableOf(int connectionId) = 0;
    virtual DevPerson* PersonOf(int connectionId) = 0;
    // Sends a notification to every present person of the table, except the one on
    // exceptConnection (0: none).
    virtual void PushToTable(const DevTable& table, int id, const void* data, int length,
                             int exceptConnection = 0) = 0;
    virtual void PushToConnection(int connectionId, int id, const void* data, int length) = 0;
    // Ends the running hand: applies the changes, counts the round, sends GN_PLAYER_SCORE to
    // the table and then, when a player is now outside the room's limits, the limit's
    // notification.
    virtual void EndHand(DevTable& table, const std::vector<DevScoreChange>& changes) = 0;
    // Closes a connection (after the reply being made, if any).
    virtual void CloseConnection(int connectionId) = 0;
    // One line on standard error, prefixed "devserver: ".
    virtual void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class IDevGame {
public:
    virtual ~IDevGame() = default;
    // Every request (framework and game ids) comes here first. Return true when the module
    // has handled it; for a request whose sender waits, fill *reply (result 0 sends no
    // reply). Return false to let the platform protocol handle it; a game id that nobody
    // handles is answered with GRC_UNSUPPORTED.
    virtual bool OnRequest(IDevTableHost& host, int connectionId, int requestId,
                           const CWireReader& body, DevReply* reply) = 0;
    // Every seated player has asked to start and the room's limits allow it: the hand runs
    // (table.handRunning is set) and the module deals.
    virtual void OnHandStart(IDevTableHost& /*host*/, DevTable& /*table*/) {}
    // The body of a successful enter-game reply for a person entering (or coming back to) a
    // table whose hand runs; empty for none. At most GAME_REPLY_BUFFER_SIZE bytes.
    virtual std::vector<unsigned char> EnterReply(IDevTableHost& /*host*/, DevTable& /*table*/,
                                                  const DevPerson& /*person*/) {
        return {};
    }
    // The GR_RESYNC_TABLE reply for a person, while a hand runs and between hands; false when
    // there is nothing to resync (the request then fails with GRC_OBJECT_NOT_EXIST).
    virtual bool ResyncReply(IDevTableHost& /*host*/, DevTable& /*table*/,
                             const DevPerson& /*person*/, std::vector<unsigned char>* /*out*/) {
        return false;
    }
    // A person entered the table (after the reply and the sit-down notification).
    virtual void OnPersonEntered(IDevTableHost& /*host*/, DevTable& /*table*/,
                                 DevPerson& /*person*/) {}
    // A person left (leave request, allowed ask-leave, hall-reported exit) or lost the
    // connection. While a hand runs a seated player who lost the connection keeps the seat
    // (away); one who left ends the hand (handRunning is cleared after this call unless the
    // module ended it itself).
    virtual void OnPersonLeft(IDevTableHost& /*host*/, DevTable& /*table*/,
                              const DevPerson& /*person*/, bool /*connectionLost*/) {}
    // The command "hand TABLE end" while the table's hand runs (changes: the command's, maybe
    // none). A module that plays its own hands ends the hand as its own end does (its
    // end-of-hand notifications, then IDevTableHost::EndHand with the changes it settles) and
    // answers "ok", or refuses with "error ..." (the hand runs on). Empty: the module has no
    // hand of its own there, and the platform ends the hand with the command's changes.
    virtual std::string EndHandByCommand(IDevTableHost& /*host*/, DevTable& /*table*/,
                                         const std::vector<DevScoreChange>& /*changes*/) {
        return {};
    }
    // The server's clock moved on (CPlatformProtocol::Tick, from the program's ticker or a
    // test's driven clock): the module runs what is due (its own moves, robots, time-outs).
    virtual void OnTick(IDevTableHost& /*host*/) {}
    // A text command that the platform protocol does not know (its words split at blanks);
    // the answer ("ok..." or "error ..."), or empty when the module does not know it either.
    virtual std::string Command(IDevTableHost& /*host*/,
                                const std::vector<std::string>& /*words*/) {
        return {};
    }
    // The game's start data that follows the player records of GN_RANDOM_TABLE.
    virtual std::vector<unsigned char> RandomTableStartData(IDevTableHost& /*host*/,
                                                            DevTable& /*table*/) {
        return {};
    }
};
