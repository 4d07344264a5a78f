// Kernel handles, waits, threads, critical sections, interlocked operations and clocks.
#include "platform/win/sync.h"

#include "platform/win/error.h"
#include "platform/win/kernel.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace winimpl {

// Provides Win32 events, threads, waits and clocks on standard C++ and POSIX primitives. One
// process-wide lock guards the handle table, the signalled flags, the waiter lists and the exit
// codes; functions ending in Locked expect the caller to hold it. A wait looks its handles up,
// lists its thread with the objects and sleeps on that thread's own condition variable, and Signal
// wakes it to check again. Tick counts follow an adjustable clock with a separate lock, while wait
// deadlines, Sleep and the performance counter ignore that clock's offset and freeze. Interlocked
// operations and critical sections work directly on the caller's memory.
std::mutex& KernelLock() {
    static auto* lock = new std::mutex;  // never destroyed: detached threads may use it at exit
    return *lock;
}

// An empty Deadline means no limit. Otherwise it is a point in Clock's own time, not in platform
// time, so freezing or moving the platform clock does not change how long a wait lasts.
Deadline DeadlineAfter(DWORD ms) {
    if (ms == INFINITE) return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(ms);
}

namespace {

// The platform clock: steady time (or, while frozen, the steady time of the freeze) plus an
// offset. A leaf lock: nothing is called while it is held.
struct PlatformClock {
    std::mutex lock;
    // Can become negative: a thaw subtracts the time spent frozen.
    Clock::duration offset{};
    std::optional<Clock::time_point> frozenAt;
};

PlatformClock& TheClock() {
    static auto* clock = new PlatformClock;  // never destroyed: detached threads may read it
    return *clock;
}

}  // namespace

Clock::time_point PlatformNow() {
    PlatformClock& c = TheClock();
    std::lock_guard guard(c.lock);
    // The offset counts in both states, so AddClockOffset moves a frozen clock too.
    return c.frozenAt.value_or(Clock::now()) + c.offset;
}

// Expects due in the time PlatformNow returns; a zero or negative result means it has passed. The
// sum is worked out here again because PlatformNow takes the same non-recursive lock and would
// deadlock if called below the guard.
Clock::duration PlatformTimeLeft(Clock::time_point due) {
    PlatformClock& c = TheClock();
    std::lock_guard guard(c.lock);
    Clock::duration left = due - (c.frozenAt.value_or(Clock::now()) + c.offset);
    // While frozen the time left never runs out by itself: whoever waits for it wakes at least
    // a millisecond later and looks again, instead of spinning.
    if (c.frozenAt && left > Clock::duration::zero())
        left = std::max<Clock::duration>(left, std::chrono::milliseconds(1));
    return left;
}

void AddClockOffset(DWORD ms) {
    PlatformClock& c = TheClock();
    std::lock_guard guard(c.lock);
    c.offset += std::chrono::milliseconds(ms);
}

void FreezeClock(bool frozen) {
    PlatformClock& c = TheClock();
    std::lock_guard guard(c.lock);
    // Asking for the current state changes nothing: a second freeze must not move frozenAt, and a
    // second thaw has no frozenAt to read.
    if (frozen == c.frozenAt.has_value()) return;
    const Clock::time_point now = Clock::now();
    if (frozen) {
        c.frozenAt = now;
    } else {
        // The clock goes on from where it stood: the time spent frozen is not added.
        c.offset += *c.frozenAt - now;
        // Frozen at 100 s and thawed at 130 s, the offset has just dropped by 30 s, so the clock
        // reads 130 - 30 = 100 and runs on. The reset comes last because the subtraction reads
        // frozenAt.
        c.frozenAt.reset();
    }
}

// Call with KernelLock held: it guards the flag and the waiter list. Waking is only a hint to look
// again; the woken threads decide in WaitLocked, one at a time under the lock, who takes the
// object.
void Object::Signal() {
    signaled = true;
    for (ThreadCtx* t : waiters)
        t->wake.notify_all();
}

namespace {

std::atomic<DWORD> g_nextThreadId{1};

DWORD NewThreadId() {
    return g_nextThreadId.fetch_add(1);
}

// Ends the calling thread's state: the message layer removes its windows and its queue.
struct ThreadHolder {
    std::shared_ptr<ThreadCtx> ctx;
    // Set before ThreadEnded runs, so the destructor does not repeat an End already made by
    // StartThread.
    bool ended = false;
    void End() {
        if (ctx && !ended) {
            ended = true;
            ThreadEnded(*ctx);
        }
    }
    // Covers threads that were not started here but got a ThreadCtx through CurrentThreadShared:
    // their state ends when the thread exits.
    ~ThreadHolder() { End(); }
};
thread_local ThreadHolder t_thread;

// The handle table. Ids count up and wrap before the sign bit; an id in use is skipped.
struct HandleTable {
    std::unordered_map<DWORD, std::shared_ptr<Object>> objects;
    // Starts at 1 and wraps to 1, which keeps 0 free to mean a null handle.
    DWORD next = 1;
};
HandleTable& Handles() {
    static auto* table = new HandleTable;
    return *table;
}

}  // namespace

// Call with KernelLock held. The table becomes one owner of the object; a running thread or a wait
// may hold others. The object is moved only once a free id is found, so skipping used ids does not
// lose it.
HANDLE AddHandleLocked(std::shared_ptr<Object> object) {
    HandleTable& table = Handles();
    for (;;) {
        DWORD id = table.next;
        // The counter moves on even when the id is taken. After 0x7FFFFFF0 comes 1, so a closed id
        // returns only after a full round.
        table.next = table.next >= 0x7FFFFFF0u ? 1 : table.next + 1;
        if (table.objects.count(id) == 0) {
            table.objects.emplace(id, std::move(object));
            return UlongToHandle(id);
        }
    }
}

namespace {

struct EventObject : Object {
    bool manualReset = false;
    // Runs when a wait is satisfied, under KernelLock. An auto-reset event thus lets one waiter
    // through per SetEvent; a manual-reset one stays signalled until ResetEvent.
    void Consume() override {
        if (!manualReset) signaled = false;
    }
};

struct ThreadObject : Object {
    DWORD id = 0;
    DWORD exitCode = STILL_ACTIVE;
    bool suspended = false;
    // Waited on with KernelLock, which also guards suspended, so a ResumeThread between the check
    // and the sleep is not lost.
    std::condition_variable resumed;
};

// Gives null both for an unknown handle and for an object of another kind, so SetEvent on a thread
// handle fails like a closed handle.
template <class T>
std::shared_ptr<T> LookupAs(HANDLE h) {
    return std::dynamic_pointer_cast<T>(LookupLocked(h));
}

}  // namespace

ThreadCtx& CurrentThread() {
    return *CurrentThreadShared();
}

// Creates the state on a thread's first call, so threads not started here get an id too. Threads
// from StartThread install theirs before their body runs, and so keep the id their creator was
// given.
std::shared_ptr<ThreadCtx> CurrentThreadShared() {
    if (!t_thread.ctx) {
        auto ctx = std::make_shared<ThreadCtx>();
        ctx->id = NewThreadId();
        t_thread.ctx = ctx;
    }
    return t_thread.ctx;
}

std::shared_ptr<Object> LookupLocked(HANDLE h) {
    auto value = reinterpret_cast<UINT_PTR>(h);
    // Values beyond 32 bits are refused before the cast below, which would otherwise cut
    // 0x100000005 down to 5 and find another object.
    if (value == 0 || value > 0xFFFFFFFFu) return nullptr;
    auto& objects = Handles().objects;
    auto it = objects.find(static_cast<DWORD>(value));
    return it == objects.end() ? nullptr : it->second;
}

// Call with the lock held; it is released only while sleeping and is held again on return. The
// result is WAIT_OBJECT_0 plus the index of the object taken, plus n when extra ends the wait, or
// WAIT_TIMEOUT. With no objects only extra or the deadline can end it.
DWORD WaitLocked(std::unique_lock<std::mutex>& lock, ThreadCtx& self,
                 const std::vector<std::shared_ptr<Object>>& objects, bool waitAll,
                 Deadline deadline, const std::function<bool()>& extra) {
    const DWORD n = static_cast<DWORD>(objects.size());
    for (;;) {
        // Nothing is consumed until every object is found signalled in the same pass, so a wait
        // for two events does not reset the first while the second is still missing.
        if (waitAll && n > 0) {
            bool all = true;
            for (const auto& o : objects)
                all = all && o->signaled;
            if (all) {
                for (const auto& o : objects)
                    o->Consume();
                return WAIT_OBJECT_0;
            }
        } else if (!waitAll) {
            // The lowest signalled index wins and only that object is consumed: with objects 1 and
            // 2 signalled the result is WAIT_OBJECT_0 + 1, and object 2 stays signalled.
            for (DWORD i = 0; i < n; ++i) {
                if (objects[i]->signaled) {
                    objects[i]->Consume();
                    return WAIT_OBJECT_0 + i;
                }
            }
        }
        if (extra && extra()) return WAIT_OBJECT_0 + n;
        // Tested after the objects, so a wait of 0 ms still takes an object that is already
        // signalled, and one signalled just at the deadline is not reported as a time-out.
        if (deadline && Clock::now() >= *deadline) return WAIT_TIMEOUT;
        // The lock is held from the checks above until the wait releases it, so a Signal cannot
        // slip in between unseen.
        for (const auto& o : objects)
            o->waiters.push_back(&self);
        if (deadline) {
            self.wake.wait_until(lock, *deadline);
        } else {
            self.wake.wait(lock);
        }
        // Removes one entry per listed object, matching the one added before sleeping, even if an
        // object is listed twice. The lists hold plain pointers to self, so none may remain once
        // this function returns.
        for (const auto& o : objects) {
            auto& w = o->waiters;
            for (auto it = w.begin(); it != w.end(); ++it) {
                if (*it == &self) {
                    w.erase(it);
                    break;
                }
            }
        }
    }
}

}  // namespace winimpl

using namespace winimpl;

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
    auto event = std::make_shared<EventObject>();
    event->manualReset = manualReset != FALSE;
    event->signaled = initialState != FALSE;
    std::lock_guard lock(KernelLock());
    return AddHandleLocked(std::move(event));
}

BOOL SetEvent(HANDLE h) {
    std::lock_guard lock(KernelLock());
    auto event = LookupAs<EventObject>(h);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->Signal();
    return TRUE;
}

BOOL ResetEvent(HANDLE h) {
    std::lock_guard lock(KernelLock());
    auto event = LookupAs<EventObject>(h);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->signaled = false;
    return TRUE;
}

namespace {

// The new thread and the handle table share the ThreadObject, so closing the handle neither stops
// the thread nor frees the object under it. The id is chosen before the start, so the creator can
// report it without waiting for the thread.
HANDLE StartThread(std::function<DWORD()> body, DWORD flags, DWORD* threadId) {
    auto object = std::make_shared<ThreadObject>();
    object->id = NewThreadId();
    object->suspended = (flags & CREATE_SUSPENDED) != 0;
    HANDLE handle;
    {
        std::lock_guard lock(KernelLock());
        handle = AddHandleLocked(object);
    }
    try {
        std::thread([object, body = std::move(body)] {
            auto ctx = std::make_shared<ThreadCtx>();
            ctx->id = object->id;
            t_thread.ctx = ctx;
            {
                // A suspended thread really exists but sleeps here before its body. The lock is
                // released before body runs, since body may itself use handles and waits.
                std::unique_lock lock(KernelLock());
                object->resumed.wait(lock, [&] { return !object->suspended; });
            }
            DWORD code = body();
            // Comes before Signal, so whoever waits for the thread finds its message-layer state
            // already ended, and before the lock is taken, so ThreadEnded runs without KernelLock.
            t_thread.End();
            std::lock_guard lock(KernelLock());
            // TerminateThread may have stored a code while the body ran on; that code is kept.
            if (object->exitCode == STILL_ACTIVE) object->exitCode = code;
            object->Signal();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(KernelLock());
        // The handle was added before the start, so a thread that could not be created must take
        // its entry out again.
        Handles().objects.erase(HandleToUlong(handle));
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId) *threadId = object->id;
    return handle;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return StartThread([start, parameter] { return start(parameter); }, flags, threadId);
}

uintptr_t _beginthreadex(void*, unsigned, unsigned(WINAPI* start)(void*), void* parameter,
                         unsigned flags, unsigned* threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A local DWORD receives the id because the caller's pointer is to unsigned; it is copied only
    // on success.
    DWORD id = 0;
    HANDLE h = StartThread([start, parameter] { return static_cast<DWORD>(start(parameter)); },
                           flags, &id);
    if (h && threadId) *threadId = id;
    return reinterpret_cast<uintptr_t>(h);
}

DWORD ResumeThread(HANDLE h) {
    std::lock_guard lock(KernelLock());
    auto thread = LookupAs<ThreadObject>(h);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    DWORD previous = thread->suspended ? 1 : 0;
    // Suspension is a flag and not a count: the first resume starts the thread, further ones
    // return 0 and change nothing.
    thread->suspended = false;
    thread->resumed.notify_all();
    return previous;
}

BOOL GetExitCodeThread(HANDLE h, LPDWORD exitCode) {
    std::lock_guard lock(KernelLock());
    auto thread = LookupAs<ThreadObject>(h);
    // A bad handle is reported ahead of a null exitCode. While the thread runs and has not been
    // terminated, the code read is STILL_ACTIVE.
    if (!thread || !exitCode) {
        SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = thread->exitCode;
    return TRUE;
}

BOOL TerminateThread(HANDLE h, DWORD exitCode) {
    DWORD id;
    {
        std::lock_guard lock(KernelLock());
        auto thread = LookupAs<ThreadObject>(h);
        if (!thread) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // A finished or already terminated thread keeps its exit code, and the call still
        // succeeds.
        if (thread->signaled) return TRUE;
        thread->exitCode = exitCode;
        thread->Signal();
        id = thread->id;
    }
    // Called after the lock is released, with only the id carried out, so the message layer does
    // not run under KernelLock.
    ThreadTerminated(id);
    return TRUE;
}

DWORD GetCurrentThreadId() {
    return CurrentThread().id;
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Taken before the lock, so time spent getting the lock counts towards the time-out.
    Deadline deadline = DeadlineAfter(milliseconds);
    ThreadCtx& self = CurrentThread();
    std::unique_lock lock(KernelLock());
    // These references keep the objects alive if another thread closes their handles during the
    // wait.
    std::vector<std::shared_ptr<Object>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto object = LookupLocked(handles[i]);
        // One bad handle fails the whole call before anything is waited for or consumed.
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    return WaitLocked(lock, self, objects, waitAll != FALSE, deadline, nullptr);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

// Removes only the table's reference; a wait in progress or a running thread keeps the object
// until it is done with it.
BOOL CloseHandle(HANDLE h) {
    std::shared_ptr<Object> object;  // released after the lock
    std::lock_guard lock(KernelLock());
    auto& objects = Handles().objects;
    auto value = reinterpret_cast<UINT_PTR>(h);
    auto it = value <= 0xFFFFFFFFu ? objects.find(static_cast<DWORD>(value)) : objects.end();
    if (it == objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object = std::move(it->second);
    objects.erase(it);
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

namespace {
ULONGLONG MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000000000ull + static_cast<ULONGLONG>(ts.tv_nsec);
}
}  // namespace

// Follows the platform clock, so it stands still while frozen and jumps with AddClockOffset;
// QueryPerformanceCounter does neither.
ULONGLONG GetTickCount64() {
    return static_cast<ULONGLONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(PlatformNow().time_since_epoch())
            .count());
}

DWORD GetTickCount() {
    // The cast keeps the low 32 bits: 4294967296 ms reads as 0. Subtracting two values as DWORD
    // still gives the right interval across one wrap.
    return static_cast<DWORD>(GetTickCount64());
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    // One tick is 100 ns, so 1000000000 ns gives 10000000 ticks, the frequency reported below. The
    // two must change together.
    count->QuadPart = static_cast<LONGLONG>(MonotonicNanoseconds() / 100ull);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = 10000000;
    return TRUE;
}

LONG InterlockedIncrement(volatile LONG* target) {
    return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedDecrement(volatile LONG* target) {
    return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedExchange(volatile LONG* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedExchangeAdd(volatile LONG* target, LONG value) {
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    // A failed exchange writes the value it found into comparand; a successful one leaves it equal
    // to the old value. Either way it is the previous value: target 5, comparand 3 returns 5 and
    // stays unchanged.
    return comparand;
}

LPVOID InterlockedExchangePointer(LPVOID volatile* target, LPVOID value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LPVOID InterlockedCompareExchangePointer(LPVOID volatile* target, LPVOID exchange,
                                         LPVOID comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Lets the owning thread enter again without blocking itself; it must then leave as often as
    // it entered.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD) {
    InitializeCriticalSection(section);
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_lock(&section->mutex);
}

// Does not block. The owning thread succeeds again, and that success too needs its own
// LeaveCriticalSection.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    return pthread_mutex_trylock(&section->mutex) == 0 ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_unlock(&section->mutex);
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_destroy(&section->mutex);
}
