// The small notification windows of the table: a modeless dialog that rises out of the bottom
// of the desktop work area (or of a baseline above it) at the right-hand side, stays for a set
// time, sinks back and destroys itself, on a vertical gradient painted by CGradientPainter.
// Owners create it on the heap, configure it and call Popup; it runs by itself from then on.
#pragma once

#include <utility>
#include <vector>

#include "platform/ui/mfc.h"

// A colour band of a gradient: its colour and its length in pixels.
using GradientBand = std::pair<COLORREF, int>;
using GradientBands = std::vector<GradientBand>;

// Directions of a gradient.
constexpr int GRADIENT_LEFT_TO_RIGHT = 0;
constexpr int GRADIENT_RIGHT_TO_LEFT = 1;
constexpr int GRADIENT_TOP_TO_BOTTOM = 2;
constexpr int GRADIENT_BOTTOM_TO_TOP = 3;
// maxSteps without a limit.
constexpr int GRADIENT_UNLIMITED = -1;

// Fills a rectangle with a linear gradient of several colour stops, as a run of solid bands.
class CGradientPainter {
public:
    CGradientPainter() = default;
    virtual ~CGradientPainter();

    // Fills the part [from, to) of rect along the direction (to -1: to the end), the pattern
    // shifted by phase pixels.
    virtual void Draw(CDC* dc, RECT rect, int from, int to, int phase);
    // Appends the bands of [from, to) of a pattern of the given period, shifted by phase.
    virtual void BuildBands(GradientBands& out, int phase, int period, int from, int to,
                            int maxSteps);
    // Appends the bands of [from, to) of the unshifted pattern of the given length.
    virtual void BuildRawBands(GradientBands& out, int length, int from, int to, int maxSteps);
    // Appends the bands of [from, to) of one segment from c1 to c2 of the given length.
    virtual void BuildSegment(GradientBands& out, COLORREF c1, COLORREF c2, int length, int from,
                              int to, int maxSteps);

    // The count colours become the stops, with equal shares.
    void SetStops(int count, COLORREF first, ...);
    // The rectangle of the stretch [a, b) of rect along the direction (b -1: to the end).
    void BandRect(RECT* out, RECT rect, int a, int b) const;
    int GetStopCount() const { return static_cast<int>(m_stops.size()); }

    int m_nDirection = GRADIENT_LEFT_TO_RIGHT;

protected:
    std::vector<COLORREF> m_stops;
    std::vector<double> m_shares;  // percent of the length, one per segment
};

// Timers of the popup.
constexpr UINT_PTR IDT_POPUP_SLIDE = 10;     // every 20 ms while rising or sinking
constexpr UINT_PTR IDT_POPUP_DISPLAY = 100;  // the display time

class CSlidePopupDlg : public CDialog {
    DECLARE_DYNAMIC(CSlidePopupDlg)
public:
    CSlidePopupDlg();
    ~CSlidePopupDlg() override;

    void SetColor1(COLORREF color) { m_crColor1 = color; }
    void SetColor2(COLORREF color) { m_crColor2 = color; }
    void SetSize(int width, int height) {
        m_nWidth = width;
        m_nHeight = height;
    }
    void SetLeft(int x) { m_nLeft = x; }
    // Raises the baseline out of which the popup rises.
    void SetBottomOffset(int dy) { m_rcWorkArea.bottom -= dy; }
    void SetDisplaySeconds(int seconds) { m_nDisplayMs = seconds * 1000; }
    // Creates the popup from the layout and starts it rising; the window `activate` (when there
    // is one) is brought to the foreground. The popup watches mainWindow and goes when it does.
    // On failure the popup frees itself; the result is the dialog's creation.
    BOOL Popup(UINT templateId, HWND activate, HWND mainWindow);
    // Sinks from wherever the popup is, also while it is still rising.
    void StartHide();

    // --- Hooks (empty here), in slot order ---
    virtual void OnSlideOutTwoThirds();
    virtual void OnSlideInHalf();
    virtual void OnSlideInDone();
    virtual void OnSlideOutHalf();

    BOOL OnInitDialog() override;

    const RECT& GetPopupRect() const { return m_rcWindow; }
    int GetLeft() const { return m_nLeft; }
    int GetBaseline() const { return m_rcWorkArea.bottom; }
    BOOL IsRising() const { return m_bRising; }
    // Popups up now (process-wide).
    static int GetOpenCount();
    // The one-shot hooks may be called again (tests).
    static void ResetHooksForTesting();

protected:
    void PostNcDestroy() override;
    void PaintGradient(CDC* dc);

    COLORREF m_crColor2 = 0xFFFFFF;
    COLORREF m_crColor1 = 0xFFFFFF;
    RECT m_rcWindow{};
    RECT m_rcWorkArea{};
    int m_nLeft = 0;
    int m_nWidth = 240;
    int m_nHeight = 120;
    int m_nDisplayMs = 3000;
    BOOL m_bRising = TRUE;
    CGradientPainter m_painter;
    HWND m_hMainWindow = nullptr;
    BOOL m_bStarted = FALSE;

    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};
