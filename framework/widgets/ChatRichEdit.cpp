#include "framework/widgets/ChatRichEdit.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "framework/widgets/RichEditInit.h"
#include "net/FileLog.h"
#include "net/NetUtil.h"

namespace {

const char kDefaultFace[] = "宋体";

// A decimal number as atoi reads it, without its undefined overflow: values beyond int are
// cut to the range.
int ReadNumber(const char* text) {
    errno = 0;
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Where the value of key begins in tag, when the key's first occurrence counts (it follows
// '<', ',' or a blank); -1 when the key is absent.
int KeyValueStart(const CString& tag, const char* key) {
    const int at = tag.Find(key);
    if (at <= 0) return -1;
    const char before = tag[at - 1];
    if (before != '<' && before != ',' && before != ' ') return -1;
    return at + 2;
}

// The value from start up to the first ',' after it or, without one, up to the tag's '>'.
CString DelimitedValue(const CString& tag, int start) {
    int end = tag.Find(',', start);
    if (end < 0) end = tag.Find('>', start);
    if (end < 0) end = tag.GetLength();
    return tag.Mid(start, end - start);
}

// Copies at most maxBytes bytes of value into out (size bytes) without splitting a character.
void CopyValue(char* out, std::size_t size, const CString& value, std::size_t maxBytes) {
    std::memset(out, 0, size);
    const std::size_t n = GbkFitLength(value.str(), maxBytes);
    std::memcpy(out, value.GetString(), n);
}

}  // namespace

// --- The data object of a face picture ---

CBitmapDataObject::~CBitmapDataObject() {
    if (m_bRelease) ReleaseStgMedium(&m_medium);
}

HRESULT CBitmapDataObject::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDataObject) {
        *out = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CBitmapDataObject::AddRef() {
    return ++m_nRefs;
}

ULONG CBitmapDataObject::Release() {
    const ULONG left = --m_nRefs;
    if (left == 0) delete this;
    return left;
}

HRESULT CBitmapDataObject::GetData(FORMATETC* /*format*/, STGMEDIUM* medium) {
    HANDLE copy = OleDuplicateData(m_medium.hBitmap, CF_BITMAP, 0);
    if (!copy) return E_HANDLE;
    medium->tymed = TYMED_GDI;
    medium->hBitmap = static_cast<HBITMAP>(copy);
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT CBitmapDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
    if (!format || !medium) return E_POINTER;
    if (m_bRelease) ReleaseStgMedium(&m_medium);
    m_format = *format;
    m_medium = *medium;
    m_bRelease = release;
    return S_OK;
}

HRESULT CBitmapDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) {
    return E_NOTIMPL;
}
HRESULT CBitmapDataObject::QueryGetData(FORMATETC*) {
    return E_NOTIMPL;
}
HRESULT CBitmapDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) {
    return E_NOTIMPL;
}
HRESULT CBitmapDataObject::EnumFormatEtc(DWORD, IEnumFORMATETC**) {
    return E_NOTIMPL;
}
HRESULT CBitmapDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) {
    return E_NOTIMPL;
}
HRESULT CBitmapDataObject::DUnadvise(DWORD) {
    return E_NOTIMPL;
}
HRESULT CBitmapDataObject::EnumDAdvise(IEnumSTATDATA**) {
    return E_NOTIMPL;
}

// --- The chat log ---

IMPLEMENT_DYNAMIC(CChatRichEdit, CRichEditCtrl)

BEGIN_MESSAGE_MAP(CChatRichEdit, CRichEditCtrl)
ON_MESSAGE(WM_CLEAR, OnClear)
END_MESSAGE_MAP()

LRESULT CChatRichEdit::OnClear(WPARAM, LPARAM) {
    const LRESULT result = Default();
    // The log is cleared whole (the panel selects everything first).
    m_entryEnds.clear();
    return result;
}

CChatRichEdit::CChatRichEdit() = default;

CChatRichEdit::~CChatRichEdit() {
    m_font.DeleteObject();
}

void CChatRichEdit::SetAutoUrlDetect(BOOL on) {
    SendMessage(EM_AUTOURLDETECT, on, 0);
}

BOOL CChatRichEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!InitRichEdit20()) return FALSE;
    return CWnd::Create("RichEdit20A", nullptr, style, rect, parent, id);
}

void CChatRichEdit::SetDefaultFont() {
    LOGFONT lf{};
    lf.lfHeight = -12;
    lf.lfWeight = 400;
    lf.lfCharSet = 134;
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = 2;
    std::strcpy(lf.lfFaceName, kDefaultFace);
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
}

CString CChatRichEdit::LookupLink(const char* text) const {
    if (!text) return CString();
    auto it = m_links.find(text);
    return it == m_links.end() ? CString() : CString(it->second.link);
}

void CChatRichEdit::AppendText(const CString& text) {
    if (!GetSafeHwnd()) return;
    // Before NT 4 the log is scrolled by the lines the text added (counted through the text).
    std::uint32_t flags = 0;
    const bool byLines = !GetOSVersionFlags(&flags) || flags < OSV_NT4;
    const int linesBefore = byLines ? GetLineCount() : 0;
    // A log at its end shows the new text; a reader scrolled up keeps their place.
    SCROLLINFO bar{};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    const bool atEnd = !::GetScrollInfo(m_hWnd, SB_VERT, &bar) ||
                       bar.nPos + static_cast<int>(bar.nPage) > bar.nMax;
    // The pieces and the trim are laid out and drawn once, when redrawing is on again, instead
    // of once or twice for each.
    SendMessage(WM_SETREDRAW, FALSE, 0);
    // A piece before the first '<', then one piece from every '<' to the next.
    int lt = text.Find('<');
    AppendPiece(lt < 0 ? text : text.Left(lt));
    while (lt >= 0) {
        const int next = text.Find('<', lt + 1);
        AppendPiece(next < 0 ? text.Mid(lt) : text.Mid(lt, next - lt));
        lt = next;
    }
    SetSel(-1, -1);
    long s = 0, e = 0;
    GetSel(s, e);
    m_entryEnds.push_back(e);
    TrimOldEntries();
    SendMessage(WM_SETREDRAW, TRUE, 0);
    if (!atEnd) return;

    if (byLines) {
        LineScroll(GetLineCount() - linesBefore);
    } else {
        SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    }
}

void CChatRichEdit::TrimOldEntries() {
    if (m_entryEnds.size() <= CHAT_MAX_ENTRIES) return;
    const std::size_t drop = m_entryEnds.size() - CHAT_KEEP_ENTRIES;
    const long cut = m_entryEnds[drop - 1];
    // The oldest texts leave the top of the log.
    SetSel(0, cut);
    ReplaceSel("", FALSE);
    m_entryEnds.erase(m_entryEnds.begin(), m_entryEnds.begin() + static_cast<long>(drop));
    for (long& end : m_entryEnds)
        end -= cut;
    SetSel(-1, -1);
    HideSelection(TRUE, FALSE);
}

void CChatRichEdit::AppendPiece(const CString& piece) {
    if (piece.IsEmpty()) return;
    ChatFormat format{};
    format.cf.cbSize = sizeof(CHARFORMAT);
    GetDefaultCharFormat(format.cf);
    format.cf.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET | CFM_BOLD | CFM_ITALIC |
                       CFM_UNDERLINE | CFM_LINK;
    format.cf.dwEffects = 0;  // bold, italic, underline, link and automatic colour off
    format.cf.bCharSet = 134;
    CString run = piece;
    const int close = piece[0] == '<' ? piece.Find('>') : -1;
    if (close >= 0) {
        ParseChatTag(piece.Left(close + 1), format);
        run = piece.Mid(close + 1);
    }
    SetSel(-1, -1);
    long start = 0, end = 0;
    GetSel(start, end);
    start = end;
    ReplaceSel(run, FALSE);
    if ((format.cf.dwEffects & CFE_LINK) && !run.IsEmpty()) {
        // Remembered under the run's text; a later run with the same text replaces it.
        auto it = m_links.find(run.str());
        if (it == m_links.end()) {
            m_linkOrder.push_back(run.str());
            if (m_linkOrder.size() > CHAT_MAX_LINKS) {
                m_links.erase(m_linkOrder.front());
                m_linkOrder.pop_front();
            }
        }
        m_links[run.str()] = format;
    }
    SetSel(start, -1);
    SetSelectionCharFormat(format.cf);
    HideSelection(TRUE, FALSE);
}

void CChatRichEdit::ParseChatTag(const CString& tag, ChatFormat& format) {
    CHARFORMAT& cf = format.cf;
    int at = KeyValueStart(tag, "s=");
    cf.yHeight = CHAT_DEFAULT_HEIGHT;
    if (at >= 0) {
        const int height = ReadNumber(tag.GetString() + at);
        // A height of nothing or less cannot be drawn: such a value counts as absent.
        if (height > 0) cf.yHeight = height > m_nMaxFontSize ? m_nMaxFontSize : height;
    }
    at = KeyValueStart(tag, "c=");
    cf.crTextColor = at >= 0 ? static_cast<COLORREF>(ReadNumber(tag.GetString() + at)) : 0;
    at = KeyValueStart(tag, "f=");
    if (at >= 0) {
        CopyValue(cf.szFaceName, sizeof(cf.szFaceName), DelimitedValue(tag, at), 31);
    } else {
        CopyValue(cf.szFaceName, sizeof(cf.szFaceName), kDefaultFace, 31);
    }
    at = KeyValueStart(tag, "l=");
    if (at >= 0) {
        CopyValue(format.link, sizeof(format.link), DelimitedValue(tag, at), 255);
    } else {
        std::memset(format.link, 0, sizeof(format.link));
    }
    cf.dwEffects = 0;
    at = KeyValueStart(tag, "e=");
    if (at >= 0) {
        const CString letters = DelimitedValue(tag, at);
        for (const char* p = letters.GetString(); *p; p += GbkCharLength(p)) {
            if (GbkCharLength(p) != 1) continue;
            switch (*p) {
                case 'u':
                    cf.dwEffects |= CFE_UNDERLINE;
                    break;
                case 'b':
                    cf.dwEffects |= CFE_BOLD;
                    break;
                case 'i':
                    cf.dwEffects |= CFE_ITALIC;
                    break;
                case 'l':
                    if (m_bLinks) cf.dwEffects |= CFE_LINK;
                    break;
                default:
                    break;
            }
        }
    }
    at = KeyValueStart(tag, "z=");
    if (at >= 0) {
        // The face number is read from the three characters after the key.
        const CString digits = tag.Mid(at, 3);
        InsertFace(ReadNumber(digits));
    }
}

void CChatRichEdit::InsertFace(int number) {
    CString file;
    file.Format("%s%d.bmp", m_strFaceFolder.GetString(), number);
    if (!PathExists(file, FALSE)) return;
    auto bmp = static_cast<HBITMAP>(LoadImage(nullptr, file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!bmp) return;
    SetSel(-1, -1);
    IRichEditOle* ole = GetIRichEditOle();
    if (!ole) {
        DeleteObject(bmp);
        return;
    }
    InsertBitmapObject(ole, bmp);
    ole->Release();
}

BOOL CChatRichEdit::InsertBitmapObject(IRichEditOle* ole, HBITMAP bmp) {
    IDataObject* data = nullptr;
    (new CBitmapDataObject)->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data));
    FORMATETC format{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    STGMEDIUM medium{};
    medium.tymed = TYMED_GDI;
    medium.hBitmap = bmp;
    medium.pUnkForRelease = nullptr;
    // The bitmap now belongs to the data object.
    data->SetData(&format, &medium, TRUE);
    IOleClientSite* site = nullptr;
    ILockBytes* bytes = nullptr;
    IStorage* storage = nullptr;
    IOleObject* object = nullptr;
    BOOL inserted = FALSE;
    try {
        ole->GetClientSite(&site);
        HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes);
        if (FAILED(hr)) AfxThrowOleException(hr);
        hr = StgCreateDocfileOnILockBytes(
            bytes, STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_READWRITE, 0, &storage);
        if (FAILED(hr)) AfxThrowOleException(hr);
        hr = OleCreateStaticFromData(data, IID_IOleObject, OLERENDER_FORMAT, &format, site, storage,
                                     reinterpret_cast<void**>(&object));
        if (FAILED(hr)) AfxThrowOleException(hr);
        OleSetContainedObject(object, TRUE);
        REOBJECT reo{};
        reo.cbStruct = sizeof(reo);
        object->GetUserClassID(&reo.clsid);
        reo.cp = REO_CP_SELECTION;
        reo.dvaspect = DVASPECT_CONTENT;
        reo.poleobj = object;
        reo.pstg = storage;
        reo.polesite = site;
        hr = ole->InsertObject(&reo);
        if (FAILED(hr)) AfxThrowOleException(hr);
        inserted = TRUE;
    } catch (COleException* e) {
        // The picture is left out; the rest of the line is still appended.
        FileLogPrintf("a face picture could not be inserted (0x%08x)",
                      static_cast<unsigned>(e->m_sc));
        e->Delete();
    }
    if (object) object->Release();
    if (site) site->Release();
    if (storage) storage->Release();
    if (bytes) bytes->Release();
    data->Release();
    return inserted;
}
