// One mahjong table of the local game server: the referee between the players' clients (and the
// server's robots) and the rules library's table logic, which holds every rule of the game. It
// takes the mahjong requests of the seated players and lookers, answers them with the
// protocol's result codes and reply words, pushes the notifications each other client of the
// table gets (with the tile faces each may see), keeps the clients' clock (turn and claim
// times, the quick-claim shortcut, the clock-expired notification, the moves a late chair's
// neighbour or the server makes for it), plays the robots' chairs, deals replayable decks and
// injects the game-level faults of the tests. It needs no network: the platform hands it
// requests and carries its replies and pushes; everything runs on the caller's thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mahjong/wire/MahjongWire.h"
#include "rules/MJTableLogicEx.h"
#include "tools/devserver/mahjong/GameOptions.h"
#include "tools/devserver/mahjong/GameTime.h"

// Who sent a request, as the platform knows the connection.
struct SeatRef {
    std::uint32_t userId = 0;
    int roomId = 0;
    int table = 0;
    int chair = -1;  // a looker's: the chair it watches
    bool looker = false;
};

// The answer to a request. A client that sent it without waiting reads nothing, so the platform
// sends it only when a reply is wanted.
struct GameReply {
    int result = 0;
    mjwire::Bytes body;
};

// A chair's score and silver change that a hand ended by the server settles.
struct HandTotal {
    int chair = 0;
    int score = 0;
    int silver = 0;
};

// What the table sends: pushes to one user at the table, dropped connections and log lines.
class IGameOutput {
public:
    virtual ~IGameOutput() = default;
    virtual void Push(std::uint32_t userId, int id, const mjwire::Bytes& body) = 0;
    virtual void Disconnect(std::uint32_t userId) = 0;
    virtual void Log(const std::string& line) = 0;
};

class CMahjongTable {
public:
    CMahjongTable(int table, int roomId, const MahjongOptions& options, CGameTime& time,
                  IGameOutput& output);
    ~CMahjongTable();
    CMahjongTable(const CMahjongTable&) = delete;
    CMahjongTable& operator=(const CMahjongTable&) = delete;

    // ---- Seating, as the platform tells it ----
    bool SeatPlayer(std::uint32_t userId, int chair);
    // A robot plays the chair, as the given user (0: a user id of the server's own); answers
    // the robot's user id, 0 when the chair is taken.
    std::uint32_t SeatRobot(int chair, std::uint32_t userId = 0);
    bool AddLooker(std::uint32_t userId, int chair);
    // The user leaves the table. A player who leaves a running hand forfeits it: the hand ends
    // without a settlement and every client of the table gets the session end.
    void RemoveUser(std::uint32_t userId);
    // The user's connection is gone (or back): a player keeps the seat while the hand runs and
    // the other clients hear that the player left (or came back).
    void SetConnected(std::uint32_t userId, bool connected);
    bool HasUser(std::uint32_t userId) const;
    std::uint32_t ChairUser(int chair) const;
    bool IsRobotChair(int chair) const;
    // A person takes over a robot's chair (the robot's user entered from a client).
    void TakeOverRobot(int chair);
    bool IsHandRunning() const { return m_running; }

    // ---- The platform's requests that carry this game's records ----
    // The enter-game reply: empty without a running hand, else the game record for the user's
    // chair (a looker's watched chair, hidden unless the player lets it see).
    mjwire::Bytes EnterRecord(std::uint32_t userId);
    mjwire::Bytes ResyncRecord(std::uint32_t userId);

    // ---- Hands ----
    // By default the table starts a hand once every chair has sent GR_START_GAME (robots send
    // it by themselves); a platform that keeps the start itself calls StartHand instead.
    void SetStartedByPlatform(bool platform) { m_platformStarts = platform; }
    bool StartHand();  // false when a hand runs or the table logic does not start one
    // The players moved to a new table (a random table): the next hand dealt is the table's
    // first, numbered 1 with its banker thrown for, as at a new table; a running hand ends as
    // the hand it is.
    void BeginNewTable() { m_newTable = true; }
    // The server ends the running hand at will: a drawn hand, whose result every client gets
    // and onHandEnd reports as at any hand's end; the robots stop. Totals, when given, are the
    // hand's settlement (the result's total changes: the chairs named, added up, and 0 for the
    // others) in place of the drawn hand's own. False when no hand runs.
    bool EndHandByServer(const std::vector<HandTotal>& totals);

    // ---- Requests and time ----
    GameReply OnRequest(const SeatRef& sender, int id, const std::uint8_t* body, std::size_t size);
    GameReply OnRequest(const SeatRef& sender, int id, const mjwire::Bytes& body) {
        return OnRequest(sender, id, body.data(), body.size());
    }
    // Runs what is due by now: robots, delayed pushes, the server's own moves, vote ends.
    void Tick();
    // The next time something may be due (for a caller that sleeps between ticks).
    std::uint32_t NextWake();
    void AddFault(const GameFault& fault);

    // ---- For tests and benchmarks ----
    rules::CMJTableLogicEx& Logic() { return *m_logic; }
    std::vector<std::uint8_t> Snapshot();  // the table logic's snapshot
    SeatRef SeatOf(int chair) const;
    int HandsPlayed() const { return m_handsPlayed; }
    int MovesThisHand() const { return m_steps; }
    // Called with the GN_GAME_RESULT body of every hand that ends with a settlement.
    std::function<void(const mjwire::Bytes&)> onHandEnd;
    // Each settled hand's end record in one line, in the order played: "winner W from F score
    // S0 S1 S2 S3 silver M0 M1 M2 M3" (what every client's result dialog must show).
    std::vector<std::string> settlements;
    // Called when a hand ends without a settlement (a player left, or the others let it go).
    std::function<void()> onHandAbandoned;
    // The deck replay store (the rules library's "test.ini"); the deck file's when set.
    void SetDeckStore(std::shared_ptr<rules::ProfileFile> store);

private:
    enum class Phase { Idle, Turn, GangChoice, RobWindow, Claims };
    struct Chair {
        std::uint32_t userId = 0;
        bool robot = false;
        bool connected = false;
        bool started = false;
    };
    struct Looker {
        std::uint32_t userId = 0;
        int chair = 0;
        bool allowed = false;
        bool asked = false;
        bool connected = true;
    };
    // A claim answered GRC_PENDING, asked again later.
    struct Held {
        int chair = -1;
        int id = 0;
        mjwire::ClaimBody body;
        std::uint32_t priority = 0;
    };
    struct Vote {
        bool open = false;
        int requester = -1;
        std::uint32_t deadline = 0;
        bool agreed[4] = {};
    };
    struct DelayedPush {
        std::uint32_t due;
        std::uint32_t userId;
        int id;
        mjwire::Bytes body;
    };
    using Words = std::array<int, rules::kRequestWords>;  // a request as the table logic reads it

    // ---- Requests ----
    GameReply Refuse(const SeatRef& s, int id, const std::string& why);
    GameReply OnStart(const SeatRef& s, const std::uint8_t* body, std::size_t size);
    GameReply OnCatch(const SeatRef& s, const std::uint8_t* body, std::size_t size);
    GameReply OnThrow(const SeatRef& s, const std::uint8_t* body, std::size_t size);
    GameReply OnClaim(const SeatRef& s, int id, const std::uint8_t* body, std::size_t size);
    GameReply OnGang(const SeatRef& s, const mjwire::ClaimBody& b, const Words& w);
    GameReply OnSelfGang(const SeatRef& s, const mjwire::ClaimBody& b, const Words& w);
    GameReply OnAnnouncedGang(const SeatRef& s, const mjwire::ClaimBody& b, const Words& w);
    GameReply OnHu(const SeatRef& s, const std::uint8_t* body, std::size_t size);
    GameReply OnPass(const SeatRef& s, const std::uint8_t* body, std::size_t size);
    GameReply OnGangTake(const SeatRef& s, const std::uint8_t* body, std::size_t size);
    GameReply OnOther(const SeatRef& s, int id, const std::uint8_t* body, std::size_t size);
    // An on-behalf catch or throw: the named chair's due move, when its time has run out.
    GameReply OnBehalf(const SeatRef& s, int id, const mjwire::ActorBlock& actor);

    // ---- Moves (the chair's rules checked by the library; `except` is the user whose own
    // waited request made the move and who gets no push of it) ----
    // totals: the server's settlement in place of the table logic's (EndHandByServer).
    void EndHand(bool won, const std::vector<HandTotal>* totals = nullptr);
    // Keeps (and logs) the line of a hand's end record in `settlements`.
    void KeepSettlement(const mjwire::Bytes& record);
    void AbandonHand(int leaver, bool forced);
    int DoCatch(int chair, std::uint32_t except);
    void DoThrow(int chair, int tile, int value, std::uint32_t except);
    void AfterMeld(int chair, int id, const mjwire::ClaimBody& b, std::uint32_t except);
    void EnterGangChoice(int chair);
    mjwire::GangTakeReply DoTakeTail(int chair, int tile, std::uint32_t except);
    void AnnounceAddedGang(int chair, const mjwire::ClaimBody& b, const Words& w,
                           std::uint32_t except);
    mjwire::DoGangReply CompleteAddedGang(std::uint32_t except);
    bool CompleteHeldClaim(const Held& held, std::uint32_t except);
    void DueMove(const char* who);
    void ReviewClaims();
    void Expire(int chair);
    void Moved();  // one more move of the hand

    // ---- Time ----
    Phase CurrentPhase() const;
    std::uint32_t Now() { return m_time.Now(); }
    bool Reached(std::uint32_t t) { return static_cast<std::int32_t>(Now() - t) >= 0; }
    std::uint32_t DueTime() const;
    std::uint32_t BackstopTime() const;
    bool ClaimWindowOpen();

    // ---- Robots ----
    bool AnyRobot() const;
    void WakeRobots();
    void NextHandLater();
    void RunRobots();
    bool RobotAct(int chair);
    bool RobotSend(int chair, int id, const mjwire::Bytes& body, int* result = nullptr);

    // ---- Pushes ----
    void PushTo(std::uint32_t userId, int id, const mjwire::Bytes& body);
    // To every connected human at the table but `except`; lookers too when asked.
    void PushAll(int id, const mjwire::Bytes& body, std::uint32_t except, bool lookers = true);
    void PushPlayers(int id, const mjwire::Bytes& body, std::uint32_t except);
    void PushTableEvent(int chair, int code);
    mjwire::RequestHeader HeaderOf(int chair) const;
    bool SeesChair(const Looker& l, int chair) const { return l.chair == chair && l.allowed; }
    Looker* FindLooker(std::uint32_t userId);
    int ChairOf(std::uint32_t userId) const;
    int ClaimBitsOnOwnTile(int chair, int tile);
    void ApplyFaultsAfterMove();
    bool TakeFault(GameFault::Kind kind, int id, int chair, GameFault* out);
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const int m_table;
    const int m_roomId;
    MahjongOptions m_options;
    CGameTime& m_time;
    IGameOutput& m_output;
    std::unique_ptr<rules::CMJTableLogicEx> m_logic;
    std::shared_ptr<rules::ProfileFile> m_deckStore;

    Chair m_chairs[mjwire::kChairs];
    std::vector<Looker> m_lookers;

    bool m_platformStarts = false;
    // The running hand, beyond the table logic's state.
    bool m_running = false;
    bool m_firstTurn = false;
    bool m_newTable = false;  // the next hand is a new table's first
    int m_earlierHands = 0;   // hands counted before the last random table (the deal's seed)
    int m_handsPlayed = 0;
    int m_steps = 0;
    std::uint32_t m_turnStart = 0;
    int m_lastCaught = -1;
    std::uint32_t m_throwTime = 0;
    int m_thrower = -1;
    int m_thrownTile = -1;
    bool m_quickClosed = false;
    std::vector<Held> m_held;
    bool m_expired[mjwire::kChairs] = {};
    std::uint32_t m_gangTime = 0;
    mjwire::ClaimBody m_announced;
    int m_robbers[mjwire::kChairs] = {};
    Vote m_vote;

    // Robots.
    std::uint32_t m_robotWake = 0;
    std::uint32_t m_robotStart = 0;      // robots press start from then on
    std::uint32_t m_robotMovesFrom = 0;  // robots make the hand's first move from then on
    bool m_robotRepeat[mjwire::kChairs] = {};
    bool m_inRobots = false;

    std::vector<GameFault> m_faults;
    std::vector<DelayedPush> m_delayed;
};
