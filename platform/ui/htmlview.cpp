// The HTML view: a wxWebView inside the view's widget, its navigation events turned into the
// view's calls.
#include <wx/webview.h>

#include <cstdio>

#include "platform/ui/afxhtml.h"
#include "platform/ui/wnd_internal.h"

struct CHtmlView::Browser {
    wxWebView* web = nullptr;
    bool started = false;  // Navigate2 was called
    bool live = false;     // its navigation began: what came before was the blank start page
    wxString failedUrl;    // the last failed navigation, until its error page has loaded
};

namespace {

DWORD StatusOf(int error) {
    switch (error) {
        case wxWEBVIEW_NAV_ERR_NOT_FOUND:
            return 404;
        case wxWEBVIEW_NAV_ERR_AUTH:
            return 401;
        case wxWEBVIEW_NAV_ERR_SECURITY:
        case wxWEBVIEW_NAV_ERR_CERTIFICATE:
            return 403;
        case wxWEBVIEW_NAV_ERR_REQUEST:
            return INET_E_INVALID_URL;
        case wxWEBVIEW_NAV_ERR_CONNECTION:
            return INET_E_RESOURCE_NOT_FOUND;
        default:
            return INET_E_DOWNLOAD_FAILURE;
    }
}

}  // namespace

IMPLEMENT_DYNCREATE(CHtmlView, CView)

BEGIN_MESSAGE_MAP(CHtmlView, CView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CHtmlView::CHtmlView() : m_pBrowser(new Browser) {}

CHtmlView::~CHtmlView() {
    delete m_pBrowser;
}

BOOL CHtmlView::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                       CWnd* parent, UINT id, CCreateContext* context) {
    return CView::Create(className, windowName, style | WS_CLIPCHILDREN, rect, parent, id, context);
}

int CHtmlView::OnCreate(LPCREATESTRUCT cs) {
    if (CView::OnCreate(cs) == -1) return -1;
    wxWindow* client = tavo::ui::ClientWidgetOf(m_hWnd);
    if (!client) return 0;  // no display: the view navigates nowhere
    CRect rc;
    GetClientRect(&rc);
    wxWebView* web = wxWebView::New(client, wxID_ANY, wxEmptyString, wxPoint(0, 0),
                                    wxSize(rc.Width(), rc.Height()));
    if (!web) {
        std::fprintf(stderr, "tavo: no web browser available; the HTML view stays empty\n");
        return 0;
    }
    m_pBrowser->web = web;
    HWND hwnd = m_hWnd;
    // The view object of the window, while it has one.
    auto view = [hwnd]() -> CHtmlView* {
        auto* v = dynamic_cast<CHtmlView*>(CWnd::FromHandlePermanent(hwnd));
        return v && v->m_pBrowser->live ? v : nullptr;
    };
    web->Bind(wxEVT_WEBVIEW_NAVIGATING, [hwnd, view](wxWebViewEvent& e) {
        auto* owner = dynamic_cast<CHtmlView*>(CWnd::FromHandlePermanent(hwnd));
        if (owner && owner->m_pBrowser->started) owner->m_pBrowser->live = true;
        CHtmlView* v = view();
        if (!v) return;
        v->m_pBrowser->failedUrl.clear();
        CByteArray post;
        BOOL cancel = FALSE;
        v->OnBeforeNavigate2(tavo::ui::FromWx(e.GetURL()).c_str(), 0,
                             tavo::ui::FromWx(e.GetTarget()).c_str(), post, "", &cancel);
        if (cancel) e.Veto();
    });
    web->Bind(wxEVT_WEBVIEW_LOADED, [view](wxWebViewEvent& e) {
        CHtmlView* v = view();
        if (!v) return;
        // A failed load also ends with the page that was shown before; only the failed URL's
        // error page counts.
        wxString& failed = v->m_pBrowser->failedUrl;
        if (!failed.empty()) {
            if (e.GetURL() != failed) return;
            failed.clear();
        }
        v->OnDocumentComplete(tavo::ui::FromWx(e.GetURL()).c_str());
    });
    web->Bind(wxEVT_WEBVIEW_ERROR, [view](wxWebViewEvent& e) {
        CHtmlView* v = view();
        if (!v) return;
        if (e.GetInt() == wxWEBVIEW_NAV_ERR_USER_CANCELLED) return;  // our own veto or Stop
        v->m_pBrowser->failedUrl = e.GetURL();
        BOOL cancel = FALSE;
        v->OnNavigateError(tavo::ui::FromWx(e.GetURL()).c_str(),
                           tavo::ui::FromWx(e.GetTarget()).c_str(), StatusOf(e.GetInt()), &cancel);
        if (cancel) v->m_pBrowser->web->Stop();
    });
    web->Bind(wxEVT_WEBVIEW_NEWWINDOW, [view](wxWebViewEvent& e) {
        CHtmlView* v = view();
        if (!v) return;
        LPDISPATCH dispatch = nullptr;
        BOOL cancel = FALSE;
        v->OnNewWindow2(&dispatch, &cancel);
        if (!cancel && v->m_pBrowser->web) v->m_pBrowser->web->LoadURL(e.GetURL());
    });
    return 0;
}

void CHtmlView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    if (m_pBrowser->web) m_pBrowser->web->SetSize(0, 0, cx, cy);
}

LRESULT CHtmlView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY && m_pBrowser->web) {
        m_pBrowser->web->Destroy();
        m_pBrowser->web = nullptr;
    }
    return CView::WindowProc(message, wParam, lParam);
}

BOOL CHtmlView::OnEraseBkgnd(CDC*) {
    return TRUE;  // the browser covers the whole client area
}

void CHtmlView::OnDraw(CDC*) {}

void CHtmlView::Navigate2(LPCSTR url, DWORD, LPCSTR, LPCSTR, LPVOID, DWORD) {
    if (!m_pBrowser->web || !url) return;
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
