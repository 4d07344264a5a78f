#include "tools/hall/HallCore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "framework/wire/AdvertHostList.h"
#include "platform/win/win.h"

namespace {

constexpr int kFaceCount = 12;
// Tooltips of the generated faces ("face.ini", section "Remark").
const char* const kFaceRemarks[kFaceCount] = {"微笑", "大笑", "得意", "害羞", "惊讶", "流泪",
                                              "生气", "疑问", "再见", "加油", "好牌", "承让"};

// 3 x 5 block digits, one row per 3 bits, top row first.
const unsigned char kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    HANDLE f = CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
    return ok && written == bytes.size();
}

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

bool WriteProfile(const char* section, const char* key, const std::string& value,
                  const std::string& file) {
    return WritePrivateProfileString(section, key, value.c_str(), file.c_str()) != FALSE;
}

}  // namespace

bool ParseHallProxy(const std::string& text, HallProxy* out) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ':');)
        parts.push_back(part);
    if (parts.size() != 3 && parts.size() != 5) return false;
    static const char* const kTypes[] = {"socks4", "socks4a", "socks5", "http"};
    HallProxy p;
    p.type = 0;
    for (int i = 0; i < 4; ++i)
        if (parts[0] == kTypes[i]) p.type = i + 1;
    char* end = nullptr;
    p.port = static_cast<int>(std::strtol(parts[2].c_str(), &end, 10));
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

CHallTable::CHallTable(const TableFile& file, const TableSpec& table, const std::string& webHost)
    : m_file(file), m_table(table), m_webHost(webHost) {
    for (int chair = 0; chair < static_cast<int>(table.chairs.size()); ++chair) {
        if (table.chairs[chair]) m_people.push_back({table.chairs[chair], false, chair});
    }
    for (const TableLooker& l : table.lookers)
        m_people.push_back({l.userId, true, l.watchedChair});
}

const HallPerson* CHallTable::FindPerson(int userId) const {
    for (const HallPerson& p : m_people)
        if (p.userId == userId) return &p;
    return nullptr;
}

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
    if (u->level >= 0 && u->level < static_cast<int>(levels.size())) {
        CopyTextField(r.levelName, sizeof r.levelName, levels[u->level].c_str());
    }
    r.score = u->score;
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
        if (!Record(p.userId, p.looker, p.chair, &r)) continue;
        (p.looker ? s.lookers : s.seated).push_back(r);
    }
    std::string levels;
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
    std::snprintf(title, sizeof title, "途窝麻将 - %s - 第%d桌", room.name.c_str(),
                  m_table.number + 1);
    CopyTextField(c.title, sizeof c.title, title);
    c.serverPort = serverPort;
    c.roomOptions = room.options;
    c.roomOptionsB = room.optionsB;
    c.roomParam77 = room.param77;
    return c;
}

std::vector<unsigned char> MakeHallPicture(int width, int height, std::uint32_t rgb, int number) {
    const int stride = (width * 3 + 3) & ~3;
    const int imageSize = stride * height;
    std::vector<unsigned char> bmp(54 + imageSize, 0);
    auto put32 = [&](int at, std::uint32_t v) { PutLe32(&bmp[at], static_cast<std::int32_t>(v)); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<std::uint32_t>(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, static_cast<std::uint32_t>(imageSize));
    const int scale = std::max(1, std::min(width, height) / 12);
    const std::string digits = number >= 0 && number < 100 ? std::to_string(number) : "";
    const int textWidth = static_cast<int>(digits.size()) * 4 * scale - scale;
    const int left = (width - textWidth) / 2;
    const int top = (height - 5 * scale) / 2;
    for (int y = 0; y < height; ++y) {  // y counts from the top
        for (int x = 0; x < width; ++x) {
            std::uint32_t c = rgb;
            const bool frame = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
            const int dx = x - left, dy = y - top;
            bool ink = false;
            if (dx >= 0 && dy >= 0 && dy < 5 * scale && dx < textWidth) {
                const int cell = dx / (4 * scale);
                const int col = dx % (4 * scale) / scale;
                if (col < 3) ink = kDigits[digits[cell] - '0'][dy / scale] >> (2 - col) & 1;
            }
            if (frame) c = (rgb >> 1) & 0x7F7F7F;
            if (ink) c = 0xFFFFFF;
            unsigned char* p = &bmp[54 + (height - 1 - y) * stride + 3 * x];
            p[0] = static_cast<unsigned char>(c);
            p[1] = static_cast<unsigned char>(c >> 8);
            p[2] = static_cast<unsigned char>(c >> 16);
        }
    }
    return bmp;
}

bool PreparePlatformFolder(const TableFile& file, const std::string& programPath,
                           const std::string& platformDir, const HallProxy& proxy,
                           const std::string& webUrl, std::string* error) {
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
    const bool ok =
        WriteProfile(PROXY_SECTION, "Need", proxy.need ? "1" : "0", settings) &&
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
    for (const auto& [id, user] : file.Users()) {
        const std::string data = users + std::to_string(id) + ".dat";
        if (!WriteProfile("PLAYER", "FriendColor", "8421440", data) ||
            !WriteProfile("PLAYER", "KnowColor", "10715996", data) ||
            !WriteProfile("PLAYER", "UnwelcomeColor", "3158064", data)) {
            return fail("cannot write " + data);
        }
    }

    const std::string faces = platformDir + "Share\\Image\\face\\";
    const std::string portraits = platformDir + "Share\\Image\\portrait\\";
    const std::string advert = platformDir + "Share\\advert\\";
    if (!MakeFolders(faces) || !MakeFolders(portraits) || !MakeFolders(advert)) {
        return fail("cannot make the folders of " + platformDir + "Share\\");
    }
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
    for (int n = 1; n <= kFaceCount; ++n) {
        const std::string face = faces + std::to_string(n) + ".bmp";
        const std::uint32_t rgb = 0xE0A020 + static_cast<std::uint32_t>(n * 0x0B0711 % 0x404040);
        if (!Exists(face) && !WriteBytes(face, MakeHallPicture(20, 20, rgb, n))) {
            return fail("cannot write " + face);
        }
        WriteProfile("Remark", std::to_string(n).c_str(), kFaceRemarks[n - 1], faces + "face.ini");
    }
    for (const auto& [id, user] : file.Users()) {
        const std::string portrait = portraits + std::to_string(user.portrait) + "_0.bmp";
        const std::uint32_t rgb = 0x3070A0 + static_cast<std::uint32_t>(user.portrait * 0x1B2D07 %
                                                                         0x605030);
        if (!Exists(portrait) &&
            !WriteBytes(portrait, MakeHallPicture(32, 32, rgb, user.portrait))) {
            return fail("cannot write " + portrait);
        }
    }
    return true;
}
