// The game-independent root of the table logic: one table of the game server with its chairs,
// players and lookers, the status word and turns, teams, dice, the start checks, and the
// settlement of scores and silver at the end of a hand with the records it hands out.
//
// Records are byte buffers of little-endian 32-bit fields; every fill checks the buffer size it
// is given against the record's size and writes nothing into a buffer that is too small.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "rules/TableUtils.h"

namespace rules {

constexpr int kMaxChairs = 8;

// Start-check results.
constexpr int START_OK = 1;
constexpr int START_EMPTY_CHAIR = -10010;
constexpr int START_LOW_SILVER = -10001;
constexpr int START_LOW_SCORE = -10100;
constexpr int START_HIGH_SCORE = -10200;
constexpr int START_PLAYER_GAMES = -10300;
constexpr int START_TABLE_GAMES = -10400;

// Sizes of the records of this layer.
constexpr int kTableInfoSize = 444;
constexpr int kBaseEndRecordSize = 560;
constexpr int kResultHeaderSize = 28;
constexpr int kPlayerResultSize = 116;
// The result block: the header, then one player result per chair from byte 36 (DWORD 9) on.
constexpr int kResultsOffset = 36;
constexpr int kResultsBlockSize = kResultsOffset + kPlayerResultSize * kMaxChairs;
// Player summaries: a count and four unused DWORDs, then 13 DWORDs per chair.
constexpr int kPlayerSummarySize = 52;
constexpr int kSummariesSize = 20 + kPlayerSummarySize * kMaxChairs;

// Byte offsets of the end record fields that this layer fills.
namespace end_offset {
constexpr int kEndFlags = 0, kResultFlags = 4, kChairCount = 8, kHandNumber = 12, kBanker = 16,
              kGroups = 20, kBankerCompare = 52, kEndExtra = 56, kChairMisc = 88,
              kResultUnits = 120, kScoreUnit = 152, kSilverUnit = 156, kScoreBefore = 160,
              kSilverBefore = 192, kScoreChange = 224, kSilverChange = 256, kTotalScoreChange = 288,
              kTotalSilverChange = 320, kFee = 352, kNewLevel = 384, kLevelNames = 416,
              kStartSilverUnit = 544, kHandNumberAdd = 560;
}  // namespace end_offset

// The host's object for one user at the table (player or looker).
class TablePlayer {
public:
    virtual ~TablePlayer() = default;
    std::uint32_t m_dwUserId = 0;
    int m_bLooker = 0;
    int m_nScore = 0;
    int m_nSilver = 0;
    int m_nLevel = 0;
    int m_nMinutes = 0;
    int m_nGames = 0;
    int m_nSeed1 = 0;  // the two values that seed the shuffle
    int m_nSeed2 = 0;
};

// Bounds-checked little-endian access to a record buffer; reads outside answer 0, writes
// outside are dropped.
struct RecordBytes {
    std::uint8_t* p;
    int size;
    std::int32_t Get(int offset) const;
    void Set(int offset, std::int32_t value) const;
    bool Fits(int bytes) const { return p != nullptr && size >= bytes; }
};

class CTableLogic {
public:
    CTableLogic(int tableId, int baseStake, int levelUnit, int chairCount, std::uint32_t options,
                int stored, int maxChairCount);
    virtual ~CTableLogic();
    CTableLogic(const CTableLogic&) = delete;
    CTableLogic& operator=(const CTableLogic&) = delete;

    // ---- Host side: seating users (the library then owns the objects) ----
    bool AddPlayer(std::unique_ptr<TablePlayer> player, int chair);
    bool AddLooker(std::unique_ptr<TablePlayer> looker, int chair);

    virtual void OnInit() {}
    virtual void Reset(int bFull);
    virtual void ResetAll() { Reset(1); }
    virtual void ClearChair(int chair);
    virtual void ResetHandState();
    virtual void RemoveUserFromChair(std::uint32_t userId, int chair);
    virtual void RemoveLooker(std::uint32_t userId, int bDelete);
    virtual int RemovePlayer(std::uint32_t userId, int bDelete);
    virtual int IsPlayer(std::uint32_t userId);
    virtual int IsLooker(std::uint32_t userId);
    virtual int IsValidChair(int chair) { return chair >= 0 && chair < m_nChairCount; }
    virtual TablePlayer* GetPlayer(std::uint32_t userId);
    virtual TablePlayer* GetLooker(std::uint32_t userId);
    virtual int PrepareHand();
    virtual int OnHandPrepared() { return 1; }
    virtual int ThrowDice();
    virtual int CheckStart(int* chair, int silverArg, int minSilver, int feeUnit, int maxLoss,
                           int feePercent, int bigWin, int feeMode, int tableFee, int silverCap,
                           int maxSeconds, int scoreArg, int minScore, int maxScore,
                           int maxPlayerGames, int maxTableGames);
    virtual int OnHandEnd(std::uint8_t* record, int size);
    virtual void MarkChairReady(int chair);
    virtual int GetTableInfoSize() { return kTableInfoSize; }
    virtual int FillTableInfo(std::uint8_t* buffer, int size, int chair, int hide);
    virtual int GetGameRecordSize() { return 0; }
    virtual int FillGameRecord(std::uint8_t* buffer, int size, int chair, int hide);
    virtual int GetStartDataSize() { return 0; }
    virtual int FillStartData(std::uint8_t* buffer, int size, int chair, int hide);
    virtual int GetEndRecordSize() { return kBaseEndRecordSize; }
    virtual int FillEndRecord(std::uint8_t* record, int size, int value);
    virtual int GetEndFlags1(std::uint8_t*, int) { return 0; }
    virtual int GetEndFlags2(std::uint8_t*, int) { return 0; }
    virtual int IsIdle() { return !(m_dwStatus & 0x1); }
    virtual int CountGroups();
    virtual int GetGroupSize(int group);
    virtual int CountChairsOutsideGroup(int group);
    virtual int NextChairInGroup(int chair, int group);
    virtual int NextChairOutsideGroup(int chair, int group);
    virtual void ResetGroups();
    virtual int OnHandEndExtra(std::uint8_t*, int) { return 0; }
    virtual int IsSameChair(int a, int b) { return a == b; }
    virtual int GetHandNumber();
    virtual int UpdateHandNumber(std::uint8_t*, int) { return m_nHandNumber; }
    virtual int GetCurrentChair() { return m_nCurrentChair; }
    virtual void SetCurrentChair(int chair);
    virtual void RestartTurnTime();
    virtual int NextChair(int chair);
    virtual int PrevChair(int chair);
    virtual int StartWithBanker();
    virtual int PickBanker();
    virtual int PickNextBanker(std::uint8_t* record, int size);
    virtual int GetRecordWord0(std::uint8_t* record, int size);
    virtual int GetRecordWord1(std::uint8_t* record, int size);
    virtual std::uint32_t SetStatusBits(std::uint32_t bits);
    virtual std::uint32_t ClearStatusBits(std::uint32_t bits);
    virtual std::uint32_t SetStatus(std::uint32_t status);
    virtual std::uint32_t SetPlaying() { return SetStatusBits(0x1); }
    virtual std::uint32_t TouchStatus() { return SetStatusBits(0); }
    virtual std::uint32_t SetStatus1000() { return SetStatusBits(0x1000); }
    virtual std::uint32_t ClearStatus1000() { return ClearStatusBits(0x1000); }
    // The settlement of a hand: writes each chair's result into out (the eight end extras).
    virtual int FillEndExtra(std::uint8_t* record, int size, int value, int* out);
    virtual int CompareWithBanker(std::uint8_t* record, int size, int chair);
    virtual int IncChairCounter(int chair);
    virtual void SetGroupMode(int chair, int flag);
    virtual void SetGroupMode2(int chair);
    virtual int GetScoreUnit(int value);
    virtual int GetSilverUnit(int value);
    virtual int GetLevel(int score, int unit) { return rules::GetLevel(score, unit); }
    virtual void ComputeNewLevels(const int* before, const int* change, int* out);
    virtual int GetLevelValueOfMinimum();
    virtual int GetScoreFactor();
    virtual int FillLevelNames(std::uint8_t* record, int size, const LevelNameMap* map);
    virtual void FillSilverUnitWord(std::uint8_t* record, int size, int value);
    virtual int SumOverChairs(const int* values);
    virtual int Settle(const int* silver, int* change);
    virtual int ComputeFees(int* change, int* fees);
    virtual int GetFeeCapFactor() { return 5; }
    virtual int CheckBalance(int* change, int* fees, int total);
    virtual void ApplyResults(std::uint8_t* record, int size);
    virtual void ClearResultTotals(std::uint8_t* record, int size);
    virtual void FillPlayerResults(std::uint8_t* record, int size, std::uint8_t* results,
                                   int resultsSize);
    virtual int GetHandTime(std::uint32_t* seconds, std::uint32_t* minutes);
    // Converts the hand's per-chair values into the total changes (a later layer does).
    virtual int AdjustEndTotals(std::uint8_t*, int, int*, int*) { return 0; }
    virtual void AccumulateChanges(const int* scoreUnits, const int* silverUnits, int* scoreTotal,
                                   int* silverTotal);
    virtual int IsPlaying(int, int) { return (m_dwStatus & 0x1) != 0; }
    virtual int IsInGrace(int chair, int seconds);
    virtual int ResolveActor(int chair, int seconds);
    virtual int CompareChairs(int a, int b, int value);
    virtual int Negate(int value) { return -value; }
    virtual int ComputeLoss(int chair, int units, int* fee);
    virtual int ShareOf(int chair, int payer, int total);
    virtual int FillPlayerSummaries(std::uint8_t* out, int size, const LevelNameMap* map);
    virtual int PassesExtraStart();
    virtual int IsNotAllSilver();
    virtual int IsBigWin(std::uint8_t* record, int size);
    virtual int AnyChairFlag400() { return AnyHasBits(m_dwChairFlags, m_nChairCount, 0x400); }
    virtual int AnyChairFlag80000() { return AnyHasBits(m_dwChairFlags, m_nChairCount, 0x80000); }
    virtual int AnyChairFlag200() { return AnyHasBits(m_dwChairFlags, m_nChairCount, 0x200); }
    virtual int AnyChairFlag2Bit1() { return AnyHasBits(m_dwChairFlags2, m_nChairCount, 0x1); }
    virtual int HasUsers() { return !m_Users.empty(); }
    virtual int HasChairFlag2Bit1() { return AnyChairFlag2Bit1() ? 1 : 0; }
    virtual int CompleteHand(std::uint8_t* record, int size, int value, int bNoApply,
                             const LevelNameMap* map);
    virtual int FillResults(std::uint8_t* record, int size, int ignored, int value,
                            std::uint8_t* block, int blockSize);
    virtual void AddPlayedMinutes(const std::uint8_t* block, int blockSize);
    virtual int CompletePendingHand(const std::uint8_t* block, int blockSize,
                                    const LevelNameMap* map);
    virtual int GetUserValue(std::uint32_t userId);
    virtual int IsWithinSeconds(int seconds);

    // Keeps an end record for CompletePendingHand (the host's copy of a hand to finish later).
    void SetPendingRecord(const std::uint8_t* record, int size, int arg);

    // ---- State (read by the host; changed only through the operations) ----
    int m_nTableId;
    std::recursive_mutex m_csHost;  // for the host to serialise its calls; never taken here
    int m_nBaseStake;
    int m_nLevelUnit;
    int m_nChairCount;
    std::uint32_t m_dwOptions;
    int m_nStoredValue;
    int m_nMaxChairCount;
    std::unordered_map<std::uint32_t, std::unique_ptr<TablePlayer>> m_Users;
    std::unordered_set<std::uint32_t> m_Lookers[kMaxChairs];
    TablePlayer* m_pPlayers[kMaxChairs] = {};
    int m_nChairValue[kMaxChairs] = {};
    std::uint32_t m_dwChairFlags[kMaxChairs] = {};
    std::uint32_t m_dwChairFlags2[kMaxChairs] = {};
    int m_bAllFlag2 = 0;
    int m_bAllSilverGame = 0;
    int m_bAllFlag4000 = 0;
    std::uint32_t m_dwReserved[4] = {};  // the host's; the third switches the grace test on
    int m_nStartArg = 0, m_nMinSilver = 0, m_nFeeUnit = 0, m_nMaxLoss = 0, m_nFeePercent = 0;
    int m_nBigWin = 0, m_nFeeMode = 0, m_nTableFee = 0, m_nSilverCap = 0, m_nMaxSeconds = 0;
    int m_nMinScore = 0, m_nMaxScore = 0;
    int m_nHandNumber = 0;
    int m_nGameCount = 0;
    int m_nBanker = 0;
    int m_nGroup[kMaxChairs] = {};
    int m_nLastEndWord = 0;
    std::uint32_t m_dwChairTick[kMaxChairs] = {};
    char m_szGameId[32] = {};
    int m_nDice[4] = {};
    std::uint32_t m_dwStatus = 0;
    std::uint32_t m_dwStatusTime = 0;
    int m_nCurrentChair = -1;
    std::uint32_t m_dwTurnTime = 0;
    std::uint32_t m_dwUseTime = 0;
    std::uint32_t m_dwStartTime = 0;
    std::uint32_t m_dwChairBlock1[kMaxChairs] = {};
    std::uint32_t m_dwChairTime[kMaxChairs] = {};
    std::uint32_t m_dwChairBlock2[kMaxChairs] = {};
    std::uint32_t m_dwChairBlock3[kMaxChairs] = {};
    std::uint32_t m_dwChairBlock4[kMaxChairs] = {};
    std::uint32_t m_dwChairState[kMaxChairs] = {};
    int m_nScoreUnit = 0;
    int m_nSilverUnit = 0;
    int m_nGroupMode = 0;
    int m_nChairMisc[kMaxChairs] = {};
    int m_nResultUnits[kMaxChairs] = {};
    int m_nChairCounter[kMaxChairs] = {};
    std::uint32_t m_dwCreateTime = 0;
    std::vector<std::uint8_t> m_Pending;  // the pending end record
    int m_nPendingArg = -1;
    int m_nPendingExtra = 0;

protected:
    // The start settings, limits and counters of the table's games (cleared on a full reset and
    // when the table's hand state is reset).
    void ClearTableSettings();
    void ClearPending();
    // Per-chair copies of end-record arrays.
    void ReadChairs(const RecordBytes& r, int offset, int* out) const;
    void WriteChairs(const RecordBytes& r, int offset, const int* values) const;
};

// Saturating conversion for settlement arithmetic done in 64 bits.
int ClampToInt(long long value);

}  // namespace rules
