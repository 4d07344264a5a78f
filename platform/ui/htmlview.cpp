// The HTML view: a browser (platform/ui/webview.h) inside the view's widget, its navigation
// events turned into the view's calls.
#include <cstdio>

#include "platform/ui/afxhtml.h"
#include "platform/ui/webview.h"
#include "platform/ui/wnd_internal.h"
#include "platform/webview/webview_wire.h"

struct CHtmlView::Browser final : tavo::ui::WebBrowserEvents {
    explicit Browser(CHtmlView* owner) : owner(owner) {}
    bool Navigating(const wxString& url, const wxString& target) override;
    void Loaded(const wxString& url) override;
    bool Failed(const wxString& url, const wxString& target, int error) override;
    bool NewWindow() override;

    CHtmlView* owner;
    tavo::ui::WebBrowser* web = nullptr;
    bool unavailable = false;  // making it failed: not tried again
    bool started = false;      // Navigate2 was called
    bool live = false;         // its navigation began: what came before was its start page
    wxString failedUrl;        // the last failed navigation, until its error page has loaded
};

namespace {

using tavo::webview::Failure;

DWORD StatusOf(Failure error) {
    switch (error) {
        case Failure::NotFound:
            return 404;
        case Failure::Auth:
            return 401;
        case Failure::Security:
        case Failure::Certificate:
            return 403;
        case Failure::Request:
            return INET_E_INVALID_URL;
        case Failure::Connection:
            return INET_E_RESOURCE_NOT_FOUND;
        default:
            return INET_E_DOWNLOAD_FAILURE;
    }
}

}  // namespace

// The view's calls are made only once its own navigation began (the blank start page's events
// are not the view's).
bool CHtmlView::Browser::Navigating(const wxString& url, const wxString& target) {
    if (started) live = true;
    if (!live) return false;
    failedUrl.clear();
    CByteArray post;
    BOOL cancel = FALSE;
    owner->OnBeforeNavigate2(tavo::ui::FromWx(url).c_str(), 0, tavo::ui::FromWx(target).c_str(),
                             post, "", &cancel);
    return cancel != FALSE;
}

void CHtmlView::Browser::Loaded(const wxString& url) {
    if (!live) return;
    // A failed load also ends with the page that was shown before; only the failed URL's error
    // page counts.
    if (!failedUrl.empty()) {
        if (url != failedUrl) return;
        failedUrl.clear();
    }
    owner->OnDocumentComplete(tavo::ui::FromWx(url).c_str());
}

bool CHtmlView::Browser::Failed(const wxString& url, const wxString& target, int error) {
    if (!live) return false;
    if (static_cast<Failure>(error) == Failure::Cancelled) return false;  // our own veto or Stop
    failedUrl = url;
    BOOL cancel = FALSE;
    owner->OnNavigateError(tavo::ui::FromWx(url).c_str(), tavo::ui::FromWx(target).c_str(),
                           StatusOf(static_cast<Failure>(error)), &cancel);
    return cancel != FALSE;
}

bool CHtmlView::Browser::NewWindow() {
    if (!live) return false;
    LPDISPATCH dispatch = nullptr;
    BOOL cancel = FALSE;
    owner->OnNewWindow2(&dispatch, &cancel);
    return !cancel && web;
}

IMPLEMENT_DYNCREATE(CHtmlView, CView)

BEGIN_MESSAGE_MAP(CHtmlView, CView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CHtmlView::CHtmlView() : m_pBrowser(new Browser(this)) {}

CHtmlView::~CHtmlView() {
    delete m_pBrowser->web;
    delete m_pBrowser;
}

BOOL CHtmlView::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                       CWnd* parent, UINT id, CCreateContext* context) {
    return CView::Create(className, windowName, style | WS_CLIPCHILDREN, rect, parent, id, context);
}

int CHtmlView::OnCreate(LPCREATESTRUCT cs) {
    return CView::OnCreate(cs);
}

// The browser is made by the first navigation, not with the view: a view that never navigates
// never loads the browser engine.
bool CHtmlView::MakeBrowser() {
    if (m_pBrowser->web) return true;
    if (m_pBrowser->unavailable || !m_hWnd) return false;
    wxWindow* client = tavo::ui::ClientWidgetOf(m_hWnd);
    if (!client) return false;  // no display: the view navigates nowhere
    CRect rc;
    GetClientRect(&rc);
    m_pBrowser->web = tavo::ui::CreateWebBrowser(client, rc.Width(), rc.Height(), m_pBrowser);
    if (!m_pBrowser->web) {
        m_pBrowser->unavailable = true;
        std::fprintf(stderr, "tavo: no web browser available; the HTML view stays empty\n");
    }
    return m_pBrowser->web != nullptr;
}

void CHtmlView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    if (m_pBrowser->web) m_pBrowser->web->SetSize(cx, cy);
}

LRESULT CHtmlView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY && m_pBrowser->web) {
        delete m_pBrowser->web;
        m_pBrowser->web = nullptr;
    }
    return CView::WindowProc(message, wParam, lParam);
}

BOOL CHtmlView::OnEraseBkgnd(CDC*) {
    return TRUE;  // the browser covers the whole client area
}

void CHtmlView::OnDraw(CDC*) {}

void CHtmlView::Navigate2(LPCSTR url, DWORD, LPCSTR, LPCSTR, LPVOID, DWORD) {
    if (!url || !MakeBrowser()) return;
    m_pBrowser->started = true;
    m_pBrowser->web->LoadURL(tavo::ui::ToWx(url));
}

CString CHtmlView::GetLocationURL() const {
    if (!m_pBrowser->web) return CString();
    return CString(tavo::ui::FromWx(m_pBrowser->web->GetCurrentURL()).c_str());
}

void CHtmlView::Stop() {
    if (m_pBrowser->web) m_pBrowser->web->Stop();
}

BOOL CHtmlView::GetReadyStateComplete() const {
    return !m_pBrowser->web || !m_pBrowser->web->IsBusy();
}

void CHtmlView::OnBeforeNavigate2(LPCSTR, DWORD, LPCSTR, CByteArray&, LPCSTR, BOOL* cancel) {
    if (cancel) *cancel = FALSE;
}

void CHtmlView::OnDocumentComplete(LPCSTR) {}

void CHtmlView::OnNavigateError(LPCSTR, LPCSTR, DWORD, BOOL* cancel) {
    if (cancel) *cancel = FALSE;
}

void CHtmlView::OnNewWindow2(LPDISPATCH*, BOOL* cancel) {
    if (cancel) *cancel = FALSE;
}
