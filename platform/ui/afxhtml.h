// The HTML view: a view whose client area is a web browser (WebKitGTK in a program of its own,
// started with the first browser, which the view's first navigation makes). Every
// navigation, also of frames and of pages that navigate by themselves, is first offered to
// OnBeforeNavigate2, which may cancel it; a page that has loaded calls OnDocumentComplete; a
// failed navigation OnNavigateError; a page that asks for a new window OnNewWindow2, and when
// that does not cancel, the page is opened in this view (there are no other browser windows).
// URLs and frame names are GBK.
#pragma once

#include "platform/ui/afxwin.h"

struct IDispatch;
using LPDISPATCH = IDispatch*;

// Navigation flags of Navigate2 (accepted, without effect).
constexpr DWORD navOpenInNewWindow = 0x1;
constexpr DWORD navNoHistory = 0x2;
constexpr DWORD navNoReadFromCache = 0x4;
constexpr DWORD navNoWriteToCache = 0x8;

// Status codes of OnNavigateError: HTTP status codes where the failure has one, else these.
constexpr DWORD INET_E_RESOURCE_NOT_FOUND = 0x800C0005;
constexpr DWORD INET_E_DOWNLOAD_FAILURE = 0x800C0008;
constexpr DWORD INET_E_INVALID_URL = 0x800C0002;

class CHtmlView : public CView {
    DECLARE_DYNCREATE(CHtmlView)
public:
    CHtmlView();
    ~CHtmlView() override;

    // Loads a URL (post data and headers are not sent: pages are fetched with GET).
    void Navigate2(LPCSTR url, DWORD flags = 0, LPCSTR targetFrame = nullptr,
                   LPCSTR headers = nullptr, LPVOID postData = nullptr, DWORD postLength = 0);
    void Navigate(LPCSTR url, DWORD flags = 0, LPCSTR targetFrame = nullptr,
                  LPCSTR headers = nullptr, LPVOID postData = nullptr, DWORD postLength = 0) {
        Navigate2(url, flags, targetFrame, headers, postData, postLength);
    }
    CString GetLocationURL() const;
    void Stop();
    // FALSE while a page is loading.
    BOOL GetReadyStateComplete() const;

    virtual void OnBeforeNavigate2(LPCSTR url, DWORD flags, LPCSTR targetFrame,
                                   CByteArray& postedData, LPCSTR headers, BOOL* cancel);
    virtual void OnDocumentComplete(LPCSTR url);
    // cancel: TRUE keeps the browser's error page from showing.
    virtual void OnNavigateError(LPCSTR url, LPCSTR frame, DWORD statusCode, BOOL* cancel);
    // dispatch: where a new browser would go (always null here); cancel: TRUE drops the page.
    virtual void OnNewWindow2(LPDISPATCH* dispatch, BOOL* cancel);

    void OnDraw(CDC* dc) override;
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, CCreateContext* context = nullptr) override;

    // The browser goes with the window (at WM_DESTROY), whatever a derived class's OnDestroy
    // does.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);

    struct Browser;  // the browser widget and its state

protected:
    // Makes the browser when there is none yet (the first navigation does); false when there
    // is no display or no browser engine.
    bool MakeBrowser();

    Browser* m_pBrowser = nullptr;
    DECLARE_MESSAGE_MAP()
};
