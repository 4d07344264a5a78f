// The local game server's model of its room: the tables of the table file with their chairs
// and lookers, who of them is connected and entered, and whether a hand runs at each table.
// Owned by the platform protocol; read and changed only on its lock (on the dispatch thread
// or in a command), so a game module may use it freely from its callbacks.
#pragma once

#include <string>
#include <vector>

#include "framework/wire/WireRecords.h"
#include "tools/common/TableFile.h"

// Someone at a table: the player of a chair or a looker.
struct DevPerson {
    int userId = 0;  // 0: an empty chair
    bool looker = false;
    int chair = -1;  // the own chair, or the watched chair of a looker
    // The connection the person entered on; 0 while not at the table (never came, left, or
    // lost the connection).
    int connectionId = 0;
    bool away = false;     // a seated player whose connection broke while a hand ran
    bool started = false;  // asked to start the next hand (GR_START_GAME)
    int value = 0;         // the last GR_SET_VALUE
    unsigned enteredTick = 0;
    TableUser user;       // name, scores and figures (scores change as hands end)
    int totalRounds = 0;  // hands this person played here
    char machineId[MACHINE_ID_SIZE] = {};

    bool Present() const { return connectionId != 0; }
};

struct DevTable {
    int number = 0;
    std::vector<DevPerson> seats;    // one per chair of the room
    std::vector<DevPerson> lookers;  // those present, in the order they came
    bool handRunning = false;
    int rounds = 0;  // hands played at this table

    DevPerson* Seat(int chair) {
        return chair >= 0 && chair < static_cast<int>(seats.size()) ? &seats[chair] : nullptr;
    }
    // Every chair's person (empty chairs too), then the lookers.
    std::vector<DevPerson*> Everyone();
    // The seated player or present looker with this user id, else null.
    DevPerson* FindUser(int userId);
    // Every present person (seated first, then lookers).
    std::vector<DevPerson*> Present();
};

// The server's form of a person (tableNo and chair filled in).
PlayerWireRecord WireRecordOf(const DevTable& table, const DevPerson& person);
