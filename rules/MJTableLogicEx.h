// This game's rules: four chairs, 136 tiles, no jokers, chi allowed, one winner; the fan items
// and the settlement score x 2^fan with banker and thrower doubling and gang payments; claim
// priorities with waiting claims; the discard-pile hu; follow-the-banker payments; a stake doubled
// by an early concealed gang; a 100-hand score history; the choice of one of the two tail tiles
// after a gang; and the game record, start data and end record sent to the players.
#pragma once

#include "rules/MJTableLogic.h"

namespace rules {

constexpr int kEndBodySize(int chairs) {
    return static_cast<int>(kGameEndRecordSize + kChairResultSize * chairs);
}

// This game's suit and value functions (the same answers as the defaults).
int GetTileSuitEx(int tile, std::uint32_t flags);
int GetTileValueEx(int tile, std::uint32_t flags);

class CMJTableLogicEx : public CMJTableLogic {
public:
    CMJTableLogicEx(int tableId, int baseStake, int levelUnit, int chairCount,
                    std::uint32_t options, int stored, int maxChairCount, int cardCount, int copies,
                    int cardParam, int leftoverCount, int shapeCount, int valuesPerSuit,
                    int shapeCount2, const int* valueTable, int turnSeconds, int cardParam3,
                    int cardParam2, int bidCeiling, int bidFloor, int defaultBid, int claimSeconds,
                    int mjParam, std::uint32_t huRules, std::uint32_t huRulesEx,
                    GetTileSuitFn tileSuit, GetTileValueFn tileValue, ShapeTestFn isFlower,
                    ShapeTestFn isHonour, ShapeTestFn isJoker, StandInShapeFn standIn);
    ~CMJTableLogicEx() override;

    // The table with this game's arguments (the ones the client's table scene passes).
    static std::unique_ptr<CMJTableLogicEx> CreateForThisGame(int tableId = -1, int baseStake = -1);

    // ---- Host helpers for the gang choice ----
    // The two tiles a ganger may choose from (-1 where there is none).
    void GetTailChoiceTiles(int* tiles);
    // The current chair takes one of the two offered tail tiles after its gang: it becomes the
    // next tile of the tail, is caught, and the offer moves on. Answers the tile, or -1 when the
    // tile is not offered or the chair may not take it.
    int TakeTailCard(int chair, int tile);

    // ---- Overrides ----
    void Reset(int bFull) override;
    int OnHandPrepared() override;
    int GetGameRecordSize() override { return static_cast<int>(kGameRecordSize); }
    int FillGameRecord(std::uint8_t* buffer, int size, int chair, int hide) override;
    int GetStartDataSize() override { return static_cast<int>(kStartDataSize); }
    int FillStartData(std::uint8_t* buffer, int size, int chair, int hide) override;
    int GetEndRecordSize() override { return kEndBodySize(m_nChairCount); }
    int FillEndRecord(std::uint8_t* record, int size, int value) override;
    int FillEndExtra(std::uint8_t* record, int size, int value, int* scores) override;
    int CompareWithBanker(std::uint8_t* record, int size, int chair) override;
    int IsPlaying(int, int) override { return (m_dwStatus & 0x1) != 0; }
    int Negate(int value) override { return -value; }
    int GetDealStartIndex() override;
    int GetHandBanker(std::uint8_t* record, int size) override;
    int Shuffle() override;
    int Deal() override;
    int IsDeckComplete() override;
    int PlayCards(int chair, const int* ids) override;
    int GetCardSuit(int id) override { return GetTileSuitEx(id, m_dwOptions); }
    int GetCardValue(int id) override { return GetTileValueEx(id, m_dwOptions); }
    int GetNextBanker(std::uint8_t* record, int size) override;
    int AreClaimsSettled(int chair) override;
    int IsSoleClaimant(int chair, int thrower) override;
    int IsValidPeng(const int* request) override;
    int IsValidChi(const int* request) override;
    int IsValidMingGang(const int* request) override;
    int IsValidPengGang(const int* request) override;
    int PengMustWait(const int* request) override;
    int ChiMustWait(const int* request) override;
    int GangMustWait(const int* request) override;
    int PengGangMustWait(const int* request) override;
    int IsValidHu(int* request) override;
    int OnPass(int chair) override;
    void DoAnGang(const int* request) override;
    void DoFlower(int chair, int flower) override;
    void AfterPeng(const int*) override { m_bFirstTurns = 0; }
    void AfterChi(const int*) override { m_bFirstTurns = 0; }
    void AfterMingGang(const int*) override { m_bFirstTurns = 0; }
    int IsWallExhausted(int chair) override;
    int GetClaimOptions(int chair, int tile, HuRecord* record, int wanted) override;
    int TestHu(int chair, int tile, HuRecord* record, int kind) override;
    int CanHuFull(int chair, int tile, HuRecord* record, int kind) override;
    int FindBestHu(int chair, int tile, HuRecord* record, int kind) override;
    int CalcHuFan(int chair, int tile, HuRecord* record, int kind) override;
    int ChargeResponsible(std::uint8_t*, int, int*) override { return -1; }
    int AddGangScores(int* scores) override;
    void ClearPendingGang() override;
    int CollectHuClaims(const int* request, int* out) override;

    // ---- This game's operations ----
    virtual int GetBankerBonus() { return 0; }
    virtual void FillChairResult(int chair, ChairResult& out, const HuRecord& record);
    virtual int CountRecordQuads(const HuRecord* record) { return CountQuadUnits(record); }
    virtual int GetGangWeight(int chair);
    virtual void SortInts(int* ints, int n);
    virtual int SumFan(const HuRecord* record, int n);
    virtual int GetChairShapeCounts(int chair, int* out, int mask);
    virtual void AddMeldUnits(int chair, HuRecord* record, int mask);
    virtual int IsSameUnit(HuUnit a, HuUnit b);
    virtual std::uint32_t GetClaimPriority(int claimer, int thrower, std::uint32_t options);
    virtual int SearchHu(const int* counts, int tile, int jokerId, int jokerId2,
                         std::uint32_t flags, std::uint32_t huRules, HuRecord* record, int kind,
                         int chair);
    virtual int CheckThreeGangHu(int chair);
    virtual int HuMustWait(const int* request);
    virtual int CheckTangziHu(const int* request);
    virtual int RecordThrow(int chair, const int* tiles, int kind);
    virtual int MarkChairTurn(int chair);
    virtual int HasThreeGangs(int chair) { return GangCount(chair) >= 3; }
    virtual void FindTailCards();
    virtual int CheckFollowBanker(int chair, int tile);
    virtual void LogGameInfo();

    // The knitted spacing test (values of each suit equal modulo 3) and the value-spacing and
    // seven-honours tests of the fan items, on the chair's counts with the tile as said.
    bool KnittedSpacing(int chair, int tile, int kind);
    bool ValuesSpaced(int chair, int tile, int kind);
    bool SevenHonoursHeld(int chair, int tile, int kind);

    // ---- State ----
    std::uint32_t m_dwReservedEx[4] = {};
    HuRecord m_ReservedRecords[4] = {};
    std::uint32_t m_dwReservedEx2 = 0;
    int m_nPassedShapes[kMJChairs][49] = {};
    int m_nSeatCounter[kMJChairs] = {};
    int m_bGangPao = 0;
    int m_WaitOPE[kMJChairs] = {};
    int m_Pass[kMJChairs] = {};
    int m_nThrowCount[kMJChairs] = {};
    int m_nReservedPairs[kMJChairs][kMJChairs] = {};
    std::uint32_t m_dwReservedEx3 = 0;
    int m_nSearchReserved = 0;
    int m_nEnoughFan = 100;
    int m_nTailCardPos[2] = {-1, -1};
    int m_nRecentOut[kMJChairs][12] = {};
    int m_nRecentOutPos[kMJChairs] = {};
    int m_nPreScore[kMJChairs] = {};
    int m_nFirstOut[kMJChairs] = {};
    int m_nStakeFactor[kMJChairs] = {};
    int m_nFourOutCount[kMJChairs] = {};
    int m_bFirstTurns = 1;
    int m_nScoreHistory[kMJChairs][100] = {};
    int m_nScoreTotal[kMJChairs] = {};
    std::uint32_t m_dwReservedEx4[4] = {};

private:
    // The claim test shared by peng, chi and the gangs: held while a chair of higher priority
    // still holds options within the window.
    int ClaimMustWait(const int* request, int kind);
    bool BlockedByWaiting(const int* request, int kind);
    // Hu search over every decomposition; see SearchHu.
    void SearchStep(int* counts, int jc1, int jc2, int js1, int js2, HuRecord& work, bool pair,
                    int depth, int chair, int tile, int kind);
    struct SearchState {
        HuRecord best;
        int bestFan = 0;
        bool stop = false;
        bool tooDeep = false;
    };
    SearchState* m_pSearch = nullptr;
    int CountTableGangs();
};

}  // namespace rules
