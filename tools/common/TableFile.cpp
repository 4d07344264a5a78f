/*
 * Turns the text of a table file into a room, its tables and its users, and refuses it at the
 * first problem. Load reads the whole file and passes it to Parse, which runs a Parser over local
 * objects and moves them into the members only on success. The Parser takes one line at a time: a
 * section header selects the object that the following keys fill. Checks that span sections wait
 * until the last line is read, so sections may come in any order.
 */
#include "tools/common/TableFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/win/gbk.h"

namespace {

std::string Trim(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return "";
    const auto end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

// Changes ASCII letters only, byte for byte, so the bytes of UTF-8 characters stay as they are and
// the length is the same. OpenSection relies on this when it tests the lowered name but cuts the
// number out of the original.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Accepts blanks around the number but nothing else after it: " 12 " gives 12, "12x" and "" fail.
// On failure *out keeps its value.
bool ParseInt(const std::string& text, int* out) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    // strtol reports overflow only through errno and never resets it, so an old error would make a
    // good number fail.
    errno = 0;
    // Base 10 is fixed because times have leading zeros: "0830" must give 830 and not be read as
    // octal.
    const long v = std::strtol(t.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

// An empty part between two separators is kept, but getline yields none after a final separator:
// "a||b|" gives "a", "" and "b". An empty text gives no parts.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(Trim(part));
    return parts;
}

// "0830-1200": false unless both times are hours 0..24 and minutes 0..59.
bool ParsePeriod(const std::string& text, OpenPeriod* out) {
    // The first dash divides the text, so "0830-1200" gives 830 and 1200. In "0830--5" the second
    // part is -5, which the range test refuses.
    const auto dash = text.find('-');
    if (dash == std::string::npos) return false;
    int start = 0, end = 0;
    if (!ParseInt(text.substr(0, dash), &start) || !ParseInt(text.substr(dash + 1), &end)) {
        return false;
    }
    for (int t : {start, end}) {
        // A time is hour * 100 + minute: 1260 has hour 12 but minute 60, so it fails. The two
        // times are not compared, so 2200-0200 passes as {2200, 200}.
        if (t < 0 || t / 100 > 24 || t % 100 > 59) return false;
    }
    *out = {start, end};
    return true;
}

// A text field of a fixed record: GBK, cut (whole characters) to fit with its zero.
bool ToGbkField(const std::string& utf8, std::size_t fieldSize, std::string* out) {
    // The conversion comes before the cut because the limit counts GBK bytes. A field size of 16
    // leaves at most 15 bytes and room for the zero. The result is always true, so that the key
    // handlers can return it directly.
    std::string gbk = Utf8ToGbk(utf8);
    if (gbk.size() >= fieldSize) gbk.resize(GbkFitLength(gbk, fieldSize - 1));
    *out = gbk;
    return true;
}

// Fills the three objects it is given by reference, even when it fails later, so the caller must
// discard them after a false. One instance serves one Run, since the section, user and line number
// carry over from line to line.
class Parser {
public:
    Parser(RoomSpec& room, std::vector<TableSpec>& tables, std::map<int, TableUser>& users)
        : m_room(room), m_tables(tables), m_users(users) {}

    bool Run(const std::string& text, std::string* error) {
        std::istringstream in(text);
        std::string raw;
        while (std::getline(in, raw)) {
            ++m_line;
            // Trimming also removes the carriage return of a Windows line end, which Load leaves
            // in by reading in binary mode.
            const std::string line = Trim(raw);
            if (line.empty() || line[0] == ';' || line[0] == '#') continue;
            if (line[0] == '[') {
                if (line.back() != ']') return Fail(error, "a section name without ']'");
                if (!OpenSection(Trim(line.substr(1, line.size() - 2)), error)) return false;
                continue;
            }
            // Only the first '=' divides the line, so a value may contain more of them. Keys are
            // lowered here, which is why the handlers compare with lower-case names; values keep
            // their case.
            const auto eq = line.find('=');
            if (eq == std::string::npos) return Fail(error, "a line that is not KEY = VALUE");
            if (!Value(Lower(Trim(line.substr(0, eq))), Trim(line.substr(eq + 1)), error)) {
                return false;
            }
        }
        // Check looks at the whole file, so its messages must not name the last line read. Zero
        // makes Fail leave the line number out.
        m_line = 0;
        return Check(error);
    }

private:
    enum class Section { None, Room, Table, User };

    // Returns false in every case, so a caller can report and leave in one statement. The error
    // pointer may be null.
    bool Fail(std::string* error, const std::string& what) {
        if (error) {
            *error = m_line > 0 ? "line " + std::to_string(m_line) + ": " + what : what;
        }
        return false;
    }

    // Selects the target of the keys that follow. [Room] may appear again and then continues the
    // same room, but a table or user number may appear only once. A header such as [Table x] has
    // no valid number and ends as an unknown section.
    bool OpenSection(const std::string& name, std::string* error) {
        const std::string lower = Lower(name);
        int number = 0;
        if (lower == "room") {
            m_section = Section::Room;
        } else if (lower.rfind("table ", 0) == 0 && ParseInt(name.substr(6), &number)) {
            if (number < 0) return Fail(error, "a negative table number");
            for (const auto& t : m_tables)
                if (t.number == number) return Fail(error, "table " + name.substr(6) + " twice");
            m_tables.push_back({});
            m_tables.back().number = number;
            m_section = Section::Table;
        } else if (lower.rfind("user ", 0) == 0 && ParseInt(name.substr(5), &number)) {
            if (number <= 0) return Fail(error, "a user id that is not above 0");
            if (m_users.count(number)) return Fail(error, "user " + name.substr(5) + " twice");
            // A map does not move its entries when others are added, so this pointer stays valid.
            // Tables live in a vector, which may move them, so TableValue takes back() each time
            // instead.
            m_user = &m_users[number];
            m_user->userId = number;
            m_section = Section::User;
        } else {
            return Fail(error, "unknown section [" + name + "]");
        }
        return true;
    }

    bool Int(const std::string& value, int* out, std::string* error) {
        if (!ParseInt(value, out)) return Fail(error, "not a number: \"" + value + "\"");
        return true;
    }

    bool Value(const std::string& key, const std::string& value, std::string* error) {
        switch (m_section) {
            case Section::None:
                return Fail(error, "a key before the first section");
            case Section::Room:
                return RoomValue(key, value, error);
            case Section::Table:
                return TableValue(key, value, error);
            case Section::User:
                return UserValue(key, value, error);
        }
        return false;
    }

    bool RoomValue(const std::string& key, const std::string& value, std::string* error) {
        RoomSpec& r = m_room;
        // Maps each plain number key to its field in the room, so a new one needs only an entry
        // here. A key given twice keeps the later value.
        const std::map<std::string, int*> ints = {
            {"gameid", &r.gameId},
            {"roomid", &r.roomId},
            {"options", &r.options},
            {"optionsb", &r.optionsB},
            {"value76", &r.value76},
            {"param77", &r.param77},
            {"noticeid", &r.noticeId},
            {"noticeseconds", &r.noticeSeconds},
            {"chairs", &r.chairs},
            {"minsilver", &r.minSilver},
            {"maxtotalrounds", &r.maxTotalRounds},
            {"maxtablerounds", &r.maxTableRounds},
            {"leavewait", &r.leaveWaitSeconds},
        };
        if (auto it = ints.find(key); it != ints.end()) return Int(value, it->second, error);
        // The flag is set because 0 and negative scores are real limits, so the number alone
        // cannot tell whether one was given. The comma expression sets it first and then returns
        // the result of Int.
        if (key == "minscore") return r.hasMinScore = true, Int(value, &r.minScore, error);
        if (key == "maxscore") return r.hasMaxScore = true, Int(value, &r.maxScore, error);
        if (key == "name") return ToGbkField(value, 64, &r.name);
        if (key == "location") return ToGbkField(value, 64, &r.location);
        if (key == "levels") {
            // A repeated key replaces the list instead of adding to it. An empty part between bars
            // stays as an empty name, so the later levels keep their index.
            r.levels.clear();
            for (const auto& level : Split(value, '|')) {
                std::string gbk;
                ToGbkField(level, 32, &gbk);
                r.levels.push_back(gbk);
            }
            return true;
        }
        if (key == "openhours") {
            // An empty value leaves the list empty, which means always open.
            r.openHours.clear();
            for (const auto& part : Split(value, ',')) {
                OpenPeriod p;
                if (!ParsePeriod(part, &p)) return Fail(error, "not a period HHMM-HHMM: " + part);
                r.openHours.push_back(p);
            }
            if (r.openHours.size() > 8) return Fail(error, "more than 8 open periods");
            return true;
        }
        return Fail(error, "unknown key \"" + key + "\" in [Room]");
    }

    // Works on the table opened last, which exists because the section becomes Table only after
    // one was added.
    bool TableValue(const std::string& key, const std::string& value, std::string* error) {
        TableSpec& t = m_tables.back();
        int chair = 0;
        if (key.rfind("chair", 0) == 0 && ParseInt(key.substr(5), &chair)) {
            if (chair < 0 || chair >= TABLE_MAX_CHAIRS) return Fail(error, "a chair out of 0..7");
            int user = 0;
            if (!Int(value, &user, error)) return false;
            // Chairs may be given in any order. With no chair so far, chair 3 grows the list to 4
            // entries, and chairs 0 to 2 stay 0, meaning empty, until they are set.
            if (t.chairs.size() <= static_cast<std::size_t>(chair)) t.chairs.resize(chair + 1);
            t.chairs[chair] = user;
            return true;
        }
        if (key == "lookers") {
            t.lookers.clear();
            for (const auto& part : Split(value, ',')) {
                if (part.empty()) continue;
                const auto at = part.find('@');
                TableLooker looker;
                // "7@2" means that user 7 watches chair 2. Whether both exist is tested in Check,
                // when the room and the users are complete.
                if (at == std::string::npos || !ParseInt(part.substr(0, at), &looker.userId) ||
                    !ParseInt(part.substr(at + 1), &looker.watchedChair)) {
                    return Fail(error, "a looker that is not USER@CHAIR: " + part);
                }
                t.lookers.push_back(looker);
            }
            return true;
        }
        return Fail(error, "unknown key \"" + key + "\" in a table");
    }

    bool UserValue(const std::string& key, const std::string& value, std::string* error) {
        TableUser& u = *m_user;
        const std::map<std::string, int*> ints = {
            {"flags", &u.flags},
            {"portrait", &u.portrait},
            {"silver", &u.silver},
            {"level", &u.level},
            {"score", &u.score},
            {"experience", &u.experienceSeconds},
            {"disconnects", &u.disconnects},
            {"speed", &u.networkSpeed},
            {"won", &u.won},
            {"lost", &u.lost},
            {"drawn", &u.drawn},
        };
        if (auto it = ints.find(key); it != ints.end()) return Int(value, it->second, error);
        if (key == "name") return ToGbkField(value, 32, &u.name);
        if (key == "nickname") return ToGbkField(value, 16, &u.nickname);
        return Fail(error, "unknown key \"" + key + "\" in a user");
    }

    // Runs after the last line, and also brings each table's chair list to the room's size.
    bool Check(std::string* error) {
        if (m_room.chairs < 1 || m_room.chairs > TABLE_MAX_CHAIRS) {
            return Fail(error, "Chairs must lie in 1..8");
        }
        if (m_tables.empty()) return Fail(error, "no table");
        for (auto& t : m_tables) {
            const std::string where = "table " + std::to_string(t.number) + ": ";
            // Tests the highest chair named, not the people: in a room of 4, "Chair5 = 0" makes 6
            // entries and is refused although the chair is empty.
            if (t.chairs.size() > static_cast<std::size_t>(m_room.chairs)) {
                return Fail(error, where + "a chair beyond the room's chairs");
            }
            // From here on each chair of the room has an entry, so readers can index up to the
            // room's chair count.
            t.chairs.resize(m_room.chairs);
            if (t.lookers.size() > TABLE_MAX_LOOKERS) return Fail(error, where + "over 64 lookers");
            // Shared by chairs and lookers, so nobody can both sit and watch at one table. It
            // starts anew for each table, so the same user may be at several.
            std::set<int> seen;
            for (int user : t.chairs) {
                if (user == 0) continue;
                if (!m_users.count(user)) {
                    return Fail(error, where + "user " + std::to_string(user) + " is not listed");
                }
                if (!seen.insert(user).second) {
                    return Fail(error, where + "user " + std::to_string(user) + " sits twice");
                }
            }
            for (const auto& l : t.lookers) {
                if (!m_users.count(l.userId)) {
                    return Fail(error,
                                where + "looker " + std::to_string(l.userId) + " is not listed");
                }
                // Only the range matters: an empty chair may be watched.
                if (l.watchedChair < 0 || l.watchedChair >= m_room.chairs) {
                    return Fail(error, where + "a looker watches a chair the room does not have");
                }
                if (!seen.insert(l.userId).second) {
                    return Fail(error, where + "user " + std::to_string(l.userId) + " twice");
                }
            }
        }
        return true;
    }

    RoomSpec& m_room;
    std::vector<TableSpec>& m_tables;
    std::map<int, TableUser>& m_users;
    Section m_section = Section::None;
    TableUser* m_user = nullptr;
    int m_line = 0;
};

}  // namespace

bool TableFile::Load(const std::string& diskPath, std::string* error) {
    std::ifstream in(diskPath, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + diskPath;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), error);
}

// On failure the object keeps what an earlier call loaded. On success everything is replaced, so
// pointers from FindTable and FindUser must not be kept across a call.
bool TableFile::Parse(const std::string& text, std::string* error) {
    RoomSpec room;
    std::vector<TableSpec> tables;
    std::map<int, TableUser> users;
    if (!Parser(room, tables, users).Run(text, error)) return false;
    m_room = std::move(room);
    m_tables = std::move(tables);
    m_users = std::move(users);
    return true;
}

const TableSpec* TableFile::FindTable(int number) const {
    for (const auto& t : m_tables)
        if (t.number == number) return &t;
    return nullptr;
}

const TableUser* TableFile::FindUser(int userId) const {
    auto it = m_users.find(userId);
    return it == m_users.end() ? nullptr : &it->second;
}
