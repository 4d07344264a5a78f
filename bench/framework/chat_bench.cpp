// Appending a chat line to the chat log, as the chat panel does for every line the server sends:
// to a log that holds about ten lines and to a full one (CHAT_KEEP_ENTRIES to CHAT_MAX_ENTRIES
// lines; every hundredth line the oldest hundred leave its top, as in a long session). The two
// are appended to in turn, one line each, within every iteration, so that both see the same load
// of the machine. The line is painted before the clock stops. Counters: milliseconds per line
// (wall time, which counts the waits for the X server, and this thread's processor time) for
// each log, the full log's slowest line, and the full log's over the near-empty log's (goal: at
// most 2). Needs a display
// (scripts/bench starts Xvfb when there is none).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>

#include "bench/ThreadClock.h"
#include "framework/widgets/ChatRichEdit.h"
#include "platform/ui/mfc.h"
#include "platform/ui/uithread.h"

namespace {

constexpr int kNearEmpty = 10;

double WallSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// A chat log as the chat panel makes it, in a window of its own.
class ChatLog {
public:
    bool Open(CWnd& host, int x, UINT id) {
        if (!log_.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE,
                         CRect(x, 0, x + 380, 260), &host, id))
            return false;
        log_.SetReadOnly(TRUE);
        log_.SetDefaultFont();
        log_.SetLinksEnabled(FALSE);
        lines_ = 0;
        return true;
    }
    void Close() { log_.DestroyWindow(); }
    // One line as a player's chat arrives: a name, a coloured text, the default format again.
    void Append() {
        CString line;
        line.Format(" 玩家%d说: <c=8421440>第%d句 你好 hello<>\r\n", next_ % 4, next_);
        ++next_;
        ++lines_;
        log_.AppendText(line);
        log_.UpdateWindow();
    }
    int Lines() const { return lines_; }

private:
    CChatRichEdit log_;
    int lines_ = 0;
    int next_ = 0;
};

class Host : public CWnd {
public:
    bool Open() {
        return CreateEx(0, AfxRegisterWndClass(0), "chat", WS_POPUP | WS_VISIBLE, 0, 0, 800, 300,
                        nullptr, nullptr) != FALSE;
    }
};

void BM_ChatLineNearEmptyAndFullLog(benchmark::State& state) {
    if (!tavo::ui::InitUi()) {
        state.SkipWithError("no display");
        return;
    }
    Host host;  // one window: the two logs side by side
    ChatLog small, full;
    if (!host.Open() || !small.Open(host, 0, 100) || !full.Open(host, 400, 101)) {
        state.SkipWithError("no window");
        return;
    }
    for (int i = 0; i < kNearEmpty; ++i)
        small.Append();
    for (std::size_t i = 0; i < CHAT_MAX_ENTRIES; ++i)
        full.Append();
    tavo::ui::RunLoopUntil([] { return false; }, 200);  // mapped and first painted

    double smallWall = 0, smallCpu = 0, fullWall = 0, fullCpu = 0, fullWorst = 0;
    for (auto _ : state) {
        double wall = WallSeconds(), cpu = ThreadSeconds();
        small.Append();
        smallWall += WallSeconds() - wall;
        smallCpu += ThreadSeconds() - cpu;

        wall = WallSeconds();
        cpu = ThreadSeconds();
        full.Append();
        const double fullLine = WallSeconds() - wall;
        fullWall += fullLine;
        fullWorst = std::max(fullWorst, fullLine);
        fullCpu += ThreadSeconds() - cpu;
        state.SetIterationTime(fullLine);

        tavo::ui::PumpPending();
        if (small.Lines() >= 2 * kNearEmpty) {  // back to about ten lines
            small.Close();
            small.Open(host, 0, 100);
            for (int i = 0; i < kNearEmpty; ++i)
                small.Append();
        }
    }
    small.Close();
    full.Close();
    host.DestroyWindow();
    tavo::ui::PumpPending();

    const double n = static_cast<double>(state.iterations());
    state.counters["near_empty_ms"] = smallWall / n * 1e3;
    state.counters["full_ms"] = fullWall / n * 1e3;
    state.counters["near_empty_cpu_ms"] = smallCpu / n * 1e3;
    state.counters["full_cpu_ms"] = fullCpu / n * 1e3;
    state.counters["full_worst_ms"] = fullWorst * 1e3;  // a line whose log dropped its oldest
    state.counters["x_near_empty"] = fullWall / smallWall;
    state.counters["x_near_empty_cpu"] = fullCpu / smallCpu;
}
// 300 lines: three times the oldest hundred leave the full log, as in a long session.
BENCHMARK(BM_ChatLineNearEmptyAndFullLog)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
