// HTML controls that take the platform's own link schemes away from the browser: every
// navigation is looked at first; "qemold:" and "qemnew:" links are cancelled and carried out
// later from the control's own message queue (WM_GAME_RUN_LINK); all others go on to the host
// filter. CAdvertHtmlCtrl, the advert panel's control, also records whether its page failed or
// loaded, and tells its owner when the page has loaded through a callback the owner gives it.
#pragma once

#include <functional>
#include <set>
#include <utility>

#include "framework/web/FixHtmlView.h"

class CLinkHtmlCtrl;

// One URL seen by a link-intercepting control: its scheme, and for a taken scheme the message
// that carries it back to the control.
class CLinkHandler {
public:
    CLinkHandler(CLinkHtmlCtrl* owner, const char* url);
    virtual ~CLinkHandler();

    virtual BOOL IsOldScheme();
    virtual BOOL IsNewScheme();
    virtual BOOL IsBlank();
    virtual BOOL IsHttp();
    virtual BOOL IsAppScheme();
    // For a taken scheme posts WM_GAME_RUN_LINK (wParam: this handler) to the owner and
    // returns TRUE: the handler then belongs to the message. FALSE otherwise, also when the
    // owner's window is gone (nothing is posted).
    virtual BOOL Handle();
    // Carries out a taken link; nothing in this class.
    virtual BOOL Execute();
    // "http" followed by the URL from its first ':' on; "http" alone without a ':'.
    virtual CString ToHttp();

    const CString& GetUrl() const { return m_strUrl; }

protected:
    BOOL HasPrefix(const char* prefix) const;

    CString m_strUrl;
    CLinkHtmlCtrl* m_pOwner;
};

class CLinkHtmlCtrl : public CHtmlCtrl {
    DECLARE_DYNCREATE(CLinkHtmlCtrl)
public:
    CLinkHtmlCtrl();
    ~CLinkHtmlCtrl() override;

    void OnBeforeNavigate2(LPCSTR url, DWORD flags, LPCSTR targetFrame, CByteArray& postedData,
                           LPCSTR headers, BOOL* cancel) override;
    // Handlers posted and not yet run.
    int GetPendingCount() const { return static_cast<int>(m_pending.size()); }

protected:
    // TRUE when the navigation was a taken link (cancelled; its handler posted or dropped).
    BOOL InterceptLink(LPCSTR url);
    void FreePending();

    std::set<CLinkHandler*> m_pending;

    afx_msg LRESULT OnRunLink(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

class CAdvertHtmlCtrl : public CLinkHtmlCtrl {
    DECLARE_DYNCREATE(CAdvertHtmlCtrl)
public:
    CAdvertHtmlCtrl();
    ~CAdvertHtmlCtrl() override;

    // The browser's navigation error: the browser shows its error page (*cancel FALSE) and the
    // control remembers that its page failed.
    void OnNavigateError(LPCSTR url, LPCSTR frame, DWORD status, BOOL* cancel) override;
    void OnBeforeNavigate2(LPCSTR url, DWORD flags, LPCSTR targetFrame, CByteArray& postedData,
                           LPCSTR headers, BOOL* cancel) override;
    void OnDocumentComplete(LPCSTR url) override;

    int IsFailed() const { return m_bFailed; }
    // Set once a real advert page has loaded without any error before it.
    int IsLoaded() const { return m_bLoaded; }
    // What the owner does once the page has loaded (IsLoaded turns on); nothing when none.
    void SetOnLoaded(std::function<void()> onLoaded) { m_onLoaded = std::move(onLoaded); }

protected:
    int m_bFailed = 0;
    int m_bLoaded = 0;
    std::function<void()> m_onLoaded;
};
