// This game's dialogs: the settings (three table options), the player details (one player's
// record from the hall) and the result of a hand.
#pragma once

#include <cstdint>

#include "framework/widgets/ColumnListCtrl.h"
#include "framework/widgets/HyperlinkLabel.h"
#include "framework/wire/WireRecords.h"
#include "platform/ui/mfc.h"
#include "rules/GameRecords.h"

constexpr UINT IDD_GAME_SET = 145;
constexpr UINT IDD_PLAYER_INFO = 146;
constexpr UINT IDD_GAME_RESULT = 274;

// Controls of the dialogs.
constexpr UINT IDC_SET_SILENCE = 1032;
constexpr UINT IDC_SET_REJECT_KANPAI = 1067;
constexpr UINT IDC_SET_QUICK_CATCH = 1088;
constexpr UINT IDC_INFO_PORTRAIT = 1033;
constexpr UINT IDC_INFO_CLOSE = 1034;
constexpr UINT IDC_INFO_REFRESH = 1035;
constexpr UINT IDC_RESULT_ICON = 1033;
constexpr UINT IDC_RESULT_NAME = 1090;
constexpr UINT IDC_RESULT_NOTE = 1091;
constexpr UINT IDC_RESULT_ITEMS = 1092;
constexpr UINT IDC_RESULT_PLAYERS = 1093;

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
    // The portrait from the portrait folder, else the default icon.
    void LoadPortrait();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnRefresh();
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()

    PlayerRecord m_record{};
    CImageList m_portrait;
    CHyperlinkLabel m_refresh;
    CHyperlinkLabel m_close;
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
    // Closes the dialog and leaves the table as it is: the next hand has started already.
    void Dismiss();
    // The score items of a chair in the items list.
    void ShowChairItems(int chair);
    // After the table view changed its size or place (the main window moved, resized or
    // maximised): the dialog moves with it, its centre as far from the table's centre as before
    // (centred on the table when first shown, or where the player moved it), within the work
    // area.
    void FollowTable();

    CColumnListCtrl& Players() { return m_players; }
    CColumnListCtrl& Items() { return m_items; }

protected:
    void FillPlayers();
    void AddItem(const char* name, const char* value);
    // The scene forgets the dialog, the table returns to waiting (when asked), the window goes.
    void Close(bool toWaiting = true);
    afx_msg void OnPlayersClick(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

    std::uint8_t m_endRecord[rules::kGameEndRecordSize] = {};
    std::uint8_t m_chairResults[rules::kRecordChairs * rules::kChairResultSize] = {};
    CWnd* m_pParent = nullptr;
    // The table view's screen rectangle when the dialog was last placed against it.
    CRect m_tableRect;
    // The records decoded once (the chair results the end record counts).
    rules::GameEndRecord m_end{};
    rules::ChairResult m_results[rules::kRecordChairs] = {};
    int m_nResults = 0;
    CStatic m_icon;
    CColumnListCtrl m_items;
    CColumnListCtrl m_players;
};
