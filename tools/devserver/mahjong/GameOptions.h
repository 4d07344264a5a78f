// The settings of the local server's mahjong tables and the game-level faults it can inject for
// tests, with their command-line forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MahjongOptions {
    // The clients' clock (the start header carries both): seconds for a chair's turn and for
    // the claims on a thrown tile; at least 3.
    int turnSeconds = 20;
    int claimSeconds = 10;
    // Quick claims: the start header counts the chairs that pressed start, which lets a client
    // catch after one second when nobody may claim the tile before it. Off: the server sends the
    // clock-expired notification instead.
    bool quickClaim = true;
    bool chi = true;  // chi allowed (this game's rule); off sets the no-chi option
    // After the late chair's client and the client before it have had their turn (the auto-move
    // delay + 2 s), the server makes the move itself this much later.
    int graceMs = 2000;
    // Allowance for the clients' deal animation before the banker's clock starts.
    int dealMs = 8000;
    // Robots: a mask of robot chairs (bit c = chair c), and how long a robot thinks.
    unsigned robotChairs = 0;
    int robotDelayMs = 800;
    // The deal: the seed fixes every hand's deal seconds (dice, banker, shuffle); a deck file
    // (the rules library's replay file) records each deal, or deals a recorded one when its
    // "Made" is 1.
    std::uint32_t seed = 1;
    std::string deckFile;
    int baseStake = 1;
    // Points and silver a player loses by leaving a running hand (forced quit), in units.
    int forfeitUnits = 16;
};

// A game-level fault. Each applies once, then goes. (Refusing a request and delaying or
// dropping its reply are the platform protocol's per-request faults.)
struct GameFault {
    enum Kind {
        None,
        DropPush,        // the next push of `id` (to `chair`'s client, or any with -1) is lost
        DelayPush,       // ... is held back `ms` milliseconds
        DropConnection,  // `chair`'s connection is dropped once the hand has made `step` moves
    };
    Kind kind = None;
    int id = 0;
    int ms = 0;
    int chair = -1;
    int step = 0;
};

// "--robots N" seats robots on the last N chairs (3, 2, ...); "--robot-chairs 0,2" on those.
unsigned RobotChairsFromCount(int count);
bool ParseChairList(const char* text, unsigned* mask);

// Parses "drop-push:ID[:CHAIR]", "delay-push:ID:MS[:CHAIR]", "drop-connection:CHAIR:STEP";
// false for anything else.
bool ParseGameFault(const char* text, GameFault* out);

// Applies one command-line option of the mahjong tables (argv[*i], taking its value from the
// next argument); answers false when the option is not one of them, and sets *error when its
// value is bad.
bool ParseMahjongOption(int argc, char** argv, int* i, MahjongOptions* options,
                        std::vector<GameFault>* faults, std::string* error);

extern const char kMahjongUsage[];
extern const char kMahjongFaultForms[];  // the forms ParseGameFault takes
