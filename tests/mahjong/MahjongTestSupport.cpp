/*
 * Prepares what the mahjong client's tests feed to the application: art and INI files beside the
 * test program, a hall command line, and encoded game records. The record functions fill a plain
 * struct, put -1 where an id slot holds no tile, and leave the byte layout to the encoders.
 * StartRecord takes its header from RunningRecord, so a change to that header reaches both.
 * ShownClockSeconds goes the other way and reads a number back from the scene's digit pictures.
 */
#include "tests/mahjong/MahjongTestSupport.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/core/EntityKinds.h"
#include "framework/wire/HallWire.h"
#include "mahjong/wire/MahjongWire.h"
#include "platform/ui/uithread.h"
#include "platform/win/process.h"
#include "tests/framework/FrameworkTestSupport.h"

namespace mj_test {

// Pumping comes first: the queued work may itself ask to quit, and clearing afterwards keeps that
// request from reaching the next client in this process.
void SettleAfterGame() {
    tavo::ui::PumpPending();
    tavo::ui::ClearQuitForTesting();
}

// Word i goes to byte offset 4 * i of a buffer sized beforehand, so {1, 2} gives 8 bytes with the
// 2 starting at byte 4. An empty list gives an empty body.
Bytes Words(std::initializer_list<std::int32_t> words) {
    Bytes b(words.size() * 4);
    int i = 0;
    for (std::int32_t w : words)
        rules::PutInt32(b.data() + 4 * i++, w);
    return b;
}

std::string Hex(const Bytes& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        // The high half comes first: 0xA5 adds 'a' and then '5'.
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

namespace fs = std::filesystem;

void UseArt() {
    const fs::path program = framework_test::ProgramFolder();
    const fs::path art = TAVO_ART_DIR;
    for (const char* folder : {"skins", "sound"}) {
        std::error_code ignored;
        // A folder or link already there is kept. A link that can't be made is not reported here;
        // the missing pictures show up later, when a test loads them.
        if (!fs::exists(program / folder))
            fs::create_directory_symlink(art / folder, program / folder, ignored);
    }
    std::error_code ignored;
    // copy_file without options fails when the target exists, so the old file has to go first.
    // Otherwise settings changed by an earlier test would stay in force.
    fs::remove(program / "Tavo.ini", ignored);
    fs::copy_file(art / "Tavo.ini", program / "Tavo.ini", ignored);
}

std::string IniFile() {
    return framework_test::ProgramFolder() + "Tavo.ini";
}

std::string Tables() {
    // The u8 prefix keeps the names in UTF-8 whatever the compiler's own character set; the cast
    // is needed where such literals are made of char8_t.
    return reinterpret_cast<const char*>(
        u8"[Room]\nGameId = 1\nRoomId = 101\nName = 本机房间\nLocation = 演示区\n"
        u8"Chairs = 4\nLevels = 新手|入门|熟练\n"
        u8"[Table 0]\nChair0 = 1001\nChair1 = 1002\nChair2 = 1003\nChair3 = 1004\n"
        u8"Lookers = 1005@0\n"
        u8"[User 1001]\nName = 东风客\nPortrait = 1\nSilver = 20000\nScore = 120\n"
        u8"[User 1002]\nName = 南山松\nPortrait = 2\n"
        u8"[User 1003]\nName = 西湖月\nPortrait = 3\n"
        u8"[User 1004]\nName = 北窗竹\nPortrait = 4\n"
        u8"[User 1005]\nName = 看客甲\nPortrait = 5\n");
}

bool TestGameApp::UseCommandLine(int userId, int serverPort, bool looker) {
    HallCommandLine c;
    c.gameId = 1;
    std::strcpy(c.serverHost, "127.0.0.1");
    c.roomId = 101;
    c.userId = userId;
    c.tableNo = 0;
    // Players sit by their id, so 1003 gets chair 2. The looker's id would give chair 4, which the
    // table lacks, hence the fixed 0.
    c.chair = looker ? 0 : userId - 1001;
    c.isLooker = looker ? 1 : 0;
    std::strcpy(c.title, "Tavo");
    c.serverPort = serverPort;
    SetCommandLine(FormatHallCommandLine(c));
    return ParseHallCommandLine();
}

void TestGameApp::SetCommandLine(const std::string& line) {
    // m_lpCmdLine points into m_commandLine, which is therefore a member and not a local. The
    // pointer is taken again after each assignment because the buffer may move.
    m_commandLine = tavo::win::QuoteCommandLineArgument(line);
    m_lpCmdLine = m_commandLine.data();
}

rules::GameRecord RunningRecord() {
    rules::GameRecord r{};
    rules::StartHeader& h = r.header;
    h.handNumber = 3;
    h.silverUnit = 5;
    h.scoreUnit = 2;
    h.banker = 1;
    h.currentChair = 1;
    h.status = 0x101;  // a hand runs; the chair on turn must act
    h.firstDealChair = 1;
    h.lastBanker = -1;
    h.turnSeconds = 15;
    h.allSilver = 1;
    h.dice[0] = 3;
    h.dice[1] = 4;
    h.chiAllowed = 1;
    h.wallStart = 10;
    h.jokerIndex = -1;
    h.jokerId = -1;
    h.jokerId2 = -1;
    h.faceUpTile = -1;
    h.nextHead = 63;
    h.claimSeconds = 8;
    h.autoMoveDelay = 2;
    rules::MeldBlock& m = r.melds;
    // Value initialisation leaves 0 in the id slots, and 0 is a real tile (the own hand below
    // starts with it). Each unused slot must become -1 or it would read as that tile.
    for (auto* units : {&m.peng, &m.chi, &m.mingGang, &m.anGang, &m.pengGang}) {
        for (auto& chair : *units) {
            for (rules::MeldUnit& u : chair) {
                for (auto& id : u.ids)
                    id = -1;
                u.source = -1;
            }
        }
    }
    for (auto& chair : m.thrown)
        for (auto& id : chair)
            id = -1;
    for (auto& chair : m.flowers)
        for (auto& id : chair)
            id = -1;
    r.handCount[0] = 13;
    r.handCount[1] = 14;
    r.handCount[2] = 13;
    r.handCount[3] = 13;
    // The own hand is 0, 4, 8 and so on up to 48; the slots from 13 on are empty.
    for (int i = 0; i < rules::kHandSlots; ++i)
        r.handIds[i] = i < 13 ? i * 4 : -1;
    r.tailTiles[0] = r.tailTiles[1] = -1;
    for (auto& chair : r.recentOut)
        for (auto& id : chair)
            id = -1;
    return r;
}

Bytes Encode(const rules::GameRecord& record) {
    Bytes bytes(rules::kGameRecordSize);
    rules::EncodeGameRecord(record, bytes.data());
    return bytes;
}

rules::StartData StartRecord() {
    rules::StartData d{};
    d.header = RunningRecord().header;
    // Banker and turn move to chair 2 together with the count of fourteen below; the other header
    // fields keep RunningRecord's values.
    d.header.handNumber = 4;
    d.header.banker = 2;
    d.header.currentChair = 2;
    d.handCount[0] = 13;
    d.handCount[1] = 13;
    d.handCount[2] = 14;
    d.handCount[3] = 13;
    for (int i = 0; i < rules::kHandSlots; ++i)
        d.handIds[i] = i < 13 ? 1 + i * 2 : -1;
    for (auto& chair : d.flowers)
        for (auto& id : chair)
            id = -1;
    d.tailTiles[0] = 100;
    d.tailTiles[1] = 101;
    return d;
}

Bytes Encode(const rules::StartData& data) {
    Bytes bytes(rules::kStartDataSize);
    rules::EncodeStartData(data, bytes.data());
    return bytes;
}

Bytes EncodeEnd(const rules::GameEndRecord& record) {
    // A negative count is treated as no results, which keeps the size below from wrapping around.
    // With a count of 4 the results follow the record one after another, and chair 2 gets a
    // fanTotal of 12.
    const int n = record.chairResultCount > 0 ? record.chairResultCount : 0;
    Bytes bytes(rules::kGameEndRecordSize + rules::kChairResultSize * static_cast<std::size_t>(n));
    rules::EncodeGameEndRecord(record, bytes.data());
    for (int i = 0; i < n; ++i) {
        rules::ChairResult result{};
        result.chair = i;
        result.fanTotal = 10 + i;
        rules::EncodeChairResult(
            result, bytes.data() + rules::kGameEndRecordSize + rules::kChairResultSize * i);
    }
    return bytes;
}

Bytes ResultOfHand(int hand) {
    rules::GameEndRecord end{};
    end.endFlags = 0x2000000;
    end.handNumber = hand;
    end.winChair = 1;
    end.huFromChair = -1;
    end.won[1] = 1;
    end.winCount = 1;
    end.chairResultCount = 4;
    return EncodeEnd(end);
}

// Only the face is asked whether it is visible; the digits just have to exist. A tens picture at x
// = 8 and a ones picture at x = 40 read as 1 * 10 + 5 = 15.
int ShownClockSeconds(CMJGame2& scene) {
    if (!scene.m_pClockFace || !scene.m_pClockFace->IsVisible() || !scene.m_pClockTens ||
        !scene.m_pClockOnes)
        return -1;
    // Each digit is the cell of its picture at x = 8 x the digit.
    return scene.m_pClockTens->Data()->srcX / 8 * 10 + scene.m_pClockOnes->Data()->srcX / 8;
}

}  // namespace mj_test
