// Placeholder bodies: the leave vote. Each passes to the dialog base or does nothing; the file is
// replaced whole by the real leave vote (docs/mahjong.md).
#include "mahjong/LeaveVote.h"

int g_anExitRequests[4] = {};

BEGIN_MESSAGE_MAP(CExitRequestDlg, CDialog)
END_MESSAGE_MAP()

CExitRequestDlg::CExitRequestDlg(CWnd* parent) : CDialog(IDD_EXIT_REQUEST, parent) {}
CExitRequestDlg::~CExitRequestDlg() = default;
BOOL CExitRequestDlg::PreTranslateMessage(MSG* msg) {
    return CDialog::PreTranslateMessage(msg);
}
BOOL CExitRequestDlg::OnInitDialog() {
    return CDialog::OnInitDialog();
}
void CExitRequestDlg::OnOK() {
    CDialog::OnOK();
}
void CExitRequestDlg::OnRequestExit() {}
