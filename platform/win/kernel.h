// Internal to platform/win: the one lock over kernel objects, thread states and message
// queues, the waitable objects of the handle table, and the wait primitive that every blocking
// call of this folder is built on. Not part of the public interface (not in win.h).
#pragma once

#include "platform/win/sync.h"
#include "platform/win/window.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace winimpl {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

// The lock over every waitable object, the handle table, thread states and message queues.
// It is never held while user code (a window procedure, a thread function) runs.
std::mutex& KernelLock();

// The clock of GetTickCount and timers: steady time moved on by AdvanceTickCountForTesting;
// while frozen (FreezeTickCountForTesting) only AdvanceTickCountForTesting moves it.
Clock::time_point PlatformNow();
// The steady time a wait for the platform clock to reach `due` lasts from now (zero or less:
// reached). While frozen: the time left as the clock stands, at least a millisecond.
Clock::duration PlatformTimeLeft(Clock::time_point due);
void AddClockOffset(DWORD ms);
void FreezeClock(bool frozen);

// Deadline of a wait of `ms` milliseconds from now (none for INFINITE).
Deadline DeadlineAfter(DWORD ms);

struct MsgQueue;  // the message queue of a thread (windows.cpp)

// The state of one thread of the process, created on its first use of this layer.
struct ThreadCtx {
    DWORD id = 0;
    std::condition_variable wake;     // notified whenever something this thread waits for changes
    std::shared_ptr<MsgQueue> queue;  // created on the thread's first message call
};

// The calling thread's state (created on first use; lives while referenced).
ThreadCtx& CurrentThread();
std::shared_ptr<ThreadCtx> CurrentThreadShared();

// A waitable object of the handle table. Fields are guarded by KernelLock().
struct Object {
    virtual ~Object() = default;
    bool signaled = false;
    std::vector<ThreadCtx*> waiters;
    // Called (lock held) when a wait is satisfied by this object: an auto-reset event resets.
    virtual void Consume() {}
    // Sets the object signalled and wakes its waiters (lock held).
    void Signal();
};

// Enters an object into the handle table (lock held) and returns its new handle.
HANDLE AddHandleLocked(std::shared_ptr<Object> object);

// Looks up a handle (lock held); null when unknown or closed.
std::shared_ptr<Object> LookupLocked(HANDLE h);

// Waits (lock held through `lock`) until the objects satisfy the wait (any, or all with
// waitAll), `extra` returns true, or the deadline passes. `extra` is checked under the lock
// before every sleep. Returns WAIT_OBJECT_0 + i for object i, WAIT_OBJECT_0 + objects.size()
// for `extra`, or WAIT_TIMEOUT.
DWORD WaitLocked(std::unique_lock<std::mutex>& lock, ThreadCtx& self,
                 const std::vector<std::shared_ptr<Object>>& objects, bool waitAll,
                 Deadline deadline, const std::function<bool()>& extra);

// Hooks of the message layer (windows.cpp): run when a thread ends (its windows and queue go
// away), and when a thread is terminated (its message loop is told to quit).
void ThreadEnded(ThreadCtx& ctx);
void ThreadTerminated(DWORD threadId);

// A call completed by another thread (a message sent to another process). The waiting thread
// handles the messages sent to it meanwhile, as in SendMessage.
struct PendingCall {
    bool done = false;
    bool ok = false;
    LRESULT result = 0;
    DWORD error = 0;
    std::shared_ptr<ThreadCtx> waiter;
};
// Waits until the call is done or the deadline passes; true with *result when it succeeded.
// On failure the thread's last error is the call's error, or ERROR_TIMEOUT.
bool AwaitCall(const std::shared_ptr<PendingCall>& call, Deadline deadline, LRESULT* result);
// Completes a call (takes the kernel lock).
void CompleteCall(const std::shared_ptr<PendingCall>& call, bool ok, LRESULT result, DWORD error);

// Window values: the low kLocalWindowBits bits count the windows of a process, the bits above
// them hold the process's hall-link tag (0: the process has no link endpoint).
constexpr int kLocalWindowBits = 20;

// The calling process's link tag, claimed (with its endpoint) on the first call; 0 when no
// endpoint could be opened. Called before the first window value is made; never under the
// kernel lock.
DWORD OwnLinkTag();

// Windows of another process, reached over the hall link (halllink.cpp). Never called under
// the kernel lock.
bool RemoteIsWindow(HWND hwnd);
bool RemotePost(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool RemoteSend(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Deadline deadline,
                LRESULT* result);

}  // namespace winimpl
