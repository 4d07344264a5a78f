/*
 * Keeps the table's game record and end record as raw bytes and answers questions about them by
 * reading words at fixed offsets. CMJGameData holds the readers and has no records of its own; its
 * getters answer null, and the readers then work from 0. CGameDataEx overrides the getters with
 * its own buffers, so the inherited readers serve its bytes. Incoming start data and results are
 * decoded and checked first and copied afterwards, so a refused one changes nothing. A result also
 * needs a game record whose status word says that a hand runs.
 */
#include "mahjong/MJGameData.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "framework/GameApp.h"
#include "mahjong/wire/MahjongWire.h"
#include "net/FileLog.h"
#include "rules/TileCodes.h"

namespace {

// Byte offsets in the game record (rules/GameRecords.h gives the layout).
constexpr int kHandNumberOffset = 32;
constexpr int kStatusOffset = 56;
constexpr int kMeldBlockOffset = 196;
// The blocks from here on adjoin: four counts of 4 bytes end at 4868, where the 32 hand ids begin,
// and those end at 4996, where the tail tiles begin. In the same way the 576 flower bytes from
// 4228 end at the flower counts at 4804.
constexpr int kHandCountOffset = 4852;
constexpr int kHandIdsOffset = 4868;
constexpr int kTailTilesOffset = 4996;
constexpr int kFlowersOffset = 4228;
constexpr int kFlowerCountOffset = 4804;
// Byte offsets in the end record.
constexpr int kEndWonOffset = 660;
// One hand is 32 ids of 4 bytes, so the hand of chair 2 begins at 848 + 256 = 1104.
constexpr int kEndHandIdsOffset = 848;

// Bits of the end record's first word.
constexpr int kEndDrawn = 0x2;
constexpr int kEndDiscardWin = 0x1000000;
constexpr int kEndSelfDrawnWin = 0x2000000;
constexpr int kEndRobGangWin = 0x4000000;

// Copies 32 words from a record into out; answers the count before the first -1.
int CopyIds(const std::uint8_t* record, int offset, int* out) {
    // Negative while no -1 has been met. The copy goes on after the first -1, so out gets its 32
    // entries whatever the count: ids 5, 9, -1, 12 give the count 2 with 12 still in out[3]. A
    // null record fills out with -1 and gives 0; a record without a -1 gives the full 32.
    int count = -1;
    for (int i = 0; i < rules::kHandSlots; ++i) {
        out[i] = record ? rules::GetInt32(record + offset + 4 * i) : -1;
        if (out[i] == -1 && count < 0) count = i;
    }
    return count < 0 ? rules::kHandSlots : count;
}

CGameApp* App() {
    return CGameApp::Get();
}

}  // namespace

// ---- CMJGameData ----

CMJGameData::CMJGameData() = default;
CMJGameData::~CMJGameData() = default;

// The base store refuses both kinds of record, in keeping with its getters, which have no buffer
// to offer.
BOOL CMJGameData::SetStartRecord(const void* /*body*/, int /*length*/) {
    return FALSE;
}
BOOL CMJGameData::SetEndRecord(const void* /*body*/, int /*length*/) {
    return FALSE;
}
const std::uint8_t* CMJGameData::GetGameRecord() {
    return nullptr;
}
const std::uint8_t* CMJGameData::GetGameRecordTail() {
    return nullptr;
}
const std::uint8_t* CMJGameData::GetEndRecord() {
    return nullptr;
}
const std::uint8_t* CMJGameData::GetChairResults() {
    return nullptr;
}

// Goes through the virtual getter, which is how the readers of this class reach the buffer of
// CGameDataEx. The offset is not checked, so a caller must pass one that lies inside the record.
// The 0 given without a record looks the same as a stored 0.
int CMJGameData::RecordWord(int offset) {
    const std::uint8_t* record = GetGameRecord();
    return record ? rules::GetInt32(record + offset) : 0;
}

int CMJGameData::EndWord(int offset) {
    const std::uint8_t* record = GetEndRecord();
    return record ? rules::GetInt32(record + offset) : 0;
}

// Decodes the stored bytes anew on each call, so the result is a copy that does not follow later
// changes of the store.
BOOL CMJGameData::GetDecodedRecord(rules::GameRecord* out) {
    const std::uint8_t* record = GetGameRecord();
    return record && out && rules::DecodeGameRecord(record, rules::kGameRecordSize, *out, nullptr);
}

BOOL CMJGameData::CheckGameRecord(const void* data, int size, rules::GameRecord* out) {
    std::string error;
    // The decoder needs a target even when the caller wants just the verdict; that temporary
    // record goes on the heap and is freed on return.
    auto own = out ? nullptr : std::make_unique<rules::GameRecord>();
    rules::GameRecord* record = out ? out : own.get();
    // The sign is tested before the cast, because a negative size would turn into a huge unsigned
    // one.
    if (!data || size < 0 ||
        !rules::DecodeGameRecord(static_cast<const std::uint8_t*>(data),
                                 static_cast<std::size_t>(size), *record, &error)) {
        FileLogPrintf("game record refused: %s", data ? error.c_str() : "no data");
        return FALSE;
    }
    return TRUE;
}

// Hands out the stored word as it is, not reduced to 0 or 1, so callers should test it against
// zero.
int CMJGameData::IsChiAllowed() {
    return RecordWord(112);
}
int CMJGameData::HasFaceUpTile() {
    // The comparison is with -1 and not with 0, because 0 is a valid tile id.
    return RecordWord(144) != -1 ? 1 : 0;
}
int CMJGameData::IsStatusBit100() {
    return (RecordWord(kStatusOffset) & 0x100) ? 1 : 0;
}
int CMJGameData::IsHandRunning() {
    return (RecordWord(kStatusOffset) & 0x1) ? 1 : 0;
}
int CMJGameData::GetQuickClaim() {
    return RecordWord(108);
}
int CMJGameData::GetGangDisplayFlag() {
    return RecordWord(116);
}
int CMJGameData::IsSilverGame() {
    return RecordWord(84);
}
int CMJGameData::GetJokerSortFlag() {
    return RecordWord(120);
}
int CMJGameData::GetSubstituteFlag() {
    return RecordWord(124);
}
int CMJGameData::IsForceQuitDisabled() {
    return RecordWord(88);
}
// This and the win readers below answer from the last accepted end record. A new start does not
// clear that record, so the answers stand until the next result is taken.
int CMJGameData::IsDraw() {
    return (EndWord(0) & kEndDrawn) ? 1 : 0;
}
int CMJGameData::IsSelfDrawnWin() {
    return (EndWord(0) & kEndSelfDrawnWin) ? 1 : 0;
}
int CMJGameData::IsDiscardWin() {
    return (EndWord(0) & kEndDiscardWin) ? 1 : 0;
}
int CMJGameData::IsRobGangWin() {
    return (EndWord(0) & kEndRobGangWin) ? 1 : 0;
}
int CMJGameData::GetWinChair() {
    return EndWord(680);
}
int CMJGameData::GetStatus() {
    return RecordWord(kStatusOffset);
}

// Replaces the whole word, so a caller that wants to change one bit must begin from GetStatus.
// Clearing 0x1 makes IsHandRunning answer 0, and SetEndRecord then refuses a result.
void CMJGameData::SetStatus(int value) {
    // The store's own record (the reply buffer) is written; a store without one has none.
    auto* record = const_cast<std::uint8_t*>(GetGameRecord());
    if (record) rules::PutInt32(record + kStatusOffset, value);
}

int CMJGameData::GetBankerChair() {
    return RecordWord(44);
}
int CMJGameData::GetBankerRun() {
    return RecordWord(48);
}
int CMJGameData::GetTurnChair() {
    return RecordWord(52);
}
int CMJGameData::GetNextHead() {
    return RecordWord(152);
}
int CMJGameData::GetHeadStart() {
    return RecordWord(128);
}
int CMJGameData::GetTailTaken() {
    return RecordWord(148);
}

void CMJGameData::GetDice(int* out) {
    // Reads the four words at 92, 96, 100 and 104; out must have room for four entries.
    for (int i = 0; i < 4; ++i)
        out[i] = RecordWord(92 + 4 * i);
}

int CMJGameData::GetPointsRate() {
    return RecordWord(40);
}
int CMJGameData::GetSilverRate() {
    return RecordWord(36);
}
int CMJGameData::GetHandNumber() {
    return RecordWord(kHandNumberOffset);
}
int CMJGameData::GetFaceUpTile() {
    return RecordWord(144);
}
int CMJGameData::GetFaceUpIndex() {
    return RecordWord(132);
}
int CMJGameData::GetJokerId() {
    return RecordWord(136);
}
int CMJGameData::GetJokerId2() {
    return RecordWord(140);
}
int CMJGameData::GetStartHuCode() {
    return RecordWord(60);
}

int CMJGameData::GetOwnHandIds(int* out) {
    // The count comes from the first -1 among the ids, not from the count word that GetHandCount
    // reads.
    return CopyIds(GetGameRecord(), kHandIdsOffset, out);
}

int CMJGameData::GetEndHandIds(int chair, int* out) {
    // A chair outside the record's four gives an empty hand.
    if (chair < 0 || chair >= rules::kRecordChairs) {
        FileLogPrintf("end-record hand of chair %d asked for", chair);
        // Fills out with -1, so the caller finds no leftover values in it.
        CopyIds(nullptr, 0, out);
        return 0;
    }
    return CopyIds(GetEndRecord(), kEndHandIdsOffset + 128 * chair, out);
}

int CMJGameData::GetHandCount(int chair) {
    if (chair < 0 || chair >= rules::kRecordChairs) {
        FileLogPrintf("hand count of chair %d asked for", chair);
        return 0;
    }
    return RecordWord(kHandCountOffset + 4 * chair);
}

int CMJGameData::GetCardParam2() {
    return RecordWord(76);
}
int CMJGameData::GetTurnSeconds() {
    return RecordWord(72);
}
int CMJGameData::GetClaimSeconds() {
    return RecordWord(156);
}
int CMJGameData::GetAutoMoveDelay() {
    return RecordWord(160);
}

// ---- Chairs of the hand ----

bool CMJGameData::IsChairHeldEmpty(int chair) {
    CGameApp* app = App();
    // The range tests come before GetHandCount, which would write a log line for a chair outside
    // the record. GetChairCount shuts out record chairs that a smaller table does not have. A user
    // id of 0 means that the client knows no player there.
    return app && chair >= 0 && chair < rules::kRecordChairs && chair < GetChairCount() &&
           GetHandCount(chair) > 0 && app->GetChairUserId(chair) == 0;
}

int CMJGameData::GetSeatWind(int chair) {
    // The seats as the table places its wind discs: disc i (east first) at the position
    // (banker's + 4 - i) % 4.
    if (OwnChair() < 0) return -1;
    const int banker = PositionFromChair(GetBankerChair());
    const int seat = PositionFromChair(chair);
    if (banker < 0 || seat < 0) return -1;
    // The 4 keeps the dividend from going negative: with the banker at position 0 and the seat at
    // 3, (0 + 4 - 3) % 4 gives 1. The banker's own seat gives 0, east.
    return (banker + 4 - seat) % 4;
}

CString CMJGameData::GetHandChairName(int chair) {
    CGameApp* app = App();
    if (!app) return CString();
    // A chair outside the table or without tiles does not count as held empty either, so it too is
    // named by the application.
    if (!IsChairHeldEmpty(chair)) return app->GetChairName(chair);
    const int wind = GetSeatWind(chair);
    // The winds' names are those of the wind tiles, east to north.
    return wind < 0 ? CString() : CString(rules::GetTileName(rules::MakeShape(3, 1 + wind)));
}

// ---- Texts ----

CString CMJGameData::GetFanUnit() {
    // Empty here; CGameDataEx supplies the unit, and GetBankerText picks it up through the virtual
    // call.
    return "";
}
CString CMJGameData::GetGangUnit() {
    return "杠";
}
CString CMJGameData::GetEntryText() {
    return "";
}

CString CMJGameData::GetBankerText() {
    // The name is kept in a local because Format is given a bare character pointer. The temporary
    // from GetFanUnit needs none: it lives until the Format call has ended.
    const CString banker = GetHandChairName(GetBankerChair());
    CString text;
    if (IsSilverGame()) {
        text.Format("【第%d局】庄：<c=255>%s <>\r\n         %s：<c=255>%d<> 两\r\n",
                    GetHandNumber(), banker.GetString(), GetFanUnit().GetString(), GetSilverRate());
    } else {
        text.Format("【第%d局】庄：<c=255>%s <>\r\n         %s：<c=255>%d<> 分\r\n",
                    GetHandNumber(), banker.GetString(), GetFanUnit().GetString(), GetPointsRate());
    }
    return text;
}

CString CMJGameData::GetResultText() {
    return "";
}

// ---- Layout numbers ----

int CMJGameData::GetSeatStripLength() {
    return 250;
}
int CMJGameData::GetBarHeight() {
    return 24;
}

namespace {

// Without an application the screen counts as a large one.
bool SmallScreen() {
    CGameApp* app = App();
    return app && app->IsSmallScreen();
}

}  // namespace

int CMJGameData::GetTableViewWidth() {
    // Multiplies before dividing, since 14 / 18 in integers would be 0. A screen 1024 wide gives
    // 14336 / 18 = 796, or 786 with the small-screen reduction.
    const int width = 14 * GetSystemMetrics(SM_CXSCREEN) / 18;
    return SmallScreen() ? width - 10 : width;
}
int CMJGameData::GetScreenSixth() {
    return GetSystemMetrics(SM_CYSCREEN) / 6;
}
int CMJGameData::GetOperateViewHeight() {
    return SmallScreen() && GetLayoutMode() == 2 ? 72 : 36;
}
int CMJGameData::GetPlayerViewHeight() {
    // Grows by a fixed height per chair: four chairs give 120 on a small screen and 200 otherwise.
    return SmallScreen() ? 16 * GetChairCount() + 56 : 32 * GetChairCount() + 72;
}
int CMJGameData::GetAdvertViewHeight() {
    return SmallScreen() ? 16 * GetChairCount() + 68 : 24 * GetChairCount() + 68;
}

// ---- CGameDataEx ----

CGameDataEx::CGameDataEx() = default;
CGameDataEx::~CGameDataEx() = default;

BOOL CGameDataEx::SetStartRecord(const void* body, int length) {
    rules::StartData start{};
    std::string error;
    if (!body || length < 0 ||
        !rules::DecodeStartData(static_cast<const std::uint8_t*>(body),
                                static_cast<std::size_t>(length), start, &error)) {
        FileLogPrintf("start data refused: %s", body ? error.c_str() : "no data");
        return FALSE;
    }
    // The decoder knows the layout; this adds the rules of this game. Both must pass before the
    // first copy, or a refused start would leave a half-written record.
    if (!CheckTiles(start.header, start.handCount, start.handIds, "start data")) return FALSE;
    const auto* in = static_cast<const std::uint8_t*>(body);
    // The start data packs its blocks one after another, while the game record keeps them apart:
    // the hand counts at 196 go to 4852, the ids at 212 to 4868, the flowers at 340 to 4228. Parts
    // of the game record outside these ranges, such as the meld block, keep what they held.
    std::memcpy(m_gameRecord, in, rules::kStartHeaderSize);
    std::memcpy(m_gameRecord + kHandCountOffset, in + 196, 16);
    std::memcpy(m_gameRecord + kHandIdsOffset, in + 212, 128);
    std::memcpy(m_gameRecord + kFlowersOffset, in + 340, 576);
    std::memcpy(m_gameRecord + kFlowerCountOffset, in + 916, 16);
    std::memcpy(m_gameRecord + kTailTilesOffset, in + 932, 8);
    return TRUE;
}

// Touches no stored record, so a reply can be tested before it is kept. CheckTiles reads the
// decoded fields and therefore has to come second.
BOOL CGameDataEx::CheckThisGameRecord(const void* data, int size) {
    auto record = std::make_unique<rules::GameRecord>();
    return CheckGameRecord(data, size, record.get()) &&
           CheckTiles(record->header, record->handCount, record->handIds, "game record");
}

BOOL CGameDataEx::CheckTiles(const rules::StartHeader& header, const std::int32_t* handCount,
                             const std::int32_t* handIds, const char* what) {
    const auto refuse = [what](const char* why, int value) {
        FileLogPrintf("%s refused: %s %d", what, why, value);
        return FALSE;
    };
    if (header.jokerId != -1 || header.jokerId2 != -1)
        return refuse("a joker in a game without jokers:",
                      header.jokerId != -1 ? header.jokerId : header.jokerId2);
    if (!mjwire::IsTileOrNone(header.faceUpTile)) return refuse("face-up tile", header.faceUpTile);
    CGameApp* app = App();
    const int chair = app ? app->GetChair() : -1;
    // The own chair indexes handCount, so it must be known and in range first. For a looker or an
    // unseated user the count is 0: -1 is then accepted in any slot, but ids that are present are
    // still checked.
    const bool seated = app && !app->IsLooker() && chair >= 0 && chair < rules::kRecordChairs;
    const int count = seated ? std::clamp(handCount[chair], 0, rules::kHandSlots) : 0;
    // While a hand runs a seated player holds 13 or 14 tiles less three for each meld: never
    // none and never a multiple of three (the table would show tiles the record does not give).
    if (seated && (header.status & 0x1) &&
        (handCount[chair] < 1 || handCount[chair] > 14 || handCount[chair] % 3 == 0))
        return refuse("own hand count", handCount[chair]);
    bool held[mjwire::kTileCount] = {};
    for (int i = 0; i < rules::kHandSlots; ++i) {
        const int id = handIds[i];
        // An empty slot is allowed from the count on: with 13 tiles, a -1 at index 5 is refused,
        // but one at index 13 passes. A tile beyond the count is still tested for range and
        // duplicates.
        if (id == -1 && i >= count) continue;
        // Has to precede the lookup below, which uses the id as an array index.
        if (!mjwire::IsTile(id)) return refuse("own hand tile", id);
        if (held[id]) return refuse("own hand holds twice the tile", id);
        held[id] = true;
    }
    return TRUE;
}

BOOL CGameDataEx::SetEndRecord(const void* body, int length) {
    rules::GameEndRecord end{};
    rules::ChairResult results[rules::kRecordChairs];
    std::string error;
    if (!body || length < 0 ||
        !rules::DecodeGameEnd(static_cast<const std::uint8_t*>(body),
                              static_cast<std::size_t>(length), end, results, &error)) {
        FileLogPrintf("game result refused: %s", body ? error.c_str() : "no data");
        return FALSE;
    }
    // Reads the status word of the game record, so a start or a snapshot with bit 0x1 must have
    // been stored before. Taking the result does not clear that bit.
    if (!IsHandRunning()) {
        FileLogPrintf("game result of hand %d refused: no hand runs", end.handNumber);
        return FALSE;
    }
    // The decoder has checked that the chair results the record counts (at most four) follow.
    const auto* in = static_cast<const std::uint8_t*>(body);
    std::memcpy(m_endRecord, in, rules::kGameEndRecordSize);
    // Clears the four slots first, because a result may bring fewer: three chair results fill 552
    // of the 736 bytes, and the fourth slot would otherwise still show an earlier hand.
    std::memset(m_chairResults, 0, sizeof m_chairResults);
    std::memcpy(m_chairResults, in + rules::kGameEndRecordSize,
                rules::kChairResultSize * static_cast<std::size_t>(end.chairResultCount));
    return TRUE;
}

// The buffer is a member, so the pointer is not null even before the first record, and the readers
// then see zeros. Its address stays the same while new records overwrite the contents.
const std::uint8_t* CGameDataEx::GetGameRecord() {
    return m_gameRecord;
}
const std::uint8_t* CGameDataEx::GetGameRecordTail() {
    return m_gameRecord + kMeldBlockOffset;
}
const std::uint8_t* CGameDataEx::GetEndRecord() {
    return m_endRecord;
}
const std::uint8_t* CGameDataEx::GetChairResults() {
    return m_chairResults;
}

CString CGameDataEx::GetFanUnit() {
    return "番";
}

CString CGameDataEx::GetResultText() {
    CString text;
    if (IsDraw()) {
        text.Format("【第%d局】流局。<>\r\n", GetHandNumber());
        return text;
    }
    CString names;
    for (int chair = 0; chair < rules::kRecordChairs; ++chair) {
        // Several chairs can have won one hand, and each adds its name and a comma. Without the
        // application the names would be empty and leave bare commas, hence the test.
        if (EndWord(kEndWonOffset + 4 * chair) > 0 && App()) names += GetHandChairName(chair) + ",";
    }
    // Drops the last comma, so "A,B," becomes "A,B"; the emptiness test keeps Left from being
    // asked for -1 characters.
    if (!names.IsEmpty()) names = names.Left(names.GetLength() - 1);
    text.Format("【第%d局】胡：<c=255>%s <>\r\n", GetHandNumber(), names.GetString());
    return text;
}
