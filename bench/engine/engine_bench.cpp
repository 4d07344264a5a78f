// The engine's frame against a memcpy of the 1024 x 768 x 32 frame, in one run:
//  (a) a full redraw of 300 sprites of 40 x 56 (alpha and colour key) over layers 1-4, raced
//      against 300 BlitImage calls of the same sprites plus two frame copies (goal: 1.25 times);
//  (b) one of them moving by 8 pixels with full redraw off (goal: 2.5 times the copy);
//  (c) 100,000 untargeted events pumped to the game's event hook (events per second);
//  (d) 1,000 particles stepped and composed, and 50 fading planes of 160 x 40 with a caption
//      of 10 GBK characters (goal: 4 times the copy each).
// Counters: "x_bound" is the best time of an iteration divided by its bound's, "x_memcpy" by
// the frame copy's (BM_MemcpyFrame of blit_bench.cpp measures the copy on its own).
#include "engine/core/EntityKinds.h"
#include "engine/render/Blitter.h"
#include "tests/engine/scene_support.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768, kSprites = 300, kSpriteW = 40, kSpriteH = 56;

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Seconds per call of f, the best of several rounds of n calls.
template <typename F>
double Measure(F f, int n = 50) {
    double best = 1e9;
    for (int round = 0; round < 7; ++round) {
        double start = Now();
        for (int i = 0; i < n; ++i)
            f();
        best = std::min(best, (Now() - start) / n);
    }
    return best;
}

double MemcpyTime() {
    static double time = [] {
        std::vector<std::uint32_t> from(kWidth * kHeight, 1), to(kWidth * kHeight);
        return Measure([&] {
            std::memcpy(to.data(), from.data(), from.size() * 4);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        });
    }();
    return time;
}

std::uint32_t Sprite(int x, int y, int) {
    int dx = x - kSpriteW / 2, dy = y - kSpriteH / 2;
    if (dx * dx * 4 + dy * dy * 2 > 40 * 40) return 0x00FF00FFu;  // keyed
    std::uint32_t a = dx * dx + dy * dy < 15 * 15 ? 255 : 160;
    return a << 24 | std::uint32_t(x * 6) << 16 | std::uint32_t(y * 4) << 8 | 90;
}

// An engine on a memory screen of 1024 x 768 (logical size = device size).
struct Bench {
    TestScene scene;
    MemoryWindow window{kWidth, kHeight};
    std::uint32_t sprite = 0;
    std::vector<ImageEntity*> sprites;

    Bench() {
        static bool once = [] {
            auto dir = std::filesystem::temp_directory_path() / "tavo-engine-bench";
            std::filesystem::create_directories(dir);
            OverrideProgramDirectory(dir.c_str());
            return true;
        }();
        (void)once;
        SetEngineWindowCalls({nullptr, nullptr, [] { return true; }});
        UpdateEngineTime();
        scene.InitSettings();
        scene.Init();
        scene.InitScreen(&window.DC(), kWidth, kHeight);
        sprite = AddTestImage("bench_sprite", kSpriteW, kSpriteH, 1, Sprite);
        EngineSystem::GetImage(sprite)->flags |= IMG_COLORKEY;
    }
    ~Bench() {
        scene.Cleanup();
        SetEngineWindowCalls({});
    }
    void AddSprites() {
        for (int i = 0; i < kSprites; ++i) {
            ImageEntity* e =
                scene.CreateImage(1 + i % 4, 30 + (i * 97) % (kWidth - 60),
                                  40 + (i * 61) % (kHeight - 80), sprite, 0, 0, 0, 0, "", 0xff00ff);
            scene.ShowObject(e, 1);
            sprites.push_back(e);
        }
    }
    std::int32_t Render() { return scene.GetEngineCore()->Render(scene.GetLogicalDC()); }
};

// (a) baseline: the same 300 blits into a frame plus two frame copies.
double SpritesAndTwoCopiesTime(Bench& b) {
    std::vector<std::uint32_t> frame(kWidth * kHeight, 0xFF000000u), copy(frame.size());
    PixelBuffer dest{reinterpret_cast<std::uint8_t*>(frame.data()), kWidth, kHeight, 4, 0xff00ff};
    ImageRecord image = *EngineSystem::GetImage(b.sprite);
    return Measure([&] {
        for (ImageEntity* e : b.sprites) {
            EntityGeometry g = e->Geometry();
            BlitImage(&dest, &g, image, 0, 0, kSpriteW, kSpriteH, 1.0, 0xff00ff);
        }
        std::memcpy(copy.data(), frame.data(), frame.size() * 4);
        std::memcpy(frame.data(), copy.data(), frame.size() * 4);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    });
}

// Runs the iteration for the benchmark, then compares its best time with the bound's best time
// (both the best of several rounds, so that a loaded machine disturbs both alike).
template <typename F>
void Run(benchmark::State& state, double bound, F iteration) {
    for (auto _ : state)
        iteration();
    double best = Measure(iteration);
    state.counters["x_bound"] = best / bound;
    state.counters["x_memcpy"] = best / MemcpyTime();
}

void BM_FullRedraw300Sprites(benchmark::State& state) {
    Bench b;
    b.AddSprites();
    b.scene.SetFullRedraw(true);
    b.Render();
    double bound = SpritesAndTwoCopiesTime(b);
    Screen* screen = b.scene.GetScreen();
    Run(state, bound, [&] {
        screen->InvalidateRect(0, 0, 1, 1);
        b.Render();
    });
}
BENCHMARK(BM_FullRedraw300Sprites)->Unit(benchmark::kMillisecond);

void BM_OneSpriteMoves(benchmark::State& state) {
    Bench b;
    b.AddSprites();
    b.Render();
    ImageEntity* e = b.sprites[kSprites / 2];
    int step = 8;
    Run(state, MemcpyTime(), [&] {
        e->MoveBy(step, 0);
        e->Refresh();
        step = -step;
        b.Render();
    });
}
BENCHMARK(BM_OneSpriteMoves)->Unit(benchmark::kMillisecond);

void BM_Pump100000Events(benchmark::State& state) {
    Bench b;
    EngineCore* core = b.scene.GetEngineCore();
    std::int64_t events = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i)
            core->PostEvent(200000 + (i & 1023), nullptr);
        b.scene.PumpEvents();
        b.scene.events.clear();
        events += 100000;
    }
    state.counters["events_per_s"] =
        benchmark::Counter(double(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Pump100000Events)->Unit(benchmark::kMillisecond);

void BM_Particles1000(benchmark::State& state) {
    Bench b;
    std::uint32_t image = AddTestImage("bench_spark", 32, 32, 1, [](int x, int y, int) {
        return std::uint32_t((x + y) * 4) << 24 | 0xFFC040u;
    });
    ParticleEntity* p = b.scene.CreateParticles(2, kWidth / 2, kHeight / 2, image, 8, 8, 16, 16, 0,
                                                MakeSimpleParticle, StepSimpleParticle, "");
    b.scene.ShowObject(p, 1);
    b.Render();
    std::uint32_t now = 1000000;
    auto refill = [&] {
        p->Start(MakeSimpleParticle, StepSimpleParticle);
        p->SetEmitter(1000, 1, nullptr);
        p->Emitter()->lastEmit = now - 5000;
        p->Step(now);
    };
    refill();
    Run(state, MemcpyTime(), [&] {
        now += 30;
        if (p->Emitter()->liveCount < 1000) refill();
        p->Step(now);
        b.Render();
    });
}
BENCHMARK(BM_Particles1000)->Unit(benchmark::kMillisecond);

void BM_FadingPlanes50(benchmark::State& state) {
    Bench b;
    std::vector<PlaneEntity*> planes;
    for (int i = 0; i < 50; ++i) {
        PlaneEntity* plane = b.scene.CreatePlane(3, 90 + (i % 5) * 200, 40 + (i / 5) * 72, 160, 40,
                                                 RGB(30, 80 + i, 40), "");
        plane->SetFont(16, 400, "宋体");
        plane->SetColor(RGB(255, 255, 255));
        plane->DrawText(4, 12, "麻将牌局开始请各位入座");
        b.scene.ShowObject(plane, 1);
        planes.push_back(plane);
    }
    b.Render();
    double alpha = 1.0;
    Run(state, MemcpyTime(), [&] {
        alpha = alpha <= 0.1 ? 1.0 : alpha - 0.05;
        for (PlaneEntity* plane : planes) {
            plane->SetAlpha(alpha);
            plane->Refresh();
        }
        b.Render();
    });
}
BENCHMARK(BM_FadingPlanes50)->Unit(benchmark::kMillisecond);

}  // namespace
