// The busy indicator of the status window: a static control split into six coloured bands
// that shift by one band at every timer tick, so that a light stripe seems to run through it.
#pragma once

#include <atomic>

#include "platform/ui/mfc.h"

class CWaitBar : public CStatic {
    DECLARE_DYNAMIC(CWaitBar)
public:
    static constexpr int BANDS = 6;

    CWaitBar();
    ~CWaitBar() override;

    // Stores both colours, computes the six band colours and re-creates the brushes (no
    // repaint).
    void SetColors(COLORREF start, COLORREF end);
    // (Re)starts timer 1 of the bar with the interval.
    void Start(UINT milliseconds);
    void Stop();
    // Paints the bar now.
    void Draw();

    COLORREF GetBandColor(int band) const { return m_bands[band]; }
    // The start colour last given to SetColors.
    COLORREF GetStartColor() const { return m_crStart; }
    // Timer ticks so far (the bands have moved this many places); may be read on any thread.
    LONG GetTicks() const { return m_nTicks.load(); }

protected:
    void CreateBrushes();
    void Paint(CDC* dc);

    COLORREF m_bands[BANDS] = {};
    COLORREF m_crStart = 0;
    COLORREF m_crEnd = 0xFFFFFF;
    CBrush m_brushes[BANDS];
    int m_bHorizontal = 1;
    int m_nDirection = 1;
    int m_nStartBand = 3;
    int m_nStep[3] = {};
    std::atomic<LONG> m_nTicks{0};

    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};
