// The table scene's frame on the table view a 1024 x 768 screen gives (788 x 762), against a
// memcpy of that frame, in one run:
//  (a) the mid-hand table (every side with melds, discards, the walls, the clock, the bars)
//      composed in full (goal: 4 times the copy);
//  (b) a typical frame of play: the clock's seconds change and one thrown tile appears or goes,
//      with full redraw off (goal: 2.5 times the copy).
// Counters: "x_memcpy" is the best time of an iteration divided by the frame copy's, "x_bound"
// by the goal's (above 1: the goal is missed).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/base/EngineUtil.h"
#include "engine/core/Screen.h"
#include "framework/wire/HallWire.h"
#include "mahjong/MJGameApp.h"
#include "platform/win/process.h"
#include "tests/mahjong/MidHandTable.h"

namespace {

constexpr int kWidth = 788, kHeight = 762;

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Seconds per call of f, the best of several rounds of n calls.
template <typename F>
double Measure(F f, int n = 30) {
    double best = 1e9;
    for (int round = 0; round < 7; ++round) {
        const double start = Now();
        for (int i = 0; i < n; ++i)
            f();
        best = std::min(best, (Now() - start) / n);
    }
    return best;
}

double MemcpyTime() {
    static const double time = [] {
        std::vector<std::uint32_t> from(kWidth * kHeight, 1), to(kWidth * kHeight);
        return Measure(
            [&] {
                std::memcpy(to.data(), from.data(), from.size() * 4);
                benchmark::DoNotOptimize(to.data());
                benchmark::ClobberMemory();
            },
            200);
    }();
    return time;
}

// The application of this game at chair 0 of table 0, its program folder holding the made art.
class BenchApp : public CGameAppEx {
public:
    BenchApp() {
        namespace fs = std::filesystem;
        const fs::path program = fs::temp_directory_path() / "tavo-mahjong-bench";
        fs::create_directories(program);
        std::error_code ignored;
        for (const char* folder : {"skins", "sound"})
            fs::create_directory_symlink(fs::path(TAVO_ART_DIR) / folder, program / folder,
                                         ignored);
        fs::copy_file(fs::path(TAVO_ART_DIR) / "Tavo.ini", program / "Tavo.ini",
                      fs::copy_options::overwrite_existing, ignored);
        OverrideProgramDirectory((program.string() + "/").c_str());
        HallCommandLine c;
        c.gameId = 1;
        std::strcpy(c.serverHost, "127.0.0.1");
        c.roomId = 101;
        c.userId = 1001;
        c.chair = 0;
        std::strcpy(c.title, "Tavo");
        c.serverPort = 21299;
        m_commandLine = tavo::win::QuoteCommandLineArgument(FormatHallCommandLine(c));
        m_lpCmdLine = m_commandLine.data();
        ParseHallCommandLine();
        const char* names[4] = {"东风客", "南山松", "西湖月", "北窗竹"};
        for (int chair = 0; chair < 4; ++chair) {
            PlayerRecord* seat = GetSeat(chair);
            seat->userId = 1001 + chair;
            std::strcpy(seat->name, names[chair]);
        }
    }

private:
    std::string m_commandLine;
};

// A memory DC over a 32-bit bitmap standing in for the table view.
struct Window {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    CDC cdc;
    Window() { cdc.Attach(dc); }
    ~Window() {
        cdc.Detach();
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

struct Table {
    BenchApp app;
    Window window;
    CMJGameEx& scene = app.m_game;

    Table() {
        SetEngineWindowCalls({nullptr, nullptr, [] { return true; }});
        UpdateEngineTime();
        scene.InitSettings();
        scene.Init();
        scene.InitScreen(&window.cdc, kWidth, kHeight);
        scene.LoadResources();
        scene.InitData();
        std::vector<std::uint8_t> record(rules::kGameRecordSize);
        rules::EncodeGameRecord(mj_test::MidHandRecord(), record.data());
        app.m_connection.StoreReply(record.data(), static_cast<int>(record.size()));
        app.GetSeatPanel()->RefreshSeats();
        scene.ClearTable();
        mj_test::LayMidHandTable(scene);
        Render();
    }
    ~Table() {
        scene.Cleanup();
        SetEngineWindowCalls({});
    }
    void Render() { scene.GetEngineCore()->Render(scene.GetLogicalDC()); }
};

template <typename F>
void Run(benchmark::State& state, double goal, F iteration) {
    for (auto _ : state)
        iteration();
    const double best = Measure(iteration);
    state.counters["x_memcpy"] = best / MemcpyTime();
    state.counters["x_bound"] = best / (goal * MemcpyTime());
}

void BM_MidHandTableInFull(benchmark::State& state) {
    Table t;
    t.scene.SetFullRedraw(true);
    Screen* screen = t.scene.GetScreen();
    Run(state, 4.0, [&] {
        screen->InvalidateRect(0, 0, 1, 1);
        t.Render();
    });
}
BENCHMARK(BM_MidHandTableInFull)->Unit(benchmark::kMillisecond);

void BM_ClockAndOneThrownTile(benchmark::State& state) {
    Table t;
    t.scene.SetFullRedraw(false);
    int second = 0;
    Run(state, 2.5, [&] {
        t.scene.SetClockSeconds(15 - second % 15);
        t.scene.ShowClock();
        t.scene.m_thrown[1].bUsed = second % 2;
        t.scene.m_thrown[1].nTile = 40 + second % 20;
        t.scene.BindThrownTile(1);
        ++second;
        t.Render();
    });
}
BENCHMARK(BM_ClockAndOneThrownTile)->Unit(benchmark::kMillisecond);

}  // namespace
