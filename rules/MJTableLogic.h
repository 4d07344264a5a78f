// The mahjong layer of the table logic: hands as shape counts and card records, the melds of each
// chair, thrown tiles and flowers, jokers, each chair's claim options on a thrown tile, the tests
// and execution of the players' requests, the hu tests with the choice of the best reading, the
// winners of a tile, the win flags and the frame of the settlement.
//
// Requests are the players' mahjong request bodies as 32-bit words (DecodeRequestWords): words
// 0-3 the request header (user id, room, table, requesting chair), 4 the chair the tile came
// from, 5 the tile, 6-8 the own tiles the claim uses, 9 the gang kind; a hu request has its kind
// at 6 and the robbed gang's kind at 7; a throw request its value at 20, its tile count at 25
// and its tiles from 26. Every test reads at most kRequestWords words, and no chair or tile from
// a request indexes an array before it has been checked.
#pragma once

#include <array>
#include <vector>

#include "rules/CardTableLogic.h"
#include "rules/GameRecords.h"
#include "rules/HandShape.h"

namespace rules {

constexpr int kMJChairs = 4;
constexpr int kRequestWords = 90;  // the longest body: a throw with 64 tiles
constexpr int kMJTableSnapshotSize = 10716;
constexpr int kMJEndRecordSize = 832;

// Request word indexes.
namespace req {
constexpr int kChair = 3, kSource = 4, kTile = 5, kOwn = 6, kGangKind = 9, kHuKind = 6,
              kRobKind = 7, kThrowValue = 20, kThrowCount = 25, kThrowTiles = 26;
}  // namespace req

// Hu kinds (request word 6, and the kind argument of the hu tests).
constexpr int HU_ON_DISCARD = 1;
constexpr int HU_SELF_DRAWN = 2;
constexpr int HU_ROB_GANG = 4;

// Card status values of the mahjong layer.
constexpr int MJ_PENG_OWN = 10, MJ_PENG_CLAIMED = 30, MJ_CHI_OWN = 14, MJ_CHI_CLAIMED = 34,
              MJ_GANG = 12, MJ_GANG_CLAIMED = 32, MJ_FLOWER = 16;

// Status bits of the hand (m_dwStatus).
constexpr std::uint32_t ST_PLAYING = 0x1, ST_AFTER_CHI = 0x20, ST_AFTER_PENG = 0x40,
                        ST_AFTER_GANG = 0x80, ST_MUST_ACT = 0x100, ST_CLAIMS_OPEN = 0x400,
                        ST_HAND_ENDED = 0x1000000, ST_MING_GANG_ANNOUNCED = 0x2000000,
                        ST_PENG_GANG_ANNOUNCED = 0x4000000;

// End flags (m_nGroupMode, end record word 0).
constexpr int END_DRAW = 0x2, END_DISCARD_WIN = 0x1000000, END_SELF_DRAWN = 0x2000000,
              END_ROBBED_GANG = 0x4000000, END_SEVERAL_WINNERS = 0x10000000;

// Hu reply codes.
constexpr int HU_REPLY_OK = 10100;
constexpr int HU_REPLY_SPECIAL = 229100;

class CMJTableLogic : public CCardTableLogic {
public:
    CMJTableLogic(int tableId, int baseStake, int levelUnit, int chairCount, std::uint32_t options,
                  int stored, int maxChairCount, int cardCount, int copies, int cardParam,
                  int leftoverCount, int shapeCount, int valuesPerSuit, int shapeCount2,
                  const int* valueTable, int turnSeconds, int cardParam3, int cardParam2,
                  int bidCeiling, int bidFloor, int defaultBid, int claimSeconds, int mjParam,
                  std::uint32_t huRules, std::uint32_t huRulesEx, GetTileSuitFn tileSuit,
                  GetTileValueFn tileValue, ShapeTestFn isFlower, ShapeTestFn isHonour,
                  ShapeTestFn isJoker, StandInShapeFn standIn);
    ~CMJTableLogic() override;

    // ---- Host helpers ----
    // A throw of one tile by the current chair while it must act (the 64 tile slots of a throw
    // built from it); 0 when it is not that chair's throw or the tile is not in its hand.
    int ThrowTile(int chair, int tile);

    // ---- Overrides of the lower layers ----
    void Reset(int bFull) override;
    int OnHandPrepared() override;
    int ThrowDice() override;
    int CheckStart(int* chair, int silverArg, int minSilver, int feeUnit, int maxLoss,
                   int feePercent, int bigWin, int feeMode, int tableFee, int silverCap,
                   int maxSeconds, int scoreArg, int minScore, int maxScore, int maxPlayerGames,
                   int maxTableGames) override;
    int GetTableInfoSize() override { return kMJTableSnapshotSize; }
    int FillTableInfo(std::uint8_t* buffer, int size, int chair, int hide) override;
    int GetEndRecordSize() override { return kMJEndRecordSize; }
    int FillEndRecord(std::uint8_t* record, int size, int value) override;
    int PickBanker() override;
    int PickNextBanker(std::uint8_t* record, int size) override;
    int StartWithBanker() override;
    int FillEndExtra(std::uint8_t* record, int size, int value, int* scores) override;
    int CompareWithBanker(std::uint8_t* record, int size, int chair) override;
    int AdjustEndTotals(std::uint8_t* record, int size, int* scoreTotals,
                        int* silverTotals) override;
    int Negate(int) override { return -8; }
    int GetDealStartIndex() override;
    int GetJokerIndicatorIndex() override;
    int GetJokerId() override;
    int PickFirstDealChair() override { return m_nBanker; }
    int PickNextFirstDealChair(std::uint8_t* record, int size) override;
    int GetCardsPerChair() override { return (m_dwOptions & 0x10) ? 16 : 13; }
    int Deal() override;
    int PlayCards(int chair, const int* ids) override;  // the throw
    int IsJokerCard(int id) override;
    int GetCardSuit(int id) override { return GetTileSuit(id, m_dwOptions); }
    int GetCardValue(int id) override { return GetTileValue(id, m_dwOptions); }
    std::uint32_t SetStatus100() override;   // the status after a throw
    int AdvanceToChairWithCards() override;  // the next chair after the thrower becomes current
    int IsTurnTimedOut() override;
    // Fills a throw request for the chair in word 3 with its first tile (the automatic throw).
    virtual int MakeAutoThrow(int* request);
    // The chair's 64 shape counts; refused once the hand has ended.
    virtual int CopyChairCounts(int chair, int* out);

    // ---- Records ----
    virtual void FillStartHeader(StartHeader& header);
    virtual void FillMeldBlock(MeldBlock& block);
    virtual int GetNextBanker(std::uint8_t* record, int size);
    virtual int UpdateBankerRun(std::uint8_t* record, int size);
    virtual int GetNextTileId(int id);
    virtual int CountJokers(int chair);
    virtual int IsFlower(int tile) {
        return IsFlowerTile(tile, m_nJokerID, m_nJokerID2, m_dwOptions);
    }

    // ---- Turns and the wall ----
    virtual void OnCaught(int chair);
    virtual void KeepTurn();
    virtual void OnPengDone();
    virtual int MakeCurrent(int chair);
    virtual void OnChiDone();
    virtual void OnGangDone(int chair);
    virtual int SetTurnAfterGang(int chair);
    virtual int IsTurnTimedOut(int chair, std::uint32_t* elapsed);
    virtual int AreClaimsSettled(int chair);
    virtual int CatchFromHead(int chair);
    virtual void SkipHeadCard();
    virtual int IsSoleClaimant(int chair, int thrower);
    virtual int IsHandRunning() { return !(m_dwStatus & ST_HAND_ENDED); }
    virtual int CatchFromTail(int chair);
    virtual int IsWallExhausted(int chair);
    virtual int IsWallEmpty(int chair);
    virtual int GangPassesTurn(int) { return 0; }

    // ---- Request tests ----
    virtual int IsValidGangClaim(const int* request);
    virtual int IsValidPeng(const int* request);
    virtual int IsValidChi(const int* request);
    virtual int IsValidMingGang(const int* request);
    virtual int IsValidAnGang(const int* request);
    virtual int IsValidPengGang(const int* request);
    virtual int IsValidFlower(const int* request);
    virtual int PengMustWait(const int* request);
    virtual int ChiMustWait(const int* request);
    virtual int GangMustWait(const int* request);
    virtual int PengGangMustWait(const int* request);
    virtual int IsValidHu(int* request);  // may rewrite the hu kind (a later layer does)
    virtual int IsValidRobMingGang(int chair, int source, int tile);
    virtual int IsValidRobPengGang(int chair, int source, int tile);
    virtual int IsValidHuOnDiscard(int chair, int source, int tile);
    virtual int IsValidSelfDrawnHu(int chair, int source, int tile);
    virtual int OnPass(int) { return 0; }

    // ---- Execution ----
    virtual void AnnounceGang(const int* request);
    virtual void DoPeng(const int* request);
    virtual void DoChi(const int* request);
    virtual void DoMingGang(const int* request);
    virtual void DoAnGang(const int* request);
    virtual void DoPengGang(const int* request);
    virtual void DoFlower(int chair, int flower);
    virtual int FindHandFlower(int chair);
    virtual int ReplaceFlower(int chair, int flower);
    virtual void AfterPeng(const int*) {}
    virtual void AfterChi(const int*) {}
    virtual void AfterMingGang(const int*) {}
    virtual void AfterAnGang(const int*) {}
    virtual void AfterPengGang(const int*) {}
    virtual void AfterFlower(int, int) {}
    virtual int OnHu(const int* request);
    virtual int CheckRobGangHu(int chair, int source, int tile);
    virtual int CheckHuOnDiscard(int chair, int source, int tile);
    virtual int CheckSelfDrawnHu(int chair, int source, int tile);
    virtual void OnJokerThrown(int chair);
    virtual void OnPlainThrown(int chair);

    // ---- Claim options ----
    virtual int GetClaimOptions(int chair, int tile, HuRecord* record, int wanted);
    virtual int CanPengOn(int chair, int tile);
    virtual int CanGangOn(int chair, int tile, int mode);
    virtual int CanAddToPeng(int chair, int tile);
    virtual int CanChiOn(int chair, int tile);
    virtual int CanFlowerOn(int chair, int tile);

    // ---- Hu tests and scoring ----
    virtual int CanHuWithLast(int chair, int tile);
    virtual int TestHu(int chair, int tile, HuRecord* record, int kind);
    virtual int CanHuFull(int chair, int tile, HuRecord* record, int kind);
    virtual int FindBestHu(int chair, int tile, HuRecord* record, int kind);
    virtual int CheckHu(int chair, int tile, HuRecord* record, int kind);
    virtual int CalcHuFan(int chair, int tile, HuRecord* record, int kind);
    virtual void SetWinFlags();
    virtual int GetHuReplyCode(int chair);
    virtual int AdjustScores(std::uint8_t*, int, int*) { return 0; }
    virtual int ChargeResponsible(std::uint8_t* record, int size, int* scores);
    virtual int AddGangScores(int*) { return 0; }
    virtual void ClearPendingGang();
    virtual void ClearClaimOptions();
    virtual int CollectHuClaims(const int* request, int* out);

    // ---- Melds and readings ----
    virtual int FindPengUnit(int chair, const int* ids, int n);
    virtual int RemovePengUnit(int chair, const int* ids, int n);
    virtual int HasPengGangUnit(int chair, const int* ids, int n);
    virtual int IsSameShapeTile(int a, int b) { return IsSameShape(a, b, m_dwOptions); }
    virtual int FindValue(const std::vector<int>& values, int value);
    virtual int CountNonZeroSuits(const int* suits);
    virtual int GetShapeSuit(int shape, int useStandIn);
    virtual void CountUnitSuits(const HuRecord* record, int useStandIn, int* suits);
    virtual void CountMeldSuits(int chair, int useStandIn, int* suits);
    virtual int HasMelds(int chair);
    virtual int AreMelds258(int chair);
    virtual int GetHuExtra(int chair);

    // ---- Gain tests: each sets its bit in the record's first word and answers it ----
    virtual std::uint32_t GainHeavenly(int chair, int tile, HuRecord* record, int kind);
    virtual std::uint32_t GainEarthly(int chair, int tile, HuRecord* record, int kind);
    virtual std::uint32_t GainBanker(int chair, int tile, HuRecord* record, int kind);
    virtual std::uint32_t GainAllTriplets(int chair, int tile, HuRecord* record, int kind);
    virtual std::uint32_t GainPureSuit(int chair, int tile, HuRecord* record, int kind);
    virtual std::uint32_t GainMixedSuit(int chair, int tile, HuRecord* record, int kind);
    virtual std::uint32_t GainAllHonours(int chair, int tile, HuRecord* record, int kind);
    virtual std::uint32_t GainNoJoker(int chair, int tile, HuRecord* record, int kind);
    virtual std::uint32_t GainJokersPlain(int chair, int tile, HuRecord* record, int kind);
    virtual std::uint32_t GainThreeJokers(int chair, int tile, HuRecord* record, int kind);
    virtual std::uint32_t GainFourJokers(int chair, int tile, HuRecord* record, int kind);
    virtual std::uint32_t GainAfterGang(int chair, int tile, HuRecord* record, int kind);
    virtual std::uint32_t GainSingleTile(int chair, int tile, HuRecord* record, int kind);
    virtual std::uint32_t GainLastTile(int chair, int tile, HuRecord* record, int kind);
    virtual std::uint32_t GainJokerStreak(int chair, int tile, HuRecord* record, int kind);
    virtual std::uint32_t GainConcealed(int chair, int tile, HuRecord* record, int kind);
    virtual std::uint32_t GainSingleOnDiscard(int chair, int tile, HuRecord* record, int kind);

    // ---- State ----
    int m_nClaimSeconds;
    int m_nMJParam;
    std::uint32_t m_dwHuRules;
    std::uint32_t m_dwHuRulesEx;
    std::uint32_t m_dwReservedMJ[2] = {};
    int m_nStartCount = 0;
    int m_nBankerRun = 1;
    int m_nJokerID2 = -1;
    int m_nHeadTaken = 0;
    int m_nTailTaken = 0;
    int m_nNextHead = 0;
    std::uint32_t m_dwPGCHFlags[kMJChairs] = {};
    std::uint32_t m_dwClaimState[kMJChairs] = {};
    int m_nGangTile = -1;
    int m_nGangChair = -1;
    int m_nGangSource = -1;
    int m_nJokerThrows[kMJChairs] = {};
    int m_nJokerStreakChair = -1;
    int m_nJokerStreak = 0;
    int m_nGangCount = 0;
    std::uint32_t m_dwGangTime = 0;
    std::vector<MeldUnit> m_PengUnits[kMJChairs];
    std::vector<MeldUnit> m_ChiUnits[kMJChairs];
    std::vector<MeldUnit> m_MingGangUnits[kMJChairs];
    std::vector<MeldUnit> m_AnGangUnits[kMJChairs];
    std::vector<MeldUnit> m_PengGangUnits[kMJChairs];
    std::vector<int> m_OutCards[kMJChairs];
    std::vector<int> m_FlowerCards[kMJChairs];
    int m_nPengFrom[kMJChairs][kMJChairs] = {};
    int m_nChiFrom[kMJChairs][kMJChairs] = {};
    int m_nGangFrom[kMJChairs][kMJChairs] = {};
    int m_nCatchCount[kMJChairs] = {};
    int m_nHuResult[kMJChairs] = {};
    HuRecord m_HuRecords[kMJChairs] = {};
    int m_nHuFromChair = -1;
    int m_nWinChair = -1;
    int m_nWinCount = 0;
    int m_nHuCard = -1;

protected:
    bool Chair(int chair) const { return chair >= 0 && chair < m_nChairCount; }
    // The chair's counts for a hu test: a copy, less one tile of the tile's shape when the tile
    // is the chair's own (kind 2).
    void HuCounts(int chair, int tile, int kind, int* counts);
    int ShapeOf(int tile) { return GetTileShape(tile, m_dwOptions); }
    // Milliseconds since the last throw, and the claim window limits.
    std::uint32_t SinceThrow();
    bool ClaimWindowOpen();
    // Whether a chair other than `chair` and `thrower` still has claim options.
    bool OtherClaimsOpen(int chair, int thrower) const;
    bool TileFrom(int tile, int owner, int status);
    int OutCardsRemove(int chair, int tile);
    // A meld on a claimed discard: the claimer's own tiles (the first `ownCount` own slots of
    // the request, -1 for none) leave its hand with `ownStatus`, the discard gets `tileStatus`.
    // Chair and source are valid. Then the counters and the meld itself are the caller's.
    void MeldOnDiscard(const int* request, int ownCount, int ownStatus, int tileStatus);
    // Whether any chair holds a gang, peng, chi or thrown tile (the first-turn gains).
    bool AnyChairMeldsOrThrows();
    int MeldCount(int chair) const;
    int GangCount(int chair) const;
    void WinnerOfOneTile(int source);
    std::vector<const std::vector<MeldUnit>*> AllMelds(int chair) const;
};

}  // namespace rules
