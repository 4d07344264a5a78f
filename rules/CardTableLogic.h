// The card-dealing layer of the table logic: the deck as card records in shuffled order, the
// shape counts of each chair, the shuffle with a replayable test deck, the deal, cards set aside,
// the joker indicator, bidding for the banker, playing and moving cards, and a larger snapshot.
#pragma once

#include <memory>
#include <string>

#include "rules/IniFile.h"
#include "rules/TableLogic.h"

namespace rules {

// GetTableInfoSize and GetEndRecordSize answer these byte counts, so a change to either record's
// layout has to change its number here as well.
constexpr int kCardTableInfoSize = 5764;
constexpr int kCardEndRecordSize = 580;
// The fixed lengths of m_nLeftoverIds and m_Bids. An index of 32 already lies past the end of
// either array.
constexpr int kMaxLeftover = 32;
constexpr int kMaxBids = 32;
// Shape slots per chair in m_nHandCounts and m_dwCardBlock, so a shape index must stay within
// 0..63.
constexpr int kCardShapeSlots = 64;

// Card status values of the card layer (the mahjong layer adds its own).
constexpr int CARD_IN_DECK = 0;
constexpr int CARD_IN_HAND = 1;
constexpr int CARD_PLAYED = -1;
constexpr int CARD_TAKEN = -2;  // only in TakeCardsByShapeCounts' working copy

// A card's place in m_Cards is its place in the deck, not its id. After a shuffle the two differ,
// so code that holds an id has to go through IndexOfCard before it indexes the deck.
struct CardRecord {
    int id;
    int suit;
    int value;
    int status;
    int owner;
    int extra1;
    int extra2;
};

struct BidRecord {
    int chair;
    int pass;
    int bid;
    int unused[4];
};

class CCardTableLogic : public CTableLogic {
public:
    // Nearly all parameters are plain int, so swapped arguments compile without a warning. Note
    // that cardParam3 comes before cardParam2 and bidCeiling before bidFloor.
    CCardTableLogic(int tableId, int baseStake, int levelUnit, int chairCount,
                    std::uint32_t options, int stored, int maxChairCount, int cardCount, int copies,
                    int cardParam, int leftoverCount, int shapeCount, int valuesPerSuit,
                    int shapeCount2, const int* valueTable, int turnSeconds, int cardParam3,
                    int cardParam2, int bidCeiling, int bidFloor, int defaultBid);
    ~CCardTableLogic() override;

    // The replay file "test.ini" of the program's folder, or any other store; none by default
    // (the replay then reads "Made" as 0 and writes nothing).
    void SetTestFile(std::shared_ptr<ProfileFile> file) { m_pTestFile = std::move(file); }
    void SetTestFileFolder(const std::string& folder);

    void Reset(int bFull) override;
    int PrepareHand() override;
    int OnHandEnd(std::uint8_t* record, int size) override;
    int GetTableInfoSize() override { return kCardTableInfoSize; }
    int FillTableInfo(std::uint8_t* buffer, int size, int chair, int hide) override;
    int GetEndRecordSize() override { return kCardEndRecordSize; }
    int UpdateHandNumber(std::uint8_t* record, int size) override;

    virtual int AssignBankerTeams();
    virtual int GetDealStartIndex() { return 0; }
    // The middle of the deck by default: with 108 cards the indicator is at index 54. The division
    // rounds down for an odd count.
    virtual int GetJokerIndicatorIndex() { return m_nCardCount / 2; }
    virtual int GetJokerId();
    virtual int PickFirstDealChair() { return RandomInt(m_nChairCount); }
    virtual int GetBanker() { return m_nBanker; }
    // This default and GetHandBanker ignore the record they are given; the parameters let a
    // derived table decide from its contents.
    virtual int PickNextFirstDealChair(std::uint8_t*, int) { return RandomInt(m_nChairCount); }
    virtual int GetHandBanker(std::uint8_t*, int) { return m_nBanker; }
    // The test is inverted: a status of 0x300 gives 0, and a status of 0x100 gives 1.
    virtual int IsStatus200Clear() { return !(m_dwStatus & 0x200); }
    virtual int NextChairWithCards(int chair);
    virtual int Shuffle();
    virtual void BuildDeck(const std::vector<std::uint32_t>& ids);
    virtual void ApplyTestDeck(std::vector<std::uint32_t>& ids);
    virtual int TestValue(const char* key, int* value);
    virtual int GetCardsPerChair();
    virtual int Deal();
    virtual int IsDeckComplete();
    virtual int IndexOfCard(int id);
    virtual int GetCardIdAt(int index);
    virtual int HasCards(int chair);
    virtual int IsCardInHand(int chair, int id);
    // The length is fixed at 64 here, so ids must point to at least 64 entries; use AreCardsInHand
    // for a shorter list.
    virtual int AreCardsInHand64(int chair, const int* ids) {
        return AreCardsInHand(chair, ids, 64);
    }
    virtual int AreCardsInHand(int chair, const int* ids, int n);
    virtual int GetHandIds(int chair, int* out, int n);
    virtual int FirstCardOfChair(int chair);
    virtual int GetCardOwner(int id);
    virtual int GetCardStatus(int id);
    virtual int SetCardStatus(int id, int status);
    virtual int SetCardOwner(int id, int chair);
    virtual int MoveCard(int id, int chair);
    // Plays the valid ids of 64 entries out of the chair's hand; answers how many left it.
    virtual int PlayCards(int chair, const int* ids);
    // DecShapeCount works from a deck index, so the id is first looked up in the current deck
    // order. AddToCounts does the same for IncShapeCount.
    virtual int RemoveFromCounts(int chair, int id) {
        return DecShapeCount(chair, IndexOfCard(id));
    }
    virtual int AddToCounts(int chair, int id) { return IncShapeCount(chair, IndexOfCard(id)); }
    virtual int DecShapeCount(int chair, int index);
    virtual int IncShapeCount(int chair, int index);
    virtual int IsJokerCard(int id);
    virtual int CountShapes(const int* ids, int n, int* counts);
    virtual int SelectByShapeFlags(const int* ids, int n, const int* flags, int* out);
    virtual int TakeCardsByShapeCounts(const int* counts, int chair, int* out);
    virtual int TakeCardOfShape(std::vector<CardRecord>& cards, int chair, int shape);
    virtual int FirstCardIdOfShape(int shape);
    virtual int GetShapeOfCard(int id);
    virtual int CountNonZero(const int* counts);
    virtual int CountNonZero2(const int* counts);
    virtual int SumCounts(const int* counts);
    virtual int SumCounts2(const int* counts);
    virtual int FirstNonZero(const int* counts);
    virtual int FirstNonZero2(const int* counts);
    // In this base class all cards share suit 0 and the value follows the id, so id 0 has value 1
    // and id 53 has value 54. A game with real suits must override both methods.
    virtual int GetCardSuit(int) { return 0; }
    virtual int GetCardValue(int id) { return id + 1; }
    // Bits set in mask are cleared on both sides before the comparison: 0x105 and 0x005 with mask
    // 0x100 both become 0x005, which gives 1.
    virtual int SameExceptMask(std::uint32_t a, std::uint32_t b, std::uint32_t mask) {
        return (a & ~mask) == (b & ~mask);
    }
    virtual std::uint32_t SetStatus100() { return SetStatusBits(0x100); }
    virtual int AdvanceToChairWithCards();
    virtual int CountPoints(int chair, const int* ids, int x);
    virtual int AddPoints(int a, const int* b, int c);
    virtual int GetCardPoints(int id);
    // The arguments are ignored here; whatever is passed, the group mode goes back to 0.
    virtual int ClearGroupMode(int, int, int) {
        m_nGroupMode = 0;
        return 0;
    }
    virtual int OnBid(const int* request, int* decided);
    virtual int OnBankerDecided();
    virtual int IsTurnTimedOut();
    virtual int CopyCards64(int, const int* src, int, int, int* dst);

    // ---- State ----
    int m_nCardCount;
    int m_nCopies;
    int m_nCardParam;
    int m_nLeftoverCount;
    int m_nShapeCount;
    int m_nValuesPerSuit;
    int m_nShapeCount2;
    int m_nValueTable[16] = {};
    int m_nTurnSeconds;
    int m_nCardParam2;
    int m_nCardParam3;
    int m_nBidCeiling;
    int m_nBidFloor;
    int m_nDefaultBid;
    // In this field, and in the last banker and joker fields below, -1 stands for "none yet",
    // because 0 is a valid chair, index or id.
    int m_nFirstDealChair = -1;
    int m_nLastBanker = -1;
    // A vector may move its records when its size changes, so a CardRecord pointer into it must
    // not be kept across such a change.
    std::vector<CardRecord> m_Cards;
    // A tally by chair and shape, kept beside the card records. It has to change together with
    // them when a card enters or leaves a hand, or the two disagree.
    int m_nHandCounts[kMaxChairs][kCardShapeSlots] = {};
    int m_nLeftoverIds[kMaxLeftover] = {};
    int m_nBidCount = 0;
    BidRecord m_Bids[kMaxBids] = {};
    int m_nCurrentBid = 0;
    int m_nDealStart = 0;
    int m_nJokerIndex = -1;
    int m_nJokerID = -1;
    int m_nPoints = 0;
    std::uint32_t m_dwCardBlock[kMaxChairs][kCardShapeSlots] = {};
    std::uint32_t m_dwChairCardValue[kMaxChairs] = {};
    std::uint32_t m_dwLastPlayTime = 0;
    int m_nCardMisc = 0;

protected:
    // The shape index of a card record, or -1 when it lies outside the count arrays.
    int ShapeIndexOf(const CardRecord& card) const;
    CardRecord* FindCard(int id);
    // Guards indexing by chair: at a table of three, chairs 0..2 pass while -1 and 3 fail. The
    // limit is the table's own chair count, not the array length kMaxChairs.
    bool ValidChair(int chair) const { return chair >= 0 && chair < m_nChairCount; }

    // Shared with whoever supplied it, and null until a store is set, so it needs a null test
    // before use.
    std::shared_ptr<ProfileFile> m_pTestFile;
};

}  // namespace rules
