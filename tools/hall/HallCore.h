// What the local hall makes of its table file: the hall's records of the people at its table,
// the room and table snapshot it sends each client, the client's 15-field command line, and
// the platform folder the client reads (the platform file naming the hall, the hall's
// settings with the proxy section, the users' data files, the face, portrait and advert
// folders). The program around it is hall_main.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/wire/HallWire.h"
#include "tools/common/TableFile.h"

// Proxy settings written to the hall's settings file.
struct HallProxy {
    bool need = false;
    int type = 3;  // 1 SOCKS4, 2 SOCKS4A, 3 SOCKS5, 4 HTTP CONNECT
    std::string host;
    int port = 1080;
    std::string user;
    std::string password;
};
// "socks5:127.0.0.1:1080" or "http:HOST:PORT:USER:PASS"; false for anything else.
bool ParseHallProxy(const std::string& text, HallProxy* out);

// Someone the hall starts a client for.
struct HallPerson {
    int userId = 0;
    bool looker = false;
    int chair = 0;  // the own chair, or the watched chair of a looker
};

class CHallTable {
public:
    // webHost: "HOST:PORT" of the platform's web server ("" when there is none).
    CHallTable(const TableFile& file, const TableSpec& table, const std::string& webHost);

    const RoomSpec& Room() const { return m_file.Room(); }
    int TableNo() const { return m_table.number; }
    // Seated players in chair order, then the lookers.
    const std::vector<HallPerson>& People() const { return m_people; }
    const HallPerson* FindPerson(int userId) const;

    // The hall's record of a user of the table file, as a player of chair or a looker of it;
    // false for a user the file does not list.
    bool Record(int userId, bool looker, int chair, PlayerRecord* out) const;
    HallSnapshot Snapshot() const;
    // The snapshot's bytes, enciphered for the hall link (zero-filled to whole blocks).
    std::vector<unsigned char> SnapshotPayload() const;
    HallCommandLine CommandLine(const HallPerson& person, std::uint32_t hallWnd,
                                const std::string& serverHost, int serverPort) const;

private:
    const TableFile& m_file;
    TableSpec m_table;
    std::string m_webHost;
    std::vector<HallPerson> m_people;
};

// Makes the hall's folder the platform folder: "nirk.ini" in the system directory names
// programPath (GBK, backslashes) as "ExePath"; the hall's settings file, the users' data files
// and the advert folder with its host list ("Share\\advert\\domain.dat": the host of webUrl)
// are written into platformDir (GBK, with a trailing backslash), and the faces and portraits of
// dataDir (a disk folder laid out as the platform folder: tools/art makes it) are copied into
// it. False with a reason.
bool PreparePlatformFolder(const TableFile& file, const std::string& programPath,
                           const std::string& platformDir, const HallProxy& proxy,
                           const std::string& webUrl, const std::string& dataDir,
                           std::string* error);
