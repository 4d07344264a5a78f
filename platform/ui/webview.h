// The web browser behind CHtmlView. The browser engine is large (its library alone brings a
// hundred more, with a script engine and a GL stack), so it lives in a module of its own,
// "tavo-webview.so" beside the program, loaded when the first HTML view makes its browser.
// Both sides share this interface and the program's one copy of wxWidgets.
#pragma once

class wxString;
class wxWindow;

namespace tavo::ui {

// The browser's calls back into its view; URLs and frame names as the browser gives them.
class WebBrowserEvents {
public:
    // Before every navigation; true cancels it.
    virtual bool Navigating(const wxString& url, const wxString& target) = 0;
    virtual void Loaded(const wxString& url) = 0;
    // A failed navigation with its wxWebViewNavigationError; true stops the browser (no error
    // page).
    virtual bool Failed(const wxString& url, const wxString& target, int error) = 0;
    // A page asks for a new window; true opens its URL in this browser.
    virtual bool NewWindow() = 0;

protected:
    ~WebBrowserEvents() = default;
};

class WebBrowser {
public:
    virtual ~WebBrowser() = default;
    virtual void LoadURL(const wxString& url) = 0;
    virtual wxString GetCurrentURL() const = 0;
    virtual void Stop() = 0;
    virtual bool IsBusy() const = 0;
    virtual void SetSize(int width, int height) = 0;
};

// The module's one entry point, "tavo_create_web_browser": a browser of the given size as a
// child of parent, or null when the engine cannot make one. The browser's widget goes with
// the browser object.
using CreateWebBrowserFn = WebBrowser* (*)(wxWindow* parent, int width, int height,
                                           WebBrowserEvents* events);

// Loads the module (once) and makes a browser; null when the module or the engine is missing.
WebBrowser* CreateWebBrowser(wxWindow* parent, int width, int height, WebBrowserEvents* events);

}  // namespace tavo::ui
