// The seat panel: what the table shows of the player at each screen position (user id, chair,
// name, started and banker flags, the folder of the player's voices), refreshed from the
// application's player table and drawn as each position's name strip (through the table scene
// in this game).
#pragma once

#include <cstdint>

#include "framework/GameChairMapper.h"
#include "platform/ui/mfc.h"

class CMJGameData;

// One screen position's seat.
struct SeatRecord {
    std::int32_t textX;  // where the GDI table draws the name and the banker mark
    std::int32_t textY;
    std::int32_t bankerX;
    std::int32_t bankerY;
    std::int32_t userId;  // 0 for an empty chair
    std::int32_t chair;
    std::int32_t voiceGroup;  // 0 or 1: the voice-folder group
    std::int32_t started;     // pressed start for the coming hand
    std::int32_t banker;
    char voiceFolder[260];  // ends with a backslash
    char name[32];
    char displayText[96];
};

class CMJSeatPanel : public CGameChairMapper {
public:
    CMJSeatPanel();
    ~CMJSeatPanel() override;

    // ---- In table order ----
    virtual CMJGameData* GetGameData();
    virtual void CreateFonts();
    virtual void DrawSeats(CDC* dc);
    virtual void LoadBankerBitmap();
    virtual void RefreshSeats();
    virtual void PickVoiceFolder();
    virtual void GetSeatRect(int position, RECT* out);
    virtual void DrawSeat(CDC* dc, int position);
    virtual void SetAllStarted(int value);
    virtual void SetAllBanker(int value);
    virtual void SetBanker(int chair, int value);
    virtual void RedrawSeat(int position);
    virtual void OnGameStart();
    virtual void OnPlayerStarted(int chair);
    virtual void Reset();

    // The seat of a position 0..3, or null.
    SeatRecord* Seat(int position) {
        return position >= 0 && position < 4 ? &m_seats[position] : nullptr;
    }
    int GetViewMode() const { return m_nViewMode; }
    void SetViewMode(int mode) { m_nViewMode = mode; }

protected:
    SeatRecord m_seats[4] = {};
    HBITMAP m_hBanker = nullptr;
    CFont m_fonts[4];
    int m_nViewMode = 1;
};

class CSeatPanelEx : public CMJSeatPanel {
public:
    CSeatPanelEx();
    ~CSeatPanelEx() override;

    void DrawSeat(CDC* dc, int position) override;
};
