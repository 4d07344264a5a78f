/*
 * Turns a loaded table file into the data a hall hands its clients and the files they read from
 * disk. CHallTable flattens the chairs and lookers of one table into a single list of people when
 * it is built, and its other methods only read that list, the copied table and the referenced
 * file. Snapshot runs each person through Record, and SnapshotPayload encodes and enciphers the
 * result. PreparePlatformFolder needs no CHallTable; the hall's main calls it before it launches
 * clients, so that the settings, user files and pictures are in place when they start.
 */
#include "tools/hall/HallCore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "framework/wire/AdvertHostList.h"
#include "platform/win/win.h"

namespace {

bool Exists(const std::string& path) {
    return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Creates every folder of a path that ends in a backslash.
bool MakeFolders(const std::string& folder) {
    for (std::size_t at = folder.find('\\', 1); at != std::string::npos;
         at = folder.find('\\', at + 1)) {
        const std::string part = folder.substr(0, at);
        if (!Exists(part) && !CreateDirectory(part.c_str(), nullptr)) return false;
    }
    return true;
}

// Writes a whole file (created or replaced).
bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    HANDLE file = CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // An empty vector skips WriteFile and still counts as success, since CREATE_ALWAYS has already
    // left an empty file. Comparing the written count turns a short write into a failure.
    const bool ok =
        bytes.empty() ||
        (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size());
    CloseHandle(file);
    return ok;
}

bool WriteProfile(const char* section, const char* key, const std::string& value,
                  const std::string& file) {
    // Sets one key and leaves the file's other keys alone. An empty value is stored as an empty
    // string; only a null pointer would delete the key, and c_str() never gives one.
    return WritePrivateProfileString(section, key, value.c_str(), file.c_str()) != FALSE;
}

}  // namespace

bool ParseHallProxy(const std::string& text, HallProxy* out) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ':');)
        parts.push_back(part);
    // Three parts are type, host and port; five add user and password. A colon inside a password
    // makes a sixth part and is refused. getline yields no part after a final colon, so
    // "http:h:80:u:" counts as four and is refused too.
    if (parts.size() != 3 && parts.size() != 5) return false;
    static const char* const kTypes[] = {"socks4", "socks4a", "socks5", "http"};
    HallProxy p;
    // Replaces the default type of 3, so that a type name that matches nothing stays 0 and is
    // caught below.
    p.type = 0;
    // The stored type is the index plus one: "socks4a" at index 1 becomes 2.
    for (int i = 0; i < 4; ++i)
        if (parts[0] == kTypes[i]) p.type = i + 1;
    char* end = nullptr;
    p.port = static_cast<int>(std::strtol(parts[2].c_str(), &end, 10));
    // An empty port text passes the *end test, because strtol stops at once on the terminator, but
    // it gives 0 and fails the range test. "80x" fails on *end. *out is written only after these
    // checks, so a refused text leaves the caller's settings as they were.
    if (p.type == 0 || parts[1].empty() || *end != '\0' || p.port <= 0 || p.port > 65535) {
        return false;
    }
    p.need = true;
    p.host = parts[1];
    if (parts.size() == 5) {
        p.user = parts[3];
        p.password = parts[4];
    }
    *out = p;
    return true;
}

// Keeps a reference to file, which must outlive this object, but copies the table.
CHallTable::CHallTable(const TableFile& file, const TableSpec& table, const std::string& webHost)
    : m_file(file), m_table(table), m_webHost(webHost) {
    for (int chair = 0; chair < static_cast<int>(table.chairs.size()); ++chair) {
        // A zero entry is an empty chair and is skipped, while the index still counts it: chairs
        // {7, 0, 9} give user 7 chair 0 and user 9 chair 2.
        if (table.chairs[chair]) m_people.push_back({table.chairs[chair], false, chair});
    }
    for (const TableLooker& l : table.lookers)
        m_people.push_back({l.userId, true, l.watchedChair});
}

const HallPerson* CHallTable::FindPerson(int userId) const {
    // The first match wins, so an id listed both as seated and as a looker is found as seated. The
    // pointer leads into m_people and lasts as long as this object.
    for (const HallPerson& p : m_people)
        if (p.userId == userId) return &p;
    return nullptr;
}

// Looks in the whole table file, not in m_people, so it also serves users who are not at this
// table; looker and chair are taken from the caller unchecked. *out is untouched on false.
bool CHallTable::Record(int userId, bool looker, int chair, PlayerRecord* out) const {
    const TableUser* u = m_file.FindUser(userId);
    if (!u) return false;
    PlayerRecord r{};
    r.userId = u->userId;
    r.flags = u->flags;
    CopyTextField(r.name, sizeof r.name, u->name.c_str());
    CopyTextField(r.nickname, sizeof r.nickname, u->nickname.c_str());
    r.portrait = u->portrait;
    r.silver = u->silver;
    r.level = u->level;
    const auto& levels = Room().levels;
    // A level outside the room's list keeps its number but has an empty levelName, from the zeroed
    // record.
    if (u->level >= 0 && u->level < static_cast<int>(levels.size())) {
        CopyTextField(r.levelName, sizeof r.levelName, levels[u->level].c_str());
    }
    r.score = u->score;
    // Whole minutes, rounded down: 150 seconds give 2, and expSeconds keeps the exact figure.
    r.expMinutes = u->experienceSeconds / 60;
    r.expSeconds = u->experienceSeconds;
    r.disconnects = u->disconnects;
    r.netSpeed = u->networkSpeed;
    r.won = u->won;
    r.lost = u->lost;
    r.drawn = u->drawn;
    r.tableNo = m_table.number;
    r.chair = chair;
    r.isLooker = looker ? 1 : 0;
    *out = r;
    return true;
}

HallSnapshot CHallTable::Snapshot() const {
    HallSnapshot s;
    const RoomSpec& room = Room();
    std::memset(&s.room, 0, sizeof s.room);
    std::memset(&s.table, 0, sizeof s.table);
    s.room.noticeId = room.noticeId;
    s.room.roomOptions = room.options;
    CopyTextField(s.room.roomName, sizeof s.room.roomName, room.name.c_str());
    if (!m_webHost.empty()) {
        CopyTextField(s.room.advertUrl, sizeof s.room.advertUrl, ("http://" + m_webHost).c_str());
        CopyTextField(s.room.noticeHost, sizeof s.room.noticeHost, m_webHost.c_str());
    }
    CopyTextField(s.room.locationName, sizeof s.room.locationName, room.location.c_str());
    s.room.noticeSeconds = room.noticeSeconds;
    s.room.roomOptionsB = room.optionsB;
    s.room.value76 = room.value76;
    s.room.param77 = room.param77;
    s.table.tableNo = m_table.number;
    for (const HallPerson& p : m_people) {
        PlayerRecord r;
        // People the file has no user entry for are left out, so the snapshot can hold fewer
        // people than People().
        if (!Record(p.userId, p.looker, p.chair, &r)) continue;
        (p.looker ? s.lookers : s.seated).push_back(r);
    }
    std::string levels;
    // Joins the names with a bar between them and none at the ends: three levels A, B and C give
    // "A|B|C".
    for (std::size_t i = 0; i < room.levels.size(); ++i)
        levels += (i ? "|" : "") + room.levels[i];
    s.room.hasLevelNames = room.levels.empty() ? 0 : 1;
    s.hasLevelNames = !room.levels.empty();
    CopyTextField(s.levelNames, LEVEL_NAME_LIST_SIZE, levels.c_str());
    return s;
}

std::vector<unsigned char> CHallTable::SnapshotPayload() const {
    CWireWriter plain;
    EncodeHallSnapshot(Snapshot(), plain);
    std::vector<unsigned char> out;
    // The result is already enciphered. CHall::SendCopyData enciphers by itself when asked, so
    // these bytes must not go through it with encipher set.
    EncipherHallData(plain.Data(), plain.Length(), out);
    return out;
}

HallCommandLine CHallTable::CommandLine(const HallPerson& person, std::uint32_t hallWnd,
                                        const std::string& serverHost, int serverPort) const {
    const RoomSpec& room = Room();
    HallCommandLine c;
    c.gameId = room.gameId;
    CopyTextField(c.serverHost, sizeof c.serverHost, serverHost.c_str());
    c.roomId = room.roomId;
    c.hallWnd = hallWnd;
    c.userId = person.userId;
    c.tableNo = m_table.number;
    c.chair = person.chair;
    c.isLooker = person.looker ? 1 : 0;
    char title[160];
    // Table numbers count from 0 and the title shows them from 1, so table 0 reads as 第1桌. A long
    // room name is cut at the buffer's size.
    std::snprintf(title, sizeof title, "途窝麻将 - %s - 第%d桌", room.name.c_str(),
                  m_table.number + 1);
    CopyTextField(c.title, sizeof c.title, title);
    c.serverPort = serverPort;
    c.roomOptions = room.options;
    c.roomOptionsB = room.optionsB;
    c.roomParam77 = room.param77;
    return c;
}

bool PreparePlatformFolder(const TableFile& file, const std::string& programPath,
                           const std::string& platformDir, const HallProxy& proxy,
                           const std::string& webUrl, const std::string& dataDir,
                           std::string* error) {
    // Stores the reason if the caller wants one and returns false, so that each failure is a
    // single return. What was written before a failure stays on disk.
    auto fail = [error](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    char system[MAX_PATH] = {};
    GetSystemDirectory(system, sizeof system);
    const std::string platformFile = std::string(system) + "\\" + PLATFORM_FILE_NAME;
    if (!WriteProfile(PLATFORM_SECTION, PLATFORM_KEY_EXE_PATH, programPath, platformFile)) {
        return fail("cannot write " + platformFile);
    }

    const std::string settings = platformDir + HALL_SETTINGS_NAME + ".ini";
    // Written even when no proxy is wanted, so that "Need" becomes "0" and a proxy set by an
    // earlier run does not linger. The chain stops at the first key that fails.
    const bool ok = WriteProfile(PROXY_SECTION, "Need", proxy.need ? "1" : "0", settings) &&
                    WriteProfile(PROXY_SECTION, "Sock", std::to_string(proxy.type), settings) &&
                    WriteProfile(PROXY_SECTION, "Host", proxy.host, settings) &&
                    WriteProfile(PROXY_SECTION, "Port", std::to_string(proxy.port), settings) &&
                    WriteProfile(PROXY_SECTION, "User", proxy.user, settings) &&
                    WriteProfile(PROXY_SECTION, "pwd", proxy.password, settings) &&
                    WriteProfile(HALL_WEB_SECTION, HALL_WEB_KEY_URL, webUrl, settings);
    if (!ok) return fail("cannot write " + settings);

    // The player list's relation colours, one data file per user.
    const std::string users = platformDir + "users\\";
    if (!MakeFolders(users)) return fail("cannot make " + users);
    // Covers every user of the table file, not only the people of the chosen table.
    for (const auto& [id, user] : file.Users()) {
        const std::string data = users + std::to_string(id) + ".dat";
        if (!WriteProfile("PLAYER", "FriendColor", "8421440", data) ||
            !WriteProfile("PLAYER", "KnowColor", "10715996", data) ||
            !WriteProfile("PLAYER", "UnwelcomeColor", "3158064", data)) {
            return fail("cannot write " + data);
        }
    }

    // The faces and portraits (tools/art), copied over whatever an earlier run left.
    const std::string advert = platformDir + "Share\\advert\\";
    if (!MakeFolders(advert)) return fail("cannot make " + advert);
    // The advert host list: the web server's host (with its port) as the client's browser
    // filter takes it from the advert page's address.
    std::vector<std::string> hosts;
    std::string host = webUrl.rfind("http://", 0) == 0 ? webUrl.substr(7) : webUrl;
    host = host.substr(0, host.find('/'));
    if (!host.empty()) hosts.push_back(host);
    std::vector<unsigned char> hostList;
    if (!EncodeHostList(hosts, &hostList) || !WriteBytes(advert + "domain.dat", hostList)) {
        return fail("cannot write " + advert + "domain.dat");
    }
    namespace fs = std::filesystem;
    std::error_code e;
    // Missing picture data is only a warning: the function still succeeds. The error_code overload
    // makes is_directory return false instead of throwing.
    if (dataDir.empty() || !fs::is_directory(dataDir, e)) {
        std::fprintf(stderr, "tavo-hall: no platform data in \"%s\": no faces or portraits\n",
                     dataDir.c_str());
        return true;
    }
    // std::filesystem needs a disk path, while platformDir is in the backslash form that the calls
    // above take.
    const fs::path target = ToDiskPath(platformDir.c_str());
    // Without overwrite_existing, a second run would fail on the files the first one copied. As
    // the copy comes last, a file in dataDir with the same relative path replaces one written
    // above.
    fs::copy(dataDir, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             e);
    if (e) return fail("cannot copy " + dataDir + ": " + e.message());
    return true;
}
