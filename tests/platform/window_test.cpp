/*
 * Drives a Win32-style window and message API through gtest cases covering sends between threads,
 * posted messages, timers, hooks, window classes and window data. Windows come from MakeWindow,
 * which takes a pointer to a Handler, so the tests keep the Handler alive until its window is
 * gone. Cross-thread cases start a helper thread, wait on an event until its window handle has
 * been stored, then provoke it and join it. Timer cases move the tick clock with
 * AdvanceTickCountForTesting rather than sleeping. Queues, timers, hooks and the clock outlive a
 * single case, so cases end by destroying windows, clearing hooks and thawing the clock.
 */
#include "platform/win/window.h"
#include "platform/win/error.h"
#include "platform/win/sync.h"

#include <gtest/gtest.h>

#include "test_window.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace {

// One minute per wait. A wait returns as soon as its object is signalled, so a passing run does
// not spend this time.
constexpr DWORD kGuardMs = 60000;  // failure guard only

// A thread that owns a window and runs a GetMessage loop until WM_QUIT.
class Worker {
public:
    // Returns only after Main has signalled ready_, so hwnd() can be used as soon as the
    // constructor is done. The thread keeps the raw this pointer, so a Worker must stay at one
    // address while its thread runs.
    explicit Worker(Handler handler) : handler_(std::move(handler)) {
        ready_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Main, this, 0, &threadId_);
        EXPECT_EQ(WaitForSingleObject(ready_, kGuardMs), WAIT_OBJECT_0);
    }
    // WM_QUIT makes GetMessage return 0, so Main leaves its loop and destroys its own window. The
    // join has to come before the handles are closed and the members die, because Main uses
    // handler_ and hwnd_ up to its end.
    ~Worker() {
        PostThreadMessage(threadId_, WM_QUIT, 0, 0);
        EXPECT_EQ(WaitForSingleObject(thread_, kGuardMs), WAIT_OBJECT_0);
        CloseHandle(thread_);
        CloseHandle(ready_);
    }
    HWND hwnd() const { return hwnd_; }
    HANDLE thread() const { return thread_; }

private:
    static DWORD WINAPI Main(LPVOID p) {
        auto* self = static_cast<Worker*>(p);
        // The window is created here and not in the constructor because a window belongs to the
        // thread that creates it, and that thread must pump its messages.
        self->hwnd_ = MakeWindow(&self->handler_);
        // Signalled after hwnd_ is stored; this order is what lets hwnd() be read from the other
        // thread without a lock.
        SetEvent(self->ready_);
        MSG msg;
        // The comparison with 0 ends the loop on WM_QUIT (0) and also on an error (-1), which a
        // plain truth test would take for a message.
        while (GetMessage(&msg, nullptr, 0, 0) > 0)
            DispatchMessage(&msg);
        // Only the owning thread can destroy a window, so this cannot move into the destructor.
        DestroyWindow(self->hwnd_);
        return 0;
    }
    Handler handler_;
    HANDLE ready_ = nullptr;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    HWND hwnd_ = nullptr;
};

TEST(SendMessage, CrossThreadRepliesAndNestsBothWays) {
    // main -> worker (M1); the worker sends back to main (M2) while main waits; main's
    // handler sends to the worker again (M3) while the worker waits. Nothing deadlocks.
    HWND mainWnd = nullptr;
    DWORD mainThread = GetCurrentThreadId();
    // Written from both threads without a lock. That works because each send blocks its sender
    // until the reply, so the handlers run strictly one inside the other.
    std::vector<std::string> log;
    Handler workerHandler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER + 1) {
            log.push_back("worker M1");
            return 100 + SendMessage(mainWnd, WM_USER + 2, w, 0);
        }
        if (m == WM_USER + 3) {
            log.push_back("worker M3");
            return 3;
        }
        return DefWindowProc(h, m, w, l);
    };
    // The handler is copied into the Worker, but it captures mainWnd by reference. It therefore
    // sees the handle assigned further down, provided M1 is sent only after that assignment.
    Worker worker(workerHandler);
    Handler mainHandler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER + 2) {
            // M2 is sent by the worker, yet has to run on the thread that owns mainWnd, while that
            // thread is blocked inside its own SendMessage.
            EXPECT_EQ(GetCurrentThreadId(), mainThread);
            log.push_back("main M2");
            return 10 * w + SendMessage(worker.hwnd(), WM_USER + 3, 0, 0);
        }
        return DefWindowProc(h, m, w, l);
    };
    mainWnd = MakeWindow(&mainHandler);
    ASSERT_NE(mainWnd, nullptr);
    // With w = 2, M3 returns 3, M2 returns 10 * 2 + 3 = 23 and M1 returns 100 + 23 = 123, so a
    // reply lost or mixed up at any level changes the sum.
    EXPECT_EQ(SendMessage(worker.hwnd(), WM_USER + 1, 2, 0), 123);
    EXPECT_EQ(log, (std::vector<std::string>{"worker M1", "main M2", "worker M3"}));

    // The same thread's window is called directly; copy-data reaches another thread intact.
    std::string seen;
    Handler copyHandler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_COPYDATA) {
            auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
            // Copies by length, since cbData does not count a terminator, and copies at once,
            // since the data is only valid while the message is being handled.
            seen.assign(static_cast<char*>(cds->lpData), cds->cbData);
            return static_cast<LRESULT>(cds->dwData);
        }
        return DefWindowProc(h, m, w, l);
    };
    Worker copyWorker(copyHandler);
    char payload[] = "table";
    // dwData is 7, which the handler returns as its reply, and cbData is 5, the letters of "table"
    // without the terminating zero.
    COPYDATASTRUCT cds{7, 5, payload};
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeout(copyWorker.hwnd(), WM_COPYDATA, 0,
                                   reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, kGuardMs, &result));
    EXPECT_EQ(result, 7u);
    EXPECT_EQ(seen, "table");
    DestroyWindow(mainWnd);
}

// A thread whose window waits (not pumping) until released, then runs a loop that counts
// WM_USER + 1 and ends at WM_USER + 2 with that count as exit code.
struct Blocked {
    // ready tells the test that hwnd is set; release lets the window's thread go on from its wait
    // to its message loop.
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HWND hwnd = nullptr;
    // Touched only by the window's thread. The test learns the count from the thread's exit code,
    // so no lock or atomic is needed.
    int handled = 0;
    Handler handler;
    // Closes events the helper thread may be waiting on or setting, so the thread has to be joined
    // before the Blocked goes out of scope.
    ~Blocked() {
        CloseHandle(ready);
        CloseHandle(release);
    }
};

DWORD WINAPI BlockThenPump(LPVOID p) {
    auto* b = static_cast<Blocked*>(p);
    // Assigned before MakeWindow because creating a window already sends it messages.
    b->handler = [b](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER + 1) ++b->handled;
        // The count travels as the quit code: PostQuitMessage puts it in the wParam of WM_QUIT,
        // GetMessage leaves it in msg, and the thread returns it.
        if (m == WM_USER + 2) PostQuitMessage(b->handled);
        return DefWindowProc(h, m, w, l);
    };
    b->hwnd = MakeWindow(&b->handler);
    SetEvent(b->ready);
    // A plain wait does not dispatch sent messages, unlike GetMessage or PeekMessage. This keeps a
    // send to the window pending for as long as the test wants.
    WaitForSingleObject(b->release, INFINITE);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0)
        DispatchMessage(&msg);
    DestroyWindow(b->hwnd);
    return static_cast<DWORD>(msg.wParam);
}

TEST(SendMessage, TimeOutWithdrawsTheUnhandledMessage) {
    Blocked b;
    HANDLE thread = CreateThread(nullptr, 0, BlockThenPump, &b, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(b.ready, kGuardMs), WAIT_OBJECT_0);
    // A marker value: a send that times out must leave the caller's result alone, so 99 has to be
    // there afterwards.
    DWORD_PTR result = 99;
    SetLastError(0);
    // The receiver is still waiting for release, so the 30 ms are certain to run out with the
    // message unhandled.
    EXPECT_EQ(SendMessageTimeout(b.hwnd, WM_USER + 1, 0, 0, SMTO_NORMAL, 30, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(result, 99u);
    SetEvent(b.release);
    // Posted after release. A message still pending from the timed-out send would be dispatched
    // before this posted one and raise the count to 1.
    EXPECT_TRUE(PostMessage(b.hwnd, WM_USER + 2, 0, 0));
    ASSERT_EQ(WaitForSingleObject(thread, kGuardMs), WAIT_OBJECT_0);
    // Starts at 1, so the check below also fails if GetExitCodeThread stores nothing.
    DWORD handled = 1;
    GetExitCodeThread(thread, &handled);
    EXPECT_EQ(handled, 0u);  // the timed-out message never ran
    CloseHandle(thread);
}

DWORD WINAPI EndOnFirstSend(LPVOID p) {
    auto* b = static_cast<Blocked*>(p);
    b->hwnd = MakeWindow(&b->handler);
    SetEvent(b->ready);
    // Wakes when a sent message arrives but does not run it. The sender is thus already blocked in
    // SendMessage when this thread ends, which is the situation under test.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE);
    return 0;  // ends without handling it and without destroying its window
}

TEST(SendMessage, ReceiverThreadEndingReleasesTheSender) {
    Blocked b;
    HANDLE thread = CreateThread(nullptr, 0, EndOnFirstSend, &b, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(b.ready, kGuardMs), WAIT_OBJECT_0);
    SetLastError(0);
    // No timeout is given, so the call can return only because the end of the receiver's thread
    // releases it. As 0 is also an ordinary reply, the last error is what tells the two apart.
    EXPECT_EQ(SendMessage(b.hwnd, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // The join comes first so that the thread's windows are gone for certain when IsWindow is
    // asked.
    ASSERT_EQ(WaitForSingleObject(thread, kGuardMs), WAIT_OBJECT_0);
    EXPECT_FALSE(IsWindow(b.hwnd));  // a thread's windows end with it
    CloseHandle(thread);
}

TEST(Messages, BadWindowsFailCleanly) {
    Handler none;
    HWND destroyed = MakeWindow(&none);
    ASSERT_TRUE(DestroyWindow(destroyed));
    // One handle that used to be valid and two made-up values; every call in the loop has to treat
    // all three alike.
    const HWND bad[] = {destroyed, UlongToHwnd(0x000FFFFF), UlongToHwnd(0x7FFFFFFF)};
    for (HWND h : bad) {
        SCOPED_TRACE(HandleToUlong(h));
        // Clearing the last error first ensures that the code read below was set by these calls
        // and is not left over from the previous handle.
        SetLastError(0);
        EXPECT_FALSE(IsWindow(h));
        EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
        SetLastError(0);
        EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
        // As with the timeout, a failed send must not write to its result, so the 5 has to
        // survive.
        DWORD_PTR r = 5;
        EXPECT_EQ(SendMessageTimeout(h, WM_USER, 0, 0, SMTO_NORMAL, 10, &r), 0);
        EXPECT_EQ(r, 5u);
        EXPECT_FALSE(DestroyWindow(h));
        EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
        EXPECT_FALSE(KillTimer(h, 1));
        EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), 0);
        EXPECT_EQ(SetWindowLongPtr(h, GWLP_USERDATA, 1), 0);
        MSG msg;
        // GetMessage reports a bad window as -1 and not as 0, which would read as WM_QUIT.
        EXPECT_EQ(GetMessage(&msg, h, 0, 0), -1);
        EXPECT_EQ(GetWindowThreadProcessId(h, nullptr), 0u);
    }
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
    EXPECT_EQ(
        CreateWindowEx(0, "No Such Class", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

TEST(Windows, CreationAndDestructionOrder) {
    std::vector<std::string> log;
    // Makes one handler per window, all writing to the same log. The name is captured by value
    // because the parameter is gone once logger returns, while log has to outlive the handlers.
    auto logger = [&](const char* name) {
        return [&log, name](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            // Asks IsWindow during the message itself, to pin that the handle is still valid while
            // WM_DESTROY is handled.
            if (m == WM_DESTROY)
                log.push_back(std::string(name) + " destroy " + (IsWindow(h) ? "alive" : "gone"));
            if (m == WM_NCDESTROY) log.push_back(std::string(name) + " ncdestroy");
            if (m == WM_CREATE) log.push_back(std::string(name) + " create");
            return DefWindowProc(h, m, w, l);
        };
    };
    Handler parentHandler = logger("parent"), childHandler = logger("child");
    HWND parent = MakeWindow(&parentHandler, nullptr, WS_POPUP);
    HWND child = MakeWindow(&childHandler, parent, WS_CHILD);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_TRUE(IsChild(parent, child));
    // This post and the timer below are left pending on purpose: destroying the parent has to
    // discard both, the child's as well as its own.
    EXPECT_TRUE(PostMessage(child, WM_USER, 0, 0));
    EXPECT_NE(SetTimer(parent, 1, 1, nullptr), 0u);
    EXPECT_TRUE(DestroyWindow(parent));
    // WM_DESTROY goes from parent to child, while WM_NCDESTROY comes back from child to parent, so
    // a parent's last message arrives after its children are finished.
    EXPECT_EQ(log, (std::vector<std::string>{"parent create", "child create",
                                             "parent destroy alive", "child destroy alive",
                                             "child ncdestroy", "parent ncdestroy"}));
    EXPECT_FALSE(IsWindow(child));
    // Moves well past the 1 ms timer, so a timer that had survived its window would be due and
    // show up in the PeekMessage below.
    AdvanceTickCountForTesting(10);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // posts and timers went too

    // A window procedure may refuse its creation.
    for (UINT refuse : {WM_NCCREATE, WM_CREATE}) {
        Handler refusing = [refuse](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            // The two messages refuse differently: WM_NCCREATE by returning 0, WM_CREATE by
            // returning -1. In both cases creation must yield a null handle.
            if (m == refuse) return m == WM_NCCREATE ? 0 : -1;
            return DefWindowProc(h, m, w, l);
        };
        EXPECT_EQ(MakeWindow(&refusing), nullptr);
    }
}

TEST(Windows, ClassesDataAndText) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    // Room for exactly one 32-bit value at index 0, which the index checks below rely on.
    wc.cbWndExtra = 4;
    wc.lpszClassName = "Data Window";
    ASSERT_NE(RegisterClass(&wc), 0);
    // Differs from the registered name only in case, and must count as the same class.
    wc.lpszClassName = "DATA WINDOW";
    EXPECT_EQ(RegisterClass(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    HWND h = CreateWindowEx(0, "data window", "hello", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetWindowThreadProcessId(h, nullptr), GetCurrentThreadId());
    // The setters return the previous value: 0 on a fresh window here, and likewise 0 and then 5
    // for the user data below.
    EXPECT_EQ(SetWindowLong(h, 0, 77), 0);
    EXPECT_EQ(GetWindowLong(h, 0), 77);
    SetLastError(0);
    EXPECT_EQ(GetWindowLong(h, 4), 0);  // past the extra bytes
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_EQ(GetWindowLongPtr(h, 0), 0);  // 8 bytes do not fit in 4
    EXPECT_EQ(SetWindowLongPtr(h, GWLP_USERDATA, 5), 0);
    EXPECT_EQ(SetWindowLongPtr(h, GWLP_USERDATA, 6), 5);
    char text[4];
    EXPECT_EQ(GetWindowTextLength(h), 5);
    // The count leaves out the terminator: a 4-byte buffer takes three letters and a zero, so
    // "hello" is cut to "hel" although its full length is 5.
    EXPECT_EQ(GetWindowText(h, text, sizeof text), 3);
    EXPECT_STREQ(text, "hel");
    EXPECT_TRUE(SetWindowText(h, "x"));
    EXPECT_EQ(GetWindowText(h, text, sizeof text), 1);
    // The class cannot go while h exists. The WM_CLOSE below has to destroy the window before the
    // same call succeeds.
    EXPECT_FALSE(UnregisterClass("Data Window", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    SendMessage(h, WM_CLOSE, 0, 0);  // the default handling destroys the window
    EXPECT_FALSE(IsWindow(h));
    EXPECT_TRUE(UnregisterClass("Data Window", nullptr));
    EXPECT_FALSE(UnregisterClass("Data Window", nullptr));
}

TEST(Messages, PostedBeforeQuitBeforeTimers) {
    // The 1 ms timer is due only by the clock the test moves: real time passing on a slow
    // machine would make it due again before the last look.
    struct Thaw {
        // A destructor, so that the clock is thawed even when an ASSERT leaves the test early;
        // otherwise later tests would run with a clock that stands still.
        ~Thaw() { FreezeTickCountForTesting(false); }
    } thaw;
    FreezeTickCountForTesting(true);
    Handler none;
    HWND h = MakeWindow(&none);
    SetTimer(h, 9, 1, nullptr);
    AdvanceTickCountForTesting(5);
    // Called before either post, yet WM_QUIT is expected after both: it is handed out only when no
    // posted message is left.
    PostQuitMessage(3);
    PostMessage(h, WM_USER + 1, 0, 0);
    PostMessage(nullptr, WM_USER + 2, 0, 0);
    MSG msg;
    // PM_NOREMOVE leaves the message queued, so the loop below meets WM_USER + 1 again as the
    // first of its four.
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    std::vector<UINT> order;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
        order.push_back(msg.message);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_QUIT, WM_TIMER}));
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // one WM_TIMER, no backlog
    DestroyWindow(h);
}

TEST(Timers, DueOrderAndKillInsideHandler) {
    std::vector<UINT_PTR> fired;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_TIMER) {
            fired.push_back(w);
            // Runs while timer 1 is already overdue but not yet taken, so the kill must also stop
            // an expiry that is waiting.
            if (w == 2) KillTimer(h, 1);
            if (w == 3) KillTimer(h, 3);  // a timer may kill itself
        }
        return DefWindowProc(h, m, w, l);
    };
    HWND h = MakeWindow(&handler);
    struct {
        UINT_PTR id;
        UINT ms;
    } const timers[] = {{1, 30}, {2, 10}, {3, 20}, {4, 20}, {0, 40}};
    // Id 0 is a valid id for a window's timer, but SetTimer returns 1 for it, since a return of 0
    // would mean failure.
    for (auto t : timers)
        EXPECT_EQ(SetTimer(h, t.id, t.ms, nullptr), t.id ? t.id : 1);
    // Makes all five due at once, so the order below comes from their due times and not from
    // waiting.
    AdvanceTickCountForTesting(100);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    // By due time: 2 at 10, then 3 and 4 at 20 in the order they were set, then 0 at 40. Timer 1,
    // due at 30, is missing because timer 2's handler killed it.
    EXPECT_EQ(fired, (std::vector<UINT_PTR>{2, 3, 4, 0}));
    fired.clear();
    AdvanceTickCountForTesting(100);
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    // Timer 3 killed itself in the first round and timer 1 was killed by timer 2, so three are
    // left.
    EXPECT_EQ(fired, (std::vector<UINT_PTR>{2, 4, 0}));
    DestroyWindow(h);
}

// A periodic timer keeps its period from when it was due, not from when its WM_TIMER was
// taken (so a timer taken late does not drift), and one taken periods late skips what it
// missed. The period is long, so the time the test itself takes changes nothing.
TEST(Timers, ExpiriesStayOnThePeriodAfterALateWmTimer) {
    Handler none;
    HWND h = MakeWindow(&none);
    SetTimer(h, 1, 1000, nullptr);
    MSG msg;
    AdvanceTickCountForTesting(1500);  // taken 500 ms late
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_TIMER));
    // An upper bound and not an equality, because the clock also runs with real time here. A
    // period counted from the late take at 1500 would leave about 1000 and fail.
    EXPECT_LE(GetNextTimerDelay(), 500u);  // due again at 2000, not at 2500
    AdvanceTickCountForTesting(500);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_TIMER));
    AdvanceTickCountForTesting(3500);  // at 5500: three expiries missed, one WM_TIMER
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_TIMER));
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_LE(GetNextTimerDelay(), 500u);  // then at 6000
    DestroyWindow(h);
}

// Frozen, the clock stands while real time passes: a timer is due only once the clock is
// advanced to it, a wait for it wakes without it, and a GetMessage blocked on it takes it when
// another thread advances the clock. Thawed, the clock goes on from where it stood.
TEST(Timers, AFrozenClockMovesOnlyWhenAdvanced) {
    struct Thaw {
        ~Thaw() { FreezeTickCountForTesting(false); }
    } thaw;
    Handler none;
    HWND h = MakeWindow(&none);
    FreezeTickCountForTesting(true);
    const DWORD start = GetTickCount();
    SetTimer(h, 1, 20, nullptr);
    MSG msg;
    // Waits 60 ms of real time, three times the timer's period. With the clock frozen the timer
    // does not become due, so the wait has to time out.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 60, QS_TIMER), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(GetTickCount(), start);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetNextTimerDelay(), 20u);
    // Stops one millisecond short of the 20, to pin the exact moment at which the timer becomes
    // due.
    AdvanceTickCountForTesting(19);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetNextTimerDelay(), 1u);
    // The last millisecond comes from another thread because this one blocks in GetMessage. If the
    // clock moves before GetMessage is entered, the timer is simply due already, so both orders
    // pass.
    HANDLE advancer = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            AdvanceTickCountForTesting(1);
            return 0;
        },
        nullptr, 0, nullptr);
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_TIMER));
    ASSERT_EQ(WaitForSingleObject(advancer, kGuardMs), WAIT_OBJECT_0);
    CloseHandle(advancer);
    // 19 + 1 = 20 exactly: none of the real time spent above has leaked into the frozen clock.
    EXPECT_EQ(GetTickCount(), start + 20);
    FreezeTickCountForTesting(false);
    EXPECT_GE(GetTickCount(), start + 20);
    DestroyWindow(h);
}

// A global because a timer callback is a plain function with no context argument; the test resets
// it before use.
int g_ticks = 0;

// Called by DispatchMessage in place of a window procedure. The test for exactly 5 posts the quit
// once, even if further ticks arrive.
void CALLBACK CountTick(HWND, UINT message, UINT_PTR, DWORD) {
    int& ticks = g_ticks;
    EXPECT_EQ(message, WM_TIMER);
    if (++ticks == 5) PostQuitMessage(0);
}

TEST(Timers, OneMillisecondTimerRunsAMessageLoop) {
    g_ticks = 0;
    // Without a window the id passed in is not used: SetTimer picks one and returns it, and only
    // that value can kill the timer.
    UINT_PTR id = SetTimer(nullptr, 0, 1, CountTick);
    ASSERT_NE(id, 0u);
    MSG msg;
    int loops = 0;
    // The limit of 1000 keeps a timer that never quits from looping for ever. If it is reached,
    // msg does not hold WM_QUIT and the check below fails.
    while (GetMessage(&msg, nullptr, 0, 0) > 0 && ++loops < 1000)
        DispatchMessage(&msg);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_TRUE(KillTimer(nullptr, id));
    EXPECT_FALSE(KillTimer(nullptr, id));
}

// Filled both by the hook and by the test's own loop, so that one list shows how they interleave.
std::vector<std::string> g_idleOrder;

void CALLBACK OnIdle(void*) {
    g_idleOrder.push_back("idle");
}

// Another thread asks for the idle hook: it runs after posted messages and before a due timer,
// once per request, and GetMessage then goes on.
TEST(IdleHook, RunsAfterPostedMessagesAndBeforeDueTimers) {
    g_idleOrder.clear();
    SetThreadIdleHook(OnIdle, nullptr);
    Handler none;
    HWND h = MakeWindow(&none);
    SetTimer(h, 4, 1, nullptr);
    AdvanceTickCountForTesting(5);
    PostMessage(h, WM_USER + 1, 0, 0);
    // The thread procedure is a lambda without captures, so the id travels in the pointer argument
    // and is cast back there.
    DWORD self = GetCurrentThreadId();
    HANDLE asker = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            return RequestThreadIdle(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(p)));
        },
        reinterpret_cast<LPVOID>(UINT_PTR{self}), 0, nullptr);
    // Joining the asker before the first GetMessage ensures that the post, the request and the due
    // timer are all pending together, which makes the order below certain.
    ASSERT_EQ(WaitForSingleObject(asker, kGuardMs), WAIT_OBJECT_0);
    DWORD asked = 0;
    GetExitCodeThread(asker, &asked);
    EXPECT_TRUE(asked);
    CloseHandle(asker);
    MSG msg;
    // Two calls give three entries: the first returns the posted message, the second runs the
    // hook, which adds "idle", and then returns the timer.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
        g_idleOrder.push_back(std::to_string(msg.message));
    }
    EXPECT_EQ(g_idleOrder, (std::vector<std::string>{std::to_string(WM_USER + 1), "idle",
                                                     std::to_string(WM_TIMER)}));
    EXPECT_FALSE(RequestThreadIdle(0x7FFFFFF0u));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
    SetThreadIdleHook(nullptr, nullptr);
    DestroyWindow(h);
}

struct HookState {
    HANDLE event;
    // Atomic because the hook can run on another thread: during the first wait of the test this
    // thread is blocked, so the call has to come from elsewhere.
    std::atomic<int> calls{0};
};

void CALLBACK OnWake(void* context) {
    auto* state = static_cast<HookState*>(context);
    // Counted before the event is set, so a waiter that wakes up finds the call already included.
    ++state->calls;
    SetEvent(state->event);
}

DWORD WINAPI PostToThread(LPVOID p) {
    PostThreadMessage(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(p)), WM_APP + 5, 1, 2);
    return 0;
}

TEST(GuiHook, WakesForPostsAndTimersAndTellsTheNextDelay) {
    HookState state{CreateEvent(nullptr, FALSE, FALSE, nullptr)};
    SetThreadWakeHook(OnWake, &state);
    // Holds only while this thread has no timer, so it also depends on earlier tests having
    // removed theirs.
    EXPECT_EQ(GetNextTimerDelay(), INFINITE);

    HANDLE poster =
        CreateThread(nullptr, 0, PostToThread,
                     reinterpret_cast<LPVOID>(UINT_PTR{GetCurrentThreadId()}), 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(state.event, kGuardMs), WAIT_OBJECT_0);
    MSG msg;
    // The hook must fire with the message already queued, as a single look without waiting has to
    // find it.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_APP + 5);

    Handler none;
    HWND h = MakeWindow(&none);
    // Compared as "more than before" because the number of calls per change is not fixed. Both
    // setting and killing a timer alter the next delay, so both must call the hook.
    int before = state.calls;
    SetTimer(h, 1, 50, nullptr);
    EXPECT_GT(state.calls, before);
    DWORD delay = GetNextTimerDelay();
    EXPECT_GT(delay, 0u);
    EXPECT_LE(delay, 50u);
    // The same delay in finer units: 50 ms are at most 50,000 microseconds.
    ULONGLONG fine = GetNextTimerDelayMicroseconds();
    EXPECT_GT(fine, 0u);
    EXPECT_LE(fine, 50000u);
    AdvanceTickCountForTesting(50);
    EXPECT_EQ(GetNextTimerDelay(), 0u);
    EXPECT_EQ(GetNextTimerDelayMicroseconds(), 0u);
    before = state.calls;
    KillTimer(h, 1);
    EXPECT_GT(state.calls, before);
    EXPECT_EQ(GetNextTimerDelay(), INFINITE);
    // All bits set stands for "no timer" in the 64-bit variant, as INFINITE does in the other.
    EXPECT_EQ(GetNextTimerDelayMicroseconds(), ~0ull);

    // Removed before state goes out of scope, because the hook holds a pointer to it.
    SetThreadWakeHook(nullptr, nullptr);
    DestroyWindow(h);
    WaitForSingleObject(poster, kGuardMs);
    CloseHandle(poster);
    CloseHandle(state.event);
}

TEST(MsgWait, ReturnsForNewInputOnly) {
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    PostMessage(nullptr, WM_USER, 0, 0);
    // With one handle in the list, WAIT_OBJECT_0 means the event and the index after it,
    // WAIT_OBJECT_0 + 1, means input.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    MSG msg;
    // The filter matches nothing, so no message is taken, but the look itself marks the queued
    // input as seen.
    EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_APP, WM_APP, PM_NOREMOVE) == FALSE);
    // The message is still queued but no longer new.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);
    SetEvent(event);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    // The message passed over by the wait is still there and can be taken.
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    CloseHandle(event);
}

}  // namespace
