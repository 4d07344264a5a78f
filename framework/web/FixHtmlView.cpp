/*
 * Puts an optional host filter in front of the system's HTML view and lets that view live as a
 * child control. Before each navigation the URL is cut down to its host, the list file is read,
 * and the host and two of its parent domains are looked up in it. A miss cancels the navigation
 * before the base class is told of it. The filter is off until EnableUrlCheck turns it on; a list
 * that cannot be read then refuses everything but scripts.
 */
#include "framework/web/FixHtmlView.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "framework/wire/AdvertHostList.h"
#include "net/FileLog.h"

// --- CFixHtmlView ---

IMPLEMENT_DYNCREATE(CFixHtmlView, CHtmlView)

CFixHtmlView::CFixHtmlView() = default;

CFixHtmlView::~CFixHtmlView() = default;

void CFixHtmlView::Navigate(const char* url, DWORD flags, const char* targetFrame,
                            const char* headers, const char* postData, DWORD postLength) {
    DWORD length = postLength;
    // A length of 0 with data means text: "a=1" is sent as 3 bytes. Data holding zero bytes needs
    // its real length.
    if (postData && length == 0) length = static_cast<DWORD>(std::strlen(postData));
    Navigate2(url, flags, targetFrame, headers,
              const_cast<void*>(static_cast<const void*>(postData)), postData ? length : 0);
}

void CFixHtmlView::SetUrlListFile(const char* path) {
    m_strUrlListFile.Format("%s", path ? path : "");
}

CString CFixHtmlView::HostOfUrl(const char* url) {
    std::string host = url ? url : "";
    const bool http = host.size() >= 7 && strncasecmp(host.c_str(), "http://", 7) == 0;
    if (http) host.erase(0, 7);
    // The host ends where the browser ends it: at the path, the query, the fragment, or a
    // backslash, which browsers read as a slash.
    const std::size_t end = host.find_first_of("/?#\\");
    if (end != std::string::npos) host.erase(end);
    if (http) {
        // "user:password@" in front of the host is not part of it.
        const std::size_t at = host.rfind('@');
        if (at != std::string::npos) host.erase(0, at + 1);
    }
    return CString(GbkToLowerAscii(host));
}

BOOL CFixHtmlView::IsUrlAllowed(const char* url) {
    if (!url) return FALSE;
    // Scripts of the page itself; an http address is never taken for one.
    if (strncasecmp(url, "javascript:", 11) == 0) return TRUE;
    const CString host = HostOfUrl(url);
    if (host.IsEmpty()) return FALSE;
    CStringList list;
    if (LoadUrlList(&list) == 0) return FALSE;
    auto listed = [&list](const CString& name) { return list.Find(name) != nullptr; };
    if (listed(host)) return TRUE;
    // Besides the full name, two parents are tried: for "a.b.c.example.com" these are
    // "b.c.example.com" and "example.com", but not "c.example.com".
    const int firstDot = host.Find('.');
    if (firstDot >= 0 && listed(host.Mid(firstDot + 1))) return TRUE;
    const int lastDot = host.ReverseFind('.');
    if (lastDot > firstDot) {
        const int secondLast = host.Left(lastDot).ReverseFind('.');
        if (secondLast >= 0 && listed(host.Mid(secondLast + 1))) return TRUE;
    }
    return FALSE;
}

int CFixHtmlView::LoadUrlList(CStringList* list) {
    HANDLE file = CreateFile(m_strUrlListFile, GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    for (;;) {
        unsigned char record[HOST_LIST_RECORD_SIZE];
        DWORD read = 0;
        // Zero bytes read is the normal end of the file. A failed read also ends the loop, and the
        // hosts read so far still count.
        if (!ReadFile(file, record, HOST_LIST_RECORD_SIZE, &read, nullptr) ||
            read < static_cast<DWORD>(HOST_LIST_RECORD_SIZE)) {
            if (read > 0)
                FileLogPrintf("host list %s ends in a piece of %u bytes; ignored",
                              m_strUrlListFile.GetString(), static_cast<unsigned>(read));
            break;
        }
        std::string host;
        // Records have a fixed size, so one that does not decode is skipped without losing the
        // place of the next.
        if (!DecodeHostRecord(record, &host)) continue;
        list->AddTail(CString(GbkToLowerAscii(host)));
    }
    CloseHandle(file);
    return list->GetCount();
}

void CFixHtmlView::OnBeforeNavigate2(LPCSTR url, DWORD flags, LPCSTR targetFrame,
                                     CByteArray& postedData, LPCSTR headers, BOOL* cancel) {
    if (m_bCheckUrl && !IsUrlAllowed(url)) {
        *cancel = TRUE;
        return;
    }
    CHtmlView::OnBeforeNavigate2(url, flags, targetFrame, postedData, headers, cancel);
}

// --- CHtmlCtrl ---

IMPLEMENT_DYNCREATE(CHtmlCtrl, CFixHtmlView)

BEGIN_MESSAGE_MAP(CHtmlCtrl, CFixHtmlView)
ON_WM_DESTROY()
ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

CHtmlCtrl::CHtmlCtrl() = default;

CHtmlCtrl::~CHtmlCtrl() {
    if (GetSafeHwnd()) DestroyWindow();
}

BOOL CHtmlCtrl::CreateFromStatic(UINT nID, CWnd* pParent) {
    CStatic placeholder;
    if (!pParent || !placeholder.SubclassDlgItem(nID, pParent)) return FALSE;
    CRect r;
    placeholder.GetWindowRect(&r);
    // Create expects the parent's client coordinates, while GetWindowRect gives screen ones.
    pParent->ScreenToClient(&r);
    placeholder.DestroyWindow();
    return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, r, pParent, nID);
}

// CView's version deletes the object, which would free a control its parent still holds.
void CHtmlCtrl::PostNcDestroy() {}

void CHtmlCtrl::OnDestroy() {
    // Goes past CView's handler, which deals with the active view of a parent frame.
    CWnd::OnDestroy();
}

int CHtmlCtrl::OnMouseActivate(CWnd* /*desktop*/, UINT /*hitTest*/, UINT /*message*/) {
    // CView's handler would make this the frame's active view; the default window handling does
    // not.
    return static_cast<int>(Default());
}
