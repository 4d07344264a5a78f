// Window classes, windows, message queues, sent messages and timers.
#include "platform/win/error.h"
#include "platform/win/kernel.h"
#include "platform/win/window.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace winimpl {

// A message sent to another thread's window, waiting in the receiver's queue.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    // Set under the lock before the window procedure runs. From then on the record is out of the
    // receiver's queue, so a sender that gives up has nothing left to withdraw.
    bool started = false;
    // Done without handled means that the receiving thread ended first. SendLocal turns that into
    // ERROR_INVALID_WINDOW_HANDLE rather than ERROR_TIMEOUT.
    bool done = false;
    bool handled = false;  // the receiver ran the window procedure
    // Shared ownership, so that the notification after handling still finds a live context when
    // the sender has timed out and gone meanwhile.
    std::shared_ptr<ThreadCtx> sender;
    COPYDATASTRUCT copy{};  // WM_COPYDATA travels as a copy owned by the record
    // The copy's lpData points into this vector, so it must not be resized once the copy is set
    // up.
    std::vector<BYTE> copyBytes;
};

// One running timer of a queue, identified by the pair of hwnd and id: SetTimer with the same pair
// replaces it. No WM_TIMER is queued for it; TakeTimerLocked makes one when the entry is due.
struct TimerEntry {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    // At least 1, which SetTimer ensures: TakeTimerLocked divides by this period.
    DWORD elapseMs = 1;
    TIMERPROC proc = nullptr;
    // A time of PlatformNow(), not of Clock::now(). NextTimerLocked converts it before anything
    // waits for it.
    Clock::time_point due;
    // Breaks ties between timers due at the same moment: the one set earlier goes first.
    std::uint64_t seq = 0;
};

// The message state of one thread. The thread context, the table of queues and the thread's
// windows share it, so it can outlive its thread; alive then tells that nothing more may be added.
// All of it is read and written under the kernel lock.
struct MsgQueue {
    DWORD threadId = 0;
    ThreadCtx* owner = nullptr;  // null once the thread has ended
    bool alive = true;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    // WM_QUIT is a flag and not an entry of posted, so it comes after the posted messages that
    // match. Two PostQuitMessage calls before it is taken give one WM_QUIT, with the second exit
    // code.
    bool quit = false;
    int quitCode = 0;
    bool newInput = false;  // something was posted since the thread last looked
    std::vector<TimerEntry> timers;
    int windows = 0;  // windows of this thread that exist
    ThreadWakeHook hook = nullptr;
    void* hookContext = nullptr;
    ThreadIdleHook idleHook = nullptr;
    void* idleContext = nullptr;
    // Requests do not add up: several made before the thread gets to its idle hook cause one call.
    bool idleRequested = false;
};

namespace {

// A registered class, shared by the class table and the windows made from it.
struct ClassEntry {
    WNDCLASS wc{};
    // A copy of the caller's text. GetClassInfo hands out a pointer into it, so that pointer
    // depends on this entry staying alive.
    std::string name;
    ATOM atom = 0;
    // Raised by CreateWindowEx and lowered by RemoveWindowLocked. UnregisterClass refuses while it
    // is above zero.
    int windows = 0;
};

struct Window {
    HWND handle = nullptr;
    // Keeps the queue's memory alive after the thread ended, so code holding a window may follow
    // this pointer without a check and need only test alive.
    std::shared_ptr<MsgQueue> queue;
    std::shared_ptr<ClassEntry> cls;
    // Starts as the class's procedure and can be replaced for this window alone through
    // GWLP_WNDPROC.
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HWND parent = nullptr;
    int children = 0;  // windows whose parent this is: only then do its removals look for them
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::vector<BYTE> extra;
    std::string text;
    // Makes a DestroyWindow call from within WM_DESTROY or WM_NCDESTROY return at once instead of
    // sending the messages again.
    bool destroying = false;
};

// The tables shared by all threads of the process, guarded by the kernel lock.
struct State {
    std::unordered_map<DWORD, std::shared_ptr<MsgQueue>> queues;
    std::vector<std::shared_ptr<ClassEntry>> classes;
    // Atoms must stay below 0x10000, because FindClassLocked tells an atom from a name pointer by
    // that limit.
    ATOM nextAtom = 0xC000;
    std::unordered_map<DWORD, std::shared_ptr<Window>> windows;
    // Zero means that no starting value has been chosen yet; NewWindowHandleLocked never stores
    // zero afterwards.
    DWORD nextLocal = 0;
    std::uint64_t timerSeq = 0;
    UINT_PTR nextThreadTimerId = 0x7000;
    // Entries stay after KillTimer, so a WM_TIMER that was taken before the timer was killed still
    // reaches its procedure.
    std::unordered_set<TIMERPROC> timerProcs;  // procedures DispatchMessage may call
    // What frees the records of a posted message dropped unread (SetPostedMessageRelease).
    std::unordered_map<UINT, PostedMessageRelease> releases;
};

State& S() {
    static auto* state = new State;  // never destroyed: threads may still run at exit
    return *state;
}

// Wake-up hooks gathered under the lock and called after it was released (the object is
// declared before the lock, so it is destroyed after the lock's guard).
struct HookCalls {
    std::vector<std::pair<ThreadWakeHook, void*>> calls;
    HookCalls() = default;
    HookCalls(const HookCalls&) = delete;
    HookCalls& operator=(const HookCalls&) = delete;
    ~HookCalls() {
        // The kernel lock is a plain std::mutex, which the same thread cannot take twice. Calling
        // hooks here, after its release, lets a hook use the functions of this API.
        for (auto& [hook, context] : calls)
            hook(context);
    }
};

// Wakes a thread in both ways it may be waiting: the condition variable serves the waits in this
// API, the hook a thread that waits in something else. The caller declares hooks before its lock
// guard, or the hook would run with the lock held.
void WakeLocked(MsgQueue& q, HookCalls& hooks) {
    if (q.owner) q.owner->wake.notify_all();
    if (q.hook) hooks.calls.emplace_back(q.hook, q.hookContext);
}

// Gives a thread its queue on first use. The owner is a plain pointer, which ThreadEnded has to
// clear before the context goes away.
MsgQueue& EnsureQueueLocked(ThreadCtx& ctx) {
    if (!ctx.queue) {
        auto q = std::make_shared<MsgQueue>();
        q->threadId = ctx.id;
        q->owner = &ctx;
        S().queues[ctx.id] = q;
        ctx.queue = q;
    }
    return *ctx.queue;
}

DWORD HandleValue(HWND h) {
    auto v = reinterpret_cast<UINT_PTR>(h);
    // A value wider than 32 bits becomes 0, which no window has. Cutting it off instead would let
    // 0x100000005 pass for window 5.
    return v > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(v);
}

// The returned pointer keeps the Window object alive after the lock is released, but not its place
// in the table. Code that let go of the lock has to look the handle up again to learn whether the
// window still exists.
std::shared_ptr<Window> FindLocked(HWND h) {
    DWORD v = HandleValue(h);
    if (v == 0) return nullptr;
    auto it = S().windows.find(v);
    return it == S().windows.end() ? nullptr : it->second;
}

// Whether h lies below ancestor on its chain of parents; childrenOnly: through child windows
// only (the parent of a window without WS_CHILD is its owner, of which it is no child).
bool IsDescendantLocked(HWND ancestor, HWND h, bool childrenOnly = false) {
    // The limit ends the walk when parents form a ring, which is possible because GWLP_HWNDPARENT
    // stores whatever value it is given.
    for (int depth = 0; depth < 256; ++depth) {
        auto w = FindLocked(h);
        if (!w || !w->parent || (childrenOnly && !(w->style & WS_CHILD))) return false;
        if (w->parent == ancestor) return true;
        h = w->parent;
    }
    return false;
}

std::shared_ptr<ClassEntry> FindClassLocked(LPCSTR name) {
    auto v = reinterpret_cast<UINT_PTR>(name);
    for (auto& c : S().classes) {
        // Small values are compared as atoms, so strcasecmp is never handed a number in place of a
        // pointer. Names ignore case: "Main" and "MAIN" are one class.
        if (v < 0x10000 ? c->atom == v : strcasecmp(c->name.c_str(), name) == 0) return c;
    }
    return nullptr;
}

HWND NewWindowHandleLocked() {
    State& s = S();
    constexpr DWORD kLocalMask = (1u << kLocalWindowBits) - 1;
    if (s.nextLocal == 0) {
        // Start where another process is unlikely to be, so that values differ between runs.
        s.nextLocal = static_cast<DWORD>(getpid()) * 7919u % kLocalMask + 1;
    }
    // The high bits carry the process's tag, by which IsRemote tells the windows of other
    // processes from its own.
    DWORD tag = OwnLinkTag() << kLocalWindowBits;
    for (;;) {
        DWORD local = s.nextLocal;
        // Counts on even after windows are gone, so a freed value comes back only after a full
        // round. The wrap goes to 1, keeping 0 unused.
        s.nextLocal = s.nextLocal >= kLocalMask ? 1 : s.nextLocal + 1;
        if (s.windows.count(tag | local) == 0) return UlongToHwnd(tag | local);
    }
}

bool MatchesFilter(const MSG& m, HWND filter, UINT min, UINT max) {
    // A WM_QUIT put into the queue as an ordinary message passes whatever the filter is, like the
    // one made from the quit flag.
    if (m.message == WM_QUIT) return true;
    // The filter value -1 selects messages without a window, that is those posted to the thread
    // itself.
    if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) {
        if (m.hwnd) return false;
    } else if (filter && m.hwnd != filter && !IsDescendantLocked(filter, m.hwnd)) {
        // Windows below the filter window match too, owned ones included, since the walk here is
        // not limited to WS_CHILD.
        return false;
    }
    // Two zeros mean no range at all. Otherwise both ends are included: min and max of 0x400 let
    // through 0x400 alone.
    return (min == 0 && max == 0) || (m.message >= min && m.message <= max);
}

// Finds the timer that has been due longest among those the filter lets through. The result points
// into q.timers, so it is valid only while the lock is held and the vector is unchanged.
TimerEntry* DueTimerLocked(MsgQueue& q, HWND filter, UINT min, UINT max, Clock::time_point now) {
    TimerEntry* best = nullptr;
    for (auto& t : q.timers) {
        if (t.due > now) continue;
        // A trial message lets timers go through the same filter as posted messages.
        MSG m{t.hwnd, WM_TIMER, t.id, 0, 0, {}};
        if (!MatchesFilter(m, filter, min, max)) continue;
        if (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq)) best = &t;
    }
    return best;
}

// Returns when a waiting thread must look at its timers again, or nothing when no timer passes the
// filter. A timer already overdue gives a moment in the past, which makes the wait return at once.
Deadline NextTimerLocked(MsgQueue& q, HWND filter, UINT min, UINT max) {
    Deadline next;
    for (auto& t : q.timers) {
        MSG m{t.hwnd, WM_TIMER, t.id, 0, 0, {}};
        if (!MatchesFilter(m, filter, min, max)) continue;
        // Due times follow the platform clock, which the testing calls can move or freeze, while
        // the waits run on Clock. Only the time left can be carried from one to the other.
        Clock::time_point steady = Clock::now() + PlatformTimeLeft(t.due);
        if (!next || steady < *next) next = steady;
    }
    return next;
}

// Takes (or, without remove, copies) the next posted message in order, then WM_QUIT.
bool TakePostedLocked(MsgQueue& q, MSG* out, HWND filter, UINT min, UINT max, bool remove) {
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (MatchesFilter(*it, filter, min, max)) {
            *out = *it;
            // The erase invalidates the iterator, which is harmless only because the message was
            // copied before and the function returns next.
            if (remove) q.posted.erase(it);
            return true;
        }
    }
    // Reached when no posted message matches. The filter is not asked, so a thread that looks for
    // one message only can still receive WM_QUIT here.
    if (q.quit) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), {}};
        if (remove) q.quit = false;
        return true;
    }
    return false;
}

// Takes (or copies) a due timer's WM_TIMER.
bool TakeTimerLocked(MsgQueue& q, MSG* out, HWND filter, UINT min, UINT max, bool remove) {
    // Read once, so that choosing the timer and working out its next expiry use the same moment.
    Clock::time_point now = PlatformNow();
    if (TimerEntry* t = DueTimerLocked(q, filter, min, max, now)) {
        *out = MSG{t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), GetTickCount(), {}};
        if (remove) {
            // Periodic, as on Windows: the next expiry is one period after this one was due,
            // however late the WM_TIMER is taken; expiries missed meanwhile are skipped.
            Clock::duration period = std::chrono::milliseconds(t->elapseMs);
            // With a period of 100 ms, a timer due at 1000 and taken at 1050 is next due at 1100,
            // not at 1150, so delays do not add up.
            t->due += period;
            // Skips what was missed. Taken at 1350, the timer above is first moved to 1100; 250 /
            // 100 gives 2 whole periods, and 200 + 100 more makes it 1400. The added period keeps
            // the result later than now even when the two were equal.
            if (t->due <= now) t->due += (now - t->due) / period * period + period;
        }
        return true;
    }
    return false;
}

// Runs a window's procedure on the calling thread. The caller must not hold the kernel lock: it is
// taken here for the lookup.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc;
    {
        std::lock_guard lock(KernelLock());
        auto w = FindLocked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        proc = w->proc;
    }
    // Called without the lock, so the procedure may send, post or destroy its own window. Nothing
    // of the window is touched afterwards.
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// Handles the oldest message sent to this thread (lock held on entry and on return).
void HandleOneSentLocked(std::unique_lock<std::mutex>& lock, MsgQueue& q) {
    // The queue must not be empty. This reference keeps the record and its copied bytes alive
    // while the procedure runs, even if the sender stops waiting and drops its own.
    std::shared_ptr<SentMessage> s = q.sent.front();
    q.sent.pop_front();
    s->started = true;
    // While the lock is open, other threads and the procedure itself can change the queue. That is
    // why the callers start their loop over after this function.
    lock.unlock();
    LRESULT result = CallProc(s->hwnd, s->message, s->wParam, s->lParam);
    lock.lock();
    s->result = result;
    s->handled = true;
    // Set under the lock together with the result, so a sender that sees done also sees the final
    // result.
    s->done = true;
    if (s->sender) s->sender->wake.notify_all();
}

// Releases a sender whose message will not be handled. Leaving handled false is what makes its
// send fail.
void FinishSentLocked(SentMessage& s) {
    s.done = true;
    if (s.sender) s.sender->wake.notify_all();
}

// A posted message dropped unread (lock held): the records it carries are released.
void DropPostedLocked(const MSG& m) {
    auto it = S().releases.find(m.message);
    // The release procedure runs with the kernel lock held, so it must not call functions that
    // take this lock.
    if (it != S().releases.end()) it->second(m.wParam, m.lParam);
}

// Removes a window from the tables (lock held): its timers, its posted messages, its class
// count. No message is sent.
void RemoveWindowLocked(const std::shared_ptr<Window>& w) {
    State& s = S();
    MsgQueue& q = *w->queue;
    --q.windows;
    if (w->parent) {
        // The parent may already be gone from the table, in which case there is no count to lower.
        if (auto parent = FindLocked(w->parent)) --parent->children;
    }
    // Children left behind (another thread's, or of a thread that ended) lose their parent,
    // so that a later window with the same handle value is not taken for it.
    if (w->children > 0) {
        for (auto& [value, c] : s.windows) {
            if (c->parent == w->handle) c->parent = nullptr;
        }
        w->children = 0;
    }
    std::erase_if(q.timers, [&](const TimerEntry& t) { return t.hwnd == w->handle; });
    // The predicate has a side effect. That works because erase_if applies it once to each
    // element, so each dropped message is released once.
    std::erase_if(q.posted, [&](const MSG& m) {
        if (m.hwnd != w->handle) return false;
        DropPostedLocked(m);
        return true;
    });
    if (w->cls) --w->cls->windows;
    // This drops the table's reference. Callers pass a pointer of their own, not the one stored in
    // the table, or w would refer to an erased element.
    s.windows.erase(HandleValue(w->handle));
}

// The wait of a sender: handles messages sent to this thread until the record is done or the
// deadline passes. Returns whether it was handled in time; withdraws it when it had not been
// started.
bool AwaitSent(std::unique_lock<std::mutex>& lock, ThreadCtx& self, MsgQueue& own, MsgQueue& target,
               const std::shared_ptr<SentMessage>& s, Deadline deadline) {
    for (;;) {
        // Looked at before the deadline, so an answer that arrived just in time counts even if
        // this thread wakes up late.
        if (s->done) return s->handled;
        // Handling incoming messages during the wait prevents a deadlock when two threads send to
        // each other: each runs the other's message and then gets its own answer.
        if (!own.sent.empty()) {
            HandleOneSentLocked(lock, own);
            continue;
        }
        if (deadline && Clock::now() >= *deadline) {
            // Withdrawn, so the receiver does not run a message whose sender has already reported
            // a timeout. Once started, it runs to its end and its result is not read.
            if (!s->started) std::erase(target.sent, s);
            return false;
        }
        if (deadline) {
            self.wake.wait_until(lock, *deadline);
        } else {
            self.wake.wait(lock);
        }
    }
}

// SendMessage and SendMessageTimeout to a window of this process.
bool SendLocal(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Deadline deadline,
               LRESULT* result) {
    ThreadCtx& self = CurrentThread();
    std::shared_ptr<SentMessage> s;
    std::shared_ptr<MsgQueue> target;
    {
        HookCalls hooks;
        std::lock_guard lock(KernelLock());
        auto w = FindLocked(hwnd);
        if (!w || !w->queue->alive) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        // For a window of the calling thread s stays null, and the procedure is called directly
        // below without passing through the queue. A deadline has no effect on such a call.
        if (w->queue->threadId != self.id) {
            // The wait below handles messages sent to this thread, so it needs a queue of its own
            // even if it has no window.
            EnsureQueueLocked(self);
            target = w->queue;
            s = std::make_shared<SentMessage>();
            s->hwnd = hwnd;
            s->message = message;
            s->wParam = wParam;
            s->lParam = lParam;
            s->sender = CurrentThreadShared();
            // After a timeout the sender may free its buffer while the receiver still reads it, so
            // the bytes are copied into the record. Other messages carry their lParam unchanged.
            if (message == WM_COPYDATA && lParam) {
                const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                const auto* bytes = static_cast<const BYTE*>(cds->lpData);
                if (bytes) s->copyBytes.assign(bytes, bytes + cds->cbData);
                // Null data stays null even with a nonzero cbData. Otherwise the pointer leads to
                // the record's own bytes, whose address does not change while the record lives.
                s->copy = {cds->dwData, cds->cbData, bytes ? s->copyBytes.data() : nullptr};
                s->lParam = reinterpret_cast<LPARAM>(&s->copy);
            }
            target->sent.push_back(s);
            WakeLocked(*target, hooks);
        }
    }
    if (!s) {
        LRESULT r = CallProc(hwnd, message, wParam, lParam);
        if (result) *result = r;
        return true;
    }
    std::unique_lock lock(KernelLock());
    bool handled = AwaitSent(lock, self, *self.queue, *target, s, deadline);
    if (!handled) {
        // A record that is done but not handled belonged to a thread that ended; one that is not
        // done ran into the deadline.
        SetLastError(s->done ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TIMEOUT);
        return false;
    }
    if (result) *result = s->result;
    return true;
}

bool PostToQueueLocked(MsgQueue& q, const MSG& m, HookCalls& hooks) {
    // Windows and other holders can still reach the queue of an ended thread. Nobody would read a
    // message added there.
    if (!q.alive) return false;
    q.posted.push_back(m);
    q.newInput = true;
    WakeLocked(q, hooks);
    return true;
}

// The common loop of GetMessage and PeekMessage.
bool Pump(MSG* out, HWND filter, UINT min, UINT max, bool remove, bool wait) {
    // The order of the steps below is the priority of messages: sent ones, posted ones, WM_QUIT,
    // the idle hook, then timers. A timer is therefore delivered only when no posted message
    // matches.
    ThreadCtx& self = CurrentThread();
    std::unique_lock lock(KernelLock());
    MsgQueue& q = EnsureQueueLocked(self);
    for (;;) {
        // Sent messages are run whatever the filter is, and also for a PeekMessage that removes
        // nothing.
        if (!q.sent.empty()) {
            HandleOneSentLocked(lock, q);
            continue;
        }
        // Looking counts, not taking: messages left in the queue no longer end a
        // MsgWaitForMultipleObjects; a later post does.
        q.newInput = false;
        if (TakePostedLocked(q, out, filter, min, max, remove)) return true;
        if (q.idleRequested && q.idleHook) {
            // Cleared before the call, so a request made while the hook runs leads to another call
            // instead of being lost.
            q.idleRequested = false;
            ThreadIdleHook hook = q.idleHook;
            void* context = q.idleContext;
            lock.unlock();
            hook(context);
            lock.lock();
            // The hook ran without the lock and may have caused new messages, so the search starts
            // again from the sent ones.
            continue;
        }
        if (TakeTimerLocked(q, out, filter, min, max, remove)) return true;
        if (!wait) return false;
        // Timers the filter holds back do not shorten the wait: their expiry could not be returned
        // here anyway.
        Deadline next = NextTimerLocked(q, filter, min, max);
        if (next) {
            self.wake.wait_until(lock, *next);
        } else {
            self.wake.wait(lock);
        }
    }
}

bool IsRemote(HWND h) {
    DWORD v = HandleValue(h);
    DWORD tag = v >> kLocalWindowBits;
    // Tag 0 covers the null handle and values too wide for a window. They take the local path,
    // where the lookup fails in the usual way.
    return tag != 0 && tag != OwnLinkTag();
}

}  // namespace

// Waits as AwaitSent does, but for a record that CompleteCall fills in. Messages sent to this
// thread are handled meanwhile, so a window of this thread that is needed for the answer can still
// respond.
bool AwaitCall(const std::shared_ptr<PendingCall>& call, Deadline deadline, LRESULT* result) {
    ThreadCtx& self = CurrentThread();
    std::unique_lock lock(KernelLock());
    MsgQueue& own = EnsureQueueLocked(self);
    for (;;) {
        if (call->done) break;
        if (!own.sent.empty()) {
            HandleOneSentLocked(lock, own);
            continue;
        }
        if (deadline && Clock::now() >= *deadline) break;
        if (deadline) {
            self.wake.wait_until(lock, *deadline);
        } else {
            self.wake.wait(lock);
        }
    }
    if (!call->done || !call->ok) {
        // A call that finished without success reports its own error; one that did not finish in
        // time reports ERROR_TIMEOUT. The record is shared, so completing it later does no harm.
        SetLastError(call->done ? call->error : ERROR_TIMEOUT);
        return false;
    }
    if (result) *result = call->result;
    return true;
}

// Takes the kernel lock itself, so the caller must not hold it. All fields are set before the
// waiter can look at them.
void CompleteCall(const std::shared_ptr<PendingCall>& call, bool ok, LRESULT result, DWORD error) {
    std::lock_guard lock(KernelLock());
    call->done = true;
    call->ok = ok;
    call->result = result;
    call->error = error;
    if (call->waiter) call->waiter->wake.notify_all();
}

void ThreadEnded(ThreadCtx& ctx) {
    std::lock_guard lock(KernelLock());
    std::shared_ptr<MsgQueue> q = ctx.queue;
    if (!q) return;
    q->alive = false;
    // From here on WakeLocked no longer touches the context of the ended thread.
    q->owner = nullptr;
    S().queues.erase(q->threadId);
    // Senders waiting for this thread would otherwise wait for ever when they gave no deadline.
    for (auto& s : q->sent)
        FinishSentLocked(*s);
    q->sent.clear();
    // Only a thread that left windows behind looks for them among all windows: a thread per
    // connection ending is then not a walk over every other connection's window.
    std::vector<std::shared_ptr<Window>> owned;
    if (q->windows > 0) {
        for (auto& [value, w] : S().windows) {
            if (w->queue == q) owned.push_back(w);
        }
    }
    // Collected first, because RemoveWindowLocked erases from the table that the loop above walks.
    // The windows get no WM_DESTROY, as their thread can no longer run a procedure.
    for (auto& w : owned)
        RemoveWindowLocked(w);
    // Messages for the removed windows were released with them, so what is left is released here
    // for the first time.
    for (const MSG& m : q->posted)
        DropPostedLocked(m);
    q->posted.clear();
    q->timers.clear();
    q->hook = nullptr;
}

// Asks another thread to leave its message loop: its next GetMessage yields WM_QUIT once the
// matching posted messages are taken. A thread without a queue is left alone.
void ThreadTerminated(DWORD threadId) {
    HookCalls hooks;
    std::lock_guard lock(KernelLock());
    auto it = S().queues.find(threadId);
    if (it == S().queues.end()) return;
    it->second->quit = true;
    WakeLocked(*it->second, hooks);
}

}  // namespace winimpl

using namespace winimpl;

ATOM RegisterClass(const WNDCLASS* wc) {
    // A class is registered by name only. A value below 0x10000 would be an atom, not text that
    // can be copied.
    if (!wc || !wc->lpszClassName || reinterpret_cast<UINT_PTR>(wc->lpszClassName) < 0x10000 ||
        wc->cbWndExtra < 0 || wc->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(KernelLock());
    if (FindClassLocked(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_shared<ClassEntry>();
    c->wc = *wc;
    c->name = wc->lpszClassName;
    c->wc.lpszClassName = nullptr;  // the caller's text may go away
    c->wc.lpszMenuName = nullptr;
    c->atom = S().nextAtom++;
    S().classes.push_back(c);
    return c->atom;
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
    std::lock_guard lock(KernelLock());
    auto c = className ? FindClassLocked(className) : nullptr;
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (c->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    // No window is left that uses the class, as the count above has shown.
    std::erase(S().classes, c);
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR className, LPWNDCLASS out) {
    std::lock_guard lock(KernelLock());
    auto c = className ? FindClassLocked(className) : nullptr;
    if (!c || !out) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *out = c->wc;
    // The text belongs to the class entry, so the caller may use the pointer only as long as the
    // class stays registered.
    out->lpszClassName = c->name.c_str();
    return TRUE;
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    LPVOID param) {
    OwnLinkTag();  // the process's link endpoint exists before its first window value
    ThreadCtx& self = CurrentThread();
    auto w = std::make_shared<Window>();
    {
        std::lock_guard lock(KernelLock());
        auto c = className ? FindClassLocked(className) : nullptr;
        if (!c) {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return nullptr;
        }
        if (parent && parent != HWND_MESSAGE && !FindLocked(parent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        EnsureQueueLocked(self);
        w->queue = self.queue;
        w->cls = c;
        w->proc = c->wc.lpfnWndProc;
        w->instance = instance;
        // HWND_MESSAGE is not a real window, so it is stored as no parent and never looked up.
        w->parent = parent == HWND_MESSAGE ? nullptr : parent;
        // For a child window the menu argument carries its numeric id.
        w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
        w->style = style;
        w->exStyle = exStyle;
        w->extra.assign(static_cast<size_t>(c->wc.cbWndExtra), 0);
        w->handle = NewWindowHandleLocked();
        ++c->windows;
        ++self.queue->windows;
        // The parent was checked above under the same lock, so this lookup cannot come back empty.
        if (w->parent) ++FindLocked(w->parent)->children;
        // Entered before WM_NCCREATE, since the procedure is found through the table and may use
        // the handle at once.
        S().windows[HandleValue(w->handle)] = w;
    }
    HWND hwnd = w->handle;
    // Lives on this stack frame: a procedure may read it during WM_NCCREATE and WM_CREATE but must
    // not keep the pointer.
    CREATESTRUCT cs{param,
                    instance,
                    menu,
                    parent == HWND_MESSAGE ? nullptr : parent,
                    height,
                    width,
                    y,
                    x,
                    static_cast<LONG>(style),
                    windowName,
                    className,
                    exStyle};
    // A zero answer refuses the window. It gets WM_NCDESTROY without WM_DESTROY, because WM_CREATE
    // was never sent.
    if (!CallProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        CallProc(hwnd, WM_NCDESTROY, 0, 0);
        std::lock_guard lock(KernelLock());
        // The procedure may have destroyed the window itself; removing it twice would lower the
        // counts twice.
        if (FindLocked(hwnd)) RemoveWindowLocked(w);
        // Set last, since the calls before it can change the error value.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A procedure can destroy its window during WM_CREATE and still return success. The caller
    // then gets null and not a dead handle.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    std::shared_ptr<Window> w;
    std::vector<HWND> children;
    {
        std::lock_guard lock(KernelLock());
        w = FindLocked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Only the thread that owns a window may destroy it, because the procedure has to run on
        // that thread.
        if (w->queue->threadId != CurrentThread().id) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (w->destroying) return TRUE;
        w->destroying = true;
    }
    // The window hears WM_DESTROY before its children do and WM_NCDESTROY after them, so its
    // children still exist during the first and are gone or detached at the second.
    CallProc(hwnd, WM_DESTROY, 0, 0);
    {
        std::lock_guard lock(KernelLock());
        // A window without children (every socket window) does not walk all the others.
        if (w->children > 0) {
            for (auto& [value, c] : S().windows) {
                // Only handles are gathered, as destroying a child changes the table being walked.
                if (c->parent == hwnd) children.push_back(c->handle);
            }
        }
    }
    for (HWND child : children) {
        if (!DestroyWindow(child)) {
            std::lock_guard lock(KernelLock());
            // Another thread's window.
            if (auto c = FindLocked(child); c && c->parent == hwnd) {
                c->parent = nullptr;
                --w->children;
            }
        }
    }
    CallProc(hwnd, WM_NCDESTROY, 0, 0);
    std::lock_guard lock(KernelLock());
    // Compared by object and not just by handle, so that a window already removed is not removed
    // again.
    if (FindLocked(hwnd) == w) RemoveWindowLocked(w);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    if (IsRemote(hwnd)) return RemoteIsWindow(hwnd) ? TRUE : FALSE;
    std::lock_guard lock(KernelLock());
    return FindLocked(hwnd) ? TRUE : FALSE;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: {
            const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
            std::lock_guard lock(KernelLock());
            if (auto w = FindLocked(hwnd); w && cs && cs->lpszName) w->text = cs->lpszName;
            // CreateWindowEx goes on only after a nonzero answer, so the default has to be TRUE.
            return TRUE;
        }
        case WM_CLOSE:
            // No lock may be held here, since DestroyWindow takes it and runs the procedure.
            DestroyWindow(hwnd);
            return 0;
        case WM_SETTEXT: {
            std::lock_guard lock(KernelLock());
            auto w = FindLocked(hwnd);
            if (!w) return FALSE;
            w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
            return TRUE;
        }
        case WM_GETTEXT: {
            auto* buffer = reinterpret_cast<char*>(lParam);
            if (!buffer || wParam == 0) return 0;
            std::lock_guard lock(KernelLock());
            auto w = FindLocked(hwnd);
            // One byte is kept for the terminator. For the text "hello" and a size of 4, n is 3
            // and the buffer receives "hel" and the zero byte. A size of 0 was turned away above,
            // so the subtraction cannot wrap.
            size_t n = w ? std::min<size_t>(w->text.size(), wParam - 1) : 0;
            if (n) std::memcpy(buffer, w->text.data(), n);
            buffer[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH: {
            std::lock_guard lock(KernelLock());
            auto w = FindLocked(hwnd);
            return w ? static_cast<LRESULT>(w->text.size()) : 0;
        }
        default:
            return 0;
    }
}

// Runs the given procedure directly on the calling thread, without looking at the window's thread
// or taking the lock. This is how a replacement procedure passes messages on to the one it
// replaced.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

namespace {

// A window field as a LONG_PTR; replaced by *value when a value is given.
template <typename T>
LONG_PTR ExchangeField(T& field, const LONG_PTR* value) {
    LONG_PTR previous;
    // Pointer and integer fields need different casts, and if constexpr compiles only the one that
    // is valid for T.
    if constexpr (std::is_pointer_v<T>) {
        previous = reinterpret_cast<LONG_PTR>(field);
        if (value) field = reinterpret_cast<T>(*value);
    } else {
        previous = static_cast<LONG_PTR>(field);
        if (value) field = static_cast<T>(*value);
    }
    return previous;
}

// The Get/SetWindowLong(Ptr) calls: a field for the negative GWL indexes, else the extra window
// bytes at `index` read (and, with a value, written) as a T.
template <typename T>
LONG_PTR ExchangeWindowLong(HWND hwnd, int index, const LONG_PTR* value) {
    std::lock_guard lock(KernelLock());
    auto w = FindLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The named fields are exchanged at their own width; T matters only for the extra bytes below.
    switch (index) {
        case GWLP_WNDPROC:
            return ExchangeField(w->proc, value);
        case GWLP_HINSTANCE:
            return ExchangeField(w->instance, value);
        case GWLP_HWNDPARENT:
            return ExchangeField(w->parent, value);
        case GWLP_ID:
            return ExchangeField(w->id, value);
        case GWL_STYLE:
            return ExchangeField(w->style, value);
        case GWL_EXSTYLE:
            return ExchangeField(w->exStyle, value);
        case GWLP_USERDATA:
            return ExchangeField(w->userData, value);
        default:
            break;
    }
    // The sign is tested first, so the cast sees no negative number. With 8 extra bytes and a
    // 4-byte T, index 4 ends at 8 and is accepted, while index 5 would end at 9 and fails.
    if (index < 0 || static_cast<size_t>(index) + sizeof(T) > w->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    T previous;
    // The index need not be aligned for T, so the bytes are copied and not read through a T
    // pointer.
    std::memcpy(&previous, w->extra.data() + index, sizeof previous);
    if (value) {
        const T next = static_cast<T>(*value);
        std::memcpy(w->extra.data() + index, &next, sizeof next);
    }
    return previous;
}

}  // namespace

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    return ExchangeWindowLong<LONG_PTR>(hwnd, index, nullptr);
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    return ExchangeWindowLong<LONG_PTR>(hwnd, index, &value);
}

LONG GetWindowLong(HWND hwnd, int index) {
    return static_cast<LONG>(ExchangeWindowLong<LONG>(hwnd, index, nullptr));
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
    const LONG_PTR wide = value;
    return static_cast<LONG>(ExchangeWindowLong<LONG>(hwnd, index, &wide));
}

// For a window without WS_CHILD this is its owner. Null without an error set means that the window
// has neither.
HWND GetParent(HWND hwnd) {
    std::lock_guard lock(KernelLock());
    auto w = FindLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return w->parent;
}

BOOL IsChild(HWND parent, HWND hwnd) {
    std::lock_guard lock(KernelLock());
    return IsDescendantLocked(parent, hwnd, true) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    std::lock_guard lock(KernelLock());
    auto w = FindLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (processId) *processId = static_cast<DWORD>(getpid());
    return w->queue->threadId;
}

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The text is passed as a pointer. It stays valid for a window of another thread here because
    // this send waits without a deadline.
    return static_cast<BOOL>(SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
    // Emptied first, so that the caller finds an empty string if the send fails.
    if (buffer && size > 0) buffer[0] = '\0';
    if (!buffer || size <= 0) return 0;
    return static_cast<int>(
        SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsRemote(hwnd)) return RemotePost(hwnd, message, wParam, lParam) ? TRUE : FALSE;
    HookCalls hooks;
    std::lock_guard lock(KernelLock());
    MSG m{hwnd, message, wParam, lParam, GetTickCount(), {}};
    // Without a window the message goes to the calling thread's own queue, which is created if
    // needed.
    if (!hwnd) return PostToQueueLocked(EnsureQueueLocked(CurrentThread()), m, hooks);
    auto w = FindLocked(hwnd);
    if (!w || !PostToQueueLocked(*w->queue, m, hooks)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (IsRemote(hwnd)) {
        // A failed send is seen only as a result of 0, the value set above; SendMessageTimeout
        // tells the two apart.
        RemoteSend(hwnd, message, wParam, lParam, std::nullopt, &result);
        return result;
    }
    SendLocal(hwnd, message, wParam, lParam, std::nullopt, &result);
    return result;
}

LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT,
                           UINT timeoutMs, PDWORD_PTR result) {
    LRESULT r = 0;
    // Fixed before the send begins, so handling other messages during the wait uses up the same
    // time and does not extend it.
    Deadline deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ok = IsRemote(hwnd) ? RemoteSend(hwnd, message, wParam, lParam, deadline, &r)
                             : SendLocal(hwnd, message, wParam, lParam, deadline, &r);
    if (ok && result) *result = static_cast<DWORD_PTR>(r);
    return ok ? TRUE : FALSE;
}

void SetPostedMessageRelease(UINT message, PostedMessageRelease release) {
    std::lock_guard lock(KernelLock());
    if (release) {
        S().releases[message] = release;
    } else {
        S().releases.erase(message);
    }
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    HookCalls hooks;
    std::lock_guard lock(KernelLock());
    // A thread has a queue only after it first used one of the functions that create it. Posting
    // to it earlier fails with ERROR_INVALID_THREAD_ID.
    auto it = S().queues.find(threadId);
    MSG m{nullptr, message, wParam, lParam, GetTickCount(), {}};
    if (it == S().queues.end() || !PostToQueueLocked(*it->second, m, hooks)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The value -1 is a filter and not a window, so it skips the check.
    if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    Pump(msg, hwnd, filterMin, filterMax, true, true);
    // Errors return -1 above, so FALSE stands for WM_QUIT alone. Pump returns here only with a
    // message, because it was told to wait.
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    return Pump(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, false) ? TRUE
                                                                                        : FALSE;
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        {
            std::lock_guard lock(KernelLock());
            // A WM_TIMER can also be posted with any lParam, so the value is called only if
            // SetTimer once received it.
            if (!S().timerProcs.count(proc)) return 0;  // not a procedure SetTimer was given
        }
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    // Messages posted to a thread have no procedure to run; the message loop has to deal with them
    // itself.
    if (!msg->hwnd) return 0;
    return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
    HookCalls hooks;
    std::lock_guard lock(KernelLock());
    MsgQueue& q = EnsureQueueLocked(CurrentThread());
    q.quit = true;
    q.quitCode = exitCode;
    WakeLocked(q, hooks);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask) {
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    Deadline deadline = DeadlineAfter(milliseconds);
    ThreadCtx& self = CurrentThread();
    std::unique_lock lock(KernelLock());
    MsgQueue& q = EnsureQueueLocked(self);
    // Holding the objects themselves keeps them alive if their handles are closed during the wait.
    std::vector<std::shared_ptr<Object>> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto object = LookupLocked(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    // Whether the queue holds something the mask asks for. Posted messages count only if they came
    // after the last look of Pump, whereas a pending quit counts until it is taken.
    auto input = [&] {
        if ((wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && (q.newInput || q.quit))
            return true;
        if ((wakeMask & QS_SENDMESSAGE) && !q.sent.empty()) return true;
        return (wakeMask & QS_TIMER) && DueTimerLocked(q, nullptr, 0, 0, PlatformNow()) != nullptr;
    };
    for (;;) {
        Deadline until = deadline;
        if (wakeMask & QS_TIMER) {
            Deadline timer = NextTimerLocked(q, nullptr, 0, 0);
            // Nothing notifies the thread when a timer becomes due, so the wait must end by then
            // for the timer to be noticed.
            if (timer && (!until || *timer < *until)) until = timer;
        }
        DWORD r = WaitLocked(lock, self, objects, waitAll != FALSE, until, input);
        if (r != WAIT_TIMEOUT || !deadline || Clock::now() >= *deadline) return r;
    }
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    HookCalls hooks;
    std::lock_guard lock(KernelLock());
    MsgQueue* q;
    UINT_PTR result;
    if (hwnd) {
        auto w = FindLocked(hwnd);
        if (!w || !w->queue->alive) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        q = w->queue.get();
        // The return value must not be 0, which means failure, so id 0 is reported as 1. The timer
        // itself keeps id 0 in its WM_TIMER and for KillTimer.
        result = id ? id : 1;
    } else {
        q = &EnsureQueueLocked(CurrentThread());
        // Without a window, an id is honoured only if it names a running timer of this thread.
        // Asking for 5 when there is none gives a new id from the counter; passing that id back
        // replaces the timer.
        bool existing = id && std::any_of(q->timers.begin(), q->timers.end(),
                                          [&](auto& t) { return !t.hwnd && t.id == id; });
        if (!existing) {
            do {
                id = S().nextThreadTimerId++;
            } while (std::any_of(q->timers.begin(), q->timers.end(),
                                 [&](auto& t) { return !t.hwnd && t.id == id; }));
        }
        result = id;
    }
    // Setting a timer again restarts it: the old entry goes, and the new one gets a fresh due time
    // and sequence number.
    std::erase_if(q->timers, [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
    TimerEntry t;
    t.hwnd = hwnd;
    t.id = id;
    t.elapseMs = elapseMs == 0 ? 1 : elapseMs;
    t.proc = proc;
    t.due = PlatformNow() + std::chrono::milliseconds(t.elapseMs);
    t.seq = ++S().timerSeq;
    q->timers.push_back(t);
    if (proc) S().timerProcs.insert(proc);
    // The thread may be asleep until a later timer or without any limit, so it has to work out its
    // wait again.
    WakeLocked(*q, hooks);
    return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    HookCalls hooks;
    std::lock_guard lock(KernelLock());
    MsgQueue* q;
    if (hwnd) {
        auto w = FindLocked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        q = w->queue.get();
    } else {
        q = &EnsureQueueLocked(CurrentThread());
    }
    // No posted WM_TIMER needs removing, since timer messages are made only when they are taken.
    if (std::erase_if(q->timers, [&](auto& t) { return t.hwnd == hwnd && t.id == id; }) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WakeLocked(*q, hooks);
    return TRUE;
}

// Sets the hook of the calling thread, but the hook runs on whichever thread causes the wake-up. A
// call gathered just before a change can still arrive after it, so the old context must outlive
// that.
void SetThreadWakeHook(ThreadWakeHook hook, void* context) {
    std::lock_guard lock(KernelLock());
    MsgQueue& q = EnsureQueueLocked(CurrentThread());
    q.hook = hook;
    q.hookContext = context;
}

// Unlike the wake hook, this one runs on the thread that set it, inside GetMessage or PeekMessage.
void SetThreadIdleHook(ThreadIdleHook hook, void* context) {
    std::lock_guard lock(KernelLock());
    MsgQueue& q = EnsureQueueLocked(CurrentThread());
    q.idleHook = hook;
    q.idleContext = context;
}

BOOL RequestThreadIdle(DWORD threadId) {
    HookCalls hooks;
    std::lock_guard lock(KernelLock());
    auto it = S().queues.find(threadId);
    if (it == S().queues.end() || !it->second->alive) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    it->second->idleRequested = true;
    // A thread asleep in GetMessage sees the request only when it goes through its loop again.
    WakeLocked(*it->second, hooks);
    return TRUE;
}

namespace {

// Time until the calling thread's next timer is due (zero or less: due); none without timers.
std::optional<Clock::duration> NextTimerLeft() {
    std::lock_guard lock(KernelLock());
    MsgQueue& q = EnsureQueueLocked(CurrentThread());
    if (q.timers.empty()) return std::nullopt;
    Clock::time_point next = q.timers.front().due;
    for (auto& t : q.timers)
        next = std::min(next, t.due);
    return PlatformTimeLeft(next);
}

}  // namespace

DWORD GetNextTimerDelay() {
    auto left = NextTimerLeft();
    if (!left) return INFINITE;
    // Rounded up, because 1.2 ms rounded down to 1 would wake the caller before the timer is due
    // and send it round again for nothing.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*left).count();
    // INFINITE is kept for having no timer, so the longest delay reported is one less.
    return ms <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(ms, INFINITE - 1));
}

ULONGLONG GetNextTimerDelayMicroseconds() {
    auto left = NextTimerLeft();
    if (!left) return ~0ull;
    auto us = std::chrono::ceil<std::chrono::microseconds>(*left).count();
    return us <= 0 ? 0 : static_cast<ULONGLONG>(us);
}

namespace {

// Every thread with timers looks at them again.
void WakeTimerQueues() {
    HookCalls hooks;
    std::lock_guard lock(KernelLock());
    // Threads already waiting worked out their deadline from the clock as it was, so they must do
    // so again.
    for (auto& [id, q] : S().queues) {
        if (!q->timers.empty()) WakeLocked(*q, hooks);
    }
}

}  // namespace

void AdvanceTickCountForTesting(DWORD milliseconds) {
    // The clock changes before the wake-up; in the other order a thread could compute its wait
    // from the old time and sleep on.
    AddClockOffset(milliseconds);
    WakeTimerQueues();
}

void FreezeTickCountForTesting(bool frozen) {
    FreezeClock(frozen);
    WakeTimerQueues();
}
