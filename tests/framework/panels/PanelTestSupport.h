// What the panel tests share: small pictures written as files, a host window for controls,
// the records of a table, the panel test application made without the tools, and the
// clock driven by hand.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/wire/HallWire.h"
#include "platform/ui/mfc.h"
#include "platform/ui/uithread.h"
#include "tests/framework/panels/PanelGame.h"

namespace panels_test {

// A 24-bit BMP file of w x h pixels in one colour (COLORREF).
inline std::string BmpFile(int w, int h, COLORREF color) {
    const int stride = (w * 3 + 3) & ~3;
    std::string bmp(54 + static_cast<std::size_t>(stride) * h, '\0');
    auto put = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[static_cast<std::size_t>(at + i)] = static_cast<char>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, static_cast<std::uint32_t>(bmp.size()));
    put(10, 54);
    put(14, 40);
    put(18, static_cast<std::uint32_t>(w));
    put(22, static_cast<std::uint32_t>(h));
    bmp[26] = 1;
    bmp[28] = 24;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t p = 54 + static_cast<std::size_t>(y) * stride + 3 * x;
            bmp[p] = static_cast<char>(GetBValue(color));
            bmp[p + 1] = static_cast<char>(GetGValue(color));
            bmp[p + 2] = static_cast<char>(GetRValue(color));
        }
    }
    return bmp;
}

// A top-level window for controls; records the commands and the application's messages.
class HostWnd : public CWnd {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Message> messages;
    BOOL Open(int width = 400, int height = 300) {
        return CreateEx(0, AfxRegisterWndClass(0), "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                        width, height, nullptr, nullptr);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND || message >= WM_APP)
            messages.push_back({message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int Count(UINT message) const {
        int n = 0;
        for (const Message& m : messages)
            if (m.message == message) ++n;
        return n;
    }
};

inline PlayerRecord Person(int userId, int chair, bool looker, const char* name, int score = 0,
                           int silver = 0, const char* level = "") {
    PlayerRecord r{};
    r.userId = userId;
    r.chair = chair;
    r.isLooker = looker;
    r.score = score;
    r.silver = silver;
    r.portrait = userId % 10;
    CopyTextField(r.name, sizeof(r.name), name);
    CopyTextField(r.levelName, sizeof(r.levelName), level);
    return r;
}

// A table of four players (1001..1004, chairs 0..3) and one looker (1005) of chair 1.
inline HallSnapshot TableSnapshot(int roomOptions = 0) {
    HallSnapshot s;
    std::memset(&s.room, 0, sizeof(s.room));
    std::memset(&s.table, 0, sizeof(s.table));
    s.room.roomOptions = roomOptions;
    CopyTextField(s.room.roomName, sizeof(s.room.roomName), "测试房间");
    CopyTextField(s.room.locationName, sizeof(s.room.locationName), "测试区");
    s.table.tableNo = 2;
    s.seated = {Person(1001, 0, false, "东风客", 120, 20000, "入门"),
                Person(1002, 1, false, "南山松", 80, 900, "新手"),
                Person(1003, 2, false, "西湖月", 10, 300, "熟练"),
                Person(1004, 3, false, "北窗竹", 0, 50, "新手")};
    s.lookers = {Person(1005, 1, true, "看客甲")};
    return s;
}

// A hidden window whose one-shot timer marks the point where everything due before it has
// been handled: messages posted before a timer is taken, and due timers in the order they
// were set.
class SettleMarker : public CWnd {
public:
    bool fired = false;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TIMER && wParam == 77) {
            KillTimer(77);
            fired = true;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Runs the loop until what is waiting and due now has been handled (without waiting for the
// toolkit to fall silent, which a page in a browser never does).
inline void Settle() {
    static SettleMarker* marker = nullptr;
    if (!marker) {
        marker = new SettleMarker;
        marker->CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
    }
    marker->fired = false;
    marker->SetTimer(77, 1);
    tavo::ui::RunLoopUntil([] { return marker->fired; }, 60000);
}

// Moves the clock of timers on by ms in steps of step, letting each step's timers run.
inline void Advance(DWORD ms, DWORD step = 20) {
    for (DWORD done = 0; done < ms; done += step) {
        AdvanceTickCountForTesting(step);
        Settle();
    }
}

// The user ids of a list's rows, in order.
inline std::vector<int> RowUsers(CColumnListCtrl& list) {
    std::vector<int> ids;
    for (int i = 0; i < list.GetItemCount(); ++i)
        ids.push_back(static_cast<int>(list.GetItemData(i)));
    return ids;
}

// The text of a user's row in the named column ("-" when the user has no row).
inline CString CellOf(CColumnListCtrl& list, int userId, const char* column) {
    const int row = list.FindItemByData(static_cast<DWORD>(userId));
    return row < 0 ? CString("-") : list.GetItemText(row, list.FindColumn(column));
}

inline bool Until(const std::function<bool()>& done, DWORD timeoutMs = 20000) {
    return tavo::ui::RunLoopUntil(done, timeoutMs);
}

}  // namespace panels_test
