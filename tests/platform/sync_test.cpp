/*
 * Checks events, waits, threads, critical sections, interlocked arithmetic and clocks through the
 * Win32 calls of sync.h. A state is usually read with a zero-timeout wait, which answers at once
 * but also takes an auto-reset event, so each probe counts as a use. Waits in the tests that
 * depend on another thread are bounded by kGuardMs, so a lost wake-up fails the test instead of
 * hanging it. The thread procedures get their object through the void parameter and report through
 * their exit code or through that object.
 */
#include "platform/win/sync.h"
#include "platform/win/error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Failure guard for waits that must end: long enough for a loaded machine under ASan.
constexpr DWORD kGuardMs = 60000;

// Owns the handles and closes them when the test leaves its scope, also when an ASSERT returns
// early. It must not be copied, since the copy would close the same handles again.
struct Events {
    std::vector<HANDLE> handles;
    // Each pair is in CreateEvent's argument order: manual reset, then initially signalled.
    Events(std::initializer_list<std::pair<bool, bool>> manualAndState) {
        for (auto [manual, state] : manualAndState)
            handles.push_back(CreateEvent(nullptr, manual, state, nullptr));
    }
    ~Events() {
        for (HANDLE h : handles)
            CloseHandle(h);
    }
};

struct WaitCase {
    const char* name;
    std::vector<std::pair<bool, bool>> events;  // manual reset, initially signalled
    bool waitAll;
    DWORD expected;
    // What a zero-timeout wait on each event finds after the tested wait, in the order of events.
    std::vector<bool> signalledAfter;
};

// Each row runs one wait and then looks at what it consumed. In the first row events 1 and 2 are
// signalled: the lowest index wins, giving WAIT_OBJECT_0 + 1, auto-reset event 1 is taken, and
// manual-reset event 2 stays signalled.
TEST(Wait, MultipleObjectsTable) {
    const WaitCase cases[] = {
        {"any picks the first signalled",
         {{false, false}, {false, true}, {true, true}},
         false,
         WAIT_OBJECT_0 + 1,
         {false, false, true}},
        {"any times out with none",
         {{true, false}, {false, false}},
         false,
         WAIT_TIMEOUT,
         {false, false}},
        {"all takes nothing while one is missing",
         {{false, true}, {true, false}},
         true,
         WAIT_TIMEOUT,
         {true, false}},
        {"all resets the auto-reset ones only",
         {{false, true}, {true, true}},
         true,
         WAIT_OBJECT_0,
         {false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // There is no default constructor, so the empty braces call the list constructor with no
        // pairs, and the handles are added below.
        Events e{};
        for (auto [manual, state] : c.events)
            e.handles.push_back(CreateEvent(nullptr, manual, state, nullptr));
        DWORD n = static_cast<DWORD>(e.handles.size());
        EXPECT_EQ(WaitForMultipleObjects(n, e.handles.data(), c.waitAll, 0), c.expected);
        // Probing takes an auto-reset event, so each event is asked just once.
        for (DWORD i = 0; i < n; ++i)
            EXPECT_EQ(WaitForSingleObject(e.handles[i], 0) == WAIT_OBJECT_0, c.signalledAfter[i])
                << "event " << i;
    }
}

TEST(Wait, TimeOutTakesAtLeastTheTime) {
    // One event of each kind, neither signalled, so waiting for any and waiting for all must both
    // time out.
    Events e{{false, false}, {true, false}};
    for (BOOL all : {FALSE, TRUE}) {
        ULONGLONG start = GetTickCount64();
        EXPECT_EQ(WaitForMultipleObjects(2, e.handles.data(), all, 30), WAIT_TIMEOUT);
        // The tick count has whole milliseconds: a wait of 29.9 ms can read as 29, hence one less
        // than the 30 asked for.
        EXPECT_GE(GetTickCount64() - start, 29u);
    }
}

TEST(Wait, BadHandlesFailCleanly) {
    HANDLE closed = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    // Signalled and manual-reset, so a wait for any on {good, h} could succeed at once.
    // WAIT_FAILED therefore shows that a bad handle spoils the whole call.
    HANDLE good = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    const HANDLE bad[] = {closed, nullptr, INVALID_HANDLE_VALUE, UlongToHandle(0x7FFFFFF)};
    for (HANDLE h : bad) {
        // Clears the error left by the previous round, so that the code read below comes from this
        // wait.
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        HANDLE pair[] = {good, h};
        EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, 0), WAIT_FAILED);
        EXPECT_FALSE(SetEvent(h));
        EXPECT_FALSE(ResetEvent(h));
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    // A new handle never takes the value of the one just closed.
    HANDLE next = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    EXPECT_NE(next, closed);
    EXPECT_EQ(WaitForMultipleObjects(0, &good, FALSE, 0), WAIT_FAILED);
    // The count claims one handle more than the limit while only one exists, so it has to be
    // refused before the array is read.
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, &good, FALSE, 0), WAIT_FAILED);
    CloseHandle(next);
    CloseHandle(good);
}

DWORD WINAPI SetEventThenReturn(LPVOID parameter) {
    SetEvent(static_cast<HANDLE>(parameter));
    return 42;
}

TEST(Thread, WakesWaiterAndSignalsItsHandleWithExitCode) {
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    DWORD id = 0;
    // Starting suspended makes the next checks certain: the thread can neither set the event nor
    // end before ResumeThread.
    HANDLE thread = CreateThread(nullptr, 0, SetEventThenReturn, event, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // still suspended
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // ResumeThread returns the suspend count from before the call, 1 for a thread created
    // suspended.
    EXPECT_EQ(ResumeThread(thread), 1u);
    HANDLE both[] = {event, thread};
    // Waiting for both means the thread has ended, so the exit code read next is final and no
    // longer STILL_ACTIVE.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, kGuardMs), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
    CloseHandle(thread);
    CloseHandle(event);
}

unsigned WINAPI ReportThreadId(void* parameter) {
    *static_cast<DWORD*>(parameter) = GetCurrentThreadId();
    return 7;
}

TEST(Thread, BeginThreadExGivesTheIdTheThreadSees) {
    DWORD seen = 0;
    unsigned id = 0;
    // _beginthreadex returns an integer, 0 on failure, hence the cast and the null check.
    auto h = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ReportThreadId, &seen, 0, &id));
    ASSERT_NE(h, nullptr);
    // The thread's end orders its write to seen before the read below.
    ASSERT_EQ(WaitForSingleObject(h, kGuardMs), WAIT_OBJECT_0);
    EXPECT_EQ(seen, id);
    CloseHandle(h);
}

DWORD WINAPI WaitForever(LPVOID parameter) {
    WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
    return 1;
}

TEST(Thread, TerminateSignalsTheHandleAtOnce) {
    HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, WaitForever, release, 0, nullptr);
    EXPECT_TRUE(TerminateThread(thread, 0));
    // With a zero timeout the handle must already be signalled when TerminateThread returns.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    // Starts at 1, which is also what WaitForever returns, so the 0 expected below can only be the
    // code given to TerminateThread.
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 0u);
    SetEvent(release);  // lets the thread itself end
    CloseHandle(thread);
    CloseHandle(release);
}

// Exit code 1 means the section was free. It is left again at once, so the probe does not change
// who holds it.
DWORD WINAPI TryEnterFromOtherThread(LPVOID parameter) {
    auto* section = static_cast<CRITICAL_SECTION*>(parameter);
    if (!TryEnterCriticalSection(section)) return 0;
    LeaveCriticalSection(section);
    return 1;
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));  // the owner enters again
    // Two entries are open at the start. Rounds one and two find the section held and each leave
    // once, 2 to 1 to 0; round three finds it free.
    for (DWORD expected : {0u, 0u, 1u}) {            // held twice, then once, then free
        HANDLE t = CreateThread(nullptr, 0, TryEnterFromOtherThread, &section, 0, nullptr);
        ASSERT_EQ(WaitForSingleObject(t, kGuardMs), WAIT_OBJECT_0);
        // 9 is neither answer of the probe, so a failed GetExitCodeThread shows.
        DWORD code = 9;
        GetExitCodeThread(t, &code);
        EXPECT_EQ(code, expected);
        CloseHandle(t);
        if (expected == 0u) LeaveCriticalSection(&section);
    }
    DeleteCriticalSection(&section);
}

TEST(Interlocked, ReturnValuesAndCounting) {
    // The value goes 5, 6, 5, 9, 12, 1. Increment and decrement return the new value; the exchange
    // calls return the old one.
    volatile LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 0), 12);  // no match: unchanged
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
    EXPECT_EQ(v, 1);

    // Static, so that the lambda needs no capture and converts to a plain thread procedure. It is
    // zeroed separately because a repeated run in the same process would find the old count.
    static volatile LONG counter;
    counter = 0;
    auto add = [](LPVOID) -> DWORD {
        for (int i = 0; i < 10000; ++i)
            InterlockedIncrement(&counter);
        return 0;
    };
    HANDLE threads[4];
    for (HANDLE& t : threads)
        t = CreateThread(nullptr, 0, add, nullptr, 0, nullptr);
    ASSERT_EQ(WaitForMultipleObjects(4, threads, TRUE, kGuardMs), WAIT_OBJECT_0);
    // 4 threads times 10000 steps; an update lost between threads would leave less.
    EXPECT_EQ(counter, 40000);
    for (HANDLE t : threads)
        CloseHandle(t);
}

TEST(Clock, CountersAdvanceTogether) {
    LARGE_INTEGER f{}, c0{}, c1{};
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    // Ten million counts a second, so one count is 100 ns and the 20 ms sleep is 200000 counts.
    // The check below accepts 190000, one millisecond less.
    EXPECT_EQ(f.QuadPart, 10000000);
    QueryPerformanceCounter(&c0);
    DWORD t0 = GetTickCount();
    Sleep(20);
    QueryPerformanceCounter(&c1);
    // The unsigned difference stays right even if the 32-bit tick count wraps during the sleep.
    EXPECT_GE(GetTickCount() - t0, 19u);
    EXPECT_GE(c1.QuadPart - c0.QuadPart, 190000);
}

}  // namespace
