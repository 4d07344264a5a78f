// The web browser behind CHtmlView. The browser engine is large (its library alone brings a
// hundred more, with a script engine and a GL stack), so it runs in a program of its own,
// "tavo-webview" beside the program (platform/webview), started when the first HTML view makes
// its browser. Its page shows inside the view's window (XEmbed); this side keeps what the view
// asks of the browser and hands it the browser's events.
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
    // A failed navigation with its tavo::webview::Failure; true stops the browser (and with
    // it the engine's error page).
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

// A browser of the given size as a child of parent, its program started; null when the
// program cannot be started (or the display is not X). A browser whose program ends later
// stays, empty: its calls do nothing more. The program ends with the browser object.
WebBrowser* CreateWebBrowser(wxWindow* parent, int width, int height, WebBrowserEvents* events);

// The browser program that the next browsers start instead of "tavo-webview" (tests); null
// for the usual places.
void UseWebBrowserProgram(const char* path);

}  // namespace tavo::ui
