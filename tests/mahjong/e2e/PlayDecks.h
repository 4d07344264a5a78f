// The seeded hands of the end-to-end tests: decks laid out tile by tile on the positions the
// rules library's deal gives them, each played first against the referee in the test's process
// (scripted seats and the server's robots on a driven clock), so that the test knows the
// settlement the clients must show.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace play_e2e {

// Tile shapes (the rules library's TileShape).
constexpr int kEast = 31, kSouth = 32, kWest = 33, kNorth = 34;

// One hand the local server deals from its deck file.
struct SeededHand {
    std::int64_t seconds = 0;  // the deal seconds: dice and the first banker
    std::string total;         // the deck order, "id|id|..."
    int banker = -1;
    // The referee's settlement: each chair's score and silver change, and the winner.
    std::array<int, 4> score{};
    std::array<int, 4> silver{};
    int winner = -1;
};

// Four clients on auto-play. The first hand: the banker throws its lone north wind; one chair
// may peng it, another wins on it (a discard win after a claim race). The second hand: its
// banker holds four east winds and gangs them, both tail tiles it may choose complete its hand
// (a self-drawn win after a gang with the tail-tile choice).
struct FourClientHands {
    SeededHand first;
    int thrower = -1, winner = -1, penger = -1;
    SeededHand second;
};
FourClientHands MakeFourClientHands();

// One person (chair 0, the banker) against robots on chairs 1 to 3: the person throws its north
// wind, pengs the east wind the robot after it throws, throws its west wind and wins on the
// south wind that robot throws next.
SeededHand MakePersonHand();

// The claims auto-play never makes, each by one person (chair 0) against robots on chairs 1
// to 3, every tile of the hands and of the wall they reach laid out, so that the robots' moves
// are known.
//
// A chi: the person (the banker) throws a red dragon; the robot before the person catches a 5
// of characters and throws it back, and the person chis it with its 4 and 6; it throws its
// green dragon and wins on the north wind the robot after it catches and throws back.
SeededHand MakeChiHand();
// A robbed gang: the person (the banker) throws a 5 of characters, which the robot after it
// pengs; the person catches and throws a south wind; that robot catches the fourth 5 and adds
// it to its peng, and the person, waiting on the 5 and 8 of characters, robs the gang.
SeededHand MakeRobbedGangHand();
// The discard-pile win: the person (the banker) throws nine honours in a row; its tenth honour
// throw is answered with the question whether it declares the discard-pile win, and it does.
// Every robot waits on one tile that never comes and throws back each tile it catches.
SeededHand MakeDiscardPileHand();
// The honours the person of the discard-pile hand throws, in order (the last is declared).
std::vector<int> DiscardPileThrows();

// The deck file of the local server for a hand (the rules library's replay file, with the
// server's deal seconds).
std::string DeckFile(const SeededHand& hand);

// The shape of a tile id.
int Shape(int tile);

}  // namespace play_e2e
