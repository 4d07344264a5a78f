// Message boxes on a 1024 x 768 screen of their own: the buttons of each type, the default
// button, what Return, Escape, the close button and each button answer, and boxes whose text is
// higher than the screen. Each box is read and answered from inside its own loop (the layer's
// hook once it shows); keys are posted to the focused control and clicks come as the widget
// reports them, so they pass the box's real dispatch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/afxrich.h"
#include "platform/ui/mfc.h"
#include "platform/ui/text_internal.h"
#include "platform/ui/uithread.h"
#include "tests/platform/ui/x_stacking.h"

namespace {

CWinApp theApp;  // the UI thread's application, so that posted keys pass PreTranslateMessage

using tavo::ui::RunLoopUntil;

constexpr DWORD kWaitMs = 60000;

struct ShownButton {
    int id;
    std::string label;  // UTF-8
    bool operator==(const ShownButton&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ShownButton& b) {
    return os << "{" << b.id << ", \"" << b.label << "\"}";
}

CRect RectOf(HWND hwnd) {
    CRect r;
    ::GetWindowRect(hwnd, &r);
    return r;
}

bool Within(const CRect& inner, const CRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Describe(const CRect& r) {
    std::ostringstream os;
    os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
    return os.str();
}

// The shown buttons of a box from left to right (the answers' ids are 1 to 11).
std::vector<HWND> ButtonsOf(HWND box) {
    std::vector<HWND> buttons;
    for (HWND c = ::GetWindow(box, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        const int id = ::GetDlgCtrlID(c);
        if (id >= IDOK && id <= IDCONTINUE && ::IsWindowVisible(c)) buttons.push_back(c);
    }
    std::sort(buttons.begin(), buttons.end(),
              [](HWND a, HWND b) { return RectOf(a).left < RectOf(b).left; });
    return buttons;
}

std::string TextOf(HWND hwnd) {
    char text[64] = {};
    ::GetWindowText(hwnd, text, sizeof text);
    return tavo::text::GbkToUtf8(text);
}

// What a test does with a box once it shows; it returns whether the box is to end unanswered.
using OnShown = std::function<bool(HWND box)>;

// Shows a box and runs onShown inside its loop on the box (the active window as it shows); a
// box that is not active ends unanswered.
int ShowBox(HWND owner, const std::string& text, UINT type, const OnShown& onShown) {
    tavo::ui::SetMessageBoxShownHookForTesting(
        [](const char*, void* context) {
            const HWND box = ::GetActiveWindow();
            if (ButtonsOf(box).empty()) {
                ADD_FAILURE() << "the active window is not the box";
                return true;
            }
            return (*static_cast<const OnShown*>(context))(box);
        },
        const_cast<OnShown*>(&onShown));
    const int answer = ::MessageBox(owner, text.c_str(), "box", type);
    tavo::ui::SetMessageBoxShownHookForTesting(nullptr, nullptr);
    return answer;
}

// A key to the box's focused control (to the box where the focus is elsewhere).
void PostKey(HWND box, UINT key) {
    const HWND focus = ::GetFocus();
    ::PostMessage(focus && ::IsChild(box, focus) ? focus : box, WM_KEYDOWN, key, 1);
}

// Clicks the box's index-th button from the left; false when the box shows fewer.
bool Click(HWND box, std::size_t index) {
    const std::vector<HWND> buttons = ButtonsOf(box);
    if (index >= buttons.size()) return false;
    const HWND button = buttons[index];
    const CRect r = RectOf(button);
    tavo::ui::SimulateMouseForTesting(button, WM_LBUTTONDOWN, r.Width() / 2, r.Height() / 2,
                                      MK_LBUTTON);
    tavo::ui::SimulateMouseForTesting(button, WM_LBUTTONUP, r.Width() / 2, r.Height() / 2, 0);
    return true;
}

class MessageBoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(tavo::ui::InitUi()); }
    void SetUp() override {
        ASSERT_EQ(::GetSystemMetrics(SM_CXSCREEN), 1024);
        ASSERT_EQ(::GetSystemMetrics(SM_CYSCREEN), 768);
    }
};

// The button sets: the buttons from left to right, and what Escape and the close button answer.
struct ButtonSet {
    UINT type;
    std::vector<ShownButton> buttons;
    int escape;  // 0: Escape and the close button do nothing
};
const ButtonSet kSets[] = {
    {MB_OK, {{IDOK, "确定"}}, IDOK},
    {MB_OKCANCEL, {{IDOK, "确定"}, {IDCANCEL, "取消"}}, IDCANCEL},
    {MB_ABORTRETRYIGNORE,
     {{IDABORT, "中止(&A)"}, {IDRETRY, "重试(&R)"}, {IDIGNORE, "忽略(&I)"}},
     0},
    {MB_YESNOCANCEL, {{IDYES, "是(&Y)"}, {IDNO, "否(&N)"}, {IDCANCEL, "取消"}}, IDCANCEL},
    {MB_YESNO, {{IDYES, "是(&Y)"}, {IDNO, "否(&N)"}}, 0},
    {MB_RETRYCANCEL, {{IDRETRY, "重试(&R)"}, {IDCANCEL, "取消"}}, IDCANCEL},
    {MB_CANCELTRYCONTINUE,
     {{IDCANCEL, "取消"}, {IDTRYAGAIN, "重试(&T)"}, {IDCONTINUE, "继续(&C)"}},
     IDCANCEL},
};

// Each button set with each default button: the buttons shown from left to right, the default
// one focused and marked, and Return answers it (a default past the buttons is the first).
TEST_F(MessageBoxTest, EachButtonSetShowsItsButtonsAndReturnAnswersItsDefault) {
    const UINT defaults[] = {MB_DEFBUTTON1, MB_DEFBUTTON2, MB_DEFBUTTON3, MB_DEFBUTTON4};
    for (const ButtonSet& set : kSets) {
        SCOPED_TRACE("type " + std::to_string(set.type));
        const int n = static_cast<int>(set.buttons.size());
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE("default button " + std::to_string(d + 1));
            const int expected = set.buttons[static_cast<std::size_t>(d < n ? d : 0)].id;
            std::vector<ShownButton> shown;
            int focused = 0, marked = 0;
            const int answer = ShowBox(nullptr, "Go on?", set.type | defaults[d], [&](HWND box) {
                for (HWND b : ButtonsOf(box)) {
                    shown.push_back({::GetDlgCtrlID(b), TextOf(b)});
                    if ((::GetWindowLong(b, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON)
                        marked = ::GetDlgCtrlID(b);
                }
                focused = ::GetDlgCtrlID(::GetFocus());
                PostKey(box, VK_RETURN);
                return false;
            });
            EXPECT_EQ(shown, set.buttons);
            EXPECT_EQ(focused, expected);
            EXPECT_EQ(marked, expected);
            EXPECT_EQ(answer, expected);
        }
    }
}

// Each button answers its own id. Escape and the close button answer Cancel where the box has
// it, OK where OK is its one button, and nothing in a box without either: a click on another
// button, queued behind them, answers the box.
TEST_F(MessageBoxTest, EachButtonEscapeAndTheCloseButtonAnswerTheirIds) {
    for (const ButtonSet& set : kSets) {
        SCOPED_TRACE("type " + std::to_string(set.type));
        for (std::size_t i = 0; i < set.buttons.size(); ++i) {
            EXPECT_EQ(
                ShowBox(nullptr, "Go on?", set.type, [i](HWND box) { return !Click(box, i); }),
                set.buttons[i].id)
                << "a click on " << set.buttons[i];
        }
        // The button clicked after Escape or the close button: one they do not answer with.
        std::size_t other = 0;
        while (other + 1 < set.buttons.size() && set.buttons[other].id == set.escape)
            ++other;
        const int expected = set.escape ? set.escape : set.buttons[other].id;
        const std::pair<const char*, std::function<void(HWND)>> ways[] = {
            {"Escape", [](HWND box) { PostKey(box, VK_ESCAPE); }},
            {"the close button", [](HWND box) { ::PostMessage(box, WM_CLOSE, 0, 0); }},
        };
        for (const auto& [what, act] : ways) {
            EXPECT_EQ(ShowBox(nullptr, "Go on?", set.type,
                              [&](HWND box) {
                                  act(box);
                                  return !Click(box, other);
                              }),
                      expected)
                << what;
        }
    }
}

// Texts longer than the screen is high, and a short one by an owner that hangs off the screen:
// the box stands within the work area as the X server shows it, its buttons on the screen; a
// long text scrolls in it (from its start, to its end), a short one is in a plain static.
TEST_F(MessageBoxTest, ABoxStandsWithinTheWorkArea) {
    std::string characters;
    while (characters.size() < 20000)
        characters += "The table was closed by the server. ";
    characters.resize(20000);
    std::string lines;
    for (int i = 0; i < 300; ++i)
        lines += "line " + std::to_string(i) + "\n";
    struct Case {
        const char* what;
        std::string text;
        CRect owner;  // empty: none
        bool scrolls;
    };
    const Case cases[] = {
        {"20,000 characters", characters, CRect(), true},
        {"300 short lines", lines, CRect(), true},
        {"300 short lines by an owner off the screen", lines, CRect(700, 500, 1300, 1000), true},
        {"a short text by an owner off the screen", "Go on?", CRect(-500, -400, 100, 100), false},
    };
    CRect work;
    ASSERT_TRUE(::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWnd owner;
        if (!c.owner.IsRectEmpty()) {
            ASSERT_TRUE(
                owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP, c.owner, nullptr, 0));
            owner.ShowWindow(SW_SHOW);
        }
        bool shown = false;
        const int answer = ShowBox(owner.GetSafeHwnd(), c.text, MB_OKCANCEL, [&](HWND box) {
            shown = true;
            const CRect place = RectOf(box);
            EXPECT_TRUE(Within(place, work)) << "the box at " << Describe(place);
            // As the X server shows it, to another client.
            std::vector<StackedWindow> seen;
            const bool onScreen = RunLoopUntil(
                [&] {
                    seen = ProcessStackingOrder(getpid());
                    return !seen.empty() && seen.back().x == place.left &&
                           seen.back().y == place.top && seen.back().width == place.Width() &&
                           seen.back().height == place.Height();
                },
                kWaitMs);
            EXPECT_TRUE(onScreen) << [&] {
                std::ostringstream os;
                for (const StackedWindow& w : seen)
                    os << " (" << w.x << ", " << w.y << ", " << w.width << "x" << w.height << ")";
                return "the box at " + Describe(place) + " on top; shown:" + os.str();
            }();
            const std::vector<HWND> buttons = ButtonsOf(box);
            EXPECT_EQ(buttons.size(), 2u);
            for (HWND b : buttons) {
                const CRect r = RectOf(b);
                EXPECT_TRUE(Within(r, place)) << TextOf(b) << " at " << Describe(r);
            }
            // The text's control: the child that scrolls.
            HWND text = nullptr;
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            for (HWND ch = ::GetWindow(box, GW_CHILD); ch; ch = ::GetWindow(ch, GW_HWNDNEXT)) {
                if (::GetScrollInfo(ch, SB_VERT, &info)) text = ch;
            }
            if (!c.scrolls) {
                EXPECT_EQ(text, nullptr) << "a short text is not in a scrolling control";
                return true;
            }
            if (text == nullptr) {
                ADD_FAILURE() << "no scrolling text";
                return true;
            }
            EXPECT_TRUE(Within(RectOf(text), place)) << "the text at " << Describe(RectOf(text));
            EXPECT_GT(info.nMax + 1, static_cast<int>(info.nPage)) << "the text fits";
            EXPECT_EQ(info.nPos, 0) << "the text is shown from its start";
            ::SendMessage(text, WM_VSCROLL, SB_BOTTOM, 0);
            EXPECT_TRUE(::GetScrollInfo(text, SB_VERT, &info));
            EXPECT_GT(info.nPos, 0) << "the text does not scroll";
            return true;
        });
        EXPECT_TRUE(shown);
        EXPECT_EQ(answer, IDCANCEL);
        if (owner.GetSafeHwnd()) owner.DestroyWindow();
    }
}

}  // namespace
