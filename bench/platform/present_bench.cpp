// Presenting frames as the engine's view does: every frame invalidates the whole 1024 x 768
// window, WM_PAINT draws it and the toolkit shows the backing picture. Raced against a memcpy of
// the frame (goal: presenting costs at most 2 times the copy). A second run measures what that
// leaves of a 1 ms timer while the window is redrawn every 30 ms.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <vector>

#include "platform/ui/mfc.h"
#include "platform/ui/uithread.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// A window whose painting touches its whole client area and draws nothing else (frame: false),
// or copies a whole frame into it as the engine does (frame: true).
class FrameWnd : public CWnd {
public:
    bool copyFrame = false;
    int ticks = 0;
    int frames = 0;
    CDC frameDc;
    CBitmap frameBitmap;

    bool Make() {
        if (!CreateEx(0, AfxRegisterWndClass(0), "present", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                      kHeight, nullptr, nullptr))
            return false;
        CClientDC dc(this);
        frameDc.CreateCompatibleDC(&dc);
        frameBitmap.CreateCompatibleBitmap(&dc, kWidth, kHeight);
        frameDc.SelectObject(&frameBitmap);
        frameDc.FillSolidRect(0, 0, kWidth, kHeight, RGB(32, 64, 96));
        return true;
    }

protected:
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        if (copyFrame) {
            dc.BitBlt(0, 0, kWidth, kHeight, &frameDc, 0, 0, SRCCOPY);
        } else {
            dc.SetPixel(0, 0, RGB(1, 2, 3));
            dc.SetPixel(kWidth - 1, kHeight - 1, RGB(1, 2, 3));
        }
        ++frames;
    }
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnTimer(UINT_PTR id) {
        if (id == 1) ++ticks;
        if (id == 2) Invalidate(FALSE);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(FrameWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
END_MESSAGE_MAP()

FrameWnd* Window(benchmark::State& state) {
    static FrameWnd* wnd = nullptr;
    if (!wnd) {
        if (!tavo::ui::InitUi()) {
            state.SkipWithError("no display");
            return nullptr;
        }
        wnd = new FrameWnd;
        if (!wnd->Make()) {
            state.SkipWithError("no window");
            return nullptr;
        }
        tavo::ui::RunLoopUntil([] { return false; }, 200);  // mapped and first painted
    }
    return wnd;
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// This thread's processor time for one memcpy of the frame, in milliseconds.
double MemcpyMs() {
    std::vector<std::uint32_t> from(kWidth * kHeight, 1), to(kWidth * kHeight);
    constexpr int kCopies = 200;
    double start = ThreadCpuMs();
    for (int i = 0; i < kCopies; ++i) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return (ThreadCpuMs() - start) / kCopies;
}

// One frame: the whole window invalidated, WM_PAINT sent, the toolkit's paint done. Counters:
// this thread's processor time per frame and its ratio to a memcpy of the frame measured in
// the same run (the X server's own work is another process's).
void Present(benchmark::State& state, bool copyFrame) {
    FrameWnd* wnd = Window(state);
    if (!wnd) return;
    wnd->copyFrame = copyFrame;
    double copy = MemcpyMs();
    double start = ThreadCpuMs();
    for (auto _ : state) {
        wnd->Invalidate(FALSE);
        wnd->UpdateWindow();
    }
    double perFrame = (ThreadCpuMs() - start) / static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_frame"] = perFrame;
    state.counters["x_memcpy"] = perFrame / copy;
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void BM_PresentWholeWindow(benchmark::State& state) {
    Present(state, false);
}
BENCHMARK(BM_PresentWholeWindow)->Unit(benchmark::kMillisecond);

void BM_PresentWholeWindowWithFrameCopy(benchmark::State& state) {
    Present(state, true);
}
BENCHMARK(BM_PresentWholeWindowWithFrameCopy)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<std::uint32_t> from(kWidth * kHeight, 1), to(kWidth * kHeight);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

// The engine's load: a 1 ms timer and a whole-window redraw every 30 ms, for 3 seconds of the
// UI loop. Counters: timer ticks and frames per second.
void BM_TicksWhileRedrawingEvery30Ms(benchmark::State& state) {
    FrameWnd* wnd = Window(state);
    if (!wnd) return;
    wnd->copyFrame = true;
    constexpr DWORD kRunMs = 3000;
    for (auto _ : state) {
        wnd->ticks = wnd->frames = 0;
        wnd->SetTimer(1, 1, nullptr);
        wnd->SetTimer(2, 30, nullptr);
        tavo::ui::RunLoopUntil([] { return false; }, kRunMs);
        wnd->KillTimer(1);
        wnd->KillTimer(2);
    }
    state.counters["ticks_per_s"] = wnd->ticks * 1000.0 / kRunMs;
    state.counters["frames_per_s"] = wnd->frames * 1000.0 / kRunMs;
}
BENCHMARK(BM_TicksWhileRedrawingEvery30Ms)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
