// This game's dialogs: the settings (three table options), the player details (one player's
// record from the hall) and the result of a hand.
#pragma once

#include <cstdint>

#include "framework/wire/WireRecords.h"
#include "platform/ui/mfc.h"
#include "rules/GameRecords.h"

constexpr UINT IDD_GAME_SET = 145;
constexpr UINT IDD_PLAYER_INFO = 146;
constexpr UINT IDD_GAME_RESULT = 274;

class CGameSetDlg : public CDialog {
public:
    explicit CGameSetDlg(CWnd* parent = nullptr);
    ~CGameSetDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // In the application's order: Silence, RejectKanPaiAsk, QuickCatch.
    int m_nSilence = 0;
    int m_nRejectKanpai = 0;
    int m_nQuickCatch = 0;
};

class CPlayerInfoDlg : public CDialog {
public:
    explicit CPlayerInfoDlg(CWnd* parent = nullptr);
    ~CPlayerInfoDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    void PostNcDestroy() override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    // Fills the dialog from a copy of the record.
    void ShowPlayer(const PlayerRecord* record);

    const PlayerRecord& Record() const { return m_record; }

protected:
    PlayerRecord m_record{};
};

class CGameResultDlg : public CDialog {
public:
    // endRecord: 1652 bytes; chairResults: 4 x 184 bytes.
    CGameResultDlg(const std::uint8_t* endRecord, const std::uint8_t* chairResults, CWnd* parent);
    ~CGameResultDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    void PostNcDestroy() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // Closes the dialog as its OK button does (the table returns to waiting).
    void Confirm();

protected:
    std::uint8_t m_endRecord[rules::kGameEndRecordSize] = {};
    std::uint8_t m_chairResults[rules::kRecordChairs * rules::kChairResultSize] = {};
    CWnd* m_pParent = nullptr;
};
