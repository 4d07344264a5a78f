/*
 * Paints gradients as runs of solid bands and runs a popup that rises, waits and sinks on timers.
 * CGradientPainter::Draw gets its bands from BuildBands, which goes through BuildRawBands to
 * BuildSegment for each pair of neighbouring stops, and places them with BandRect. Popup creates
 * the window with no height; from then on OnTimer changes m_rcWindow and moves the window after
 * it, and PostNcDestroy frees the object. The count of open popups and the pending flags of the
 * one-shot hooks are shared by the whole process.
 */
#include "framework/widgets/SlidePopupDlg.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>

// --- Gradient painter ---

CGradientPainter::~CGradientPainter() = default;

// Exactly count - 1 further arguments of type COLORREF must follow first, since va_arg reads them
// unchecked. Three stops give two shares of 50 percent; a single stop gives no share, and a count
// of 0 or less leaves the painter empty.
void CGradientPainter::SetStops(int count, COLORREF first, ...) {
    m_stops.clear();
    m_shares.clear();
    if (count <= 0) return;
    m_stops.push_back(first);
    va_list args;
    va_start(args, first);
    for (int i = 1; i < count; ++i)
        m_stops.push_back(va_arg(args, COLORREF));
    va_end(args);
    for (int i = 1; i < count; ++i)
        m_shares.push_back(100.0 / (count - 1));
}

// The offsets a and b run along the direction, so for the reversed directions they count from the
// right or bottom edge: right to left, [10, 30) of a rectangle from 0 to 100 becomes 70 to 90.
void CGradientPainter::BandRect(RECT* out, RECT rect, int a, int b) const {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    switch (m_nDirection) {
        case GRADIENT_LEFT_TO_RIGHT:
            if (b == -1) b = width;
            *out = RECT{rect.left + a, rect.top, rect.left + b, rect.bottom};
            break;
        case GRADIENT_RIGHT_TO_LEFT:
            if (b == -1) b = width;
            *out = RECT{rect.right - b, rect.top, rect.right - a, rect.bottom};
            break;
        case GRADIENT_TOP_TO_BOTTOM:
            if (b == -1) b = height;
            *out = RECT{rect.left, rect.top + a, rect.right, rect.top + b};
            break;
        default:
            if (b == -1) b = height;
            *out = RECT{rect.left, rect.bottom - b, rect.right, rect.bottom - a};
            break;
    }
}

void CGradientPainter::Draw(CDC* dc, RECT rect, int from, int to, int phase) {
    const BOOL palette = (dc->GetDeviceCaps(RASTERCAPS) & RC_PALETTE) != 0;
    if (!palette && dc->GetDeviceCaps(BITSPIXEL) * dc->GetDeviceCaps(PLANES) < 8) {
        // Too few colours for a gradient: one plain colour.
        RECT r;
        BandRect(&r, rect, from, to);
        dc->FillSolidRect(&r, m_stops.empty() ? 0 : m_stops[0]);
        return;
    }
    // The pattern spans the whole rectangle even when just [from, to) is filled, so a partial draw
    // shows the same colours there as a full one.
    const int length =
        m_nDirection == GRADIENT_TOP_TO_BOTTOM || m_nDirection == GRADIENT_BOTTOM_TO_TOP
            ? rect.bottom - rect.top
            : rect.right - rect.left;
    if (to == -1) to = length;
    GradientBands bands;
    BuildBands(bands, phase, length, from, to, palette ? 236 : GRADIENT_UNLIMITED);
    int position = from;
    for (const GradientBand& band : bands) {
        RECT r;
        BandRect(&r, rect, position, position + band.second);
        if (palette) {
            CBrush brush(band.first);
            dc->FillRect(&r, &brush);
        } else {
            dc->FillSolidRect(&r, band.first);
        }
        position += band.second;
    }
}

void CGradientPainter::BuildSegment(GradientBands& out, COLORREF c1, COLORREF c2, int length,
                                    int from, int to, int maxSteps) {
    if (to == -1) to = length;
    const int d[3] = {GetRValue(c2) - GetRValue(c1), GetGValue(c2) - GetGValue(c1),
                      GetBValue(c2) - GetBValue(c1)};
    // One step for each unit of the channel that changes most, but no more than maxSteps or one
    // per pixel. Black to RGB(100, 50, 0) over 200 pixels takes 100 steps of 2 pixels; step 3
    // covers pixels 6 to 8 in RGB(3, 1, 0). Equal colours give 0, raised to 1 to keep the
    // divisions below valid.
    int steps = std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])});
    if (maxSteps != GRADIENT_UNLIMITED && steps >= maxSteps) steps = maxSteps;
    if (length < steps) steps = length;
    if (steps <= 0) steps = 1;
    const float inc[3] = {static_cast<float>(d[0]) / static_cast<float>(steps),
                          static_cast<float>(d[1]) / static_cast<float>(steps),
                          static_cast<float>(d[2]) / static_cast<float>(steps)};
    const float pixel = static_cast<float>(length) / static_cast<float>(steps);
    const int base[3] = {GetRValue(c1), GetGValue(c1), GetBValue(c1)};
    for (int i = 0; i < steps; ++i) {
        const int start = static_cast<int>(static_cast<float>(i) * pixel);
        // The last step ends at length itself, so rounding leaves no uncovered pixel. Its colour
        // is still one step short of c2, with which the next segment begins.
        const int end =
            i == steps - 1 ? length : static_cast<int>(static_cast<float>(i + 1) * pixel);
        if (end <= from) continue;
        const int a = std::max(start, from);
        const int b = std::min(end, to);
        int channel[3];
        for (int k = 0; k < 3; ++k)
            channel[k] = (static_cast<int>(static_cast<float>(i) * inc[k]) + base[k]) & 255;
        if (b > a) out.emplace_back(RGB(channel[0], channel[1], channel[2]), b - a);
        if (end >= to) break;
    }
}

void CGradientPainter::BuildRawBands(GradientBands& out, int length, int from, int to,
                                     int maxSteps) {
    if (to == -1) to = length;
    if (m_stops.empty()) return;
    if (m_stops.size() == 1) {
        out.emplace_back(m_stops[0], to - from);
        return;
    }
    const int segments = static_cast<int>(m_stops.size()) - 1;
    // The step limit is shared out evenly among the segments.
    const int perSegment =
        maxSteps == GRADIENT_UNLIMITED
            ? GRADIENT_UNLIMITED
            : static_cast<int>(static_cast<unsigned>(maxSteps) / static_cast<unsigned>(segments));
    double sum = 0;
    int start = 0;
    for (int i = 0; i < segments; ++i) {
        sum += m_shares[static_cast<std::size_t>(i)];
        const int end =
            i == segments - 1 ? length : static_cast<int>(static_cast<double>(length) * sum * 0.01);
        if (end >= from) {
            const int clippedEnd = std::min(end, to);
            // The range is passed in the segment's own coordinates. With segments 0 to 60 and 60
            // to 120 and the range [30, 90), the first gets [30, 60) and the second [0, 30).
            BuildSegment(out, m_stops[static_cast<std::size_t>(i)],
                         m_stops[static_cast<std::size_t>(i) + 1], end - start,
                         std::max(from, start) - start, clippedEnd - start, perSegment);
            if (clippedEnd == to) break;
        }
        start = end;
    }
}

void CGradientPainter::BuildBands(GradientBands& out, int phase, int period, int from, int to,
                                  int maxSteps) {
    if (to == -1) to = period;
    int shift = 0;
    if (period != 0) {
        shift = phase % period;
        // The remainder keeps the sign of phase; a phase of -10 with period 100 becomes a shift of
        // 90.
        if (shift < 0) shift += period;
    }
    if (period == 0 || shift == 0 || m_stops.size() < 2) {
        BuildRawBands(out, period, from, to, maxSteps);
        return;
    }
    GradientBands whole;
    BuildRawBands(whole, period, 0, -1, maxSteps);
    // A pattern of one band looks the same however far it is shifted.
    if (whole.size() < 2) {
        if (!whole.empty()) out.emplace_back(whole[0].first, to - from);
        return;
    }
    // The bands of the last `shift` pixels move, in their order, to the front.
    GradientBands shifted;
    // With period 100 and shift 30 the cut is at 70: a band from 60 to 80 is split, its first 10
    // pixels staying in head and its last 10 opening the shifted pattern.
    int cut = period - shift;
    int position = 0;
    GradientBands head;
    for (const GradientBand& band : whole) {
        const int end = position + band.second;
        if (end <= cut) {
            head.push_back(band);
        } else if (position >= cut) {
            shifted.push_back(band);
        } else {
            head.emplace_back(band.first, cut - position);
            shifted.emplace_back(band.first, end - cut);
        }
        position = end;
    }
    shifted.insert(shifted.end(), head.begin(), head.end());
    position = 0;
    for (const GradientBand& band : shifted) {
        const int end = position + band.second;
        if (end > from) {
            const int a = std::max(position, from);
            const int b = std::min(end, to);
            if (b > a) out.emplace_back(band.first, b - a);
            if (end >= to) break;
        }
        position = end;
    }
}

// --- Popup ---

namespace {

int g_openPopups = 0;
// Each flag lets its hook run once in the process, not once per popup. OnSlideInDone has no flag
// and runs for every popup that gets fully up.
bool g_slideInHalfPending = true;
bool g_slideOutTwoThirdsPending = true;
bool g_slideOutHalfPending = true;

}  // namespace

IMPLEMENT_DYNAMIC(CSlidePopupDlg, CDialog)

BEGIN_MESSAGE_MAP(CSlidePopupDlg, CDialog)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CSlidePopupDlg::CSlidePopupDlg() {
    SystemParametersInfo(SPI_GETWORKAREA, 0, &m_rcWorkArea, 0);
    // Each popup that is up moves later ones 10 pixels to the left.
    m_nLeft = m_rcWorkArea.right - 10 * g_openPopups - 250;
}

CSlidePopupDlg::~CSlidePopupDlg() = default;

int CSlidePopupDlg::GetOpenCount() {
    return g_openPopups;
}

void CSlidePopupDlg::ResetHooksForTesting() {
    g_slideInHalfPending = g_slideOutTwoThirdsPending = g_slideOutHalfPending = true;
}

// OnTimer calls the hooks before it moves the window, so m_rcWindow is already one step ahead of
// it. Apart from OnSlideInDone, OnTimer goes on using the object afterwards, so an override must
// not destroy the popup.
void CSlidePopupDlg::OnSlideOutTwoThirds() {}
void CSlidePopupDlg::OnSlideInHalf() {}
void CSlidePopupDlg::OnSlideInDone() {}
void CSlidePopupDlg::OnSlideOutHalf() {}

BOOL CSlidePopupDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    return TRUE;
}

// The colours are copied into the painter here, so SetColor1 and SetColor2 have to come first.
// After a FALSE result the object no longer exists and the caller must not touch it.
BOOL CSlidePopupDlg::Popup(UINT templateId, HWND activate, HWND mainWindow) {
    const int baseline = m_rcWorkArea.bottom;
    m_rcWindow = RECT{m_nLeft, baseline, m_nLeft + m_nWidth, baseline};
    m_painter.m_nDirection = GRADIENT_TOP_TO_BOTTOM;
    // The upper half in colour 1, the lower half from colour 1 to colour 2.
    m_painter.SetStops(3, m_crColor1, m_crColor1, m_crColor2);
    m_hMainWindow = mainWindow;
    if (!Create(templateId, CWnd::GetDesktopWindow())) {
        // m_bStarted is still FALSE, so PostNcDestroy does not free the object and the delete
        // below is the only one.
        if (m_hWnd) DestroyWindow();
        delete this;
        return FALSE;
    }
    m_bStarted = TRUE;
    if (activate && IsWindow(activate)) ::SetForegroundWindow(activate);
    SetTimer(IDT_POPUP_SLIDE, 20);
    ++g_openPopups;
    return TRUE;
}

// The display timer is stopped so that it cannot fire during the descent. Setting the slide timer
// again just replaces one that is running, and the sinking starts from the current m_rcWindow.
void CSlidePopupDlg::StartHide() {
    KillTimer(IDT_POPUP_DISPLAY);
    SetTimer(IDT_POPUP_SLIDE, 20);
    m_bRising = FALSE;
}

void CSlidePopupDlg::OnTimer(UINT_PTR id) {
    if (id == IDT_POPUP_DISPLAY) {
        KillTimer(IDT_POPUP_DISPLAY);
        SetTimer(IDT_POPUP_SLIDE, 20);
        m_bRising = FALSE;
        Default();
        return;
    }
    if (id != IDT_POPUP_SLIDE) {
        Default();
        return;
    }
    if (m_hMainWindow && !IsWindow(m_hMainWindow)) {
        // The window the popup belongs to is gone: so is the popup.
        KillTimer(IDT_POPUP_SLIDE);
        // Destroying the window leads to PostNcDestroy, which deletes this object, so nothing may
        // use a member or call Default afterwards.
        DestroyWindow();
        return;
    }
    RECT& r = m_rcWindow;
    if (m_bRising) {
        r.top -= 5;
        // At height 120 this holds on the 24th tick; the window stays 115 high while m_rcWindow
        // says 120. The first sinking tick brings the rectangle back to 115, so the descent starts
        // without a jump.
        if (r.top <= r.bottom - m_nHeight) {
            // Fully up: the window keeps the position of the tick before.
            KillTimer(IDT_POPUP_SLIDE);
            // A negative time becomes 0; the cast alone would turn it into a huge one.
            SetTimer(IDT_POPUP_DISPLAY, static_cast<UINT>(m_nDisplayMs > 0 ? m_nDisplayMs : 0));
            OnSlideInDone();
            return;
        }
        if (g_slideInHalfPending && r.bottom - r.top >= m_nHeight / 2) {
            g_slideInHalfPending = false;
            OnSlideInHalf();
        }
    } else {
        r.top += 5;
        if (r.top >= r.bottom) {
            KillTimer(IDT_POPUP_SLIDE);
            DestroyWindow();
            return;
        }
        // At height 120 the marks are 80 and 60. A popup hidden while still below both reaches
        // them on its first sinking tick, and any hooks still pending run one after the other.
        if (g_slideOutTwoThirdsPending && r.bottom - r.top <= (2 * m_nHeight) / 3) {
            g_slideOutTwoThirdsPending = false;
            OnSlideOutTwoThirds();
        }
        if (g_slideOutHalfPending && r.bottom - r.top <= m_nHeight / 2) {
            g_slideOutHalfPending = false;
            OnSlideOutHalf();
        }
    }
    MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    // The popup becomes visible without being activated, so the user's current window keeps the
    // input.
    ShowWindow(SW_SHOWNOACTIVATE);
    Default();
}

void CSlidePopupDlg::PaintGradient(CDC* dc) {
    // The size comes from m_rcWindow, so the whole gradient is squeezed into the height reached so
    // far instead of being uncovered bit by bit.
    RECT r{0, 0, m_rcWindow.right - m_rcWindow.left, m_rcWindow.bottom - m_rcWindow.top};
    m_painter.Draw(dc, r, 0, -1, 0);
}

void CSlidePopupDlg::OnPaint() {
    CPaintDC dc(this);
    PaintGradient(&dc);
}

BOOL CSlidePopupDlg::OnEraseBkgnd(CDC* dc) {
    PaintGradient(dc);
    // TRUE tells Windows that the background is done, so it is not filled with the dialog's own
    // brush.
    return TRUE;
}

HBRUSH CSlidePopupDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctlColor);
    if (ctlColor == CTLCOLOR_STATIC) {
        // Labels show the gradient through.
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    return brush;
}

void CSlidePopupDlg::PostNcDestroy() {
    if (!m_bStarted) return;  // a popup that never started is freed by Popup
    --g_openPopups;
    delete this;
}
