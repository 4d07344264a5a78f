// The chat log under the load of a long session, as the chat panel has it.
//
// A chat line appended, as the chat panel does for every line the server sends: to a log that
// holds about ten lines and to a full one (CHAT_KEEP_ENTRIES to CHAT_MAX_ENTRIES lines; every
// hundredth line the oldest hundred leave its top, as in a long session). The two are appended to
// in turn, one line each, within every iteration, so that both see the same load of the machine.
// The line is laid out before the clock stops; the toolkit paints the log at its next frame,
// after the clock stops (the same work for either log: the lines in view). Counters: milliseconds
// per line (wall time, which counts the waits for the X server, and this thread's processor
// time) for each log, the full log's slowest line, and the full log's over the near-empty log's
// (goal: at most 2).
//
// A resize of the log, which lays out its whole text at the new width: of a log just longer than
// the toolkit's threshold of 20,000 positions (past which the toolkit would lay out only the
// lines in view) and of a log at its cap (CHAT_MAX_ENTRIES of the longest lines the game writes),
// in turn, laid out and painted before the clock stops. Counters: milliseconds per resize (wall
// and processor time) for each, the cap's slowest, and the cap's over the threshold's (goal: a
// resize at the cap well under a frame of a 20 Hz redraw, 50 ms).
//
// Needs a display (scripts/bench starts Xvfb when there is none).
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

// The wall and processor time of one kind of step over the iterations, and its slowest.
struct StepTimes {
    double wall = 0, cpu = 0, worst = 0;
    // Runs step; returns its wall time in seconds.
    template <typename Step>
    double operator()(Step step) {
        const double startWall = WallSeconds(), startCpu = ThreadSeconds();
        step();
        const double took = WallSeconds() - startWall;
        wall += took;
        cpu += ThreadSeconds() - startCpu;
        worst = std::max(worst, took);
        return took;
    }
};

// A chat log as the chat panel makes it, in a window of its own.
class ChatLog {
public:
    bool Open(CWnd& host, int x, UINT id) {
        if (!log_.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE,
                         CRect(x, 0, x + 380, 260), &host, id))
            return false;
        x_ = x;
        log_.SetReadOnly(TRUE);
        log_.SetMaxFontSize(300);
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
        Write(line);
    }
    // The longest line the game writes: a highlighted player's chat line, with a name and a
    // nickname as long as a player's record holds and a chat text of CHAT_TEXT_MAX bytes (its
    // face left out: the log has no face folder here). The text's Chinese characters differ from
    // line to line (GB2312's rows 16 to 54), as a session's do: no line is measured as another.
    void AppendLongest() {
        CString text;
        text.Format("%04d", next_ % 10000);
        for (int i = 0; i < 25; ++i) {
            const int k = (next_ * 25 + i) % (39 * 94);
            text += static_cast<char>(0xB0 + k / 94);
            text += static_cast<char>(0xA1 + k % 94);
        }
        CString line;
        line.Format(" %s[%s]说: <c=255,e=b,s=300>%s<><z=7>\r\n", "abcdefghijklmnopqrstuvwxyz01234",
                    "ABCDEFGHIJKLMNO", text.GetString());
        Write(line);
    }
    // Moves the log to a size and has it laid out and painted.
    void Resize(int width, int height) {
        log_.MoveWindow(x_, 0, width, height);
        tavo::ui::PumpPending();
        log_.GetLineCount();  // laid out now, if the paint would not
        log_.UpdateWindow();
    }
    long Length() {
        long start = 0, end = 0;
        log_.SetSel(-1, -1);
        log_.GetSel(start, end);
        return end;
    }
    int Lines() const { return lines_; }

private:
    void Write(const CString& line) {
        ++next_;
        ++lines_;
        log_.AppendText(line);
        log_.UpdateWindow();
    }

    CChatRichEdit log_;
    int x_ = 0;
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

    StepTimes near, whole;
    for (auto _ : state) {
        near([&] { small.Append(); });
        state.SetIterationTime(whole([&] { full.Append(); }));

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
    state.counters["near_empty_ms"] = near.wall / n * 1e3;
    state.counters["full_ms"] = whole.wall / n * 1e3;
    state.counters["near_empty_cpu_ms"] = near.cpu / n * 1e3;
    state.counters["full_cpu_ms"] = whole.cpu / n * 1e3;
    state.counters["full_worst_ms"] = whole.worst * 1e3;  // a line whose log dropped its oldest
    state.counters["x_near_empty"] = whole.wall / near.wall;
    state.counters["x_near_empty_cpu"] = whole.cpu / near.cpu;
}
// 300 lines: three times the oldest hundred leave the full log, as in a long session.
BENCHMARK(BM_ChatLineNearEmptyAndFullLog)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ChatResizeAtThresholdAndCap(benchmark::State& state) {
    if (!tavo::ui::InitUi()) {
        state.SkipWithError("no display");
        return;
    }
    Host host;
    ChatLog threshold, cap;
    if (!host.Open() || !threshold.Open(host, 0, 100) || !cap.Open(host, 400, 101)) {
        state.SkipWithError("no window");
        return;
    }
    while (threshold.Length() <= 20000)
        threshold.AppendLongest();
    for (std::size_t i = 0; i < CHAT_MAX_ENTRIES; ++i)
        cap.AppendLongest();
    tavo::ui::RunLoopUntil([] { return false; }, 200);  // mapped and first painted

    // The chat pane of a window resized by a drag: lower and higher in turn, each time to a width
    // it has not had (its lines break elsewhere: the measures of their pieces are new).
    struct Size {
        int width, height;
    };
    StepTimes atThreshold, atCap;
    int turn = 0;
    for (auto _ : state) {
        const Size size{300 + turn % 80, turn % 2 ? 130 : 260};
        ++turn;
        atThreshold([&] { threshold.Resize(size.width, size.height); });
        state.SetIterationTime(atCap([&] { cap.Resize(size.width, size.height); }));
    }
    threshold.Close();
    cap.Close();
    host.DestroyWindow();
    tavo::ui::PumpPending();

    const double n = static_cast<double>(state.iterations());
    state.counters["threshold_ms"] = atThreshold.wall / n * 1e3;
    state.counters["cap_ms"] = atCap.wall / n * 1e3;
    state.counters["threshold_cpu_ms"] = atThreshold.cpu / n * 1e3;
    state.counters["cap_cpu_ms"] = atCap.cpu / n * 1e3;
    state.counters["cap_worst_ms"] = atCap.worst * 1e3;
    state.counters["x_threshold"] = atCap.wall / atThreshold.wall;
    state.counters["x_threshold_cpu"] = atCap.cpu / atThreshold.cpu;
}
// 80 widths, each once.
BENCHMARK(BM_ChatResizeAtThresholdAndCap)
    ->Iterations(80)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
