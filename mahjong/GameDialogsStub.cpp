// Placeholder bodies: this game's dialogs. Each passes to the dialog base or keeps its data;
// the file is replaced whole by the real dialogs (docs/mahjong.md).
#include <cstring>

#include "mahjong/GameDialogs.h"

// Gives the three dialog classes bodies that open a window without filling any control, while
// handed-in records are still copied into the members. The definitions carry the same names as
// those in GameDialogs.cpp, so one program can link only one of the two.
CGameSetDlg::CGameSetDlg(CWnd* parent) : CDialog(IDD_GAME_SET, parent) {}
CGameSetDlg::~CGameSetDlg() = default;
BOOL CGameSetDlg::OnInitDialog() {
    return CDialog::OnInitDialog();
}
void CGameSetDlg::OnOK() {
    CDialog::OnOK();
}

CPlayerInfoDlg::CPlayerInfoDlg(CWnd* parent) : CDialog(IDD_PLAYER_INFO, parent) {}
CPlayerInfoDlg::~CPlayerInfoDlg() = default;
void CPlayerInfoDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
}
// Nothing is deleted here, so the object outlives its window and its creator still owns it.
void CPlayerInfoDlg::PostNcDestroy() {}
BOOL CPlayerInfoDlg::OnInitDialog() {
    return CDialog::OnInitDialog();
}
void CPlayerInfoDlg::OnCancel() {
    CDialog::OnCancel();
}
void CPlayerInfoDlg::ShowPlayer(const PlayerRecord* record) {
    // A null record keeps the one stored before.
    if (record) m_record = *record;
}

CGameResultDlg::CGameResultDlg(const std::uint8_t* endRecord, const std::uint8_t* chairResults,
                               CWnd* parent)
    : CDialog(IDD_GAME_RESULT, parent), m_pParent(parent) {
    // Null leaves the zeroed array; otherwise the full array size is read.
    if (endRecord) std::memcpy(m_endRecord, endRecord, sizeof m_endRecord);
    if (chairResults) std::memcpy(m_chairResults, chairResults, sizeof m_chairResults);
}
CGameResultDlg::~CGameResultDlg() = default;
void CGameResultDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
}
void CGameResultDlg::PostNcDestroy() {}
BOOL CGameResultDlg::OnInitDialog() {
    return CDialog::OnInitDialog();
}
void CGameResultDlg::OnOK() {
    CDialog::OnOK();
}
void CGameResultDlg::OnCancel() {
    CDialog::OnCancel();
}
void CGameResultDlg::Confirm() {
    OnOK();
}
