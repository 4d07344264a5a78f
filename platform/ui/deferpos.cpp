// Deferred window positions: SetWindowPos calls collected and made together.
#include <map>
#include <mutex>
#include <vector>

#include "platform/ui/winuser.h"
#include "platform/win/error.h"

namespace {

struct Move {
    HWND hwnd;
    HWND insertAfter;
    int x, y, cx, cy;
    UINT flags;
};

// The lock guards both the batches and the id counter. Ids start at 1, so a valid handle differs
// from the null that reports failure.
struct Table {
    std::mutex lock;
    std::map<UINT_PTR, std::vector<Move>> pending;
    UINT_PTR next = 1;
};

Table& TheTable() {
    static auto* t = new Table;
    return *t;
}

}  // namespace

HDWP BeginDeferWindowPos(int count) {
    if (count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Table& t = TheTable();
    std::lock_guard g(t.lock);
    UINT_PTR id = t.next++;
    t.pending[id].reserve(static_cast<std::size_t>(count));
    return reinterpret_cast<HDWP>(id);
}

HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                    UINT flags) {
    Table& t = TheTable();
    std::lock_guard g(t.lock);
    auto it = t.pending.find(reinterpret_cast<UINT_PTR>(info));
    if (it == t.pending.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!IsWindow(hwnd)) {
        // One dead window drops the whole batch; later calls with this handle fail with
        // ERROR_INVALID_HANDLE.
        t.pending.erase(it);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    Move move{hwnd, insertAfter, x, y, cx, cy, flags};
    // A window deferred twice keeps its first place in the order but takes the latest values.
    for (Move& m : it->second) {
        if (m.hwnd == hwnd) {
            m = move;
            return info;
        }
    }
    it->second.push_back(move);
    return info;
}

BOOL EndDeferWindowPos(HDWP info) {
    std::vector<Move> moves;
    {
        Table& t = TheTable();
        std::lock_guard g(t.lock);
        auto it = t.pending.find(reinterpret_cast<UINT_PTR>(info));
        if (it == t.pending.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // The batch leaves the table under the lock and is carried out after it is released.
        // SetWindowPos sends messages, and a handler that defers positions itself would otherwise
        // block on this non-recursive mutex.
        moves = std::move(it->second);
        t.pending.erase(it);
    }
    BOOL ok = TRUE;
    for (const Move& m : moves) {
        // A failed move does not stop the others; it just turns the final result to FALSE.
        if (!SetWindowPos(m.hwnd, m.insertAfter, m.x, m.y, m.cx, m.cy, m.flags)) ok = FALSE;
    }
    return ok;
}
