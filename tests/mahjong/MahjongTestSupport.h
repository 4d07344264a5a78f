// What the mahjong client's tests share: the program folder with the made pictures, skins,
// sounds and INI file; the application of this game with a command line set by the test; game
// records built from the rules library's encoders; and a game server in the test's own process
// (LocalServer.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "mahjong/MJGameApp.h"
#include "rules/GameRecords.h"

namespace mj_test {

using Bytes = std::vector<std::uint8_t>;

// A body of 32-bit little-endian words, as the wire lays them out.
Bytes Words(std::initializer_list<std::int32_t> words);
// The bytes in lower-case hexadecimal, two digits each.
std::string Hex(const Bytes& bytes);

// Links the made skins and sounds into the test program's program folder and copies the made
// INI file there (once per program; the INI file again on every call).
void UseArt();
// The program folder's INI file of the game (disk path).
std::string IniFile();

// A room with table 0: players 1001 to 1004 on chairs 0 to 3, looker 1005 of chair 0.
std::string Tables();

// The application of this game, with the hall's command line given by the test.
class TestGameApp : public CGameAppEx {
public:
    void SetCommandLine(const std::string& line);
    // The command line of a user of Tables() (chair = user - 1001, or the looker of chair 0),
    // parsed as the start-up does, without starting.
    bool UseCommandLine(int userId, int serverPort, bool looker = false);
    void SetSmallScreen(int small) { m_bSmallScreen = small; }

private:
    std::string m_commandLine;
};

// Ends a client that a test started in its process: its frame, the application's exit, the
// application itself, then what that left queued (SettleAfterGame); the quit its end posted is
// cleared.
void SettleAfterGame();
template <class App>
void EndGame(std::unique_ptr<App>& game) {
    if (!game) return;
    if (CWnd* frame = game->m_pMainWnd; frame && frame->GetSafeHwnd()) frame->DestroyWindow();
    game->ExitInstance();
    game.reset();
    SettleAfterGame();
}

// A game record of a running hand: banker chair 1, turn chair 1 holding its caught tile, the
// own chair's (chair 0) 13 tiles, turn and claim times, wall positions and dice.
rules::GameRecord RunningRecord();
Bytes Encode(const rules::GameRecord& record);
// A start data record of a hand.
rules::StartData StartRecord();
Bytes Encode(const rules::StartData& data);
// An end record with its chair results (count = record.chairResultCount).
Bytes EncodeEnd(const rules::GameEndRecord& record);
// The result of a hand (GN_GAME_RESULT's body): chair 1 won it by a self-drawn tile.
Bytes ResultOfHand(int hand);

// The seconds that the turn clock's two digits show on the table, -1 while the clock is hidden.
int ShownClockSeconds(CMJGame2& scene);

}  // namespace mj_test
