// The text commands of the platform protocol: what tests (and a person at the server's
// standard input) tell the server to do that a real server decides on its own.
#include <cstdlib>
#include <cstring>

#include "platform/win/gbk.h"
#include "tools/common/ToolText.h"
#include "tools/devserver/protocol/PlatformProtocol.h"

// The lock is held until the answer is logged, so no other holder of m_lock sees a half-done
// command. Errors are logged like successes; only an empty line returns before the log, which also
// guarantees RunCommand at least one word.
std::string CPlatformProtocol::Command(const std::string& line) {
    std::lock_guard lock(m_lock);
    const std::vector<std::string> words = ToolWords(line);
    if (words.empty()) return "error empty command";
    const std::string answer = RunCommand(words, line);
    Log("command \"%s\": %s", line.c_str(), answer.c_str());
    return answer;
}

// Tests the verbs in turn. A verb with the wrong number of words does not match its branch and
// falls through to the game module and then the last error: "version" alone ends as an unknown
// command, while "version 3" gets the usage text.
std::string CPlatformProtocol::RunCommand(const std::vector<std::string>& words,
                                          const std::string& line) {
    const std::string& verb = words[0];
    const auto n = words.size();
    int a = 0, b = 0;
    if (verb == "version" && n == 2) {
        const auto dot = words[1].find('.');
        // Both halves are parsed into locals first, so a bad minor number leaves the reported
        // version as it was.
        if (dot == std::string::npos || !ToolInt(words[1].substr(0, dot), &a) ||
            !ToolInt(words[1].substr(dot + 1), &b)) {
            return "error version MAJOR.MINOR";
        }
        m_versionMajor = a;
        m_versionMinor = b;
        return "ok";
    }
    if (verb == "clock" && n == 2) {
        if (words[1] == "now") {
            m_timeOfDay = -1;
        } else if (ToolInt(words[1], &a) && a >= 0 && a < 2400 && a % 100 < 60) {
            // The value is hour * 100 + minute, so the range check alone is not enough: 1275 is
            // below 2400 but is refused because 75 is no minute.
            m_timeOfDay = a;
        } else {
            return "error clock HHMM|now";
        }
        return "ok";
    }
    if (verb == "fault" && n >= 3 && ToolInt(words[1], &a)) {
        RequestFault f;
        const std::string& kind = words[2];
        // Index of the optional count, which moves by one when the kind takes an argument: in
        // "fault 7 drop 2" it is word 3, in "fault 7 delay 200 2" word 4. With no count given, the
        // default of 1 in RequestFault stands.
        std::size_t countAt = 3;
        if (kind == "none") {
            f.kind = RequestFaultKind::None;
        } else if (kind == "drop" || kind == "close") {
            f.kind = kind == "drop" ? RequestFaultKind::Drop : RequestFaultKind::Close;
        } else if ((kind == "refuse" || kind == "delay") && n >= 4 && ToolInt(words[3], &b)) {
            f.kind = kind == "refuse" ? RequestFaultKind::Refuse : RequestFaultKind::Delay;
            f.arg = b;
            countAt = 4;
        } else {
            return "error fault ID refuse CODE|delay MS|drop|close|none [COUNT]";
        }
        if (n > countAt && (!ToolInt(words[countAt], &f.count) || f.count < 0)) {
            return "error a count is a number from 0 (every request)";
        }
        if (f.kind == RequestFaultKind::None) {
            m_faults.erase(a);
        } else {
            // Replaces a fault already set for this id, together with what was left of its count.
            m_faults[a] = f;
        }
        return "ok";
    }
    if (verb == "disconnect" && n == 2 && ToolInt(words[1], &a)) {
        // m_entered is keyed by connection, so a user has to be searched for. Returning right
        // after the close keeps the loop from stepping on through the map should the close change
        // it.
        for (auto& [connection, seat] : m_entered) {
            if (seat.userId == a) {
                CloseConnection(connection);
                return "ok";
            }
        }
        return "error user " + words[1] + " is not connected";
    }
    if (verb == "pass-user" && n == 2 && ToolInt(words[1], &a)) {
        for (auto& [connection, seat] : m_entered) {
            if (seat.userId == a) {
                // Only the notice is sent here; the connection stays open and its entry in
                // m_entered stays in place.
                CWireWriter w;
                EncodeUserNotice(a, w);
                PushToConnection(connection, GN_PASS_USER_TO_HALL, w.Data(), w.Length());
                return "ok";
            }
        }
        return "error user " + words[1] + " is not connected";
    }
    // The commands about one table.
    DevTable* table = n >= 2 && ToolInt(words[1], &a) ? FindTable(a) : nullptr;
    // The table is null when the second word is absent, is no number or names no table. Stopping
    // these four verbs here lets their branches below dereference it unchecked; other verbs go on,
    // since a game command need not name a table.
    if (verb == "status" || verb == "hand" || verb == "notify" || verb == "random-table") {
        if (!table) return "error no table " + (n >= 2 ? words[1] : std::string("given"));
    }
    if (verb == "status" && n == 2) {
        std::string out = "ok table " + std::to_string(table->number) + " hand " +
                          (table->handRunning ? "1" : "0") + " rounds " +
                          std::to_string(table->rounds) + " seats";
        // Appended piece by piece (GCC 12 warns wrongly about "text" + std::string temporaries).
        for (const DevPerson& p : table->seats) {
            out += ' ';
            out += std::to_string(p.userId);
            // The suffix gives the seat's state: "+" present and started, nothing when present but
            // not started, "~" away, "-" neither present nor away.
            out += p.Present() ? (p.started ? "+" : "") : (p.away ? "~" : "-");
        }
        out += " lookers";
        for (const DevPerson& p : table->lookers) {
            out += ' ';
            out += std::to_string(p.userId);
            out += '@';
            out += std::to_string(p.chair);
        }
        return out;
    }
    if (verb == "hand" && n >= 3 && words[2] == "start") {
        if (table->handRunning) return "error a hand runs";
        // Set before the game is told, so that OnHandStart already sees a running hand. Nothing
        // here asks whether the players have started.
        table->handRunning = true;
        if (m_game) m_game->OnHandStart(*this, *table);
        return "ok";
    }
    if (verb == "hand" && n >= 3 && words[2] == "end") {
        if (!table->handRunning) return "error no hand runs";
        std::vector<DevScoreChange> changes;
        for (std::size_t i = 3; i < n; ++i) {
            DevScoreChange c;
            // Chair and score are required and silver is optional: "1:-20" yields two fields and
            // keeps the default silver, while "1" yields one and is refused. All items are parsed
            // before any is applied, so a bad one leaves the hand running.
            if (std::sscanf(words[i].c_str(), "%d:%d:%d", &c.chair, &c.score, &c.silver) < 2) {
                return "error hand TABLE end [CHAIR:SCORE[:SILVER]]...";
            }
            changes.push_back(c);
        }
        // A game that plays its hands ends this one as its own end does, so that its clients
        // see the hand's end and its robots stop.
        if (m_game) {
            std::string answer = m_game->EndHandByCommand(*this, *table, changes);
            // A non-empty answer is final and skips the EndHand below; an empty one leaves ending
            // the hand to this class.
            if (!answer.empty()) return answer;
        }
        EndHand(*table, changes);
        return "ok";
    }
    if (verb == "notify" && n >= 3) return NotifyCommand(*table, words, line);
    if (verb == "random-table" && n == 3 && ToolInt(words[2], &b)) return RandomTable(*table, b);
    if (m_game) {
        // The game module's own commands (its faults, for one).
        std::string answer = m_game->Command(*this, words);
        // An empty answer means the module did not take the command, which then gets the general
        // error.
        if (!answer.empty()) return answer;
    }
    return "error unknown command (see --help)";
}

// Most branches only choose an id and fill the writer, and the push at the end sends both;
// "scores" and "raw" send for themselves and return early. User numbers go into the body without a
// lookup, so a test can name someone who is not at the table.
std::string CPlatformProtocol::NotifyCommand(DevTable& table, const std::vector<std::string>& words,
                                             const std::string& line) {
    const std::string& what = words[2];
    const auto n = words.size();
    int user = 0, limit = 0;
    CWireWriter w;
    int id = 0;
    if (what == "session-end" && n == 3) {
        id = GN_SESSION_END;
    } else if (what == "scores" && n == 3) {
        PushScores(table);
        return "ok";
    } else if (what == "message" && n >= 4) {
        id = GN_SERVER_MESSAGE;
        // The text is cut from the whole line, not joined from the words, so its inner spacing
        // survives. It is converted because the client's text is GBK while commands are UTF-8.
        EncodeServerMessage(Utf8ToGbk(ToolRestAfter(line, 3)).c_str(), w);
    } else if ((what == "silver" || what == "score-low" || what == "score-high") && n == 4 &&
               ToolInt(words[3], &user)) {
        // These three notices share one body, a user number, and differ only in their id.
        id = what == "silver"      ? GN_SILVER_NOT_ENOUGH
             : what == "score-low" ? GN_SCORE_NOT_ENOUGH
                                   : GN_SCORE_OVER_LIMIT;
        EncodeUserNotice(user, w);
    } else if (what == "total-rounds" && n == 5 && ToolInt(words[3], &user) &&
               ToolInt(words[4], &limit)) {
        id = GN_TOTAL_ROUNDS_OVER_LIMIT;
        EncodeTotalRoundsNotice(user, limit, w);
    } else if (what == "table-rounds" && n == 4 && ToolInt(words[3], &limit)) {
        id = GN_TABLE_ROUNDS_OVER_LIMIT;
        EncodeTableRoundsNotice(limit, w);
    } else if (what == "hours" && n <= 3 + MAX_OPEN_PERIODS) {
        // Zeroed because count serves as the index of the next free entry. The branch condition
        // admits at most MAX_OPEN_PERIODS periods, which bounds it. "0900-1200" is stored as start
        // 900 and end 1200; no periods at all sends a count of 0.
        OpenHoursNotice hours{};
        for (std::size_t i = 3; i < n; ++i) {
            int start = 0, end = 0;
            if (std::sscanf(words[i].c_str(), "%d-%d", &start, &end) != 2) {
                return "error notify TABLE hours [HHMM-HHMM]...";
            }
            hours.starts[hours.count] = start;
            hours.ends[hours.count] = end;
            ++hours.count;
        }
        id = GN_OUTSIDE_OPEN_HOURS;
        EncodeOpenHours(hours, w);
    } else if (what == "raw" && n >= 4 && n <= 5 && std::sscanf(words[3].c_str(), "%d", &id) == 1) {
        // Any id with any bytes: for the client's tests of bad bodies.
        std::vector<unsigned char> bytes;
        // Without a fifth word the byte list stays empty and the id goes out with a zero-length
        // body.
        if (n == 5 && !ToolHex(words[4], &bytes)) return "error raw bytes are hexadecimal";
        PushToTable(table, id, bytes.data(), static_cast<int>(bytes.size()));
        return "ok";
    } else {
        return "error notify TABLE session-end|scores|message TEXT|silver USER|score-low USER|"
               "score-high USER|total-rounds USER LIMIT|table-rounds LIMIT|hours [PERIOD]...|"
               "raw ID [HEX]";
    }
    PushToTable(table, id, w.Data(), w.Length());
    return "ok";
}

// Renumbers the table in place, so its seats and lookers stay where they are, then tells everyone
// there. Another table's number is refused because tables are found by number; the table's own
// number is accepted and just sends the notice again.
std::string CPlatformProtocol::RandomTable(DevTable& table, int newNumber) {
    if (newNumber != table.number && FindTable(newNumber)) {
        return "error table " + std::to_string(newNumber) + " exists";
    }
    // The room moves everyone at the table to a new table number (a module that sends start
    // data may begin the hand there).
    const int oldNumber = table.number;
    table.number = newNumber;
    // Entries refer to their table by number, so they must follow the change, or these connections
    // would still point to the old number.
    for (auto& [connection, seat] : m_entered)
        if (seat.tableNo == oldNumber) seat.tableNo = newNumber;
    std::vector<PlayerWireRecord> players;
    for (const DevPerson& p : table.seats) {
        // An empty seat still gets a blank record carrying its chair, so the list holds one record
        // for each seat.
        players.push_back(p.userId ? WireRecordOf(table, p) : PlayerWireRecord{});
        if (!p.userId) players.back().chair = p.chair;
    }
    std::vector<unsigned char> start;
    // Asked for after the renumbering, so the module sees the table under its new number. Without
    // a module the start data is empty.
    if (m_game) start = m_game->RandomTableStartData(*this, table);
    CWireWriter w;
    EncodeTablePlayers(newNumber, players, start.data(), static_cast<int>(start.size()), w);
    Log("table %d becomes table %d", oldNumber, newNumber);
    PushToTable(table, GN_RANDOM_TABLE, w.Data(), w.Length());
    return "ok";
}
