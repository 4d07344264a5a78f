// (e) The host view in a window on a display (run under Xvfb), in the optimised build: a scene
// whose whole view changes every frame for 5 s. Reports the process's CPU time per frame (goal:
// 3 ms at most) and the frame timer's 1 ms ticks per second (goal: 800 at least). Without a
// display the benchmark is skipped.
#include "engine/core/ZRGameTableView.h"
#include "framework/wire/WireIds.h"
#include "platform/ui/uithread.h"
#include "tests/engine/scene_support.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>

namespace {

constexpr std::uint32_t kTickEvent = 300001;

double Seconds(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

class AnimatedScene : public EngineSystem {
public:
    PlaneEntity* full = nullptr;
    std::int64_t frames = 0;
    std::int64_t ticks = 0;
    void StartGame() override {
        full = CreatePlane(1, GetViewWidth() / 2, GetViewHeight() / 2, GetViewWidth(),
                           GetViewHeight(), RGB(0, 0, 0), "");
        ShowObject(full, 1);
        GetEngineCore()->PostEvent(kTickEvent, nullptr);
    }
    void OnBeforeRender() override {
        ++frames;
        if (!full) return;
        full->SetBackground(RGB(frames * 7 % 256, frames * 3 % 256, 128));
        full->Refresh();
    }
    // One event travels from each tick's pump to the next: it counts the ticks.
    std::uint32_t OnGameEvent(EventRecord event) override {
        if (event.code == kTickEvent) {
            ++ticks;
            GetEngineCore()->PostEvent(kTickEvent, nullptr);
        }
        return 1;
    }
};

void BM_HostViewAnimatesFiveSeconds(benchmark::State& state) {
    // The view's dialog layout comes from the source tree's resources.
    if (!std::getenv("TAVO_RES_DIR")) setenv("TAVO_RES_DIR", TAVO_SOURCE_DIR "/res", 1);
    if (!tavo::ui::InitUi()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        CWinApp app("engine view bench");
        AnimatedScene scene;
        auto* frame = new CFrameWnd;
        frame->Create(nullptr, "engine", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1024, 768));
        app.m_pMainWnd = frame;
        auto* view = new CZRGameTableView;
        if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 1024, 768), frame,
                          AFX_IDW_PANE_FIRST, nullptr)) {
            state.SkipWithError("the view cannot be made");
            frame->DestroyWindow();
            return;
        }
        view->SetScreenOnInitialUpdate(1);
        view->SetGame(&scene);
        view->OnInitialUpdate();
        frame->ShowWindow(SW_SHOW);
        frame->RecalcLayout();
        view->SendMessage(WM_GAME_TABLE_ENTERED);
        tavo::ui::RunLoopUntil([] { return false; }, 300);  // settle
        std::int64_t frames0 = scene.frames, ticks0 = scene.ticks;
        double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = Seconds(CLOCK_MONOTONIC);
        tavo::ui::RunLoopUntil([] { return false; }, 5000);
        double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        double wall = Seconds(CLOCK_MONOTONIC) - wall0;
        std::int64_t frames = scene.frames - frames0, ticks = scene.ticks - ticks0;
        state.counters["frames"] = double(frames);
        state.counters["cpu_ms_per_frame"] = frames ? cpu * 1000 / double(frames) : 0;
        state.counters["ticks_per_s"] = double(ticks) / wall;
        state.counters["frames_per_s"] = double(frames) / wall;
        frame->DestroyWindow();
        tavo::ui::PumpPending();
    }
}
BENCHMARK(BM_HostViewAnimatesFiveSeconds)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
