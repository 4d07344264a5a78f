/*
 * Animates a bar by rotating a row of band colours one place per timer tick. SetColors fills
 * m_bands and the brushes made from them, Start sets the pace, and OnTimer rotates the colours,
 * rebuilds the brushes and draws at once. Painting uses the brushes, so they must be rebuilt after
 * each change of m_bands.
 */
#include "framework/widgets/WaitBar.h"

namespace {

constexpr UINT_PTR IDT_WAIT_BAR = 1;

// One channel of x one step toward the end colour's channel, never beyond it.
int StepChannel(int x, int step, int end) {
    // A positive step lowers the channel: 200 with step 30 and end 180 would give 170 and is held
    // at 180.
    const int v = x - step;
    if (step < 0 && v > end) return end;
    if (step > 0 && v < end) return end;
    return v;
}

}  // namespace

IMPLEMENT_DYNAMIC(CWaitBar, CStatic)

BEGIN_MESSAGE_MAP(CWaitBar, CStatic)
ON_WM_TIMER()
ON_WM_PAINT()
END_MESSAGE_MAP()

CWaitBar::CWaitBar() = default;

CWaitBar::~CWaitBar() = default;

void CWaitBar::SetColors(COLORREF start, COLORREF end) {
    m_crStart = start;
    m_crEnd = end;
    const int s = m_nStartBand;
    const int startRgb[3] = {GetRValue(start), GetGValue(start), GetBValue(start)};
    const int endRgb[3] = {GetRValue(end), GetGValue(end), GetBValue(end)};
    for (int c = 0; c < 3; ++c)
        m_nStep[c] = (startRgb[c] - endRgb[c]) / s;
    auto step = [&](COLORREF x) {
        return RGB(StepChannel(GetRValue(x), m_nStep[0], endRgb[0]),
                   StepChannel(GetGValue(x), m_nStep[1], endRgb[1]),
                   StepChannel(GetBValue(x), m_nStep[2], endRgb[2]));
    };
    m_bands[s] = start;
    for (int i = s - 1; i >= 0; --i)
        m_bands[i] = step(m_bands[i + 1]);
    for (int i = s + 1; i < BANDS; ++i)
        m_bands[i] = step(m_bands[i - 1]);
    CreateBrushes();
}

void CWaitBar::CreateBrushes() {
    for (int i = 0; i < BANDS; ++i) {
        m_brushes[i].DeleteObject();
        m_brushes[i].CreateSolidBrush(m_bands[i]);
    }
}

void CWaitBar::Start(UINT milliseconds) {
    KillTimer(IDT_WAIT_BAR);
    SetTimer(IDT_WAIT_BAR, milliseconds);
}

void CWaitBar::Stop() {
    KillTimer(IDT_WAIT_BAR);
}

void CWaitBar::Draw() {
    if (!GetSafeHwnd()) return;
    CClientDC dc(this);
    Paint(&dc);
}

void CWaitBar::Paint(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, m_crEnd);
    const int length = m_bHorizontal ? r.right : r.bottom;
    const int w = length / BANDS;
    for (int i = 0; i < BANDS; ++i) {
        CRect band = r;
        if (m_bHorizontal) {
            band.left = r.left + i * w;
            // The last band also takes the pixels lost in the division, and the whole bar when
            // there are fewer pixels than bands.
            band.right = i == BANDS - 1 ? r.right : r.left + (i + 1) * w;
        } else {
            band.top = r.top + i * w;
            band.bottom = i == BANDS - 1 ? r.bottom : r.top + (i + 1) * w;
        }
        // Until SetColors has made the brushes, just the end colour shows.
        if (m_brushes[i].GetSafeHandle()) dc->FillRect(&band, &m_brushes[i]);
    }
}

void CWaitBar::OnTimer(UINT_PTR /*id*/) {
    if (m_nDirection == 1) {
        const COLORREF last = m_bands[BANDS - 1];
        // Runs from the end so that each colour is copied before it is overwritten.
        for (int i = BANDS - 1; i > 0; --i)
            m_bands[i] = m_bands[i - 1];
        m_bands[0] = last;
    } else {
        const COLORREF first = m_bands[0];
        for (int i = 0; i < BANDS - 1; ++i)
            m_bands[i] = m_bands[i + 1];
        m_bands[BANDS - 1] = first;
    }
    CreateBrushes();
    Draw();
    ++m_nTicks;
    Default();
}

void CWaitBar::OnPaint() {
    CPaintDC dc(this);
    Paint(&dc);
}
