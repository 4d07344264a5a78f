// Dialogs, form views, dialog bars and controls in windows on the screen (Xvfb). Messages go
// through the real dispatch: input is sent or posted to the windows, the UI loop runs until
// the outcome's event has happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/afxdlg.h"
#include "platform/ui/dialog_layout.h"
#include "platform/ui/uithread.h"
#include "tests/platform/thread_loop.h"

// GoogleTest finds this by argument-dependent lookup when a CRect comparison fails, so it stands
// outside the unnamed namespace.
void PrintTo(const CRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

CWinApp theApp;  // the UI thread's application, so that posted keys pass PreTranslateMessage

constexpr COLORREF kRed = RGB(255, 0, 0);

class Gui : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, since the windows made in the tests need the
    // toolkit to be up.
    static void SetUpTestSuite() { ASSERT_TRUE(tavo::ui::InitUi()); }
};

// The pixel size of a layout control, as the layout says.
RECT LayoutRect(UINT layoutId, int controlId) {
    tavo::ui::DialogLayout layout;
    std::string error;
    EXPECT_TRUE(tavo::ui::LoadDialogLayout(MAKEINTRESOURCE(layoutId), layout, error)) << error;
    // The base units come from this layout's own font, so the expected pixels follow whatever font
    // the machine supplies instead of being fixed numbers.
    SIZE base = tavo::ui::DialogBaseUnits(layout);
    for (const auto& c : layout.controls) {
        if (c.id == controlId) return tavo::ui::DialogUnitsToPixels(c.rect, base);
    }
    // Fails the test but goes on; the empty rectangle then makes the caller's comparison fail too.
    ADD_FAILURE() << "no control " << controlId;
    return RECT{};
}

// A child's rectangle in its parent's client area.
CRect ChildRect(CWnd* child) {
    // GetWindowRect answers in screen coordinates, so the result is moved into the parent's client
    // coordinates.
    CRect r;
    child->GetWindowRect(&r);
    child->GetParent()->ScreenToClient(&r);
    return r;
}

// Reads what is on the window now, so the caller must have painted first, usually with
// UpdateWindow.
COLORREF PixelOf(HWND hwnd, int x, int y) {
    HDC dc = ::GetDC(hwnd);
    COLORREF c = ::GetPixel(dc, x, y);
    ::ReleaseDC(hwnd, dc);
    return c;
}

// ---- Form view --------------------------------------------------------------------------

struct DrawRecord {
    // A copy of the DRAWITEMSTRUCT fields, since the structure itself is only good during the
    // DrawItem call.
    UINT type, id, action, state;
    HWND item;
    RECT rect;
};

// Records each request to draw and fills the whole item red, so a test can check both the state
// passed in and the pixels that came out.
class FaceButton : public CButton {
public:
    std::vector<DrawRecord> draws;
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        draws.push_back({dis->CtlType, dis->CtlID, dis->itemAction, dis->itemState, dis->hwndItem,
                         dis->rcItem});
        CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, kRed);
    }
};

// The view over layout 9001. Its counters show which notification reached the message map: 3 is
// the owner-drawn button, 4 the picture, and IDOK the Enter key.
class Form : public CFormView {
    // Lets a frame create the view from its runtime class, as the dialog bar test does through
    // CCreateContext.
    DECLARE_DYNCREATE(Form)

public:
    Form() : CFormView(9001) {}
    // Runs on every data exchange, in both directions. The first binds the members to the layout's
    // controls; later ones must find them bound and leave them so.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, 3, face);
        DDX_Control(dx, 1, list);
    }
    void OnFace() { ++faceClicks; }
    void OnPicture() { ++pictureClicks; }
    void OnEnter() { ++enters; }
    FaceButton face;
    CListCtrl list;
    int faceClicks = 0;
    int pictureClicks = 0;
    int enters = 0;
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(Form, CFormView)

BEGIN_MESSAGE_MAP(Form, CFormView)
ON_BN_CLICKED(3, OnFace)
ON_STN_CLICKED(4, OnPicture)
ON_COMMAND(IDOK, OnEnter)
END_MESSAGE_MAP()

// A top-level window to put views and controls in.
CWnd* NewHost(CWnd* host, int w = 480, int h = 360) {
    // The CWnd object belongs to the test, which destroys the window itself at its end. The size
    // is that of the whole window, caption included.
    EXPECT_TRUE(host->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "host",
                               WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 10, 10, w, h, nullptr,
                               nullptr));
    return host;
}

// A form view in the host, made and initialised as a frame does it (it deletes itself with
// its window).
template <class View>
View* NewForm(CWnd* host) {
    // Made with new because the view deletes itself; the pointer must not be used once the host
    // window is destroyed.
    auto* form = new View;
    if (!form->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), host,
                      AFX_IDW_PANE_FIRST)) {
        return nullptr;
    }
    // After this call the members named in DoDataExchange are attached to their controls, which
    // the tests rely on.
    form->OnInitialUpdate();
    return form;
}

TEST_F(Gui, FormViewHasTheLayoutsControlsWithTheirIdsTextsAndSizes) {
    CWnd host;
    NewHost(&host);
    auto* form = NewForm<Form>(&host);
    ASSERT_NE(form, nullptr);

    struct Expect {
        int id;
        const char* text;
    };
    // The texts are given as bytes, because the controls hold them in the code page the layout
    // reader converts to. Control 4 also shows that a line break survives.
    for (const Expect& e : {Expect{1, ""}, Expect{3, "\xB1\xED\xC7\xE9"},
                            Expect{4, "\xC7\xEB\xC7\xF3\r\n\xBF\xB4\xC5\xC6"}}) {
        CWnd* c = form->GetDlgItem(e.id);
        ASSERT_NE(c, nullptr) << e.id;
        CString text;
        c->GetWindowText(text);
        EXPECT_EQ(std::string(text), e.text) << e.id;
        // The rectangle is computed from the same layout file, so a change to the layout does not
        // break the test.
        EXPECT_EQ(ChildRect(c), CRect(LayoutRect(9001, e.id))) << e.id;
    }
    CString label;
    form->GetDlgItemText(4, label);
    EXPECT_EQ(std::string(label), "\xC7\xEB\xC7\xF3\r\n\xBF\xB4\xC5\xC6");
    // The layout's order is the tab order: the list, the input, the face button.
    EXPECT_EQ(::GetNextDlgTabItem(form->m_hWnd, nullptr, FALSE), form->GetDlgItem(1)->m_hWnd);
    EXPECT_EQ(::GetNextDlgTabItem(form->m_hWnd, form->GetDlgItem(2)->m_hWnd, FALSE),
              form->GetDlgItem(3)->m_hWnd);
    // Going backwards from the first stop wraps round to the last one, the face button; the
    // picture, control 4, is no stop.
    EXPECT_EQ(::GetNextDlgTabItem(form->m_hWnd, form->GetDlgItem(1)->m_hWnd, TRUE),
              form->GetDlgItem(3)->m_hWnd);

    // DDX_Control bound the members to the layout's controls; exchanging again keeps them.
    EXPECT_EQ(CWnd::FromHandlePermanent(form->GetDlgItem(3)->m_hWnd), &form->face);
    EXPECT_EQ(form->list.GetSafeHwnd(), form->GetDlgItem(1)->m_hWnd);
    EXPECT_TRUE(form->UpdateData(TRUE));
    EXPECT_EQ(CWnd::FromHandlePermanent(form->GetDlgItem(3)->m_hWnd), &form->face);

    // The scrolled area is kept, with pages and lines of a tenth by default.
    form->SetScrollSizes(MM_TEXT, CSize(800, 600));
    EXPECT_EQ(form->GetTotalSize(), CSize(800, 600));
    int mode = 0;
    SIZE total{}, page{}, line{};
    form->GetDeviceScrollSizes(mode, total, page, line);
    EXPECT_EQ(mode, MM_TEXT);
    EXPECT_EQ(CSize(page), CSize(80, 60));
    EXPECT_EQ(CSize(line), CSize(8, 6));

    // A click on the picture with SS_NOTIFY reaches the view as STN_CLICKED.
    form->GetDlgItem(4)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    // The click counts when the button comes up, so both messages are needed.
    form->GetDlgItem(4)->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(form->pictureClicks, 1);
    host.DestroyWindow();
}

TEST_F(Gui, OwnerDrawnButtonPaintsInDrawItemWithItsStateAndClicks) {
    CWnd host;
    NewHost(&host);
    auto* form = NewForm<Form>(&host);
    ASSERT_NE(form, nullptr);
    FaceButton& face = form->face;
    CRect client;
    face.GetClientRect(&client);

    face.Invalidate();
    // Paints at once instead of waiting for the message loop, so draws is filled when it is
    // checked.
    face.UpdateWindow();
    ASSERT_FALSE(face.draws.empty());
    // A copy, because draws is cleared further down.
    DrawRecord d = face.draws.back();
    EXPECT_EQ(d.type, ODT_BUTTON);
    EXPECT_EQ(d.id, 3u);
    EXPECT_EQ(d.action, ODA_DRAWENTIRE);
    EXPECT_EQ(d.state & (ODS_SELECTED | ODS_DISABLED), 0u);
    EXPECT_EQ(d.item, face.m_hWnd);
    EXPECT_EQ(CRect(d.rect), client);
    // The centre pixel proves that the DC handed to DrawItem really draws into the button.
    EXPECT_EQ(PixelOf(face.m_hWnd, client.Width() / 2, client.Height() / 2), kRed);

    // Pressed: drawn selected and focused; released inside: one BN_CLICKED.
    face.draws.clear();
    face.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    face.UpdateWindow();
    ASSERT_FALSE(face.draws.empty());
    EXPECT_EQ(face.draws.back().state & (ODS_SELECTED | ODS_FOCUS), ODS_SELECTED | ODS_FOCUS);
    face.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(form->faceClicks, 1);
    // Released outside: no click.
    face.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    // x = 500 lies outside the button, so the press is given up and faceClicks stays at 1.
    face.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(500, 3));
    face.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(500, 3));
    EXPECT_EQ(form->faceClicks, 1);

    face.draws.clear();
    face.EnableWindow(FALSE);
    face.Invalidate();
    face.UpdateWindow();
    ASSERT_FALSE(face.draws.empty());
    EXPECT_TRUE(face.draws.back().state & ODS_DISABLED);
    // Even owner-drawn and disabled, the button describes itself as a push button that is not the
    // default one.
    EXPECT_EQ(face.SendMessage(WM_GETDLGCODE),
              static_cast<LRESULT>(DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON));
    host.DestroyWindow();
}

// ---- Modal dialogs ----------------------------------------------------------------------

constexpr UINT kEnd = WM_APP + 1;    // wParam: the result to end with
// Like kEnd this is posted, so it is handled in the dialog's loop after anything posted earlier
// and sees the focus that an earlier key has left.
constexpr UINT kProbe = WM_APP + 2;  // records the focus

// A dialog scripted by the test: init runs once the controls exist, and normally posts the input
// that the dialog's loop then handles. DoModal returns only when something ends the dialog, so a
// script for it must include a message that does.
class Box : public CDialog {
public:
    explicit Box(std::function<void(Box&)> init, UINT layout = 9002, CWnd* parent = nullptr)
        : CDialog(layout, parent), init_(std::move(init)) {}
    BOOL OnInitDialog() override {
        // The base class goes first, so that init finds a fully set up dialog.
        CDialog::OnInitDialog();
        init_(*this);
        // TRUE leaves the choice of the first focus to the dialog.
        return TRUE;
    }
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
        // The base class supplies the brush; only the text colour of control 1010 is changed after
        // it, so that the base cannot overwrite it.
        HBRUSH brush = CDialog::OnCtlColor(dc, wnd, kind);
        if (kind == CTLCOLOR_STATIC) staticIds.push_back(wnd->GetDlgCtrlID());
        if (wnd->GetDlgCtrlID() == 1010) dc->SetTextColor(kRed);
        return brush;
    }
    LRESULT OnEnd(WPARAM wParam, LPARAM) {
        EndDialog(static_cast<int>(wParam));
        return 0;
    }
    LRESULT OnProbe(WPARAM, LPARAM) {
        // Keeps the id instead of the window handle, so it still means something after the dialog
        // is gone.
        focusId = ::GetDlgCtrlID(::GetFocus());
        return 0;
    }
    // Posted to the control, not sent, so that the key passes the loop's dialog key handling,
    // which turns Enter, Escape and Tab into actions. The 1 is the repeat count.
    void Post(int id, UINT key) { ::PostMessage(::GetDlgItem(m_hWnd, id), WM_KEYDOWN, key, 1); }
    std::vector<int> staticIds;
    int focusId = 0;

private:
    std::function<void(Box&)> init_;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Box, CDialog)
ON_WM_CTLCOLOR()
ON_MESSAGE(kEnd, OnEnd)
ON_MESSAGE(kProbe, OnProbe)
END_MESSAGE_MAP()

TEST_F(Gui, ModalDialogEndsWithEnterEscapeAndEndDialog) {
    struct Case {
        const char* what;
        std::function<void(Box&)> init;
        INT_PTR result;
    };
    // Cases in which nothing may happen post kEnd with 5 after the ignored input. Messages are
    // handled in order, so if the input did end the dialog, the result would be IDCANCEL instead
    // of 5.
    const Case cases[] = {
        {"Enter in the edit presses the default button", [](Box& b) { b.Post(1013, VK_RETURN); },
         IDOK},
        {"Enter on the Cancel button presses it", [](Box& b) { b.Post(2, VK_RETURN); }, IDCANCEL},
        {"Escape cancels", [](Box& b) { b.Post(1013, VK_ESCAPE); }, IDCANCEL},
        {"EndDialog gives its value", [](Box& b) { b.PostMessage(kEnd, 7); }, 7},
        {"Escape with a disabled Cancel does nothing",
         [](Box& b) {
             // Escape stands for pressing Cancel, so a disabled Cancel must block it.
             b.GetDlgItem(IDCANCEL)->EnableWindow(FALSE);
             b.Post(1013, VK_ESCAPE);
             b.PostMessage(kEnd, 5);
         },
         5},
        {"closing cancels", [](Box& b) { b.PostMessage(WM_CLOSE); }, IDCANCEL},
        {"closing with a greyed SC_CLOSE does nothing",
         [](Box& b) {
             // WM_CLOSE has to respect the state of the system menu's close item.
             b.GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
             b.PostMessage(WM_CLOSE);
             b.PostMessage(kEnd, 5);
         },
         5},
    };
    for (const Case& c : cases) {
        // A new object for each case; after DoModal its window must be gone and the handle
        // cleared.
        Box box(c.init);
        EXPECT_EQ(box.DoModal(), c.result) << c.what;
        EXPECT_EQ(box.m_hWnd, nullptr) << c.what;
    }
}

TEST_F(Gui, ModalDialogDisablesItsTopLevelOwnerWhileItRuns) {
    CWnd host;
    NewHost(&host);
    CWnd child;
    ASSERT_TRUE(child.Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 9, 9),
                             &host, 5));
    // Starts as TRUE, so the test also fails if init never runs.
    BOOL enabledMeanwhile = TRUE;
    Box box(
        [&](Box& b) {
            // Read during initialisation: the owner must be disabled before the dialog can take
            // any input. The parent passed in is the child window, yet it is the top-level host
            // that gets disabled.
            enabledMeanwhile = host.IsWindowEnabled();
            b.PostMessage(kEnd, IDOK);
        },
        9002, &child);
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_FALSE(enabledMeanwhile);
    // The owner has to be enabled again by the time DoModal returns, or the user could not go on
    // working in it.
    EXPECT_TRUE(host.IsWindowEnabled());
    host.DestroyWindow();
}

TEST_F(Gui, DialogControlsAnswerThroughTheDialog) {
    HICON icon = ::LoadIcon(nullptr, IDI_ASTERISK);
    std::vector<int> statics;
    int focusAfterTab = 0;
    Box box([&](Box& b) {
        // Texts and messages by control id.
        b.SetDlgItemText(1010, "hello");
        CString text;
        b.GetDlgItemText(1010, text);
        EXPECT_EQ(std::string(text), "hello");
        // STM_SETICON returns the icon shown before, and there was none.
        EXPECT_EQ(b.SendDlgItemMessage(1012, STM_SETICON, reinterpret_cast<WPARAM>(icon)), 0);
        EXPECT_EQ(b.SendDlgItemMessage(1012, STM_GETICON), reinterpret_cast<LRESULT>(icon));
        // Tab moves from the edit to OK; GotoDlgCtrl puts the focus where it is told.
        b.GotoDlgCtrl(b.GetDlgItem(1013));
        EXPECT_EQ(b.GetNextDlgTabItem(b.GetDlgItem(1013)), b.GetDlgItem(IDOK));
        // Backwards from the edit comes Cancel, so the order runs edit, OK, and on to Cancel,
        // where it closes the circle.
        EXPECT_EQ(b.GetNextDlgTabItem(b.GetDlgItem(1013), TRUE), b.GetDlgItem(IDCANCEL));
        // The order of the three posts matters: Tab moves the focus, kProbe records it, kEnd
        // closes the dialog.
        b.Post(1013, VK_TAB);
        b.PostMessage(kProbe);
        // Painting asks the dialog for the statics' colours.
        b.Invalidate();
        b.GetDlgItem(1010)->Invalidate();
        // Forces the static to paint now, so that its colour request is recorded in staticIds
        // before the dialog ends.
        b.GetDlgItem(1010)->UpdateWindow();
        b.PostMessage(kEnd, IDOK);
    });
    EXPECT_EQ(box.DoModal(), IDOK);
    // The Box object outlives its window, so what it recorded can be read after DoModal.
    focusAfterTab = box.focusId;
    statics = box.staticIds;
    EXPECT_EQ(focusAfterTab, IDOK);
    EXPECT_NE(std::find(statics.begin(), statics.end(), 1010), statics.end());
}

TEST_F(Gui, DialogsWithFaultyLayoutsAreNotMade) {
    // Both ways of making a dialog must report the failure: DoModal with -1, Create with FALSE.
    for (UINT layout : {9999u, 9004u, 9005u}) {
        Box box([](Box&) {}, layout);
        EXPECT_EQ(box.DoModal(), -1) << layout;
        EXPECT_EQ(box.m_hWnd, nullptr) << layout;
        CDialog modeless(layout);
        EXPECT_FALSE(modeless.Create(layout)) << layout;
    }
}

// ---- List control -----------------------------------------------------------------------

class ListHost : public CWnd {
public:
    // One click notification as the parent got it; item is the row index.
    struct Event {
        UINT code;
        UINT_PTR id;
        int item;
    };
    std::vector<Event> events;
    std::vector<DWORD> stages;
    // The answer to the header's begin-track notification: TRUE forbids the drag.
    BOOL refuseTrack = TRUE;
    CWnd* menuWnd = nullptr;
    CPoint menuPoint;

    // Serves single and double clicks alike; the stored code tells them apart. NMHDR is the first
    // part of NMITEMACTIVATE, which makes the cast valid for these codes.
    void OnClick(NMHDR* nm, LRESULT*) {
        auto* a = reinterpret_cast<NMITEMACTIVATE*>(nm);
        events.push_back({nm->code, nm->idFrom, a->iItem});
    }
    // Each answer asks for the next finer stage: the whole control asks for items, an item asks
    // for its subitems, and at the subitem stage the colour is set. Without the first two answers
    // the later stages would not arrive.
    void OnCustomDraw(NMHDR* nm, LRESULT* result) {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
        stages.push_back(cd->nmcd.dwDrawStage);
        switch (cd->nmcd.dwDrawStage) {
            case CDDS_PREPAINT:
                *result = CDRF_NOTIFYITEMDRAW;
                break;
            case CDDS_ITEMPREPAINT:
                *result = CDRF_NOTIFYSUBITEMDRAW;
                break;
            default:
                if (cd->nmcd.dwItemSpec == 0) cd->clrTextBk = kRed;  // the first row in red
                *result = CDRF_NEWFONT;
        }
    }
    void OnBeginTrack(NMHDR*, LRESULT* result) { *result = refuseTrack; }
    void OnContextMenu(CWnd* wnd, CPoint pt) {
        menuWnd = wnd;
        menuPoint = pt;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ListHost, CWnd)
ON_NOTIFY(NM_CLICK, 1, OnClick)
ON_NOTIFY(NM_DBLCLK, 1, OnClick)
ON_NOTIFY(NM_CUSTOMDRAW, 1, OnCustomDraw)
ON_NOTIFY(HDN_BEGINTRACKA, 0, OnBeginTrack)
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

TEST_F(Gui, ListControlFilledAndClicked) {
    // The list has id 1 in this host, the id that the message map listens to; the header's
    // notifications come under id 0.
    ListHost host;
    NewHost(&host);
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS,
                            CRect(0, 0, 300, 200), &host, 1));
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    EXPECT_EQ(list.InsertColumn(0, "name", LVCFMT_LEFT, 100), 0);
    EXPECT_EQ(list.InsertColumn(1, "score", LVCFMT_CENTER, 80), 1);
    CImageList rows;
    // The picture is 1 pixel wide and only there to set the row height to 24.
    ASSERT_TRUE(rows.Create(1, 24, ILC_COLOR8, 1, 1));
    list.SetImageList(&rows, LVSIL_SMALL);
    const char* names[] = {"ann", "bob", "cy"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.InsertItem(i, names[i]), i);
        // The second column holds 0, 10 and 20; the item data is 100, 101 and 102.
        list.SetItemText(i, 1, std::to_string(10 * i).c_str());
        list.SetItemData(i, 100 + i);
    }
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(std::string(list.GetItemText(1, 1)), "10");
    EXPECT_EQ(list.GetItemData(2), 102u);

    // The header holds the columns.
    CHeaderCtrl* header = list.GetHeaderCtrl();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetItemCount(), 2);
    HDITEM hd{};
    // The mask names the fields to be filled in; the others are left alone.
    hd.mask = HDI_FORMAT | HDI_WIDTH;
    ASSERT_TRUE(header->GetItem(1, &hd));
    EXPECT_EQ(hd.fmt & HDF_JUSTIFYMASK, static_cast<int>(HDF_CENTER));
    EXPECT_EQ(hd.cxy, 80);

    // Rows are as high as the row image list's pictures.
    CRect row1, icon1;
    ASSERT_TRUE(list.GetItemRect(1, &row1, LVIR_BOUNDS));
    EXPECT_EQ(row1.Height(), 24);
    // The bounds span both columns: 100 + 80.
    EXPECT_EQ(row1.Width(), 180);
    ASSERT_TRUE(list.GetItemRect(1, &icon1, LVIR_ICON));
    EXPECT_EQ(icon1.top, row1.top);
    CRect headerRect = ChildRect(header);
    // Row 1 starts below the header and one row of 24 pixels.
    EXPECT_EQ(row1.top, headerRect.bottom + 24);

    // A click on the second row selects it and tells the parent its index.
    CPoint at(row1.left + 40, row1.CenterPoint().y);
    EXPECT_EQ(list.HitTest(at), 1);
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].code, NM_CLICK);
    EXPECT_EQ(host.events[0].id, 1u);
    EXPECT_EQ(host.events[0].item, 1);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 1);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(list.GetItemState(0, LVIS_SELECTED), 0u);
    // 26 pixels below the top of row 1 is inside row 2, so the double click must report item 2,
    // not the row selected before.
    list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, row1.top + 24 + 2));
    ASSERT_EQ(host.events.size(), 2u);
    EXPECT_EQ(host.events[1].code, NM_DBLCLK);
    EXPECT_EQ(host.events[1].item, 2);
    // Below the rows and on the header there is no row.
    EXPECT_EQ(list.HitTest(CPoint(10, 190)), -1);
    EXPECT_EQ(list.HitTest(CPoint(10, 2)), -1);

    // A right click: the parent gets WM_CONTEXTMENU from the list, at the screen point.
    list.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
    list.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(host.menuWnd, &list);
    CPoint screen = at;
    // WM_CONTEXTMENU carries screen coordinates, so the click point is converted before comparing.
    list.ClientToScreen(&screen);
    EXPECT_EQ(host.menuPoint, screen);

    // Rows are drawn through custom drawing: stages in order, the parent's colours used.
    list.SetItemState(-1, 0, LVIS_SELECTED);
    // Cleared after the selection was removed, so that only the full repaint below is recorded and
    // no highlight covers the row colours.
    host.stages.clear();
    list.Invalidate();
    list.UpdateWindow();
    const DWORD sub = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
    std::vector<DWORD> expected{CDDS_PREPAINT};
    // For each of the 3 rows one item stage and two subitem stages, one per column; with the
    // opening stage that makes 10 entries.
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), {CDDS_ITEMPREPAINT, sub, sub});
    EXPECT_EQ(host.stages, expected);
    CRect row0;
    list.GetItemRect(0, &row0, LVIR_BOUNDS);
    // Close to the row's upper left corner, where the background shows.
    EXPECT_EQ(PixelOf(list.m_hWnd, row0.left + 3, row0.top + 2), kRed);
    EXPECT_NE(PixelOf(list.m_hWnd, row1.left + 3, row1.top + 2), kRed);

    // Dragging a column edge: refused by the parent, then allowed.
    for (BOOL refuse : {TRUE, FALSE}) {
        host.refuseTrack = refuse;
        // x = 100 is the edge between the columns. Dragging it to 130 must leave the width at 100
        // when refused and make it 130 when allowed.
        header->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 5));
        header->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(130, 5));
        header->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(130, 5));
        hd.mask = HDI_WIDTH;
        header->GetItem(0, &hd);
        EXPECT_EQ(hd.cxy, refuse ? 100 : 130);
    }

    // Many rows: EnsureVisible scrolls the last one into the client area.
    for (int i = 3; i < 40; ++i)
        list.InsertItem(i, "more");
    // 40 rows of 24 pixels need 960, far more than the list's 200, so the last row can only show
    // after scrolling.
    EXPECT_TRUE(list.EnsureVisible(39, FALSE));
    CRect last, client;
    list.GetItemRect(39, &last, LVIR_BOUNDS);
    list.GetClientRect(&client);
    EXPECT_LE(last.bottom, client.bottom);
    // The row must be clear of the header as well as of the lower edge.
    EXPECT_GE(last.top, headerRect.bottom);
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetItemCount(), 39);

    // Colours of the background and of the cells.
    list.EnsureVisible(0, FALSE);
    list.SetBkColor(RGB(0, 128, 0));
    list.SetTextBkColor(RGB(0, 0, 128));
    list.Invalidate();
    list.UpdateWindow();
    CRect second;
    // Row 1 is checked because the host's custom drawing still paints row 0 red.
    list.GetItemRect(1, &second, LVIR_BOUNDS);
    EXPECT_EQ(PixelOf(list.m_hWnd, second.left + 3, second.top + 2), RGB(0, 0, 128));
    // To the right of the last column there are no cells, so the list's own background shows
    // instead of the text background.
    EXPECT_EQ(PixelOf(list.m_hWnd, second.right + 5, second.top + 2), RGB(0, 128, 0));

    // Deleting the first column moves the others' texts one column back.
    EXPECT_EQ(std::string(list.GetItemText(0, 1)), "10");
    // Row 0 is now "bob", as "ann" was deleted above; his "10" moves from column 1 to column 0.
    EXPECT_TRUE(list.DeleteColumn(0));
    EXPECT_EQ(header->GetItemCount(), 1);
    EXPECT_EQ(std::string(list.GetItemText(0, 0)), "10");
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);

    // A column described by LVCOLUMN, right-aligned: its header item says HDF_RIGHT.
    LVCOLUMN column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_RIGHT;
    column.cx = 60;
    // An array, since pszText points to non-const characters.
    char heading[] = "rank";
    column.pszText = heading;
    EXPECT_EQ(list.InsertColumn(1, &column), 1);
    char text[16] = {};
    hd.mask = HDI_FORMAT | HDI_WIDTH | HDI_TEXT;
    // The caller supplies the buffer for the text, and cchTextMax limits what is written into it.
    hd.pszText = text;
    hd.cchTextMax = sizeof text;
    ASSERT_TRUE(header->GetItem(1, &hd));
    EXPECT_EQ(hd.fmt & HDF_JUSTIFYMASK, static_cast<int>(HDF_RIGHT));
    EXPECT_EQ(hd.cxy, 60);
    EXPECT_STREQ(text, "rank");
    host.DestroyWindow();
}

// A list subclassed from a layout, whose header is subclassed too and whose OnNotify refuses
// column drags (the way a list with fixed columns does it).
class FixedColumnList : public CListCtrl {
public:
    // The header as a member, so that the list's header has a permanent C++ object of its own.
    CHeaderCtrl header;
    BOOL refuse = TRUE;
    void PreSubclassWindow() override {
        // The header is the list's child window with id 0. It is attached while the list itself is
        // being subclassed, so it is ready before the list is used.
        header.SubclassWindow(::GetDlgItem(m_hWnd, 0));
        CListCtrl::PreSubclassWindow();
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        // Setting the result to TRUE refuses the drag, and returning TRUE marks the notification
        // as handled, so the base class never sees it.
        if (nm->code == HDN_BEGINTRACKA && refuse) {
            *result = TRUE;
            return TRUE;
        }
        return CListCtrl::OnNotify(wParam, lParam, result);
    }
};

// Uses the same layout as Form but binds only control 1, this time to the subclassed list.
class ListForm : public CFormView {
public:
    ListForm() : CFormView(9001) {}
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 1, list); }
    FixedColumnList list;
};

TEST_F(Gui, SubclassedListSeesItsHeadersNotificationsFirst) {
    CWnd host;
    NewHost(&host);
    auto* form = NewForm<ListForm>(&host);
    ASSERT_NE(form, nullptr);
    FixedColumnList& list = form->list;
    // The same address, not a temporary wrapper, shows that the header was subclassed.
    ASSERT_EQ(list.GetHeaderCtrl(), &list.header);
    list.InsertColumn(0, "a", LVCFMT_LEFT, 100);
    for (BOOL refuse : {TRUE, FALSE}) {
        list.refuse = refuse;
        list.header.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 5));
        // Drags the edge to the left, from 100 to 60; y = 5 keeps the mouse within the header.
        list.header.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 5));
        list.header.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 5));
        HDITEM hd{};
        hd.mask = HDI_WIDTH;
        list.header.GetItem(0, &hd);
        EXPECT_EQ(hd.cxy, refuse ? 100 : 60);
    }
    host.DestroyWindow();
}

// ---- Combo box, static colours ----------------------------------------------------------

TEST_F(Gui, ComboBoxKeepsItsItemsAndText) {
    CWnd host;
    NewHost(&host);
    CComboBox combo;
    ASSERT_TRUE(
        combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_NOINTEGRALHEIGHT,
                     CRect(0, 0, 200, 200), &host, 1));
    // As high as its edit part, whatever height the list was given.
    CRect r = ChildRect(&combo);
    EXPECT_EQ(r.Width(), 200);
    EXPECT_GT(r.Height(), 10);
    // A height of 200 was asked for. Only a range can be tested, since the real height depends on
    // the font.
    EXPECT_LT(r.Height(), 60);
    combo.MoveWindow(0, 10, 150, 300);
    // Position and width follow the call, while the height of 300 is ignored and stays as it was.
    EXPECT_EQ(ChildRect(&combo), CRect(0, 10, 150, 10 + r.Height()));
    EXPECT_EQ(combo.AddString("first"), 0);
    EXPECT_EQ(combo.AddString("second"), 1);
    EXPECT_EQ(combo.GetCount(), 2);
    EXPECT_TRUE(combo.LimitText(30));
    combo.SetWindowText("typed");
    CString text;
    combo.GetWindowText(text);
    EXPECT_EQ(std::string(text), "typed");
    // Selecting an item copies its text to the edit part, replacing what was typed.
    EXPECT_EQ(combo.SetCurSel(1), 1);
    combo.GetWindowText(text);
    EXPECT_EQ(std::string(text), "second");
    combo.GetLBText(0, text);
    EXPECT_EQ(std::string(text), "first");
    host.DestroyWindow();
}

// ---- Dialog bar -------------------------------------------------------------------------

class BarFrame : public CFrameWnd {
public:
    // Counts command 1500, the id of the bar's button, when it arrives at the frame.
    int goes = 0;
    void OnGo() { ++goes; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BarFrame, CFrameWnd)
ON_COMMAND(1500, OnGo)
END_MESSAGE_MAP()

TEST_F(Gui, FrameWithDialogBarAndFormViewLaysThemOutAndRoutesTheirInput) {
    auto* frame = new BarFrame;  // a frame deletes itself with its window
    ASSERT_TRUE(
        frame->Create(nullptr, "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 500, 400)));
    CDialogBar bar;
    ASSERT_TRUE(bar.Create(frame, 9003, CBRS_TOP, AFX_IDW_DIALOGBAR));
    CCreateContext context;
    // The frame creates the view from this class, so the test gets it back from CreateView instead
    // of making it itself.
    context.m_pNewViewClass = RUNTIME_CLASS(Form);
    auto* form = static_cast<Form*>(frame->CreateView(&context));
    ASSERT_NE(form, nullptr);
    form->OnInitialUpdate();
    // Lays the children out once both exist; the rectangles below depend on this call.
    frame->RecalcLayout();

    // The bar takes the layout's height across the frame's top; the view the rest.
    tavo::ui::DialogLayout l;
    std::string error;
    ASSERT_TRUE(tavo::ui::LoadDialogLayout(MAKEINTRESOURCE(9003), l, error));
    // The layout's full size turned into pixels; all.bottom is the height the bar must take.
    RECT all =
        tavo::ui::DialogUnitsToPixels(RECT{0, 0, l.width, l.height}, tavo::ui::DialogBaseUnits(l));
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(ChildRect(&bar), CRect(0, 0, client.Width(), all.bottom));
    EXPECT_EQ(ChildRect(form), CRect(0, all.bottom, client.Width(), client.bottom));
    EXPECT_EQ(ChildRect(bar.GetDlgItem(1500)), CRect(LayoutRect(9003, 1500)));

    // The bar's button reaches the frame's command map.
    CWnd* go = bar.GetDlgItem(1500);
    go->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    go->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(frame->goes, 1);

    // Enter in the view's input line is the view's IDOK command (what a widget's Enter posts).
    form->GetDlgItem(2)->PostMessage(WM_KEYDOWN, VK_RETURN, 1);
    // A posted key needs a running loop to be dispatched. This one runs until the view has counted
    // the command, or gives up after 60000 ms.
    EXPECT_TRUE(tavo::ui::RunLoopUntil([&] { return form->enters > 0; }, 60000));
    // Exactly one, so the key was not handled both as a key and as a command.
    EXPECT_EQ(form->enters, 1);
    frame->DestroyWindow();
}

// ---- Check boxes, statics, tooltips, modeless dialogs ------------------------------------

class Label : public CStatic {
public:
    std::vector<UINT> kinds;
    // The index of a stock brush, changed by the test to switch from a filled to a see-through
    // background.
    int brush = WHITE_BRUSH;
    // Called back by reflection: the parent is asked for the colours and passes the question to
    // the control. The returned brush fills the background, and being a stock object it needs no
    // deleting.
    HBRUSH CtlColor(CDC* dc, UINT kind) {
        kinds.push_back(kind);
        dc->SetTextColor(kRed);
        // Keeps the text from painting its own background over what the brush leaves.
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(GetStockObject(brush));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Label, CStatic)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class ClickHost : public CWnd {
public:
    std::vector<int> clicks;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // The high word of wParam is the notification code, the low word the control's id.
        if (HIWORD(wParam) == BN_CLICKED) clicks.push_back(LOWORD(wParam));
        // The base class still gets the command, so the usual routing goes on.
        return CWnd::OnCommand(wParam, lParam);
    }
};

TEST_F(Gui, CheckBoxesStaticsAndTooltipsDoTheirPart) {
    ClickHost host;
    NewHost(&host);
    CButton check, push;
    ASSERT_TRUE(check.Create("check", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP,
                             CRect(0, 0, 100, 20), &host, 11));
    ASSERT_TRUE(push.Create("push", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 30, 80, 54),
                            &host, 12));
    EXPECT_EQ(check.GetCheck(), BST_UNCHECKED);
    check.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    check.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(check.GetCheck(), BST_CHECKED);
    check.SetCheck(BST_UNCHECKED);
    EXPECT_EQ(check.GetCheck(), BST_UNCHECKED);
    // One entry only: the mouse click notified the parent, and SetCheck did not.
    EXPECT_EQ(host.clicks, std::vector<int>{11});
    EXPECT_EQ(check.SendMessage(WM_GETDLGCODE), static_cast<LRESULT>(DLGC_BUTTON));
    EXPECT_EQ(push.SendMessage(WM_GETDLGCODE),
              static_cast<LRESULT>(DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON));
    // The style can change after creation, and the answer to WM_GETDLGCODE must change with it.
    push.SetButtonStyle(BS_DEFPUSHBUTTON);
    EXPECT_EQ(push.SendMessage(WM_GETDLGCODE),
              static_cast<LRESULT>(DLGC_BUTTON | DLGC_DEFPUSHBUTTON));
    push.SendMessage(BM_CLICK);
    EXPECT_EQ(host.clicks, (std::vector<int>{11, 12}));

    // A static that colours itself (reflected WM_CTLCOLOR) draws its text in that colour.
    Label label;
    ASSERT_TRUE(
        label.Create("WWW", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(0, 60, 60, 80), &host, 13));
    label.Invalidate();
    label.UpdateWindow();
    ASSERT_FALSE(label.kinds.empty());
    EXPECT_EQ(label.kinds.back(), CTLCOLOR_STATIC);
    int red = 0, white = 0;
    // Scans the whole 60 x 20 label, since the glyphs' place depends on the font. Any clearly
    // reddish pixel counts as text, while the background must be pure white.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 60; ++x) {
            COLORREF c = PixelOf(label.m_hWnd, x, y);  // glyph edges are blended
            red += GetRValue(c) > 200 && GetGValue(c) < 150 && GetBValue(c) < 150;
            white += c == RGB(255, 255, 255);
        }
    }
    EXPECT_GT(red, 0);
    EXPECT_GT(white, 0);

    // With the null brush the label shows its parent's picture round its text.
    {
        // Paints straight onto the host in the label's area, so that there is a known colour for
        // the label to leave visible.
        CClientDC under(&host);
        under.FillSolidRect(0, 60, 60, 20, RGB(0, 0, 255));
    }
    label.brush = NULL_BRUSH;
    label.Invalidate();
    label.UpdateWindow();
    // Near the lower right corner, away from the text.
    EXPECT_EQ(PixelOf(label.m_hWnd, 58, 18), RGB(0, 0, 255));

    // A picture static shows its bitmap.
    CStatic picture;
    ASSERT_TRUE(
        picture.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(100, 60, 104, 64), &host, 14));
    CBitmap bmp;
    CClientDC screen(&host);
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(&screen, 4, 4));
    {
        // Fills the bitmap with blue. The old bitmap is selected back before the DC is deleted,
        // because a bitmap can be selected into only one DC at a time and the static has to draw
        // this one.
        HDC mem = ::CreateCompatibleDC(screen.m_hDC);
        HGDIOBJ old = ::SelectObject(mem, bmp.m_hObject);
        RECT r{0, 0, 4, 4};
        HBRUSH blue = ::CreateSolidBrush(RGB(0, 0, 255));
        ::FillRect(mem, &r, blue);
        ::DeleteObject(blue);
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
    }
    // The return value is the picture shown before, and there was none.
    EXPECT_EQ(picture.SetBitmap(bmp), nullptr);
    EXPECT_EQ(picture.GetBitmap(), static_cast<HBITMAP>(bmp));
    picture.UpdateWindow();
    EXPECT_EQ(PixelOf(picture.m_hWnd, 1, 1), RGB(0, 0, 255));

    // An icon static shows its icon.
    CStatic iconic;
    ASSERT_TRUE(
        iconic.Create("", WS_CHILD | WS_VISIBLE | SS_ICON, CRect(110, 60, 142, 92), &host, 15));
    HICON info = ::LoadIcon(nullptr, IDI_ASTERISK);
    EXPECT_EQ(iconic.SetIcon(info), nullptr);
    EXPECT_EQ(iconic.GetIcon(), info);
    iconic.UpdateWindow();
    int coloured = 0;
    // An empty spot of the host gives the reference colour, so the icon's transparent parts are
    // not counted.
    const COLORREF background = PixelOf(host.m_hWnd, 200, 200);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            coloured += PixelOf(iconic.m_hWnd, x, y) != background;
    }
    // Out of 1024 pixels; a low bound, so that the exact artwork does not matter.
    EXPECT_GT(coloured, 100);

    // Tooltips keep a text per tool.
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&host));
    EXPECT_TRUE(tips.AddTool(&push, "press"));
    tips.SetMaxTipWidth(400);
    tips.Activate(TRUE);
    EXPECT_EQ(tips.GetToolCount(), 1);
    tips.UpdateTipText("press me", &push);
    CString text;
    tips.GetText(text, &push);
    EXPECT_EQ(std::string(text), "press me");
    // The check box was never added as a tool, so its text must come back empty, replacing the one
    // read before.
    tips.GetText(text, &check);
    EXPECT_EQ(std::string(text), "");
    MSG msg{push.m_hWnd, WM_MOUSEMOVE, 0, 0, 0, {}};
    tips.RelayEvent(&msg);
    host.DestroyWindow();
}

TEST_F(Gui, ModelessDialogLivesUntilDestroyed) {
    CWnd host;
    NewHost(&host);
    // The script posts nothing, because a modeless dialog does not have to end for Create to
    // return.
    Box box([](Box& b) { b.SetDlgItemText(1010, "modeless"); });
    ASSERT_TRUE(box.Create(9002, &host));
    EXPECT_FALSE(box.IsWindowVisible());  // the layout has no WS_VISIBLE
    box.ShowWindow(SW_SHOW);
    EXPECT_TRUE(box.IsWindowVisible());
    CString text;
    box.GetDlgItemText(1010, text);
    EXPECT_EQ(std::string(text), "modeless");
    box.GetDlgItem(1013)->PostMessage(WM_KEYDOWN, VK_ESCAPE, 1);  // OnCancel: EndDialog hides it
    EXPECT_TRUE(tavo::ui::RunLoopUntil([&] { return !box.IsWindowVisible(); }, 60000));
    // The dialog is only hidden. The window lives on until DestroyWindow, which then also clears
    // the handle.
    EXPECT_TRUE(::IsWindow(box.m_hWnd));
    box.DestroyWindow();
    EXPECT_EQ(box.m_hWnd, nullptr);
    host.DestroyWindow();
}

TEST_F(Gui, DialogMadeOnAnotherThreadLivesThere) {
    // The C++ objects live on the test's thread, but their windows are made, run and destroyed on
    // the other one.
    Box box([](Box& b) { b.SetDlgItemText(1009, "status"); }, 9006);
    Box withEdit([](Box&) {});
    // Each flag starts as the opposite of what is expected, so an assignment that never happens
    // fails the test.
    BOOL made = FALSE, madeWithEdit = TRUE;
    DWORD otherThread = 0;
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> done{false};
    std::thread other([&] {
        otherThread = GetCurrentThreadId();
        made = box.Create(9006);
        // The toolkit's edit control exists on the UI thread only: that dialog fails, visibly.
        madeWithEdit = withEdit.Create(9002);
        // Set only after both attempts, so that the flags and the thread id are complete when the
        // test's wait returns.
        SetEvent(ready);
        // Keeps this thread answering messages; without a loop here the test's GetDlgItemText
        // below would have nobody to answer it.
        RunThreadLoopUntil(done, "the test's end");
        // A window must be destroyed by the thread that made it, so this cannot be left to the
        // test's thread.
        box.DestroyWindow();
    });
    EXPECT_EQ(WaitForSingleObject(ready, WithinTestLimit(60000)), WAIT_OBJECT_0)
        << "the other thread never made its dialogs";
    EXPECT_TRUE(made);
    EXPECT_FALSE(madeWithEdit);
    if (made) {
        EXPECT_EQ(GetWindowThreadProcessId(box.m_hWnd, nullptr), otherThread);
        EXPECT_EQ(GetWindowThreadProcessId(box.GetDlgItem(1009)->m_hWnd, nullptr), otherThread);
        CString text;
        box.GetDlgItemText(1009, text);  // answered by the dialog's own loop
        EXPECT_EQ(std::string(text), "status");
    }
    // The flag comes before the message. The other way round, the loop could wake, find done still
    // false and go back to waiting with nothing left to wake it.
    done = true;
    PostThreadMessage(otherThread, WM_NULL, 0, 0);
    // Joined before the handle is closed and the dialogs go out of scope, as the thread uses both.
    other.join();
    EXPECT_EQ(box.m_hWnd, nullptr);
    CloseHandle(ready);
}

}  // namespace
