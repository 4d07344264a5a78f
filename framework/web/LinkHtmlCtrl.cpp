/*
 * Sorts each navigation by its scheme before the browser follows it. A taken link is wrapped in a
 * heap handler whose pointer travels in a posted message, so it runs after the navigation callback
 * has returned. The pending set owns the posted handlers until the message arrives or the window
 * goes. The advert control adds a failed and a loaded flag on top, and a failure that comes first
 * keeps its loaded callback from running.
 */
#include "framework/web/LinkHtmlCtrl.h"

#include <strings.h>

#include <cstring>

#include "framework/wire/WireIds.h"

// --- CLinkHandler ---

CLinkHandler::CLinkHandler(CLinkHtmlCtrl* owner, const char* url) : m_pOwner(owner) {
    m_strUrl.Format("%s", url ? url : "");
}

CLinkHandler::~CLinkHandler() = default;

// Compares without regard to case, and the prefix includes its colon, so "QEMOLD:x" matches
// "qemold:" but "qemolder:x" does not.
BOOL CLinkHandler::HasPrefix(const char* prefix) const {
    return strncasecmp(m_strUrl, prefix, std::strlen(prefix)) == 0;
}

BOOL CLinkHandler::IsOldScheme() {
    return HasPrefix("qemold:");
}

BOOL CLinkHandler::IsNewScheme() {
    return HasPrefix("qemnew:");
}

BOOL CLinkHandler::IsBlank() {
    return m_strUrl.CompareNoCase("about:blank") == 0;
}

BOOL CLinkHandler::IsHttp() {
    return HasPrefix("http:");
}

BOOL CLinkHandler::IsAppScheme() {
    return HasPrefix("qemapp:");
}

BOOL CLinkHandler::Handle() {
    if (!IsOldScheme() && !IsNewScheme()) return FALSE;
    // Never posted to a window that is gone: the message would never be delivered.
    HWND owner = m_pOwner ? m_pOwner->GetSafeHwnd() : nullptr;
    if (!owner || !IsWindow(owner)) return FALSE;
    return ::PostMessage(owner, WM_GAME_RUN_LINK, reinterpret_cast<WPARAM>(this), 0);
}

BOOL CLinkHandler::Execute() {
    return TRUE;
}

CString CLinkHandler::ToHttp() {
    const int colon = m_strUrl.Find(':');
    return colon < 0 ? CString("http") : CString("http") + m_strUrl.Mid(colon);
}

// --- CLinkHtmlCtrl ---

IMPLEMENT_DYNCREATE(CLinkHtmlCtrl, CHtmlCtrl)

BEGIN_MESSAGE_MAP(CLinkHtmlCtrl, CHtmlCtrl)
ON_MESSAGE(WM_GAME_RUN_LINK, OnRunLink)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CLinkHtmlCtrl::CLinkHtmlCtrl() = default;

CLinkHtmlCtrl::~CLinkHtmlCtrl() {
    // Needed here as well as in OnDestroy: when the base destructor destroys the window, this
    // class's message map is no longer in effect.
    FreePending();
}

BOOL CLinkHtmlCtrl::InterceptLink(LPCSTR url) {
    auto* handler = new CLinkHandler(this, url);
    if (handler->Handle()) {
        // Inserting after the post is in time, because the message is handled by this same thread
        // once it is back in its message loop.
        m_pending.insert(handler);
        return TRUE;
    }
    const BOOL taken = handler->IsOldScheme() || handler->IsNewScheme();
    delete handler;
    // A taken link never reaches the browser, even when it could not be posted.
    return taken;
}

void CLinkHtmlCtrl::OnBeforeNavigate2(LPCSTR url, DWORD flags, LPCSTR targetFrame,
                                      CByteArray& postedData, LPCSTR headers, BOOL* cancel) {
    if (InterceptLink(url)) {
        *cancel = TRUE;
        return;
    }
    CFixHtmlView::OnBeforeNavigate2(url, flags, targetFrame, postedData, headers, cancel);
}

LRESULT CLinkHtmlCtrl::OnRunLink(WPARAM wParam, LPARAM /*lParam*/) {
    auto* handler = reinterpret_cast<CLinkHandler*>(wParam);
    // Only handlers this control posted are run (and freed).
    auto it = m_pending.find(handler);
    if (it == m_pending.end()) return 0;
    // Taken out before it runs, so that a FreePending during Execute cannot delete it a second
    // time.
    m_pending.erase(it);
    handler->Execute();
    delete handler;
    return 0;
}

void CLinkHtmlCtrl::FreePending() {
    for (CLinkHandler* handler : m_pending)
        delete handler;
    m_pending.clear();
}

void CLinkHtmlCtrl::OnDestroy() {
    // Messages still queued for this window will not be delivered: their handlers go now.
    FreePending();
    CHtmlCtrl::OnDestroy();
}

// --- CAdvertHtmlCtrl ---

IMPLEMENT_DYNCREATE(CAdvertHtmlCtrl, CLinkHtmlCtrl)

CAdvertHtmlCtrl::CAdvertHtmlCtrl() = default;

CAdvertHtmlCtrl::~CAdvertHtmlCtrl() = default;

void CAdvertHtmlCtrl::OnNavigateError(LPCSTR /*url*/, LPCSTR /*frame*/, DWORD /*status*/,
                                      BOOL* cancel) {
    if (cancel) *cancel = FALSE;
    // Nothing in this class sets the flag back, so a later good page does not count as loaded.
    m_bFailed = 1;
}

void CAdvertHtmlCtrl::OnBeforeNavigate2(LPCSTR url, DWORD flags, LPCSTR targetFrame,
                                        CByteArray& postedData, LPCSTR headers, BOOL* cancel) {
    if (InterceptLink(url)) {
        *cancel = TRUE;
        return;
    }
    // The browser's own page for a cancelled navigation.
    if (url && GbkToLowerAscii(url).find("navcancl.") != std::string::npos) m_bFailed = 1;
    // Skips CLinkHtmlCtrl's version, which would only examine the same link again.
    CFixHtmlView::OnBeforeNavigate2(url, flags, targetFrame, postedData, headers, cancel);
}

void CAdvertHtmlCtrl::OnDocumentComplete(LPCSTR url) {
    CLinkHtmlCtrl::OnDocumentComplete(url);
    if (!url || !*url) return;
    if (GbkToLowerAscii(url).find("about:blank") != std::string::npos) return;
    if (m_bFailed != 0 || m_bLoaded) return;
    // Set before the callback, so that a completion arriving during it, or any later one, does not
    // call the owner twice.
    m_bLoaded = 1;
    if (m_onLoaded) m_onLoaded();
}
