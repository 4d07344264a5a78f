// What a frame with a top bar and a splitter of two views shows on the screen, read back
// through the desktop window's DC and compared with a reference picture (tolerant diff); and
// the display's stacking of a window and the window it owns.
//
// The window: 240 x 160 pixels at (40, 40). A yellow bar 24 pixels high along the top with a
// raised edge; below it a splitter with a 2-pixel sunken border, a navy left pane 90 pixels
// wide with a white circle outlined in red, a grey bar 7 pixels wide, and a dark green right
// pane crossed by a white diagonal line with a black-framed orange square.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/mfc.h"
#include "platform/ui/uithread.h"
#include "tests/platform/ui/x_stacking.h"

namespace {

constexpr int kX = 40, kY = 40, kW = 240, kH = 160;

class CShotBar : public CControlBar {
public:
    CSize CalcFixedLayout(BOOL, BOOL) override { return CSize(32767, 24); }

protected:
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(255, 220, 0));
        dc.DrawEdge(&r, EDGE_RAISED, BF_RECT);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CShotBar, CControlBar)
ON_WM_PAINT()
END_MESSAGE_MAP()

class CLeftView : public CView {
    DECLARE_DYNCREATE(CLeftView)
public:
    void OnDraw(CDC* dc) override {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, RGB(0, 0, 128));
        CPen pen(PS_SOLID, 2, RGB(255, 0, 0));
        CBrush brush(RGB(255, 255, 255));
        CPen* oldPen = dc->SelectObject(&pen);
        CBrush* oldBrush = dc->SelectObject(&brush);
        dc->Ellipse(15, 20, 75, 80);
        dc->SelectObject(oldPen);
        dc->SelectObject(oldBrush);
    }
};
IMPLEMENT_DYNCREATE(CLeftView, CView)

class CRightView : public CView {
    DECLARE_DYNCREATE(CRightView)
public:
    void OnDraw(CDC* dc) override {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, RGB(0, 100, 0));
        CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(0, 0);
        dc->LineTo(r.right, r.bottom);
        dc->SelectObject(old);
        CRect square(40, 30, 80, 70);
        dc->FillSolidRect(&square, RGB(255, 140, 0));
        CBrush black(RGB(0, 0, 0));
        dc->FrameRect(&square, &black);
    }
};
IMPLEMENT_DYNCREATE(CRightView, CView)

class CShotFrame : public CFrameWnd {
public:
    CShotBar bar;
    CSplitterWnd split;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* context) override {
        bar.m_dwStyle = CBRS_TOP;
        if (!bar.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 24), this,
                        AFX_IDW_DIALOGBAR))
            return FALSE;
        return split.CreateStatic(this, 1, 2) &&
               split.CreateView(0, 0, RUNTIME_CLASS(CLeftView), CSize(90, 0), context) &&
               split.CreateView(0, 1, RUNTIME_CLASS(CRightView), CSize(0, 0), context);
    }
    void PostNcDestroy() override {}  // a member of the test
};

// 24-bit RGB rows, top-down.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

bool WritePng(const std::string& path, const Picture& pic) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pic.width),
                 static_cast<png_uint_32>(pic.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < pic.height; ++y)
        png_write_row(png, pic.rgb.data() + static_cast<size_t>(y) * pic.width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

bool ReadPng(const std::string& path, Picture& pic) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    pic.width = static_cast<int>(image.width);
    pic.height = static_cast<int>(image.height);
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr) != 0;
}

// The window's area of the screen, through the desktop window's DC.
Picture Capture() {
    Picture pic;
    pic.width = kW;
    pic.height = kH;
    HDC screen = GetDC(GetDesktopWindow());
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = kW;
    bi.bmiHeader.biHeight = -kH;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, kW, kH, screen, kX, kY, SRCCOPY);
    for (int i = 0; i < kW * kH; ++i) {
        std::uint32_t p = static_cast<std::uint32_t*>(bits)[i];
        pic.rgb.push_back(static_cast<unsigned char>(p >> 16));
        pic.rgb.push_back(static_cast<unsigned char>(p >> 8));
        pic.rgb.push_back(static_cast<unsigned char>(p));
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(GetDesktopWindow(), screen);
    return pic;
}

// The share of pixels whose channels differ by more than the tolerance.
double Difference(const Picture& a, const Picture& b, int tolerance) {
    if (a.width != b.width || a.height != b.height) return 1.0;
    int differing = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(a.rgb[i + c] - b.rgb[i + c]) > tolerance) {
                ++differing;
                break;
            }
        }
    }
    return static_cast<double>(differing) / (a.width * a.height);
}

bool Near(const Picture& p, int x, int y, COLORREF c) {
    const unsigned char* px = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
    return std::abs(px[0] - GetRValue(c)) < 16 && std::abs(px[1] - GetGValue(c)) < 16 &&
           std::abs(px[2] - GetBValue(c)) < 16;
}

TEST(Screenshot, FrameWithBarAndSplitterMatchesTheReference) {
    ASSERT_TRUE(tavo::ui::InitUi());
    CShotFrame frame;
    CCreateContext ctx;
    ASSERT_TRUE(frame.Create(nullptr, "shot", WS_POPUP | WS_VISIBLE,
                             CRect(kX, kY, kX + kW, kY + kH), nullptr, nullptr, 0, &ctx));
    // The screen shows the window once its panes and bar are drawn there.
    Picture shot;
    bool shown = tavo::ui::RunLoopUntil(
        [&] {
            shot = Capture();
            return Near(shot, 40, 12, RGB(255, 220, 0)) && Near(shot, 10, 100, RGB(0, 0, 128)) &&
                   Near(shot, 200, 140, RGB(0, 100, 0)) &&
                   Near(shot, 95, 100, GetSysColor(COLOR_BTNFACE));
        },
        60000);
    EXPECT_TRUE(shown);
    std::string outDir = std::string(TAVO_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(outDir);
    ASSERT_TRUE(WritePng(outDir + "/frame_splitter.png", shot));
    std::string reference =
        std::string(TAVO_SOURCE_DIR) + "/tests/platform/ui/data/frame_splitter.png";
    if (std::getenv("TAVO_UPDATE_REFERENCES")) {
        ASSERT_TRUE(WritePng(reference, shot));
    }
    Picture want;
    ASSERT_TRUE(ReadPng(reference, want)) << reference;
    EXPECT_LT(Difference(shot, want, 24), 0.005) << "see " << outDir << "/frame_splitter.png";
    frame.DestroyWindow();
}

}  // namespace

// A popup that paints a vertical gradient over its whole height in WM_ERASEBKGND and WM_PAINT
// (red at the top, blue at the bottom) and lets its static controls show it through.
class CGradientWnd : public CWnd {
public:
    CStatic label;
    CButton button;
    int paintedHeight = 0;  // the height of the last WM_PAINT

    // The gradient's colour of row y in a window h pixels high.
    static COLORREF At(int y, int h) {
        const int t = h > 1 ? 200 * y / (h - 1) : 0;
        return RGB(200 - t, 60, t);
    }

protected:
    void Gradient(CDC* dc) {
        CRect r;
        GetClientRect(&r);
        for (int y = 0; y < r.Height(); ++y)
            dc->FillSolidRect(0, y, r.Width(), 1, At(y, r.Height()));
    }
    afx_msg BOOL OnEraseBkgnd(CDC* dc) {
        Gradient(dc);
        return TRUE;
    }
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        Gradient(&dc);
        CRect r;
        GetClientRect(&r);
        paintedHeight = r.Height();
    }
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
        HBRUSH brush = CWnd::OnCtlColor(dc, wnd, ctlColor);
        if (ctlColor != CTLCOLOR_STATIC) return brush;
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(255, 255, 255));
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    void PostNcDestroy() override {}  // a member of the test
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CGradientWnd, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

// The parent grows as a slide-in popup does, repainting its gradient for each height; its
// children are drawn over the gradient of the last height: the label's background is that
// gradient (not the grey of an unpainted window, nor a gradient of an earlier height) with its
// text on it, and the button shows its face.
TEST(Screenshot, ChildrenShowOverTheGradientTheirParentPaintedLast) {
    ASSERT_TRUE(tavo::ui::InitUi());
    CGradientWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "gradient", WS_POPUP, kX, kY, kW, 10,
                             nullptr, nullptr));
    const CRect labelRect(10, 40, 150, 60), buttonRect(10, 100, 110, 130);
    ASSERT_TRUE(wnd.label.Create("label", WS_CHILD | WS_VISIBLE, labelRect, &wnd, 1));
    ASSERT_TRUE(
        wnd.button.Create("button", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, buttonRect, &wnd, 2));
    wnd.ShowWindow(SW_SHOWNOACTIVATE);
    for (int h = 10; h <= kH; h += 10) {
        wnd.MoveWindow(kX, kY, kW, h, TRUE);
        ASSERT_TRUE(tavo::ui::RunLoopUntil([&] { return wnd.paintedHeight == h; }, 60000)) << h;
    }
    const int y = labelRect.top + 10;
    auto shows = [&](const Picture& shot) {
        return Near(shot, labelRect.right - 5, y, CGradientWnd::At(y, kH)) &&
               Near(shot, buttonRect.left + 5, buttonRect.top + 5, GetSysColor(COLOR_BTNFACE));
    };
    Picture shot;
    const bool shown = tavo::ui::RunLoopUntil(
        [&] {
            shot = Capture();
            return shows(shot);
        },
        60000);
    std::string outDir = std::string(TAVO_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(outDir);
    ASSERT_TRUE(WritePng(outDir + "/children_over_gradient.png", shot));
    EXPECT_TRUE(shown) << "see " << outDir << "/children_over_gradient.png";
    // Every pixel of the label is the gradient of its row or its white text drawn over it
    // (lighter in every channel): no grey, no gradient of an earlier height.
    int background = 0, text = 0, other = 0;
    for (int row = labelRect.top; row < labelRect.bottom; ++row) {
        const COLORREF g = CGradientWnd::At(row, kH);
        for (int x = labelRect.left; x < labelRect.right; ++x) {
            const unsigned char* px = &shot.rgb[(static_cast<size_t>(row) * shot.width + x) * 3];
            if (Near(shot, x, row, g)) {
                ++background;
            } else if (px[0] >= GetRValue(g) && px[1] >= GetGValue(g) && px[2] >= GetBValue(g)) {
                ++text;
            } else {
                ++other;
            }
        }
    }
    EXPECT_EQ(other, 0);
    EXPECT_GT(text, 10);
    EXPECT_GT(background, labelRect.Width() * labelRect.Height() / 2);
    wnd.DestroyWindow();
}

// ---- Owned windows stay above their owner ----

// Where a window of the given place stands in the stacking order (-1: not shown).
int StackIndex(const std::vector<StackedWindow>& order, const CRect& place) {
    for (std::size_t i = order.size(); i-- > 0;) {
        const StackedWindow& w = order[i];
        if (w.x == place.left && w.y == place.top && w.width == place.Width() &&
            w.height == place.Height())
            return static_cast<int>(i);
    }
    return -1;
}

// A message box shown over the main window: activating the main window (as a click on it does)
// leaves the box above it; without a window manager, as here, nobody else would keep it there.
// The box's parent is the main window itself, or a child of it (as a dialog of the table view).
TEST(Screenshot, AnOwnedWindowStaysAboveItsOwnerWhenTheOwnerIsActivated) {
    ASSERT_TRUE(tavo::ui::InitUi());
    const CRect ownerPlace(kX, kY, kX + kW, kY + kH);
    const CRect boxPlace(kX + 60, kY + 50, kX + 60 + 123, kY + 50 + 61);
    for (const bool viaChild : {false, true}) {
        SCOPED_TRACE(viaChild ? "parent: a child of the owner" : "parent: the owner");
        CWnd owner, child, box;
        ASSERT_TRUE(
            owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP, ownerPlace, nullptr, 0));
        owner.ShowWindow(SW_SHOW);
        ASSERT_TRUE(child.Create(AfxRegisterWndClass(0), "child", WS_CHILD | WS_VISIBLE,
                                 CRect(0, 0, 100, 80), &owner, 1));
        ASSERT_TRUE(box.CreateEx(0, AfxRegisterWndClass(0), "box", WS_POPUP, boxPlace,
                                 viaChild ? &child : &owner, 0));
        box.ShowWindow(SW_SHOW);
        auto boxAbove = [&] {
            const std::vector<StackedWindow> order = DisplayStackingOrder();
            const int o = StackIndex(order, ownerPlace);
            const int b = StackIndex(order, boxPlace);
            return o >= 0 && b > o;
        };
        ASSERT_TRUE(tavo::ui::RunLoopUntil(boxAbove, 60000));
        for (int i = 0; i < 3; ++i) {
            // Another window active first, so that each round activates the owner anew.
            ::SetActiveWindow(box.GetSafeHwnd());
            ::SetActiveWindow(owner.GetSafeHwnd());
            owner.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            // The raise has reached the display once a round trip of the toolkit's connection is
            // done; the box is then above the owner or never will be.
            EXPECT_TRUE(tavo::ui::RunLoopUntil(boxAbove, 60000)) << "round " << i;
        }
        box.DestroyWindow();
        owner.DestroyWindow();
    }
}
