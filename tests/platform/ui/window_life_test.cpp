// Window objects outlive the handlers of their windows: a handler runs a loop, the window is
// destroyed under it (with its frame, its owner, or by itself), the handler returns and touches
// its object. An object that deletes itself goes once the last handler of its window, or of a
// window inside it (a member control's), has returned. On the sanitizer build a deletion under
// the handler is a heap-use-after-free; the objects' destructors also count it.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "platform/ui/afxdlg.h"
#include "platform/ui/uithread.h"

namespace {

constexpr UINT kRunLoop = WM_APP + 0x301;  // the handler under test
constexpr UINT kDestroy = WM_APP + 0x302;  // destroys the window it reaches

std::set<const void*> g_alive;  // the objects of the test not deleted yet
int g_handlersRunning = 0;
int g_deletedUnderHandler = 0;

// An object of class Base whose handler of kRunLoop posts kDestroy to `doomed` (its own window
// when null) and runs a loop until its own window is gone; then it touches its object.
template <class Base>
class Looping : public Base {
public:
    Looping() { g_alive.insert(this); }
    ~Looping() override {
        g_alive.erase(this);
        if (g_handlersRunning > 0) ++g_deletedUnderHandler;
    }
    HWND doomed = nullptr;
    std::function<void()> afterDestroy;  // run by kDestroy's handler once the window is gone
    int handlersReturned = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kDestroy) {
            this->DestroyWindow();
            if (afterDestroy) afterDestroy();
            return 0;
        }
        if (message != kRunLoop) return Base::WindowProc(message, wParam, lParam);
        const HWND mine = this->m_hWnd;
        const bool touches = wParam == 0;  // else its owner deletes it inside the loop
        ++g_handlersRunning;
        ::PostMessage(doomed ? doomed : mine, kDestroy, 0, 0);
        const bool gone = tavo::ui::RunLoopUntil([mine] { return !::IsWindow(mine); }, 60000);
        --g_handlersRunning;
        if (touches) ++handlersReturned;
        return gone ? 1 : 0;
    }
};

// Objects with a member control (a child window of theirs).
template <class Base>
class WithControl : public Looping<Base> {
public:
    Looping<CWnd> control;
    BOOL CreateControl() {
        return control.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 20, 20), this, 1);
    }
};

class BlankView : public CView {
public:
    void OnDraw(CDC*) override {}
};

class SelfDeletingDialog : public CDialog {
public:
    void PostNcDestroy() override { delete this; }
};

class SelfDeletingPopup : public CWnd {
public:
    void PostNcDestroy() override { delete this; }
};

using OwnerFrame = WithControl<CFrameWnd>;

struct Kind {
    const char* name;
    // Makes the object whose handler runs the loop, in or over the frame.
    std::function<CWnd*(OwnerFrame* frame)> make;
};
void PrintTo(const Kind& kind, std::ostream* os) {
    *os << kind.name;
}

template <class V>
V* NewView(OwnerFrame* frame) {
    auto* view = new V;
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 150), frame,
                      AFX_IDW_PANE_FIRST, nullptr))
        return nullptr;
    return view;
}

const Kind kKinds[] = {
    {"AView",  // destroyed with its frame
     [](OwnerFrame* frame) -> CWnd* {
         auto* view = NewView<Looping<BlankView>>(frame);
         if (view) view->doomed = frame->m_hWnd;
         return view;
     }},
    {"AControlOfAView",  // the view, which deletes itself, deletes its member with it
     [](OwnerFrame* frame) -> CWnd* {
         auto* view = NewView<WithControl<BlankView>>(frame);
         if (!view || !view->CreateControl()) return nullptr;
         view->control.doomed = frame->m_hWnd;
         return &view->control;
     }},
    {"AModelessDialog",  // destroyed with its owner
     [](OwnerFrame* frame) -> CWnd* {
         auto* dialog = new Looping<SelfDeletingDialog>;
         if (!dialog->Create(9002, frame)) return nullptr;
         dialog->doomed = frame->m_hWnd;
         return dialog;
     }},
    {"APopup",  // a window over the desktop that destroys itself
     [](OwnerFrame*) -> CWnd* {
         auto* popup = new Looping<SelfDeletingPopup>;
         if (!popup->CreateEx(0, nullptr, "popup", WS_POPUP | WS_VISIBLE, CRect(10, 10, 110, 60),
                              CWnd::GetDesktopWindow(), 0))
             return nullptr;
         return popup;
     }},
    {"TheFrame",
     [](OwnerFrame* frame) -> CWnd* {
         frame->doomed = frame->m_hWnd;
         return frame;
     }},
    {"AControlOfTheFrame",
     [](OwnerFrame* frame) -> CWnd* {
         frame->control.doomed = frame->m_hWnd;
         return &frame->control;
     }},
};

class WindowLife : public ::testing::TestWithParam<Kind> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(tavo::ui::InitUi()); }
    void SetUp() override {
        g_alive.clear();
        g_deletedUnderHandler = 0;
        frame = new OwnerFrame;  // deletes itself with its window
        ASSERT_TRUE(frame->Create(nullptr, "window life", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  CRect(0, 0, 300, 200)));
        ASSERT_TRUE(frame->CreateControl());
        frameWindow = frame->m_hWnd;
    }
    void TearDown() override {
        if (::IsWindow(frameWindow)) ::DestroyWindow(frameWindow);
    }

    OwnerFrame* frame = nullptr;
    HWND frameWindow = nullptr;
};

TEST_P(WindowLife, AnObjectGoesOnceTheHandlerUnderWhichItsWindowWentHasReturned) {
    CWnd* object = GetParam().make(frame);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(::SendMessage(object->m_hWnd, kRunLoop, 0, 0), 1)
        << "the loop ended before the window went";
    EXPECT_EQ(g_deletedUnderHandler, 0) << "objects deleted while the handler ran";
    if (::IsWindow(frameWindow)) ::DestroyWindow(frameWindow);
    EXPECT_TRUE(g_alive.empty()) << g_alive.size() << " objects were not deleted";
}

INSTANTIATE_TEST_SUITE_P(Kinds, WindowLife, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param.name);
                         });

// An object that does not delete itself, deleted by its owner inside the loop of its window's
// handler after the window went (the handler touches nothing of it afterwards): what the window
// layer put off for it until the handler returned is not done on the deleted object.
TEST_F(WindowLife, AnObjectItsOwnerDeletesUnderTheHandlerIsLeftAlone) {
    auto* owned = new Looping<CWnd>;
    ASSERT_TRUE(owned->Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 20, 20), frame, 2));
    owned->doomed = frameWindow;
    frame->afterDestroy = [owned] { delete owned; };
    EXPECT_EQ(::SendMessage(owned->m_hWnd, kRunLoop, 1, 0), 1);
    EXPECT_TRUE(g_alive.empty()) << g_alive.size() << " objects were not deleted";
}

}  // namespace
