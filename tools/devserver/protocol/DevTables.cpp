/*
 * Gathers the people of a table, chairs first and lookers after them, and copies a person into the
 * record sent to clients. The lists hold pointers into the table's own vectors, so adding or
 * removing a looker can make them stale.
 */
#include "tools/devserver/protocol/DevTables.h"

#include <cstring>

std::vector<DevPerson*> DevTable::Everyone() {
    std::vector<DevPerson*> out;
    for (auto& p : seats)
        out.push_back(&p);
    for (auto& p : lookers)
        out.push_back(&p);
    return out;
}

DevPerson* DevTable::FindUser(int userId) {
    // An empty chair has user id 0, so asking for 0 finds nobody instead of the first empty chair.
    for (DevPerson* p : Everyone())
        if (userId != 0 && p->userId == userId) return p;
    return nullptr;
}

std::vector<DevPerson*> DevTable::Present() {
    std::vector<DevPerson*> out;
    for (DevPerson* p : Everyone())
        if (p->Present()) out.push_back(p);
    return out;
}

PlayerWireRecord WireRecordOf(const DevTable& table, const DevPerson& person) {
    PlayerWireRecord r{};
    const TableUser& u = person.user;
    r.userId = person.userId;
    r.flags = u.flags;
    r.tableNo = table.number;
    r.chair = person.chair;
    r.portrait = u.portrait;
    r.netSpeed = u.networkSpeed;
    CopyTextField(r.name, sizeof r.name, u.name.c_str());
    CopyTextField(r.nickname, sizeof r.nickname, u.nickname.c_str());
    r.silver = u.silver;
    r.level = u.level;
    r.score = u.score;
    r.disconnects = u.disconnects;
    r.won = u.won;
    r.lost = u.lost;
    r.drawn = u.drawn;
    r.expSeconds = u.experienceSeconds;
    return r;
}
