// The client's own message boxes: an icon, a text, an OK and a Cancel button and a visible
// count-down of seconds; when the count-down runs out the box answers by itself. The modal box
// returns IDOK or IDCANCEL; the modeless box destroys itself and then closes the main window.
// The text control is a read-only rich edit control (lines spaced as in the chat log): the box
// grows to hold the text, up to MESSAGE_BOX_SCREEN_SHARE of the screen's height, and beyond that
// the text scrolls.
#pragma once

#include <deque>

#include "platform/ui/mfc.h"

constexpr UINT IDD_GAME_MESSAGE_BOX = 143;
constexpr UINT IDD_GAME_MESSAGE_BOX_FOCUS = 149;
constexpr int IDC_BOX_TEXT = 1010;
constexpr int IDC_BOX_SECONDS = 1011;
constexpr int IDC_BOX_ICON = 1012;
constexpr UINT_PTR IDT_BOX_COUNTDOWN = 1;

// The most a box grows in width to hold a long word of its text (a web address).
constexpr int MESSAGE_BOX_WORD_GROWTH = 360;
// The most of the screen's work area height (in per cent) a box grows to; its text scrolls
// beyond.
constexpr int MESSAGE_BOX_SCREEN_SHARE = 75;
// The bytes of one text a box shows; the rest of a longer text is left out with a mark that
// says how many characters were left out.
constexpr int MESSAGE_BOX_TEXT_BYTES = 16384;
// The texts a client-ending box keeps (the latest ones); a mark at its top says how many
// earlier texts were left out.
constexpr int MESSAGE_BOX_TEXTS_KEPT = 8;
// The longest a client-ending box stays up, in seconds from its opening: a text that joins it
// lengthens the count-down to its own seconds, but not past this (a server repeating a text
// kept the box, and the client at an ended table, up without end).
constexpr int MESSAGE_BOX_LIFE_SECONDS = 120;

class CGameMessageBox : public CDialog {
    DECLARE_DYNAMIC(CGameMessageBox)
public:
    explicit CGameMessageBox(UINT idTemplate = IDD_GAME_MESSAGE_BOX, CWnd* parent = nullptr);
    ~CGameMessageBox() override;

    virtual void DisableCancel();
    // The extra height (and, for a word of Latin letters wider than the text, the extra width)
    // the text needs, unless the caller gave either.
    virtual void MeasureText();
    virtual void ApplyExtraHeight();
    virtual void ApplyExtraWidth();
    virtual void CenterOkButton();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    void SetText(const char* text) { m_strText = text; }
    void SetButtonText(const char* ok, const char* cancel);
    void SetType(int type) { m_nType = type; }
    // Only values above 0 are taken.
    void SetSeconds(int seconds);
    // How the count-down shows: a format with one %d for the seconds left ("%d秒后关闭"), so
    // that the player reads what it counts; empty (the default): the number alone.
    void SetSecondsFormat(const char* format) { m_strSecondsFormat = format; }
    int GetSeconds() const { return m_nSeconds; }
    void SetFocusOk(BOOL focus) { m_bFocusOk = focus; }
    void SetOneButton(BOOL one) { m_bOneButton = one; }
    void SetExtraHeight(int h) { m_nExtraHeight = h; }
    void SetExtraWidth(int w) { m_nExtraWidth = w; }
    int GetExtraHeight() const { return m_nExtraHeight; }
    int GetExtraWidth() const { return m_nExtraWidth; }
    void SetTextColor(COLORREF c) { m_crText = c; }
    const CString& GetText() const { return m_strText; }
    int GetType() const { return m_nType; }

    // Tests: called with every box once it has been initialised (before it is answered), and
    // with a client-ending box again each time a later text joins it (GetText: that text).
    using ShownHook = void (*)(CGameMessageBox* box, void* context);
    static void SetShownHookForTesting(ShownHook hook, void* context);

protected:
    // The common initialisation of both boxes.
    BOOL InitBox();
    BOOL OnCountdownTick(UINT_PTR id);
    // What control 1010 shows: the text, cut at MESSAGE_BOX_TEXT_BYTES with a mark.
    virtual CString ShownText() const;
    // Puts ShownText into control 1010 and returns the height it needs at the width given
    // (the control keeps its place and size).
    int ShowText(int width);
    // The most control 1010 may be high: the box then fills MESSAGE_BOX_SCREEN_SHARE of the
    // screen's height.
    int MaxTextHeight();
    // Makes the box h higher: the text control with it, the buttons and seconds below it move.
    void GrowHeight(int h);
    // The seconds left in control 1011, in the seconds' format.
    void ShowSeconds();
    // Widens control 1011 to hold its text, as far as the OK button leaves room.
    void FitSecondsText();

    CString m_strOk;
    CString m_strCancel;
    CString m_strText;
    CString m_strSecondsFormat;
    BOOL m_bFocusOk = FALSE;
    BOOL m_bOneButton = FALSE;
    int m_nExtraHeight = 0;
    int m_nExtraWidth = 0;
    int m_nSeconds = 10;
    COLORREF m_crText = 0;
    UINT_PTR m_nTimer = 0;
    int m_nType = 0;
    int m_nAnswer = 0;           // IDOK or IDCANCEL once answered, 0 before
    int m_nSecondsGone = 0;      // the seconds counted down since the box opened
    BOOL m_bCountedOut = FALSE;  // the count-down gave the answer
    int m_nRequestedHeight = 0;  // of the last EN_REQUESTRESIZE of control 1010

    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnTextRequestResize(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()
};

class CGameModelessBox : public CGameMessageBox {
    DECLARE_DYNAMIC(CGameModelessBox)
public:
    CGameModelessBox();
    ~CGameModelessBox() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // Closes the main window as it goes (the count-down of a lost connection), unless told
    // that it only tells something (SetEndsClient(FALSE): the rules page's address); the log
    // says how the box went (answered, or its count-down).
    void PostNcDestroy() override;
    // Kills the count-down and destroys the window (both buttons).
    void CloseBox();
    void SetEndsClient(BOOL on) { m_bEndsClient = on; }
    BOOL GetEndsClient() const { return m_bEndsClient; }

    // The client-ending box that is up (one at most), or null. UI thread.
    static CGameModelessBox* GetClientEndingBox();
    // A later text joins the box, below those it shows (the box keeps the latest
    // MESSAGE_BOX_TEXTS_KEPT); the box grows to hold it as far as it may; the count-down goes
    // on from the larger of what is left and seconds, within MESSAGE_BOX_LIFE_SECONDS of the
    // box's opening.
    void AddText(const char* text, int seconds);
    // The texts the box shows, and how many earlier ones it left out.
    const std::deque<CString>& GetTexts() const { return m_texts; }
    int GetTextsLeftOut() const { return m_nLeftOut; }

protected:
    CString ShownText() const override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    BOOL m_bEndsClient = TRUE;
    std::deque<CString> m_texts;  // the latest texts, the first one shown first
    int m_nLeftOut = 0;           // earlier texts no longer kept
    CString m_strFirst;           // the first of them (which box it is, for the log)
};
