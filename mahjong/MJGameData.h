// The game-record store: the client's copy of the table state the server sends (the table
// snapshot of the enter-game and resynchronisation replies, each hand's start data and end
// record), read through named readers. CMJGameData declares the readers over three record
// getters that answer null; CGameDataEx, the store the application owns, holds the records.
//
// Every record is checked by the rules library's decoder before it is kept (rules/GameRecords.h):
// a short record, or one with a chair, count, tile id or wall index out of range, is refused
// with a log line and the store stays as it was. So every reader answers from a checked record,
// and the readers that take a chair answer nothing for a chair outside the table.
#pragma once

#include <cstdint>

#include "framework/GameChairMapper.h"
#include "platform/ui/mfc.h"
#include "rules/GameRecords.h"

class CMJGameData : public CGameChairMapper {
public:
    CMJGameData();
    ~CMJGameData() override;

    // ---- Records ----
    // GN_GAME_START: the start data (956 bytes) into the game record; FALSE when refused.
    virtual BOOL SetStartRecord(const void* body, int length);
    // GN_GAME_RESULT: the end record and its chair results; FALSE when refused.
    virtual BOOL SetEndRecord(const void* body, int length);
    virtual const std::uint8_t* GetGameRecord();
    // The game record from byte 196 on (its meld block).
    virtual const std::uint8_t* GetGameRecordTail();
    virtual const std::uint8_t* GetEndRecord();

    // ---- Readers (game record words unless the end record is named) ----
    virtual int IsChiAllowed();
    virtual int HasFaceUpTile();
    virtual int IsStatusBit100();
    virtual int IsHandRunning();
    virtual int GetQuickClaim();
    virtual int GetGangDisplayFlag();
    virtual int IsSilverGame();
    virtual int GetJokerSortFlag();
    virtual int GetSubstituteFlag();
    virtual int IsForceQuitDisabled();
    virtual int IsDraw();
    virtual int IsSelfDrawnWin();
    virtual int IsDiscardWin();
    virtual int IsRobGangWin();
    virtual int GetWinChair();
    virtual int GetStatus();
    virtual void SetStatus(int value);
    virtual int GetBankerChair();
    virtual int GetBankerRun();
    virtual int GetTurnChair();
    virtual int GetNextHead();
    virtual int GetHeadStart();
    virtual int GetTailTaken();
    virtual void GetDice(int* out);  // 4 entries
    virtual int GetPointsRate();
    virtual int GetSilverRate();
    virtual int GetHandNumber();
    virtual int GetFaceUpTile();
    virtual int GetFaceUpIndex();
    virtual int GetJokerId();
    virtual int GetJokerId2();
    virtual int GetStartHuCode();
    virtual int GetOwnHandIds(int* out);             // 32 entries; the count before -1
    virtual int GetEndHandIds(int chair, int* out);  // 32 entries; the count before -1
    virtual int GetHandCount(int chair);
    virtual int GetCardParam2();
    virtual int GetTurnSeconds();
    virtual int GetClaimSeconds();
    virtual int GetAutoMoveDelay();

    // ---- Texts ----
    virtual CString GetFanUnit();
    virtual CString GetGangUnit();
    virtual CString GetEntryText();  // the table-entry line of the chat: empty
    virtual CString GetBankerText();
    virtual CString GetResultText();

    // ---- Layout numbers ----
    virtual int GetSeatStripLength();
    virtual int GetBarHeight();
    virtual int GetTableViewWidth();
    virtual int GetScreenSixth();
    virtual int GetOperateViewHeight();
    virtual int GetPlayerViewHeight();
    virtual int GetAdvertViewHeight();

    // ---- Non-virtual ----
    int GetViewMode() const { return m_nViewMode; }
    void SetViewMode(int mode) { m_nViewMode = mode; }
    // A random table counts its hands apart from the last table's (from 1, as a new table
    // does): from the random table until a start is taken, the new table's first start is due
    // and is taken whatever its hand number, once. The stored hand number stays the last
    // table's meanwhile, so that a hand held when the random table came still takes its own
    // result.
    void SetNewTableStartDue(bool due) { m_bNewTableStartDue = due; }
    bool IsNewTableStartDue() const { return m_bNewTableStartDue; }
    // The decoded game record (the stored bytes always decode); FALSE without a record.
    BOOL GetDecodedRecord(rules::GameRecord* out);
    // Whether the bytes are a game record this store takes (enter-game and resync replies);
    // logs why not. The decoded record goes to out when given.
    static BOOL CheckGameRecord(const void* data, int size, rules::GameRecord* out = nullptr);
    // The end record's chair results (4 x 184 bytes), null without records.
    virtual const std::uint8_t* GetChairResults();

    // Whether the stored hand seats a chair (a chair of the table with tiles in the record)
    // that the client holds empty: no player record, as after a stand-up that came between
    // hands while the server still seats the user.
    bool IsChairHeldEmpty(int chair);
    // The wind of a chair's seat in the stored hand as the table's wind discs show it (0 east,
    // the banker's seat, to 3 north), -1 while the banker's or the chair's seat is not known.
    int GetSeatWind(int chair);
    // The name by which a hand names a chair (banker and result lines, the result dialog, the
    // hand's chat lines): its player's name, or, for a chair held empty (IsChairHeldEmpty), its
    // seat's wind ("东风" to "北风"), the one thing about it the client knows; empty when
    // neither is known.
    CString GetHandChairName(int chair);

protected:
    // The int32 at a byte offset of the game record or the end record (0 without a record).
    int RecordWord(int offset);
    int EndWord(int offset);
    int m_nViewMode = 1;
    bool m_bNewTableStartDue = false;
};

class CGameDataEx : public CMJGameData {
public:
    CGameDataEx();
    ~CGameDataEx() override;

    BOOL SetStartRecord(const void* body, int length) override;
    BOOL SetEndRecord(const void* body, int length) override;
    const std::uint8_t* GetGameRecord() override;
    const std::uint8_t* GetGameRecordTail() override;
    const std::uint8_t* GetEndRecord() override;
    CString GetFanUnit() override;
    CString GetResultText() override;
    const std::uint8_t* GetChairResults() override;

    // The enter-game and resync replies: a game record (CheckGameRecord) of this game's tiles
    // (CheckTiles).
    static BOOL CheckThisGameRecord(const void* data, int size);
    // Whether a record's own hand and jokers are this game's: every hand id -1 or a tile
    // 0..135, the seated player's first handCount[own chair] ids tiles, no tile twice, and no
    // joker (this game has none). Logs what is wrong.
    static BOOL CheckTiles(const rules::StartHeader& header, const std::int32_t* handCount,
                           const std::int32_t* handIds, const char* what);

    // The application's reply buffer: the game record.
    std::uint8_t* ReplyBuffer() { return m_gameRecord; }
    static constexpr int kReplyBufferSize = static_cast<int>(rules::kGameRecordSize);

private:
    std::uint8_t m_gameRecord[rules::kGameRecordSize] = {};
    std::uint8_t m_endRecord[rules::kGameEndRecordSize] = {};
    std::uint8_t m_chairResults[rules::kRecordChairs * rules::kChairResultSize] = {};
};
