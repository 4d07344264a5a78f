/*
 * Runs the card side of a table: it builds a shuffled deck, deals it round the chairs, takes bids
 * until a banker is settled, and tracks who holds which card. PrepareHand drives a hand's start,
 * OnBid and OnBankerDecided the bidding, PlayCards the play, and OnHandEnd carries the dealer and
 * banker over. Two views of the same state must agree: m_Cards, with a status and owner per card,
 * and m_nHandCounts, which counts a chair's cards by shape (suit * m_nValuesPerSuit + value). Code
 * that changes a card's owner or hand status has to adjust the counts too. FillTableInfo writes
 * the state at fixed byte offsets for one viewing chair.
 */
#include "rules/CardTableLogic.h"

#include <cstdlib>
#include <cstring>

#include "rules/GameRecords.h"
#include "rules/RulesEnv.h"

namespace rules {

namespace {

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

// Sizes are forced into range here because later code relies on them without checking:
// m_nValuesPerSuit divides shapes, so it is at least 1, and the shape counts bound loops over
// arrays of kCardShapeSlots entries.
CCardTableLogic::CCardTableLogic(int tableId, int baseStake, int levelUnit, int chairCount,
                                 std::uint32_t options, int stored, int maxChairCount,
                                 int cardCount, int copies, int cardParam, int leftoverCount,
                                 int shapeCount, int valuesPerSuit, int shapeCount2,
                                 const int* valueTable, int turnSeconds, int cardParam3,
                                 int cardParam2, int bidCeiling, int bidFloor, int defaultBid)
    : CTableLogic(tableId, baseStake, levelUnit, chairCount, options, stored, maxChairCount),
      m_nCardCount(cardCount < 0 ? 0 : cardCount),
      m_nCopies(copies),
      m_nCardParam(cardParam),
      // The set-aside list and the shape-count arrays have fixed sizes.
      m_nLeftoverCount(Clamp(leftoverCount, 0, kMaxLeftover)),
      m_nShapeCount(Clamp(shapeCount, 0, kCardShapeSlots)),
      m_nValuesPerSuit(valuesPerSuit < 1 ? 1 : valuesPerSuit),
      m_nShapeCount2(Clamp(shapeCount2, 0, kCardShapeSlots)),
      m_nTurnSeconds(turnSeconds),
      m_nCardParam2(cardParam2),
      m_nCardParam3(cardParam3),
      m_nBidCeiling(bidCeiling),
      m_nBidFloor(bidFloor),
      m_nDefaultBid(defaultBid) {
    // The copy reads the full size of m_nValueTable, so a table that is not null must have that
    // many entries.
    if (valueTable != nullptr) std::memcpy(m_nValueTable, valueTable, sizeof m_nValueTable);
    // The qualified name binds to this class's Reset, as a derived part does not exist yet. It
    // runs after the initialisers because Reset reads m_nDefaultBid.
    CCardTableLogic::Reset(1);
}

CCardTableLogic::~CCardTableLogic() {
    CCardTableLogic::Reset(1);
}

// An empty folder gives plain "test.ini", relative to the working directory. Once the file is set,
// each shuffle is either recorded in it or replaced from it, see ApplyTestDeck.
void CCardTableLogic::SetTestFileFolder(const std::string& folder) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    m_pTestFile = std::make_shared<IniFile>(path + "test.ini");
}

// With bFull 0 the first deal chair and the last banker are kept, so what OnHandEnd chose is still
// there for the next hand.
void CCardTableLogic::Reset(int bFull) {
    CTableLogic::Reset(bFull);
    if (bFull) {
        m_nFirstDealChair = -1;
        m_nLastBanker = -1;
    }
    // BuildDeck appends, so cards left here would stay in front of the next deck. The hand counts
    // are cleared for the same reason: Deal adds to them.
    m_Cards.clear();
    m_Cards.shrink_to_fit();
    std::memset(m_nHandCounts, 0, sizeof m_nHandCounts);
    std::memset(m_nLeftoverIds, 0, sizeof m_nLeftoverIds);
    m_nBidCount = 0;
    std::memset(m_Bids, 0, sizeof m_Bids);
    m_nCurrentBid = m_nDefaultBid;
    m_nDealStart = 0;
    m_nJokerIndex = -1;
    m_nJokerID = -1;
    m_nPoints = 0;
    std::memset(m_dwCardBlock, 0, sizeof m_dwCardBlock);
    std::memset(m_dwChairCardValue, 0, sizeof m_dwChairCardValue);
    m_dwLastPlayTime = 0;
    m_nCardMisc = 0;
}

// The order matters: Shuffle fills m_Cards, Deal then reads m_nDealStart and m_nFirstDealChair,
// and GetJokerId looks up the index stored just before it.
int CCardTableLogic::PrepareHand() {
    Shuffle();
    m_nBanker = PickBanker();
    m_nDealStart = GetDealStartIndex();
    m_nFirstDealChair = PickFirstDealChair();
    Deal();
    m_nJokerIndex = GetJokerIndicatorIndex();
    m_nJokerID = GetJokerId();
    m_nLastBanker = GetBanker();
    return 1;
}

int CCardTableLogic::OnHandEnd(std::uint8_t* record, int size) {
    m_nFirstDealChair = PickNextFirstDealChair(record, size);
    m_nLastBanker = GetHandBanker(record, size);
    return CTableLogic::OnHandEnd(record, size);
}

// Returns 0 when the buffer is shorter than kCardTableInfoSize or the base class fails. The base
// part comes first, and the memset clears just the bytes behind it. The offsets are a fixed
// layout: moving one field shifts what a reader finds in the rest.
int CCardTableLogic::FillTableInfo(std::uint8_t* buffer, int size, int chair, int hide) {
    const RecordBytes r{buffer, size};
    if (!r.Fits(kCardTableInfoSize)) return 0;
    if (!CTableLogic::FillTableInfo(buffer, size, chair, hide)) return 0;
    std::memset(buffer + kTableInfoSize, 0, kCardTableInfoSize - kTableInfoSize);
    const int head[7] = {m_nCardCount,  m_nCopies,        m_nCardParam,  m_nLeftoverCount,
                         m_nShapeCount, m_nValuesPerSuit, m_nShapeCount2};
    for (int i = 0; i < 7; ++i)
        r.Set(444 + 4 * i, head[i]);
    for (int i = 0; i < 16; ++i)
        r.Set(472 + 4 * i, m_nValueTable[i]);
    r.Set(536, m_nTurnSeconds);
    r.Set(540, m_nCardParam3);
    r.Set(544, m_nCardParam2);
    r.Set(548, m_nBidCeiling);
    r.Set(552, m_nBidFloor);
    r.Set(556, m_nDefaultBid);
    r.Set(560, m_nFirstDealChair);
    r.Set(564, m_nLastBanker);
    // The set-aside ids are shown to the banker alone; another viewer gets -1 in their place.
    const bool banker = chair == m_nBanker;
    for (int i = 0; i < kMaxLeftover; ++i)
        r.Set(568 + 4 * i, banker ? m_nLeftoverIds[i] : -1);
    // A hand takes 64 ids, 256 bytes. The viewer's own ids are filled in, and those just when hide
    // is 0, so other hands are not given away.
    for (int c = 0; c < kMaxChairs; ++c) {
        int ids[64];
        ResetIntArray(ids, 64);
        if (c == chair && !hide) GetHandIds(c, ids, 64);
        for (int i = 0; i < 64; ++i)
            r.Set(696 + 256 * c + 4 * i, ids[i]);
    }
    r.Set(2744, m_nBidCount);
    for (int b = 0; b < kMaxBids; ++b) {
        const BidRecord& bid = m_Bids[b];
        // A bid takes seven ints, 28 bytes: 32 of them from 2748 end at 3644, where the current
        // bid follows.
        const int at = 2748 + 28 * b;
        r.Set(at, bid.chair);
        r.Set(at + 4, bid.pass);
        r.Set(at + 8, bid.bid);
        for (int k = 0; k < 4; ++k)
            r.Set(at + 12 + 4 * k, bid.unused[k]);
    }
    r.Set(3644, m_nCurrentBid);
    r.Set(3648, m_nDealStart);
    r.Set(3652, m_nJokerIndex);
    r.Set(3656, m_nJokerID);
    r.Set(3660, m_nPoints);
    for (int c = 0; c < kMaxChairs; ++c) {
        for (int i = 0; i < 64; ++i) {
            r.Set(3664 + 256 * c + 4 * i, static_cast<std::int32_t>(m_dwCardBlock[c][i]));
        }
        r.Set(5712 + 4 * c, static_cast<std::int32_t>(m_dwChairCardValue[c]));
    }
    r.Set(5744, m_nCardMisc);
    return 1;
}

int CCardTableLogic::UpdateHandNumber(std::uint8_t* record, int size) {
    const int add = RecordBytes{record, size}.Get(end_offset::kHandNumberAdd);
    if (add != 0) m_nHandNumber += add;
    return m_nHandNumber;
}

// The banker plays alone in group 0 against group 1, and 2 is the number of groups. With no banker
// (-1) everyone lands in group 1.
int CCardTableLogic::AssignBankerTeams() {
    for (int c = 0; c < m_nChairCount; ++c)
        m_nGroup[c] = c == m_nBanker ? 0 : 1;
    return 2;
}

int CCardTableLogic::GetJokerId() {
    return GetCardIdAt(m_nJokerIndex);
}

// The search starts behind the given chair and ends when it comes round to it, so that chair is
// never the answer; -1 means no other chair holds cards.
int CCardTableLogic::NextChairWithCards(int chair) {
    if (!ValidChair(chair)) return -1;
    for (int c = NextChair(chair); c != chair; c = NextChair(c)) {
        if (HasCards(c)) return c;
    }
    return -1;
}

// The seeds of the player in chair 0 feed the permutation: 3 and 4 give k = 43, an empty chair
// gives 0.
int CCardTableLogic::Shuffle() {
    int k = 0;
    if (m_pPlayers[0] != nullptr) k = m_pPlayers[0]->m_nSeed1 + 10 * m_pPlayers[0]->m_nSeed2;
    std::vector<std::uint32_t> order;
    RandomPermutation(order, m_nCardCount, k);
    if (m_pTestFile) ApplyTestDeck(order);
    BuildDeck(order);
    return 1;
}

// The order of ids becomes the order of m_Cards, which Deal walks. Suit and value are stored with
// the card, so later searches compare them without asking again.
void CCardTableLogic::BuildDeck(const std::vector<std::uint32_t>& ids) {
    for (std::uint32_t raw : ids) {
        const int id = static_cast<int>(raw);
        m_Cards.push_back({id, GetCardSuit(id), GetCardValue(id), CARD_IN_DECK, -1, -1, 0});
    }
}

// With "Made" nonzero the stored order replaces the shuffle; otherwise the shuffle is written out
// for a later replay, ids 2, 0, 1 as "2|0|1|".
void CCardTableLogic::ApplyTestDeck(std::vector<std::uint32_t>& ids) {
    if (!m_pTestFile) return;
    if (m_pTestFile->GetInt("Card", "Made", 0) != 0) {
        const std::string total = m_pTestFile->GetString("Card", "Total", "", 4095);
        // Fields cut at '|', at most 514 of them.
        std::vector<std::string> fields;
        std::size_t from = 0;
        // Empty fields inside the text count, but a closing bar adds none: "2|0|1|" gives three
        // fields, "5||7" also three, the middle one read as 0 by atoi.
        while (from <= total.size() && fields.size() < 514) {
            const std::size_t bar = total.find('|', from);
            if (bar == std::string::npos) {
                if (from < total.size()) fields.push_back(total.substr(from));
                break;
            }
            fields.push_back(total.substr(from, bar - from));
            from = bar + 1;
        }
        // Starting from the shuffle means a short list replaces just the front; the tail keeps its
        // shuffled ids and the check below decides whether the mix is a deck.
        std::vector<std::uint32_t> replay = ids;
        const std::size_t n = static_cast<std::size_t>(m_nCardCount);
        for (std::size_t i = 0; i < n && i < fields.size() && i < replay.size(); ++i) {
            replay[i] = static_cast<std::uint32_t>(std::atoi(fields[i].c_str()));
        }
        // The stored order is dealt only when it is still a deck: every id once. Anything else
        // would deal a card twice (or an id outside the deck), so the shuffle stands.
        std::vector<char> seen(n, 0);
        bool deck = replay.size() == n;
        for (std::size_t i = 0; deck && i < replay.size(); ++i) {
            const std::uint32_t id = replay[i];
            // The range test must come before seen[id]. A negative number from the file has become
            // a huge unsigned one and fails it too.
            deck = id < n && !seen[id];
            if (deck) seen[id] = 1;
        }
        if (deck) {
            ids = replay;
        } else {
            LogPrintf("test.ini: the stored deck is not a complete deck; the shuffle is kept");
        }
        return;
    }
    std::string total;
    for (std::uint32_t id : ids)
        total += std::to_string(static_cast<int>(id)) + "|";
    m_pTestFile->WriteString("Card", "Total", total);
}

// Records or replays one number beside the deck: in replay *value is overwritten, with 0 as the
// default for a missing key; otherwise the value is written to the file and returned unchanged.
int CCardTableLogic::TestValue(const char* key, int* value) {
    if (!m_pTestFile) return *value;
    if (m_pTestFile->GetInt("Card", "Made", 0) != 0) {
        *value = m_pTestFile->GetInt("Card", key, 0);
    } else {
        m_pTestFile->WriteString("Card", key, std::to_string(*value));
    }
    return *value;
}

// The division rounds down: 54 cards with 3 set aside and 4 chairs give 12 each, and the 3 cards
// over stay in the deck. The chair count must not be 0.
int CCardTableLogic::GetCardsPerChair() {
    return (m_nCardCount - m_nLeftoverCount) / m_nChairCount;
}

// Gives one card per chair and cycle, starting at m_nDealStart in the deck and at the first deal
// chair, or chair 0 when that is not valid. An empty deck returns 0 early, since the positions are
// taken modulo its size.
int CCardTableLogic::Deal() {
    const int n = m_nChairCount;
    const int total = static_cast<int>(m_Cards.size());
    if (total == 0) return 0;
    const int cycles = GetCardsPerChair();
    int p = m_nDealStart;
    const int first = ValidChair(m_nFirstDealChair) ? m_nFirstDealChair : 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        int chair = first;
        for (int k = 0; k < n; ++k) {
            // The double modulo wraps past the end and also lifts a negative start, because %
            // keeps the sign: with 52 cards, -3 becomes -3 + 52 = 49.
            CardRecord& card = m_Cards[static_cast<std::size_t>(((p % total) + total) % total)];
            card.status = CARD_IN_HAND;
            card.owner = chair;
            const int shape = ShapeIndexOf(card);
            if (shape >= 0) m_nHandCounts[chair][shape] += 1;
            ++p;
            chair = NextChair(chair);
        }
    }
    // The set-aside cards are the ones right after the dealt ones. Their ids are copied, while the
    // cards keep CARD_IN_DECK and no chair's counts change.
    for (int i = 0; i < m_nLeftoverCount; ++i) {
        m_nLeftoverIds[i] = m_Cards[static_cast<std::size_t>(((p % total) + total) % total)].id;
        ++p;
    }
    return 1;
}

int CCardTableLogic::IsDeckComplete() {
    int counts[kCardShapeSlots] = {};
    for (const CardRecord& card : m_Cards) {
        const int shape = ShapeIndexOf(card);
        if (shape < 0) return 0;
        counts[shape] += 1;
    }
    for (int s = 0; s < m_nShapeCount; ++s) {
        // Shapes with value 0 are not checked: with 14 values per suit that skips 0, 14, 28 and so
        // on.
        if (s % m_nValuesPerSuit == 0) continue;
        if (counts[s] != m_nCopies) return 0;
    }
    return 1;
}

// Suit 2, value 5 with 14 values per suit gives 33. The sum is made in 64 bits so that odd suits
// or values cannot overflow before the range test; -1 means the card has no slot and is not
// counted.
int CCardTableLogic::ShapeIndexOf(const CardRecord& card) const {
    const long long shape = static_cast<long long>(card.suit) * m_nValuesPerSuit + card.value;
    return shape >= 0 && shape < kCardShapeSlots ? static_cast<int>(shape) : -1;
}

// The pointer leads into m_Cards and is void once Reset or BuildDeck changes the list.
CardRecord* CCardTableLogic::FindCard(int id) {
    for (CardRecord& card : m_Cards) {
        if (card.id == id) return &card;
    }
    return nullptr;
}

int CCardTableLogic::IndexOfCard(int id) {
    for (std::size_t i = 0; i < m_Cards.size(); ++i) {
        if (m_Cards[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

int CCardTableLogic::GetCardIdAt(int index) {
    if (index < 0 || index >= static_cast<int>(m_Cards.size())) return -1;
    return m_Cards[static_cast<std::size_t>(index)].id;
}

// Returns the number of cards, not just a flag, from m_nHandCounts alone; cards without a shape
// slot are missing from it.
int CCardTableLogic::HasCards(int chair) {
    if (!ValidChair(chair)) return 0;
    int sum = 0;
    for (int s = 0; s < kCardShapeSlots; ++s)
        sum += m_nHandCounts[chair][s];
    return sum;
}

int CCardTableLogic::IsCardInHand(int chair, int id) {
    if (id == -1) return 0;
    for (const CardRecord& card : m_Cards) {
        if (card.id == id && card.owner == chair && card.status == CARD_IN_HAND) return 1;
    }
    return 0;
}

// Negative ids are gaps and skipped. An id given twice fails the whole list, and so does a list of
// nothing but gaps: {5, -1, 5} and {-1, -1} both return 0.
int CCardTableLogic::AreCardsInHand(int chair, const int* ids, int n) {
    bool any = false;
    for (int i = 0; i < n; ++i) {
        if (ids[i] < 0) continue;
        any = true;
        for (int j = i + 1; j < n; ++j) {
            if (ids[j] == ids[i]) return 0;
        }
        if (!IsCardInHand(chair, ids[i])) return 0;
    }
    return any ? 1 : 0;
}

int CCardTableLogic::GetHandIds(int chair, int* out, int n) {
    ResetIntArray(out, n);
    int k = 0;
    for (const CardRecord& card : m_Cards) {
        if (k >= n) break;
        if (card.owner == chair && card.status == CARD_IN_HAND) out[k++] = card.id;
    }
    return k;
}

int CCardTableLogic::FirstCardOfChair(int chair) {
    for (const CardRecord& card : m_Cards) {
        if (card.owner == chair && card.status == CARD_IN_HAND) return card.id;
    }
    return -1;
}

int CCardTableLogic::GetCardOwner(int id) {
    const CardRecord* card = FindCard(id);
    return card ? card->owner : -1;
}

int CCardTableLogic::GetCardStatus(int id) {
    const CardRecord* card = FindCard(id);
    return card ? card->status : -999999;
}

// Returns the former status, or 0 for an unknown id. The hand counts are left alone, so a change
// into or out of CARD_IN_HAND needs IncShapeCount or DecShapeCount as well; the same holds for
// SetCardOwner.
int CCardTableLogic::SetCardStatus(int id, int status) {
    int old = 0;
    for (CardRecord& card : m_Cards) {
        if (card.id != id) continue;
        old = card.status;
        card.status = status;
    }
    return old;
}

int CCardTableLogic::SetCardOwner(int id, int chair) {
    int old = 0;
    for (CardRecord& card : m_Cards) {
        if (card.id != id) continue;
        old = card.owner;
        card.owner = chair;
    }
    return old;
}

// Moves a card between two hands with its counts, which must be adjusted before the owner is
// overwritten.
int CCardTableLogic::MoveCard(int id, int chair) {
    CardRecord* card = FindCard(id);
    if (card == nullptr || card->status != CARD_IN_HAND || card->owner == chair ||
        !ValidChair(chair) || !ValidChair(card->owner)) {
        return 0;
    }
    const int shape = ShapeIndexOf(*card);
    if (shape >= 0) {
        m_nHandCounts[card->owner][shape] -= 1;
        m_nHandCounts[chair][shape] += 1;
    }
    card->owner = chair;
    return 1;
}

// Reads 64 ids whatever the number played; unused places must be negative. An id given twice
// counts once, as the first pass has already set CARD_PLAYED. The owner stays, so it still tells
// who played the card.
int CCardTableLogic::PlayCards(int chair, const int* ids) {
    int played = 0;
    for (int i = 0; i < 64; ++i) {
        if (ids[i] < 0) continue;
        CardRecord* card = FindCard(ids[i]);
        // Only a card in the chair's hand can be played; anything else would corrupt the counts.
        if (card == nullptr || card->owner != chair || card->status != CARD_IN_HAND) continue;
        card->status = CARD_PLAYED;
        const int shape = ShapeIndexOf(*card);
        if (shape >= 0 && ValidChair(chair)) m_nHandCounts[chair][shape] -= 1;
        ++played;
    }
    m_dwLastPlayTime = GetTickCount();
    return played;
}

// The index is a position in m_Cards, not a card id. A count already at 0 is refused, so it never
// goes negative here.
int CCardTableLogic::DecShapeCount(int chair, int index) {
    if (!ValidChair(chair) || index < 0 || index >= static_cast<int>(m_Cards.size())) return 0;
    const int shape = ShapeIndexOf(m_Cards[static_cast<std::size_t>(index)]);
    if (shape < 0 || m_nHandCounts[chair][shape] < 1) return 0;
    m_nHandCounts[chair][shape] -= 1;
    return 1;
}

int CCardTableLogic::IncShapeCount(int chair, int index) {
    if (!ValidChair(chair) || index < 0 || index >= static_cast<int>(m_Cards.size())) return 0;
    const int shape = ShapeIndexOf(m_Cards[static_cast<std::size_t>(index)]);
    if (shape < 0) return 0;
    m_nHandCounts[chair][shape] += 1;
    return 1;
}

// Compares suit and value rather than ids, so with several copies of the deck each copy of the
// joker matches.
int CCardTableLogic::IsJokerCard(int id) {
    if (m_nJokerID < 0 || id < 0) return 0;
    return GetCardSuit(id) == GetCardSuit(m_nJokerID) &&
           GetCardValue(id) == GetCardValue(m_nJokerID);
}

// Adds to counts without clearing them, so the caller zeroes the array first or lets several lists
// add up.
int CCardTableLogic::CountShapes(const int* ids, int n, int* counts) {
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (ids[i] < 0) continue;
        const int shape = GetShapeOfCard(ids[i]);
        if (shape < 0 || shape >= kCardShapeSlots) continue;
        counts[shape] += 1;
        ++k;
    }
    return k;
}

// The result is grouped by rising shape, not in the order of ids. Both arrays need room for n
// entries.
int CCardTableLogic::SelectByShapeFlags(const int* ids, int n, const int* flags, int* out) {
    ResetIntArray(out, n);
    int k = 0;
    for (int s = 0; s < m_nShapeCount; ++s) {
        if (flags[s] == 0) continue;
        for (int i = 0; i < n && k < n; ++i) {
            if (ids[i] >= 0 && GetShapeOfCard(ids[i]) == s) out[k++] = ids[i];
        }
    }
    return k;
}

// Works on a copy of the deck, where taken cards are marked so that the next round finds another
// copy of the same shape; the real cards do not change. When a chair has too few of a shape, the
// result is just shorter, so compare it with the sum of counts.
int CCardTableLogic::TakeCardsByShapeCounts(const int* counts, int chair, int* out) {
    ResetIntArray(out, 64);
    std::vector<CardRecord> copy = m_Cards;
    int k = 0;
    for (int s = 0; s < m_nShapeCount && k < 64; ++s) {
        for (int j = 0; j < counts[s] && k < 64; ++j) {
            const int id = TakeCardOfShape(copy, chair, s);
            if (id == -1) break;
            out[k++] = id;
        }
    }
    return k;
}

int CCardTableLogic::TakeCardOfShape(std::vector<CardRecord>& cards, int chair, int shape) {
    // Undoes the shape formula: 33 with 14 values per suit is suit 2, value 5.
    const int suit = shape / m_nValuesPerSuit, value = shape % m_nValuesPerSuit;
    for (CardRecord& card : cards) {
        if (card.id != -1 && card.owner == chair && card.suit == suit && card.value == value &&
            card.status == CARD_IN_HAND) {
            card.status = CARD_TAKEN;
            return card.id;
        }
    }
    return -1;
}

// Looks through the whole deck whatever a card's owner or status, so the id stands for the shape
// and says nothing about a hand.
int CCardTableLogic::FirstCardIdOfShape(int shape) {
    const int suit = shape / m_nValuesPerSuit, value = shape % m_nValuesPerSuit;
    for (const CardRecord& card : m_Cards) {
        if (card.id >= 0 && card.suit == suit && card.value == value) return card.id;
    }
    return -1;
}

// Unlike ShapeIndexOf the result is not limited to the slots; check it before using it as an
// index, as CountShapes does.
int CCardTableLogic::GetShapeOfCard(int id) {
    return GetCardSuit(id) * m_nValuesPerSuit + GetCardValue(id);
}

int CCardTableLogic::CountNonZero(const int* counts) {
    int n = 0;
    for (int s = 0; s < m_nShapeCount; ++s)
        n += counts[s] != 0;
    return n;
}

// The forms ending in 2 run over m_nShapeCount2 entries instead of m_nShapeCount; the array passed
// must be at least that long.
int CCardTableLogic::CountNonZero2(const int* counts) {
    int n = 0;
    for (int s = 0; s < m_nShapeCount2; ++s)
        n += counts[s] != 0;
    return n;
}

int CCardTableLogic::SumCounts(const int* counts) {
    int n = 0;
    for (int s = 0; s < m_nShapeCount; ++s)
        n += counts[s];
    return n;
}

int CCardTableLogic::SumCounts2(const int* counts) {
    int n = 0;
    for (int s = 0; s < m_nShapeCount2; ++s)
        n += counts[s];
    return n;
}

int CCardTableLogic::FirstNonZero(const int* counts) {
    for (int s = 0; s < m_nShapeCount; ++s) {
        if (counts[s] != 0) return s;
    }
    return -1;
}

int CCardTableLogic::FirstNonZero2(const int* counts) {
    for (int s = 0; s < m_nShapeCount2; ++s) {
        if (counts[s] != 0) return s;
    }
    return -1;
}

// Takes at most one step per chair, so it ends even when no hand has cards left. Unlike
// NextChairWithCards it changes the current chair and may come back to the one it started from.
int CCardTableLogic::AdvanceToChairWithCards() {
    for (int k = 0; k < m_nChairCount; ++k) {
        SetCurrentChair(NextChair(m_nCurrentChair));
        if (HasCards(m_nCurrentChair)) break;
    }
    return m_nCurrentChair;
}

// Reads 64 entries and ignores the other arguments, so shorter lists must be filled up with
// negative ids.
int CCardTableLogic::CountPoints(int, const int* ids, int) {
    int sum = 0;
    for (int i = 0; i < 64; ++i) {
        if (ids[i] >= 0) sum += GetCardPoints(ids[i]);
    }
    return sum;
}

int CCardTableLogic::AddPoints(int a, const int* b, int c) {
    m_nPoints += CountPoints(a, b, c);
    return 0;
}

// Cards of value 4, 9 and 12 together are worth 5 + 10 + 10 = 25.
int CCardTableLogic::GetCardPoints(int id) {
    switch (GetCardValue(id)) {
        case 4:
            return 5;
        case 9:
        case 12:
            return 10;
        default:
            return 0;
    }
}

// Returns 1 when the bid was recorded. *decided is set to 1 when the bidding ends but never to 0,
// so the caller must clear it beforehand; while it is 0 the turn passes on.
int CCardTableLogic::OnBid(const int* request, int* decided) {
    const int chair = request[3];
    const int pass = request[4];
    const int bid = request[5];
    // A bid from outside the table, or beyond the 32 places, is refused.
    if (!ValidChair(chair) || m_nBidCount >= kMaxBids) return 0;
    m_Bids[m_nBidCount] = {chair, pass, bid, {0, 0, 0, 0}};
    m_nBidCount += 1;
    // This option turns the scale round: lower bids are better and the floor, not the ceiling,
    // wins at once.
    const bool low = (m_dwOptions & 0x200000) != 0;
    auto wins = [&](int b) { return low ? b <= m_nBidFloor : b >= m_nBidCeiling; };
    auto takesOver = [&](int b) { return low ? b <= m_nCurrentBid : b >= m_nCurrentBid; };
    if (!pass && wins(bid)) {
        m_nCurrentBid = bid;
        m_nBanker = chair;
        *decided = 1;
    } else if ((m_dwOptions & 0x100000) && m_nBidCount >= m_nChairCount) {
        *decided = 1;
        bool allPassed = true;
        for (int i = 0; i < m_nChairCount; ++i) {
            const BidRecord& b = m_Bids[i];
            if (b.pass) continue;
            // Goes through the bids in the order made, and an equal bid takes over: from a default
            // of 0, bids of 1, 2, 2 make the third bidder banker at 2. If all pass, the banker
            // stays as PrepareHand picked it.
            allPassed = false;
            if (takesOver(b.bid)) {
                m_nCurrentBid = b.bid;
                m_nBanker = b.chair;
            }
        }
        if (allPassed) m_nCurrentBid = m_nDefaultBid;
    }
    if (!*decided) SetCurrentChair(NextChair(GetCurrentChair()));
    return 1;
}

// Call it after OnBid has reported a decision, since both the turn and the teams are taken from
// m_nBanker.
int CCardTableLogic::OnBankerDecided() {
    ClearStatusBits(0x2);
    SetCurrentChair(m_nBanker);
    AssignBankerTeams();
    return 1;
}

int CCardTableLogic::IsTurnTimedOut() {
    // Allows two seconds beyond the turn time: 20 seconds run out after more than 22000 ms.
    // Comparing the unsigned difference keeps this right when the tick count wraps.
    return GetTickCount() - m_dwTurnTime > static_cast<std::uint32_t>(m_nTurnSeconds + 2) * 1000u;
}

// Copies 64 ints whatever the other arguments say; both arrays must be that long and must not
// overlap.
int CCardTableLogic::CopyCards64(int, const int* src, int, int, int* dst) {
    std::memcpy(dst, src, sizeof(int) * 64);
    return 1;
}

}  // namespace rules
