// The read-only log of the chat panel: a rich edit control that appends lines written in the
// chat mark-up. A tag in angle brackets before a run of text sets its format with the keys
// s= (height in twips), c= (colour as a decimal COLORREF), f= (font name), l= (link value) and
// e= (effect letters u, b, i, l); "<>" returns to the defaults and "<><z=%d>" stands for face
// picture n, drawn from the face folder. The log remembers the link value of every run with
// the link effect, so that a click on the run can be turned into an address.
#pragma once

#include <deque>
#include <list>
#include <map>
#include <string>

#include "platform/ui/mfc.h"

// The format of one run of chat text.
struct ChatFormat {
    CHARFORMAT cf;
    char link[256];
};

// Defaults of the mark-up.
constexpr LONG CHAT_DEFAULT_HEIGHT = 180;  // twips
constexpr int CHAT_DEFAULT_SIZE_CAP = 2000;
// Bounds of what the log keeps: the link runs remembered, and the appended texts (older ones
// are removed from the top of the log).
constexpr std::size_t CHAT_MAX_LINKS = 512;
constexpr std::size_t CHAT_MAX_ENTRIES = 600;
constexpr std::size_t CHAT_KEEP_ENTRIES = 500;

// A data object that hands one bitmap to the rich edit control's picture insertion.
class CBitmapDataObject : public IDataObject {
public:
    CBitmapDataObject() = default;
    ~CBitmapDataObject() override;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT QueryGetData(FORMATETC* format) override;
    HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
    HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
    HRESULT DUnadvise(DWORD connection) override;
    HRESULT EnumDAdvise(IEnumSTATDATA** out) override;

private:
    ULONG m_nRefs = 0;
    BOOL m_bRelease = FALSE;
    STGMEDIUM m_medium{};
    FORMATETC m_format{};
};

class CChatRichEdit : public CRichEditCtrl {
    DECLARE_DYNAMIC(CChatRichEdit)
public:
    CChatRichEdit();
    ~CChatRichEdit() override;

    // --- Virtual operations, in slot order ---
    virtual void SetAutoUrlDetect(BOOL on);
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;

    // Appends a text in the mark-up and scrolls the log to its end when it was at its end (a
    // reader scrolled up keeps their place).
    void AppendText(const CString& text);
    void SetMaxFontSize(int cap) { m_nMaxFontSize = cap; }
    int GetMaxFontSize() const { return m_nMaxFontSize; }
    void SetFaceFolder(const char* folder) { m_strFaceFolder = folder ? folder : ""; }
    const CString& GetFaceFolder() const { return m_strFaceFolder; }
    void SetLinksEnabled(BOOL on) { m_bLinks = on; }
    BOOL GetLinksEnabled() const { return m_bLinks; }
    void SetDefaultFont();
    // The link value stored with that run text; empty when there is none.
    CString LookupLink(const char* text) const;
    std::size_t GetLinkCount() const { return m_links.size(); }
    // Inserts face picture `number` at the end of the log (nothing when it has no picture).
    void InsertFace(int number);
    // Inserts a bitmap at the selection as a static picture; the bitmap goes with it. FALSE
    // (logged) when the picture could not be inserted.
    static BOOL InsertBitmapObject(IRichEditOle* ole, HBITMAP bmp);
    // Parses one tag ("<...>") into format; a face key inserts its picture at once.
    void ParseChatTag(const CString& tag, ChatFormat& format);

protected:
    void AppendPiece(const CString& piece);
    void TrimOldEntries();

    int m_nMaxFontSize = CHAT_DEFAULT_SIZE_CAP;
    CFont m_font;
    CString m_strFaceFolder;
    BOOL m_bLinks = TRUE;
    std::map<std::string, ChatFormat> m_links;
    std::list<std::string> m_linkOrder;  // oldest first, for the bound
    std::deque<long> m_entryEnds;        // the log's length after each appended text

    afx_msg LRESULT OnClear(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
