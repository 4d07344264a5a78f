// The module "tavo-webview.so": the web browser of CHtmlView, a wxWebView over WebKitGTK. Only
// this module links the browser engine, so a program loads the engine when its first HTML view
// makes its browser, not at its start (platform/ui/webview.h).
#include <wx/webview.h>

#include <cstdlib>

#include "platform/ui/webview.h"

namespace {

class Browser final : public tavo::ui::WebBrowser {
public:
    Browser(wxWebView* web, tavo::ui::WebBrowserEvents* events) : m_web(web) {
        web->Bind(wxEVT_WEBVIEW_NAVIGATING, [events](wxWebViewEvent& e) {
            if (events->Navigating(e.GetURL(), e.GetTarget())) e.Veto();
        });
        web->Bind(wxEVT_WEBVIEW_LOADED,
                  [events](wxWebViewEvent& e) { events->Loaded(e.GetURL()); });
        web->Bind(wxEVT_WEBVIEW_ERROR, [this, events](wxWebViewEvent& e) {
            if (events->Failed(e.GetURL(), e.GetTarget(), e.GetInt())) m_web->Stop();
        });
        web->Bind(wxEVT_WEBVIEW_NEWWINDOW, [this, events](wxWebViewEvent& e) {
            if (events->NewWindow()) m_web->LoadURL(e.GetURL());
        });
    }
    ~Browser() override { m_web->Destroy(); }

    void LoadURL(const wxString& url) override { m_web->LoadURL(url); }
    wxString GetCurrentURL() const override { return m_web->GetCurrentURL(); }
    void Stop() override { m_web->Stop(); }
    bool IsBusy() const override { return m_web->IsBusy(); }
    void SetSize(int width, int height) override { m_web->SetSize(0, 0, width, height); }

private:
    wxWebView* m_web;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) tavo::ui::WebBrowser* tavo_create_web_browser(
    wxWindow* parent, int width, int height, tavo::ui::WebBrowserEvents* events) {
    // The user interface's start chose the engine's drawing without GPU compositing (InitUi).
    wxWebView* web =
        wxWebView::New(parent, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxSize(width, height));
    return web ? new Browser(web, events) : nullptr;
}
