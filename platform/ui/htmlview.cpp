// The HTML view: a browser (platform/ui/webview.h) inside the view's widget, its navigation
// events turned into the view's calls. Only the navigation error codes of wxWebView are used
// here: the browser itself is in the module that this file loads.
#include <wx/webview.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "platform/ui/afxhtml.h"
#include "platform/ui/webview.h"
#include "platform/ui/wnd_internal.h"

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

#ifndef TAVO_WEBVIEW_LINKED
// The folder of the running program's file, with a final '/'.
std::string ProgramFileFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string file(path, static_cast<std::size_t>(n));
    return file.substr(0, file.rfind('/') + 1);
}

// The module's entry point, looked for once: beside the program, then where the build made it
// (test and tool programs run from other folders of the build).
tavo::ui::CreateWebBrowserFn LoadBrowserModule() {
    static const tavo::ui::CreateWebBrowserFn create = [] {
        const std::string places[] = {ProgramFileFolder() + "tavo-webview.so",
#ifdef TAVO_WEBVIEW_MODULE
                                      TAVO_WEBVIEW_MODULE
#endif
        };
        for (const std::string& place : places) {
            if (place.empty() || access(place.c_str(), R_OK) != 0) continue;
            void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                std::fprintf(stderr, "tavo: %s\n", dlerror());
                continue;
            }
            if (void* entry = dlsym(module, "tavo_create_web_browser"))
                return reinterpret_cast<tavo::ui::CreateWebBrowserFn>(entry);
            dlclose(module);
        }
        return tavo::ui::CreateWebBrowserFn{};
    }();
    return create;
}
#endif

}  // namespace

#ifdef TAVO_WEBVIEW_LINKED
extern "C" tavo::ui::WebBrowser* tavo_create_web_browser(wxWindow* parent, int width, int height,
                                                         tavo::ui::WebBrowserEvents* events);
#endif

namespace tavo::ui {

WebBrowser* CreateWebBrowser(wxWindow* parent, int width, int height, WebBrowserEvents* events) {
#ifdef TAVO_WEBVIEW_LINKED
    return tavo_create_web_browser(parent, width, height, events);
#else
    const CreateWebBrowserFn create = LoadBrowserModule();
    return create ? create(parent, width, height, events) : nullptr;
#endif
}

}  // namespace tavo::ui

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
    if (error == wxWEBVIEW_NAV_ERR_USER_CANCELLED) return false;  // our own veto or Stop
    failedUrl = url;
    BOOL cancel = FALSE;
    owner->OnNavigateError(tavo::ui::FromWx(url).c_str(), tavo::ui::FromWx(target).c_str(),
                           StatusOf(error), &cancel);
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
