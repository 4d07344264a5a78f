// The table file: the room, its tables and the people at them, read by the local hall (which
// starts a client for everyone at its table and sends them the room and table snapshot) and by
// the local game server (which lets exactly those people in). A UTF-8 text of our own, laid out
// in docs/tools.md; texts become GBK, the code page of the program, when they are read.
#pragma once

#include <map>
#include <string>
#include <vector>

constexpr int TABLE_MAX_CHAIRS = 8;
constexpr int TABLE_MAX_LOOKERS = 64;

struct TableUser {
    int userId = 0;
    std::string name;      // GBK, at most 31 bytes
    std::string nickname;  // GBK, at most 15 bytes
    int flags = 0;
    int portrait = 0;
    int silver = 0;
    int level = 0;
    int score = 0;
    int experienceSeconds = 0;
    int disconnects = 0;
    int networkSpeed = 0;
    int won = 0;
    int lost = 0;
    int drawn = 0;
};

struct TableLooker {
    int userId = 0;
    int watchedChair = 0;
};

struct TableSpec {
    int number = 0;
    std::vector<int> chairs;  // user id per chair, 0 for an empty chair; Room.Chairs entries
    std::vector<TableLooker> lookers;
};

struct OpenPeriod {
    int start = 0;  // hour * 100 + minute
    int end = 0;
};

struct RoomSpec {
    int gameId = 1;
    int roomId = 1;
    std::string name;      // GBK
    std::string location;  // GBK
    int options = 0;
    int optionsB = 0;
    int value76 = 0;
    int param77 = 0;
    int noticeId = 1;
    int noticeSeconds = 600;
    int chairs = 4;
    std::vector<std::string> levels;  // GBK, level 0 first
    // Limits the server holds a table to (0: none, except the open hours: none listed = always).
    int minSilver = 0;
    int minScore = 0;
    bool hasMinScore = false;
    int maxScore = 0;
    bool hasMaxScore = false;
    int maxTotalRounds = 0;
    int maxTableRounds = 0;
    std::vector<OpenPeriod> openHours;
    int leaveWaitSeconds = 0;  // above 0: leaving waits this long (a random-table room)
};

class TableFile {
public:
    // Reads and checks a table file; false with a one-line reason naming the line.
    bool Load(const std::string& diskPath, std::string* error);
    bool Parse(const std::string& text, std::string* error);

    const RoomSpec& Room() const { return m_room; }
    const std::vector<TableSpec>& Tables() const { return m_tables; }
    const TableSpec* FindTable(int number) const;
    const TableUser* FindUser(int userId) const;
    const std::map<int, TableUser>& Users() const { return m_users; }

private:
    RoomSpec m_room;
    std::vector<TableSpec> m_tables;
    std::map<int, TableUser> m_users;
};
