// The HTML view of the client's pages: the system's HTML view with a navigation call that
// passes every navigation argument, and an optional host filter that refuses every navigation
// whose host is not on the platform's enciphered host list. CHtmlCtrl is the same view as a
// child control of a form: it takes the place of a static control of the layout.
#pragma once

#include "platform/ui/mfc.h"

class CFixHtmlView : public CHtmlView {
    DECLARE_DYNCREATE(CFixHtmlView)
public:
    CFixHtmlView();
    ~CFixHtmlView() override;

    // --- Virtual operations, in slot order ---
    // Whether the filter lets the browser go to url (see the implementation for the rule).
    virtual BOOL IsUrlAllowed(const char* url);
    // Reads the host list file into list, lower-cased; the list's count (0 when the file cannot
    // be opened).
    virtual int LoadUrlList(CStringList* list);

    void Navigate(const char* url, DWORD flags, const char* targetFrame, const char* headers,
                  const char* postData, DWORD postLength);
    void SetUrlListFile(const char* path);
    const CString& GetUrlListFile() const { return m_strUrlListFile; }
    void EnableUrlCheck(BOOL on) { m_bCheckUrl = on; }
    BOOL IsUrlCheckOn() const { return m_bCheckUrl; }

    void OnBeforeNavigate2(LPCSTR url, DWORD flags, LPCSTR targetFrame, CByteArray& postedData,
                           LPCSTR headers, BOOL* cancel) override;

    // The host of url as the browser will take it, lower-cased; empty when it has none. For an
    // address that does not begin with "http://", the text before its first '/'.
    static CString HostOfUrl(const char* url);

protected:
    int m_bCheckUrl = 0;
    CString m_strUrlListFile;
};

class CHtmlCtrl : public CFixHtmlView {
    DECLARE_DYNCREATE(CHtmlCtrl)
public:
    CHtmlCtrl();
    ~CHtmlCtrl() override;

    // Replaces the static control nID of pParent with the browser, at the same place.
    BOOL CreateFromStatic(UINT nID, CWnd* pParent);

protected:
    // A member of its parent: not deleted when its window goes.
    void PostNcDestroy() override;
    afx_msg void OnDestroy();
    afx_msg int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
    DECLARE_MESSAGE_MAP()
};
