/*
 * Runs one table from seating to settlement. CheckStart tests the players and opens a hand;
 * FillEndRecord turns the result units into score and silver changes, and ApplyResults writes them
 * to the players. OnHandEnd must come after that, because its Reset(0) clears the result units.
 * m_Users owns the people, while m_pPlayers holds raw pointers and m_Lookers holds ids, so a
 * removal has to deal with all three. Records are read and written by byte offset through
 * RecordBytes.
 */
#include "rules/TableLogic.h"

#include <climits>
#include <cstring>

#include "rules/GameRecords.h"
#include "rules/RulesEnv.h"

namespace rules {

using namespace end_offset;

// Callers form sums and products in 64 bits and pin them here, so 3,000,000,000 becomes
// 2,147,483,647 instead of wrapping to a negative number.
int ClampToInt(long long value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// A word that does not lie wholly inside the buffer reads as 0: with size 8, offset 4 is read and
// offset 5 is not. Set drops such a write silently, so callers that must know test Fits first.
std::int32_t RecordBytes::Get(int offset) const {
    if (p == nullptr || offset < 0 || offset + 4 > size) return 0;
    return GetInt32(p + offset);
}

void RecordBytes::Set(int offset, std::int32_t value) const {
    if (p == nullptr || offset < 0 || offset + 4 > size) return;
    PutInt32(p + offset, value);
}

// The chair count is forced into 1 to kMaxChairs. The lower bound matters as much as the upper
// one, because NextChair and PrevChair divide by it.
CTableLogic::CTableLogic(int tableId, int baseStake, int levelUnit, int chairCount,
                         std::uint32_t options, int stored, int maxChairCount)
    : m_nTableId(tableId),
      m_nBaseStake(baseStake),
      m_nLevelUnit(levelUnit),
      // Every per-chair array has room for eight chairs.
      m_nChairCount(chairCount < 1            ? 1
                    : chairCount > kMaxChairs ? kMaxChairs
                                              : chairCount),
      m_dwOptions(options),
      m_nStoredValue(stored),
      m_nMaxChairCount(maxChairCount) {
    for (int& g : m_nGroup)
        g = -1;
    CTableLogic::Reset(1);
}

CTableLogic::~CTableLogic() {
    // The qualified call names this class's own Reset; any derived part is already destroyed by
    // now.
    CTableLogic::Reset(1);
}

// Fails when the seat is taken or the user is already at the table, as player or looker. The call
// takes over the object, so a refused player is destroyed on return.
bool CTableLogic::AddPlayer(std::unique_ptr<TablePlayer> player, int chair) {
    if (!player || chair < 0 || chair >= m_nChairCount || m_pPlayers[chair] != nullptr) {
        return false;
    }
    if (m_Users.count(player->m_dwUserId)) return false;
    player->m_bLooker = 0;
    // Taken before the move empties the pointer. m_Users becomes the owner; the seat only refers
    // to the object.
    TablePlayer* raw = player.get();
    m_Users[player->m_dwUserId] = std::move(player);
    m_pPlayers[chair] = raw;
    return true;
}

// A chair can have many lookers, and it need not have a player. The user id must still be new to
// the whole table.
bool CTableLogic::AddLooker(std::unique_ptr<TablePlayer> looker, int chair) {
    if (!looker || chair < 0 || chair >= m_nChairCount) return false;
    if (m_Users.count(looker->m_dwUserId)) return false;
    looker->m_bLooker = 1;
    m_Lookers[chair].insert(looker->m_dwUserId);
    m_Users[looker->m_dwUserId] = std::move(looker);
    return true;
}

void CTableLogic::ClearPending() {
    m_Pending.clear();
    m_Pending.shrink_to_fit();
    m_nPendingArg = -1;
    m_nPendingExtra = 0;
}

// Stores a copy of the record. A size of 0 or less leaves it empty, which CompletePendingHand
// takes as nothing pending.
void CTableLogic::SetPendingRecord(const std::uint8_t* record, int size, int arg) {
    m_Pending.assign(record, record + (size > 0 ? size : 0));
    m_nPendingArg = arg;
}

// Also forgets the banker and the game count, so the next CheckStart counts game 1 and
// GetHandNumber starts again from 1.
void CTableLogic::ClearTableSettings() {
    m_bAllFlag2 = m_bAllSilverGame = m_bAllFlag4000 = 0;
    std::memset(m_dwReserved, 0, sizeof m_dwReserved);
    m_nScoreUnit = m_nSilverUnit = 0;
    m_nStartArg = m_nMinSilver = m_nFeeUnit = m_nMaxLoss = m_nFeePercent = 0;
    m_nBigWin = m_nFeeMode = m_nTableFee = m_nSilverCap = m_nMaxSeconds = 0;
    m_nMinScore = m_nMaxScore = 0;
    m_nHandNumber = m_nGameCount = m_nBanker = 0;
    m_nLastEndWord = 0;
}

// A full reset also removes the people, the chair flags and groups, and the table settings.
// Reset(0) keeps all of these, with the banker and the game count, and clears only what belongs to
// one hand.
void CTableLogic::Reset(int bFull) {
    const std::uint32_t now = GetTickCount();
    if (bFull) {
        // This destroys the player objects, so the seat pointers are invalid until the loop below
        // sets them to null.
        m_Users.clear();
        for (auto& lookers : m_Lookers)
            lookers.clear();
        for (int c = 0; c < kMaxChairs; ++c) {
            m_pPlayers[c] = nullptr;
            m_nChairValue[c] = 0;
            m_dwChairFlags[c] = 0;
            m_dwChairFlags2[c] = 0;
            m_nGroup[c] = -1;
            m_dwChairTick[c] = 0;
        }
        ClearTableSettings();
        m_dwCreateTime = now;
    }
    // CheckStart makes a new id only when this text is empty.
    std::memset(m_szGameId, 0, sizeof m_szGameId);
    std::memset(m_nDice, 0, sizeof m_nDice);
    m_dwStatus = 0;
    m_dwStatusTime = now;
    m_nCurrentChair = -1;
    m_dwTurnTime = m_dwUseTime = m_dwStartTime = 0;
    for (int c = 0; c < kMaxChairs; ++c) {
        m_dwChairBlock1[c] = m_dwChairTime[c] = m_dwChairBlock2[c] = 0;
        m_dwChairBlock3[c] = m_dwChairBlock4[c] = m_dwChairState[c] = 0;
        m_nChairMisc[c] = m_nResultUnits[c] = m_nChairCounter[c] = 0;
    }
    m_nGroupMode = 0;
    ClearPending();
}

// Differs from Reset(0) in both directions: it drops the table settings and renews the creation
// time, but leaves the dice, the game id and the per-chair arrays alone.
void CTableLogic::ResetHandState() {
    ClearTableSettings();
    SetStatus(0);
    m_nCurrentChair = -1;
    m_dwTurnTime = m_dwUseTime = m_dwStartTime = 0;
    m_nGroupMode = 0;
    ClearPending();
    m_dwCreateTime = GetTickCount();
}

void CTableLogic::ClearChair(int chair) {
    if (chair < 0 || chair >= kMaxChairs) return;
    m_Lookers[chair].clear();
    m_pPlayers[chair] = nullptr;
    m_dwChairState[chair] = 0;
    m_nChairValue[chair] = 0;
    m_dwChairFlags[chair] = 0;
    m_dwChairFlags2[chair] = 0;
    m_dwChairTick[chair] = 0;
    m_dwChairBlock1[chair] = m_dwChairTime[chair] = m_dwChairBlock2[chair] = 0;
    m_dwChairBlock3[chair] = m_dwChairBlock4[chair] = 0;
    m_nChairMisc[chair] = m_nResultUnits[chair] = m_nChairCounter[chair] = 0;
    m_nGroup[chair] = -1;
}

void CTableLogic::RemoveUserFromChair(std::uint32_t userId, int chair) {
    const auto it = m_Users.find(userId);
    if (it != m_Users.end()) {
        // The seats are searched before the erase, because the erase destroys the object they are
        // compared with.
        for (auto*& p : m_pPlayers) {
            if (p == it->second.get()) p = nullptr;  // no seat keeps a deleted object
        }
        m_Users.erase(it);
    }
    if (chair >= 0 && chair < kMaxChairs) m_Lookers[chair].erase(userId);
}

// Without bDelete only the looker ids go, and the user object stays in m_Users.
void CTableLogic::RemoveLooker(std::uint32_t userId, int bDelete) {
    if (bDelete) {
        const auto it = m_Users.find(userId);
        if (it != m_Users.end()) {
            for (auto*& p : m_pPlayers) {
                if (p == it->second.get()) p = nullptr;
            }
            m_Users.erase(it);
        }
    }
    for (auto& lookers : m_Lookers)
        lookers.erase(userId);
}

// Answers the chair that was freed, or -1 if the user had no seat. A freed chair loses its
// lookers, flags and group as well.
int CTableLogic::RemovePlayer(std::uint32_t userId, int bDelete) {
    int chair = -1;
    for (int c = 0; c < m_nChairCount; ++c) {
        if (m_pPlayers[c] != nullptr && m_pPlayers[c]->m_dwUserId == userId) {
            chair = c;
            m_pPlayers[c] = nullptr;
            break;
        }
    }
    const auto it = m_Users.find(userId);
    if (it != m_Users.end()) {
        if (bDelete) {
            m_Users.erase(it);
        } else {
            // Gives up ownership so that the erase does not delete the object. The pointer is not
            // handed back, so the caller must have fetched it beforehand.
            it->second.release();  // the caller keeps the object
            m_Users.erase(it);
        }
    }
    if (chair >= 0) ClearChair(chair);
    return chair;
}

int CTableLogic::IsPlayer(std::uint32_t userId) {
    const auto it = m_Users.find(userId);
    return it != m_Users.end() && it->second->m_bLooker == 0;
}

int CTableLogic::IsLooker(std::uint32_t userId) {
    const auto it = m_Users.find(userId);
    return it != m_Users.end() && it->second->m_bLooker != 0;
}

// The test comes first because operator[] would insert an empty entry for an unknown id.
TablePlayer* CTableLogic::GetPlayer(std::uint32_t userId) {
    return IsPlayer(userId) ? m_Users[userId].get() : nullptr;
}

TablePlayer* CTableLogic::GetLooker(std::uint32_t userId) {
    return IsLooker(userId) ? m_Users[userId].get() : nullptr;
}

int CTableLogic::PrepareHand() {
    m_nBanker = PickBanker();
    return 1;
}

int CTableLogic::ThrowDice() {
    // The qualifier is needed, since the member function hides the free function of the same name.
    rules::ThrowDice(&m_nDice[0], &m_nDice[1], 0);
    rules::ThrowDice(&m_nDice[2], &m_nDice[3], 1);
    return 1;
}

// Answers the first reason not to start, and puts the offending chair into chair if that is not
// null. START_TABLE_GAMES concerns the table and leaves chair unchanged.
int CTableLogic::CheckStart(int* chair, int silverArg, int minSilver, int feeUnit, int maxLoss,
                            int feePercent, int bigWin, int feeMode, int tableFee, int silverCap,
                            int maxSeconds, int scoreArg, int minScore, int maxScore,
                            int maxPlayerGames, int maxTableGames) {
    // The seats are tested first because the loops below use the players without a null test.
    for (int c = 0; c < m_nChairCount; ++c) {
        if (m_pPlayers[c] == nullptr) {
            if (chair) *chair = c;
            return START_EMPTY_CHAIR;
        }
    }
    m_nGameCount += 1;
    m_dwStartTime = GetTickCount();
    m_nScoreUnit = GetScoreUnit(scoreArg);
    m_bAllFlag2 = AllHaveBits(m_dwChairFlags, m_nChairCount, 0x2);
    m_bAllSilverGame = AllHaveBits(m_dwChairFlags, m_nChairCount, 0x4);
    m_bAllFlag4000 = AllHaveBits(m_dwChairFlags, m_nChairCount, 0x4000);
    m_nStartArg = silverArg;
    m_nMinSilver = minSilver;
    m_nFeeUnit = feeUnit;
    m_nMaxLoss = maxLoss;
    m_nFeePercent = feePercent;
    m_nBigWin = bigWin;
    m_nFeeMode = feeMode;
    m_nTableFee = tableFee;
    m_nSilverCap = silverCap;
    m_nMaxSeconds = maxSeconds;
    m_nMinScore = minScore;
    m_nMaxScore = maxScore;
    if (m_bAllSilverGame && !(m_dwOptions & 0x400000)) {
        // GetSilverUnit reads m_bAllFlag2, m_nFeeMode and m_nSilverCap, so all three must be
        // stored before this call.
        m_nSilverUnit = GetSilverUnit(silverArg);
        for (int c = 0; c < m_nChairCount; ++c) {
            if (m_pPlayers[c]->m_nSilver < minSilver) {
                if (chair) *chair = c;
                return START_LOW_SILVER;
            }
        }
    }
    for (int c = 0; c < m_nChairCount; ++c) {
        if (m_pPlayers[c]->m_nScore < minScore) {
            if (chair) *chair = c;
            return START_LOW_SCORE;
        }
    }
    for (int c = 0; c < m_nChairCount; ++c) {
        if (m_pPlayers[c]->m_nScore > maxScore) {
            if (chair) *chair = c;
            return START_HIGH_SCORE;
        }
    }
    for (int c = 0; c < m_nChairCount; ++c) {
        m_pPlayers[c]->m_nGames += 1;
        // The limit itself is still allowed: with 10, the tenth game starts and the eleventh is
        // refused. The table limit below works the same way.
        if (m_pPlayers[c]->m_nGames > maxPlayerGames) {
            if (chair) *chair = c;
            return START_PLAYER_GAMES;
        }
    }
    if (m_nGameCount > maxTableGames) return START_TABLE_GAMES;
    ThrowDice();
    // The banker must be chosen before StartWithBanker, which gives that chair the turn and starts
    // its clock. The dice are already thrown by then.
    PrepareHand();
    OnHandPrepared();
    SetPlaying();
    StartWithBanker();
    ResetGroups();
    GetHandNumber();
    if (m_szGameId[0] == '\0') MakeRandomId(m_szGameId);
    return START_OK;
}

// The record and the hand's state are read first and Reset(0) comes last, because it clears what
// the steps before it may use. The word kept in m_nLastEndWord survives that reset and appears in
// the next FillTableInfo.
int CTableLogic::OnHandEnd(std::uint8_t* record, int size) {
    m_nBanker = PickNextBanker(record, size);
    OnHandEndExtra(record, size);
    UpdateHandNumber(record, size);
    m_nLastEndWord = GetRecordWord1(record, size);
    Reset(0);
    return 1;
}

void CTableLogic::MarkChairReady(int chair) {
    if (IsValidChair(chair)) m_dwChairState[chair] |= 0x2;
}

int CTableLogic::FillTableInfo(std::uint8_t* buffer, int size, int /*chair*/, int /*hide*/) {
    const RecordBytes r{buffer, size};
    if (!r.Fits(kTableInfoSize)) return 0;
    // Bytes that no line below writes, such as the word at 116, go out as 0.
    std::memset(buffer, 0, kTableInfoSize);
    r.Set(0, m_nBaseStake);
    r.Set(4, m_nLevelUnit);
    r.Set(8, m_nChairCount);
    r.Set(12, static_cast<std::int32_t>(m_dwOptions));
    r.Set(16, m_nMaxChairCount);
    // Each array takes eight words whatever the number of chairs, so the offsets stay fixed: the
    // first runs from 20 to 51 and the next starts at 52.
    for (int c = 0; c < kMaxChairs; ++c) {
        r.Set(20 + 4 * c, m_nChairValue[c]);
        r.Set(52 + 4 * c, static_cast<std::int32_t>(m_dwChairFlags[c]));
        r.Set(132 + 4 * c, m_nGroup[c]);
        r.Set(188 + 4 * c, static_cast<std::int32_t>(m_dwChairTime[c]));
        r.Set(220 + 4 * c, static_cast<std::int32_t>(m_dwChairBlock3[c]));
        r.Set(252 + 4 * c, static_cast<std::int32_t>(m_dwChairBlock4[c]));
        r.Set(284 + 4 * c, static_cast<std::int32_t>(m_dwChairState[c]));
        r.Set(328 + 4 * c, m_nChairMisc[c]);
        r.Set(360 + 4 * c, m_nResultUnits[c]);
        r.Set(392 + 4 * c, m_nChairCounter[c]);
    }
    r.Set(84, m_bAllFlag2);
    r.Set(88, m_bAllSilverGame);
    r.Set(92, m_bAllFlag4000);
    r.Set(96, m_nStartArg);
    r.Set(100, m_nMinSilver);
    r.Set(104, m_nFeeUnit);
    r.Set(108, m_nMaxLoss);
    r.Set(112, m_nFeePercent);
    r.Set(120, m_nHandNumber);
    r.Set(124, m_nGameCount);
    r.Set(128, m_nBanker);
    for (int i = 0; i < 4; ++i)
        r.Set(164 + 4 * i, m_nDice[i]);
    r.Set(180, static_cast<std::int32_t>(m_dwStatus));
    r.Set(184, m_nCurrentChair);
    r.Set(316, m_nScoreUnit);
    r.Set(320, m_nSilverUnit);
    r.Set(324, m_nGroupMode);
    // The time used so far is sent only while a chair has the turn and its clock has started;
    // otherwise the word is 0.
    const bool timing = m_nCurrentChair != -1 && m_dwUseTime != 0;
    r.Set(424, timing ? static_cast<std::int32_t>(GetTickCount() - m_dwUseTime) : 0);
    r.Set(428, m_nLastEndWord);
    r.Set(432, AnyChairFlag2Bit1());
    return 1;
}

int CTableLogic::FillGameRecord(std::uint8_t* buffer, int size, int, int) {
    if (buffer != nullptr && size > 0) std::memset(buffer, 0, static_cast<std::size_t>(size));
    return 0;
}

int CTableLogic::FillStartData(std::uint8_t* buffer, int size, int, int) {
    if (buffer != nullptr && size > 0) std::memset(buffer, 0, static_cast<std::size_t>(size));
    return 0;
}

void CTableLogic::ReadChairs(const RecordBytes& r, int offset, int* out) const {
    for (int c = 0; c < kMaxChairs; ++c)
        out[c] = r.Get(offset + 4 * c);
}

void CTableLogic::WriteChairs(const RecordBytes& r, int offset, const int* values) const {
    for (int c = 0; c < kMaxChairs; ++c)
        r.Set(offset + 4 * c, values[c]);
}

// Works in stages: unit times result units gives the changes, these are added to the totals, the
// hooks adjust them, silver is settled and charged, and the levels follow from the final score. A
// record that is too small is refused before anything is written. With a score unit of 5, result
// units of -3 change the score by -15.
int CTableLogic::FillEndRecord(std::uint8_t* record, int size, int value) {
    const RecordBytes r{record, size};
    if (!r.Fits(kBaseEndRecordSize)) return 0;
    const int n = m_nChairCount;
    r.Set(kEndFlags, m_nGroupMode);
    r.Set(kChairCount, n);
    r.Set(kHandNumber, m_nGameCount);
    r.Set(kBanker, m_nBanker);
    WriteChairs(r, kGroups, m_nGroup);
    WriteChairs(r, kChairMisc, m_nChairMisc);
    WriteChairs(r, kResultUnits, m_nResultUnits);
    r.Set(kScoreUnit, m_nScoreUnit);
    r.Set(kSilverUnit, m_nSilverUnit);
    int scoreBefore[kMaxChairs] = {}, silverBefore[kMaxChairs] = {};
    int scoreChange[kMaxChairs] = {}, silverChange[kMaxChairs] = {};
    for (int c = 0; c < n; ++c) {
        if (m_pPlayers[c] != nullptr) {
            scoreBefore[c] = m_pPlayers[c]->m_nScore;
            silverBefore[c] = m_pPlayers[c]->m_nSilver;
        }
        scoreChange[c] = ClampToInt(static_cast<long long>(m_nScoreUnit) * m_nResultUnits[c]);
        silverChange[c] = ClampToInt(static_cast<long long>(m_nResultUnits[c]) * m_nSilverUnit);
    }
    WriteChairs(r, kScoreBefore, scoreBefore);
    WriteChairs(r, kSilverBefore, silverBefore);
    WriteChairs(r, kScoreChange, scoreChange);
    WriteChairs(r, kSilverChange, silverChange);
    int totalScore[kMaxChairs], totalSilver[kMaxChairs];
    // The totals start from what the record already holds, so a caller who wants this hand alone
    // must pass them in as 0.
    ReadChairs(r, kTotalScoreChange, totalScore);
    ReadChairs(r, kTotalSilverChange, totalSilver);
    AccumulateChanges(scoreChange, silverChange, totalScore, totalSilver);
    int extra[kMaxChairs];
    ReadChairs(r, kEndExtra, extra);
    FillEndExtra(record, size, value, extra);
    WriteChairs(r, kEndExtra, extra);
    r.Set(kBankerCompare, CompareWithBanker(record, size, value));
    AdjustEndTotals(record, size, totalScore, totalSilver);
    int fees[kMaxChairs];
    ReadChairs(r, kFee, fees);
    // The adjustments above come before settling, so they too are limited by the silver held. Fees
    // are taken only from the settled amounts, and the balance is tested last because it covers
    // both.
    if (m_bAllSilverGame && m_nSilverUnit != 0) {
        Settle(silverBefore, totalSilver);
        const int totalFee = ComputeFees(totalSilver, fees);
        CheckBalance(totalSilver, fees, totalFee);
    }
    WriteChairs(r, kTotalScoreChange, totalScore);
    WriteChairs(r, kTotalSilverChange, totalSilver);
    WriteChairs(r, kFee, fees);
    int newLevel[kMaxChairs] = {};
    ComputeNewLevels(scoreBefore, totalScore, newLevel);
    WriteChairs(r, kNewLevel, newLevel);
    // The totals, fees and levels are in the record by now, and bits set earlier are kept.
    r.Set(kResultFlags,
          r.Get(kResultFlags) | GetEndFlags1(record, size) | GetEndFlags2(record, size));
    return 1;
}

// Counts the different groups and skips chairs without one: groups 0, 1, 0 and -1 give 2.
int CTableLogic::CountGroups() {
    int seen[kMaxChairs];
    int n = 0;
    for (int c = 0; c < m_nChairCount; ++c) {
        const int g = m_nGroup[c];
        if (g == -1) continue;
        bool known = false;
        for (int i = 0; i < n; ++i)
            known |= seen[i] == g;
        if (!known) seen[n++] = g;
    }
    return n;
}

int CTableLogic::GetGroupSize(int group) {
    if (group < 0 || group >= kMaxChairs) return 0;
    int n = 0;
    for (int c = 0; c < m_nChairCount; ++c)
        n += m_nGroup[c] == group;
    return n;
}

int CTableLogic::CountChairsOutsideGroup(int group) {
    int n = 0;
    for (int c = 0; c < m_nChairCount; ++c)
        n += m_nGroup[c] != -1 && m_nGroup[c] != group;
    return n;
}

// Walks once round the table in turn order and never answers the starting chair, so a chair alone
// in its group gets -1. The start must be valid, or the walk would not come back to it.
int CTableLogic::NextChairInGroup(int chair, int group) {
    if (!IsValidChair(chair)) return -1;
    for (int c = NextChair(chair); c != chair; c = NextChair(c)) {
        if (m_nGroup[c] == group) return c;
    }
    return -1;
}

int CTableLogic::NextChairOutsideGroup(int chair, int group) {
    if (!IsValidChair(chair)) return -1;
    for (int c = NextChair(chair); c != chair; c = NextChair(c)) {
        if (m_nGroup[c] != group) return c;
    }
    return -1;
}

void CTableLogic::ResetGroups() {
    for (int c = 0; c < m_nChairCount; ++c)
        m_nGroup[c] = c;
}

int CTableLogic::GetHandNumber() {
    if (m_nGameCount == 1) m_nHandNumber = 1;
    return m_nHandNumber;
}

// Charges the time since m_dwUseTime to the chair that loses the turn, then restarts both clocks.
// Naming the chair that already has the turn changes nothing, so its clocks run on.
void CTableLogic::SetCurrentChair(int chair) {
    if (chair == m_nCurrentChair) return;
    const std::uint32_t now = GetTickCount();
    if (m_nCurrentChair >= 0 && m_nCurrentChair < kMaxChairs && m_dwUseTime != 0) {
        m_dwChairTime[m_nCurrentChair] += now - m_dwUseTime;
    }
    m_nCurrentChair = chair;
    m_dwTurnTime = m_dwUseTime = now;
}

// Only the limit used by ResolveActor starts afresh; m_dwUseTime is left alone, so the chair is
// still charged for its whole turn.
void CTableLogic::RestartTurnTime() {
    m_dwTurnTime = GetTickCount();
}

// The turn goes to the next lower chair and from 0 to the highest: with four chairs, 2 gives 1 and
// 0 gives 3. The second remainder brings a negative input back into range.
int CTableLogic::NextChair(int chair) {
    return ((chair + m_nChairCount - 1) % m_nChairCount + m_nChairCount) % m_nChairCount;
}

int CTableLogic::PrevChair(int chair) {
    return ((chair + 1) % m_nChairCount + m_nChairCount) % m_nChairCount;
}

int CTableLogic::StartWithBanker() {
    SetCurrentChair(m_nBanker);
    return m_nCurrentChair;
}

int CTableLogic::PickBanker() {
    return RandomInt(m_nChairCount);
}

int CTableLogic::PickNextBanker(std::uint8_t*, int) {
    return RandomInt(m_nChairCount);
}

int CTableLogic::GetRecordWord0(std::uint8_t* record, int size) {
    return RecordBytes{record, size}.Get(0);
}

int CTableLogic::GetRecordWord1(std::uint8_t* record, int size) {
    return RecordBytes{record, size}.Get(4);
}

// The status time is renewed even when the bits were already set; the two functions below do the
// same.
std::uint32_t CTableLogic::SetStatusBits(std::uint32_t bits) {
    m_dwStatus |= bits;
    m_dwStatusTime = GetTickCount();
    return m_dwStatus;
}

std::uint32_t CTableLogic::ClearStatusBits(std::uint32_t bits) {
    m_dwStatus &= ~bits;
    m_dwStatusTime = GetTickCount();
    return m_dwStatus;
}

std::uint32_t CTableLogic::SetStatus(std::uint32_t status) {
    m_dwStatus = status;
    m_dwStatusTime = GetTickCount();
    return m_dwStatus;
}

int CTableLogic::FillEndExtra(std::uint8_t*, int, int, int*) {
    return 0;
}

// In mode 0x1 the answer is 1 for a chair in the banker's group; in modes 0x4 and 0x8 it is 1 for
// a chair outside it. Other modes and invalid chairs give 0.
int CTableLogic::CompareWithBanker(std::uint8_t*, int, int chair) {
    if (!IsValidChair(chair) || !IsValidChair(m_nBanker)) return 0;
    const bool sameTeam = m_nGroup[chair] == m_nGroup[m_nBanker];
    if (m_nGroupMode & 0x1) return sameTeam;
    if (m_nGroupMode & 0xC) return !sameTeam;
    return 0;
}

int CTableLogic::IncChairCounter(int chair) {
    if (!IsValidChair(chair) || m_nChairCounter[chair] >= m_nMaxChairCount) return 0;
    m_nChairCounter[chair] += 1;
    return 1;
}

void CTableLogic::SetGroupMode(int, int flag) {
    m_nGroupMode = flag ? 8 : 4;
}

void CTableLogic::SetGroupMode2(int) {
    m_nGroupMode = 2;
}

// A positive value is used as it stands. Otherwise the unit is derived from the scores at the
// table, where an empty seat counts as 0.
int CTableLogic::GetScoreUnit(int value) {
    if (value > 0) return value;
    int scores[kMaxChairs] = {};
    for (int c = 0; c < m_nChairCount; ++c) {
        scores[c] = m_pPlayers[c] ? m_pPlayers[c]->m_nScore : 0;
    }
    return rules::GetLevelValueOfMinimum(scores, m_nBaseStake, m_nChairCount, m_nLevelUnit);
}

int CTableLogic::GetSilverUnit(int value) {
    int silver[kMaxChairs] = {};
    for (int c = 0; c < m_nChairCount; ++c) {
        silver[c] = m_pPlayers[c] ? m_pPlayers[c]->m_nSilver : 0;
    }
    const int factor = rules::GetScoreFactor(silver, m_bAllFlag2 ? 0 : m_nBaseStake, m_nChairCount);
    int unit = ClampToInt(static_cast<long long>(factor) * value);
    // A cap of 0 means no cap, and only fee modes 0 and 1 apply it. A factor of 20 and a value of
    // 100 give 2000, which a cap of 1500 brings down to 1500.
    if ((m_nFeeMode == 0 || m_nFeeMode == 1) && m_nSilverCap != 0 && unit > m_nSilverCap) {
        unit = m_nSilverCap;
    }
    return unit;
}

void CTableLogic::ComputeNewLevels(const int* before, const int* change, int* out) {
    for (int c = 0; c < m_nChairCount; ++c) {
        out[c] = GetLevel(ClampToInt(static_cast<long long>(before[c]) + change[c]), m_nLevelUnit);
    }
}

int CTableLogic::GetLevelValueOfMinimum() {
    return GetScoreUnit(0);
}

int CTableLogic::GetScoreFactor() {
    int silver[kMaxChairs] = {};
    for (int c = 0; c < m_nChairCount; ++c) {
        silver[c] = m_pPlayers[c] ? m_pPlayers[c]->m_nSilver : 0;
    }
    return rules::GetScoreFactor(silver, m_bAllFlag2 ? 0 : m_nBaseStake, m_nChairCount);
}

// Looks names up by the levels in the record, so those must be final before the call. It answers 1
// only when a chair flag keeps the names out, and 0 in the other cases.
int CTableLogic::FillLevelNames(std::uint8_t* record, int size, const LevelNameMap* map) {
    if (AnyChairFlag2Bit1()) return 1;
    const RecordBytes r{record, size};
    if (!r.Fits(kBaseEndRecordSize)) return 0;
    for (int c = 0; c < m_nChairCount; ++c) {
        const int level = r.Get(kNewLevel + 4 * c);
        LookupMapString(map, static_cast<std::uint32_t>(level),
                        reinterpret_cast<char*>(record + kLevelNames + 16 * c), 16);
    }
    return 0;
}

void CTableLogic::FillSilverUnitWord(std::uint8_t* record, int size, int) {
    RecordBytes{record, size}.Set(kStartSilverUnit, GetSilverUnit(m_nStartArg));
}

int CTableLogic::SumOverChairs(const int* values) {
    long long sum = 0;
    for (int c = 0; c < m_nChairCount; ++c)
        sum += values[c];
    return ClampToInt(sum);
}

// Limits each loss to what can be paid and takes the unpaid part from the winners. Shares are
// reckoned from entry and positive, the amounts on entry, so earlier cuts do not shift them.
int CTableLogic::Settle(const int* silver, int* change) {
    const int n = m_nChairCount;
    long long positive = 0;
    int entry[kMaxChairs];
    for (int c = 0; c < n; ++c) {
        entry[c] = change[c];
        if (change[c] > 0) positive += change[c];
    }
    // Reduces every winner by its share of what a loser cannot pay, rounded up: the exact
    // integer ceil(s * d / P) (a floating-point quotient can land a unit off).
    auto reduceWinners = [&](long long shortfall) {
        if (positive <= 0) return;
        for (int j = 0; j < n; ++j) {
            if (entry[j] <= 0) continue;
            // Rounding up makes the winners give back no less than the unpaid part. With wins of
            // 60 and 40 and 33 unpaid, the cuts are 20 and 14, 34 in all. Rounding down could
            // leave a positive sum, which CheckBalance rejects.
            const long long cut = (shortfall * entry[j] + positive - 1) / positive;
            const long long left = static_cast<long long>(change[j]) - cut;
            change[j] = left < 0 ? 0 : static_cast<int>(left);
        }
    };
    // With this option each loser is limited by its own silver: holding 80 and losing 200, it pays
    // 80 and the winners are cut by 120. Without it the limit is the silver of the poorest chair,
    // winners included.
    if (m_dwOptions & 0x4000000) {
        for (int i = 0; i < n; ++i) {
            if (change[i] >= 0) continue;
            const long long after = static_cast<long long>(silver[i]) + change[i];
            if (after >= 0) continue;
            change[i] = -silver[i];
            reduceWinners(-after);
        }
    } else {
        int poorest = n > 0 ? silver[0] : 0;
        for (int c = 1; c < n; ++c) {
            if (silver[c] < poorest) poorest = silver[c];
        }
        for (int i = 0; i < n; ++i) {
            if (change[i] >= 0) continue;
            const long long after = static_cast<long long>(change[i]) + poorest;
            if (after >= 0) continue;
            change[i] = -poorest;
            reduceWinners(-after);
        }
    }
    return SumOverChairs(change);
}

int CTableLogic::ComputeFees(int* change, int* fees) {
    const int n = m_nChairCount;
    long long total = 0;
    // Mode 6 charges winners only, for each whole hundred won. A win of 30000 has 300 hundreds and
    // a step of ceil(30000 / 20000) = 2, so the fee is 600 times m_nFeeUnit before the cap. The
    // step reaches 5 at 100000, where the fixed rate takes over.
    if (m_nFeeMode == 6) {
        for (int c = 0; c < n; ++c) {
            const long long d = change[c];
            if (d <= 0) continue;
            const long long q = d / 100;
            long long fee;
            if (d <= 100) {
                fee = 0;
            } else if (d <= 10000) {
                fee = static_cast<long long>(m_nFeeUnit) * q;
            } else if (d <= 100000) {
                fee = (d + 19999) / 20000 * m_nFeeUnit * q;  // ceil(d * 0.00005), exactly
            } else {
                fee = 5LL * m_nFeeUnit * q;
            }
            const long long cap = static_cast<long long>(GetFeeCapFactor()) * q;
            if (fee > cap) fee = cap;
            change[c] = ClampToInt(d - fee);
            fees[c] = ClampToInt(static_cast<long long>(fees[c]) + fee);
            total += fee;
        }
    } else if (m_nFeeMode == 1) {
        long long shortfall = 0;
        for (int c = 0; c < n; ++c) {
            // Mode 1 charges every chair the same table fee out of the silver it has after the
            // hand. With a fee of 50 and 30 left, the chair pays 30 and 20 goes into the
            // shortfall.
            const long long x =
                static_cast<long long>(m_pPlayers[c] ? m_pPlayers[c]->m_nSilver : 0) + change[c];
            if (x < m_nTableFee) shortfall += m_nTableFee - x;
            long long pay = x < m_nTableFee ? x : m_nTableFee;
            if (pay < 0) pay = 0;
            change[c] = ClampToInt(change[c] - pay);
            fees[c] = ClampToInt(fees[c] + pay);
            total += pay;
        }
        // Chairs still ahead cover the shortfall in chair order, each with at most its remaining
        // gain. What they cannot cover is not charged.
        for (int c = 0; c < n && shortfall > 0; ++c) {
            if (change[c] <= 0) continue;
            const long long pay = change[c] < shortfall ? change[c] : shortfall;
            change[c] = ClampToInt(change[c] - pay);
            fees[c] = ClampToInt(fees[c] + pay);
            shortfall -= pay;
            total += pay;
        }
    }
    return ClampToInt(total);
}

// Changes and fees together must not create silver: +95 and -100 with a fee of 5 make 0 and pass.
// A negative sum passes too, since the rounding in Settle can leave one. On failure all changes
// and fees become 0.
int CTableLogic::CheckBalance(int* change, int* fees, int total) {
    long long sum = total;
    for (int c = 0; c < m_nChairCount; ++c)
        sum += change[c];
    if (sum < 1) return 1;
    for (int c = 0; c < m_nChairCount; ++c)
        change[c] = fees[c] = 0;
    return 0;
}

void CTableLogic::ApplyResults(std::uint8_t* record, int size) {
    const RecordBytes r{record, size};
    if (!r.Fits(kBaseEndRecordSize)) return;
    for (int c = 0; c < m_nChairCount; ++c) {
        TablePlayer* p = m_pPlayers[c];
        if (p == nullptr) continue;
        // Built from the score before the hand, not from the player's present score, so applying
        // the same record twice does no harm. Silver below works the same way and stops at 0.
        p->m_nScore = ClampToInt(static_cast<long long>(r.Get(kScoreBefore + 4 * c)) +
                                 r.Get(kTotalScoreChange + 4 * c));
        p->m_nLevel = r.Get(kNewLevel + 4 * c);
        if (m_bAllSilverGame && m_nSilverUnit != 0) {
            const long long silver = static_cast<long long>(r.Get(kSilverBefore + 4 * c)) +
                                     r.Get(kTotalSilverChange + 4 * c);
            p->m_nSilver = silver < 0 ? 0 : ClampToInt(silver);
        }
    }
}

// The new level falls back to the player's present one, so the record describes a hand that
// changed nothing.
void CTableLogic::ClearResultTotals(std::uint8_t* record, int size) {
    const RecordBytes r{record, size};
    for (int c = 0; c < m_nChairCount; ++c) {
        r.Set(kTotalScoreChange + 4 * c, 0);
        r.Set(kTotalSilverChange + 4 * c, 0);
        r.Set(kNewLevel + 4 * c, m_pPlayers[c] ? m_pPlayers[c]->m_nLevel : 0);
    }
}

void CTableLogic::FillPlayerResults(std::uint8_t* record, int size, std::uint8_t* results,
                                    int resultsSize) {
    const RecordBytes r{record, size};
    std::uint32_t seconds = 0, minutes = 0;
    GetHandTime(&seconds, &minutes);
    for (int c = 0; c < m_nChairCount; ++c) {
        const int at = kPlayerResultSize * c;
        // Only whole entries are written, so a short block ends the loop early.
        if (at + kPlayerResultSize > resultsSize) break;
        const RecordBytes out{results + at, kPlayerResultSize};
        const int scoreChange = r.Get(kTotalScoreChange + 4 * c);
        out.Set(0, m_pPlayers[c] ? static_cast<std::int32_t>(m_pPlayers[c]->m_dwUserId) : 0);
        out.Set(4, m_nTableId);
        out.Set(8, m_nBaseStake);
        out.Set(12, 0);
        out.Set(20, m_nScoreUnit);
        out.Set(24, m_nSilverUnit);
        out.Set(28, r.Get(kScoreBefore + 4 * c));
        out.Set(32, r.Get(kSilverBefore + 4 * c));
        out.Set(36, static_cast<std::int32_t>(minutes));
        out.Set(40, static_cast<std::int32_t>(seconds));
        out.Set(44, 1);
        out.Set(48, 0);
        // Exactly one of these three words is 1, according to the sign of the score change.
        out.Set(52, scoreChange > 0);
        out.Set(56, scoreChange < 0);
        out.Set(60, scoreChange == 0);
        out.Set(64, scoreChange);
        out.Set(68, r.Get(kTotalSilverChange + 4 * c));
        out.Set(72, r.Get(kNewLevel + 4 * c));
        std::memcpy(results + at + 76, record + kLevelNames + 16 * c, 16);
        out.Set(92, r.Get(kFee + 4 * c));
    }
}

int CTableLogic::GetHandTime(std::uint32_t* seconds, std::uint32_t* minutes) {
    const std::uint32_t limit =
        m_nMaxSeconds < 1 ? 60000u : static_cast<std::uint32_t>(m_nMaxSeconds);
    const int result = GetElapsedTime(m_dwStartTime, seconds, minutes, limit);
    // From the eleventh game on the answer is 0, although the elapsed time is still measured.
    return m_nGameCount >= 11 ? 0 : result;
}

void CTableLogic::AccumulateChanges(const int* scoreUnits, const int* silverUnits, int* scoreTotal,
                                    int* silverTotal) {
    for (int c = 0; c < m_nChairCount; ++c) {
        scoreTotal[c] = ClampToInt(static_cast<long long>(scoreTotal[c]) + scoreUnits[c]);
        if (m_bAllSilverGame && m_nSilverUnit != 0) {
            silverTotal[c] = ClampToInt(static_cast<long long>(silverTotal[c]) + silverUnits[c]);
        }
    }
}

// Grace applies only before the first counted game and only to a chair whose tick was stamped; a
// tick of 0 means it was not.
int CTableLogic::IsInGrace(int chair, int seconds) {
    if (m_dwStatus & 0x1) return 0;
    if (m_nGameCount > 0) return 0;
    if (!IsValidChair(chair) || m_dwReserved[2] == 0 || m_dwChairTick[chair] == 0) return 0;
    return GetTickCount() - m_dwChairTick[chair] < static_cast<std::uint32_t>(seconds) * 1000u;
}

// Decides whose action counts. Another chair than the current one keeps its own number until the
// turn has lasted longer than the limit; after that the current chair is answered instead. With 20
// seconds the change comes at 20001 ms.
int CTableLogic::ResolveActor(int chair, int seconds) {
    if (chair == m_nCurrentChair) return chair;
    if (GetTickCount() - m_dwTurnTime <= static_cast<std::uint32_t>(seconds) * 1000u) return chair;
    return m_nCurrentChair;
}

int CTableLogic::CompareChairs(int a, int b, int value) {
    if (a != b) {
        if (!IsValidChair(a) || !IsValidChair(b)) return 0;
        return m_nGroup[a] != m_nGroup[b];
    }
    return -value;
}

// The loss is limited first by the player's silver and then by m_nMaxLoss, if set. Unit 10 and -30
// units make -300; with 200 silver and a maximum of 150, -150 remains, and a fee of 5 percent is 7
// after truncation.
int CTableLogic::ComputeLoss(int chair, int units, int* fee) {
    long long amount = static_cast<long long>(m_nSilverUnit) * units;
    if (IsValidChair(chair) && m_pPlayers[chair] != nullptr &&
        amount < -static_cast<long long>(m_pPlayers[chair]->m_nSilver)) {
        amount = -static_cast<long long>(m_pPlayers[chair]->m_nSilver);
    }
    if (m_nMaxLoss != 0 && amount < -static_cast<long long>(m_nMaxLoss)) amount = -m_nMaxLoss;
    if (fee) *fee = ClampToInt(-(m_nFeePercent * amount) / 100);
    return ClampToInt(amount);
}

// Splits total evenly over the chairs outside the payer's group and gives the remainder to the
// first of them in turn order. With four separate chairs, payer 0 and total 10, chair 3 gets 4 and
// chairs 2 and 1 get 3 each.
int CTableLogic::ShareOf(int chair, int payer, int total) {
    if (chair == payer) return 0;
    if (!IsValidChair(payer)) return 0;
    const int n = CountChairsOutsideGroup(m_nGroup[payer]);
    if (n <= 0) return 0;
    int share = total / n;
    if (chair == NextChairOutsideGroup(payer, m_nGroup[payer])) share += total % n;
    return share;
}

// Nothing is written until every chair has state bit 0x1 and the buffer holds the 20-byte head and
// all entries.
int CTableLogic::FillPlayerSummaries(std::uint8_t* out, int size, const LevelNameMap* map) {
    for (int c = 0; c < m_nChairCount; ++c) {
        if (!(m_dwChairState[c] & 0x1)) return 0;
    }
    const RecordBytes r{out, size};
    if (!r.Fits(20 + kPlayerSummarySize * m_nChairCount)) return 0;
    r.Set(0, m_nChairCount);
    for (int c = 0; c < m_nChairCount; ++c) {
        const int at = 20 + kPlayerSummarySize * c;
        const TablePlayer* p = m_pPlayers[c];
        r.Set(at, p ? static_cast<std::int32_t>(p->m_dwUserId) : 0);
        r.Set(at + 4, c);
        r.Set(at + 8, p ? p->m_nScore : 0);
        r.Set(at + 12, p ? p->m_nSilver : 0);
        r.Set(at + 16, p ? p->m_nLevel : 0);
        LookupMapString(map, static_cast<std::uint32_t>(p ? p->m_nLevel : 0),
                        reinterpret_cast<char*>(out + at + 20), 32);
    }
    return 1;
}

int CTableLogic::PassesExtraStart() {
    if (m_dwOptions & 0x1000000) return 1;
    return AnyHasBits(m_dwChairFlags, m_nChairCount, 0x100000);
}

int CTableLogic::IsNotAllSilver() {
    return !AllHaveBits(m_dwChairFlags, m_nChairCount, 0x4);
}

int CTableLogic::IsBigWin(std::uint8_t* record, int size) {
    if (!(m_dwOptions & 0x2000000) || m_nBigWin == 0) return 0;
    const RecordBytes r{record, size};
    for (int c = 0; c < m_nChairCount; ++c) {
        if (r.Get(kTotalSilverChange + 4 * c) >= m_nBigWin) return 1;
    }
    return 0;
}

// The names come after the choice between clearing and applying, because clearing replaces the
// levels they are looked up by. With bNoApply the players stay unchanged.
int CTableLogic::CompleteHand(std::uint8_t* record, int size, int value, int bNoApply,
                              const LevelNameMap* map) {
    if (!FillEndRecord(record, size, value)) return 0;
    if (bNoApply) {
        ClearResultTotals(record, size);
    } else {
        ApplyResults(record, size);
    }
    FillLevelNames(record, size, map);
    FillSilverUnitWord(record, size, value);
    return 1;
}

int CTableLogic::FillResults(std::uint8_t* record, int size, int, int value, std::uint8_t* block,
                             int blockSize) {
    const RecordBytes h{block, blockSize};
    if (!h.Fits(kResultsOffset + kPlayerResultSize * m_nChairCount)) return 0;
    h.Set(0, m_nChairCount);
    h.Set(4, m_nTableId);
    h.Set(8, value);
    h.Set(16, (IsNotAllSilver() ? 0x1 : 0) | (IsBigWin(record, size) ? 0x2 : 0));
    h.Set(24, static_cast<std::int32_t>(m_dwCreateTime));
    std::uint8_t* results = block + kResultsOffset;
    // FillPlayerResults leaves the word at 16 alone, so the value put there survives the call
    // below.
    for (int c = 0; c < m_nChairCount; ++c) {
        const RecordBytes out{results + kPlayerResultSize * c, kPlayerResultSize};
        out.Set(4, m_nTableId);
        out.Set(16, value);
    }
    FillPlayerResults(record, size, results, blockSize - kResultsOffset);
    return 1;
}

void CTableLogic::AddPlayedMinutes(const std::uint8_t* block, int blockSize) {
    for (int c = 0; c < m_nChairCount; ++c) {
        // Offset 36 is where FillPlayerResults put the minutes.
        const int at = kResultsOffset + kPlayerResultSize * c + 36;
        if (at + 4 > blockSize || m_pPlayers[c] == nullptr) continue;
        m_pPlayers[c]->m_nMinutes += GetInt32(block + at);
    }
}

// Finishes a stored record with the figures of a results block. It answers 0 only when nothing is
// pending; a block that does not match still gives 1, with the record untouched. The pending
// record is not cleared here.
int CTableLogic::CompletePendingHand(const std::uint8_t* block, int blockSize,
                                     const LevelNameMap* map) {
    if (m_Pending.empty()) return 0;
    std::uint8_t* record = m_Pending.data();
    const int size = static_cast<int>(m_Pending.size());
    const RecordBytes r{record, size};
    // The size test stands first so that the chair count is read only from a block that has it.
    if (blockSize < 4 || GetInt32(block) != m_nChairCount ||
        blockSize < kResultsOffset + kPlayerResultSize * m_nChairCount ||
        !r.Fits(kBaseEndRecordSize)) {
        return 1;
    }
    for (int c = 0; c < m_nChairCount; ++c) {
        const std::uint8_t* e = block + kResultsOffset + kPlayerResultSize * c;
        // These offsets must match those FillPlayerResults writes: a change to one layout has to
        // be made in both places.
        r.Set(kScoreBefore + 4 * c, GetInt32(e + 28));
        r.Set(kSilverBefore + 4 * c, GetInt32(e + 32));
        r.Set(kTotalScoreChange + 4 * c, GetInt32(e + 64));
        r.Set(kTotalSilverChange + 4 * c, GetInt32(e + 68));
        r.Set(kNewLevel + 4 * c, GetInt32(e + 72));
        r.Set(kFee + 4 * c, GetInt32(e + 92));
    }
    ApplyResults(record, size);
    r.Set(kResultFlags,
          r.Get(kResultFlags) | GetEndFlags1(record, size) | GetEndFlags2(record, size));
    FillSilverUnitWord(record, size, m_nPendingArg);
    int before[kMaxChairs], change[kMaxChairs], levels[kMaxChairs] = {};
    ReadChairs(r, kScoreBefore, before);
    ReadChairs(r, kTotalScoreChange, change);
    ComputeNewLevels(before, change, levels);
    WriteChairs(r, kNewLevel, levels);
    FillLevelNames(record, size, map);
    return 1;
}

int CTableLogic::GetUserValue(std::uint32_t userId) {
    const auto it = m_Users.find(userId);
    return it == m_Users.end() ? 0 : it->second->m_nSeed2;
}

int CTableLogic::IsWithinSeconds(int seconds) {
    return GetTickCount() - m_dwStartTime < static_cast<std::uint32_t>(seconds) * 1000u;
}

}  // namespace rules
