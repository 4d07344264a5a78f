// The leave vote: a seated player who wants to leave a running game asks the other players,
// who answer in a slide-in popup; every step is written into the chat.
#pragma once

#include "platform/ui/mfc.h"

constexpr UINT IDD_EXIT_REQUEST = 273;
constexpr UINT IDD_EXIT_REPLY = 267;

// Leave requests sent per chair in this process (never reset).
extern int g_anExitRequests[4];

class CExitRequestDlg : public CDialog {
public:
    explicit CExitRequestDlg(CWnd* parent = nullptr);
    ~CExitRequestDlg() override;

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    afx_msg void OnRequestExit();
    DECLARE_MESSAGE_MAP()
};
