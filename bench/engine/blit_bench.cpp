// 200 sprites of 64 x 64 with alpha and colour key into a 1024 x 768 frame, raced against a
// memcpy of that frame. BM_ComposeVsMemcpy measures both in turn within each iteration by the
// thread's processor time, so that on a busy machine both see the same conditions (goal: the
// sprites take at most 3 times the copy).
#include "engine/render/Blitter.h"

#include "bench/ThreadClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768, kSprites = 200, kSide = 64;

struct Scene {
    std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(kWidth * kHeight, 0xFF203040);
    std::vector<std::uint32_t> sprite = std::vector<std::uint32_t>(kSide * kSide);
    ImageRecord image{};
    Scene() {
        // A disc of opaque pixels with a soft edge, keyed (alpha 0) outside.
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                int dx = x - 32, dy = y - 32, d2 = dx * dx + dy * dy;
                std::uint32_t a = d2 < 26 * 26 ? 255 : d2 < 31 * 31 ? 128 : 0;
                sprite[y * kSide + x] = (a << 24) | std::uint32_t(x * 4) << 16 | (y * 4) << 8 | 99;
            }
        }
        image.width = image.frameHeight = kSide;
        image.frameCount = 1;
        image.pixels = reinterpret_cast<std::uint8_t*>(sprite.data());
        image.dataSize = kSide * kSide * 4;
        image.flags = IMG_COLORKEY | IMG_ALPHA;
        image.colorKey = IMG_MAGENTA;
    }
};

void Compose(Scene& s, PixelBuffer& dest) {
    for (int i = 0; i < kSprites; ++i) {
        EntityGeometry g{};
        g.screenX = g.x = 40 + (i * 97) % (kWidth - 80);
        g.screenY = g.y = 40 + (i * 61) % (kHeight - 80);
        g.width = g.height = kSide;
        BlitImage(&dest, &g, s.image, 0, 0, kSide, kSide, 1.0, IMG_MAGENTA);
    }
    benchmark::DoNotOptimize(s.frame.data());
    benchmark::ClobberMemory();
}

void BM_Blit200Sprites(benchmark::State& state) {
    Scene s;
    PixelBuffer dest{reinterpret_cast<std::uint8_t*>(s.frame.data()), kWidth, kHeight, 4, 0xff00ff};
    for (auto _ : state)
        Compose(s, dest);
}
BENCHMARK(BM_Blit200Sprites);

void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<std::uint32_t> from(kWidth * kHeight, 1), to(kWidth * kHeight);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFrame);

// The sprites and the copy in turn; "ratio" is the sprites' fastest time over the copy's.
void BM_ComposeVsMemcpy(benchmark::State& state) {
    Scene s;
    PixelBuffer dest{reinterpret_cast<std::uint8_t*>(s.frame.data()), kWidth, kHeight, 4, 0xff00ff};
    std::vector<std::uint32_t> copy(kWidth * kHeight);
    double sprites = 1e9, memcpyTime = 1e9;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        Compose(s, dest);
        const double middle = ThreadSeconds();
        std::memcpy(copy.data(), s.frame.data(), s.frame.size() * 4);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const double end = ThreadSeconds();
        sprites = std::min(sprites, middle - start);
        memcpyTime = std::min(memcpyTime, end - middle);
    }
    state.counters["sprites_ms"] = sprites * 1e3;
    state.counters["memcpy_ms"] = memcpyTime * 1e3;
    state.counters["ratio"] = memcpyTime > 0 ? sprites / memcpyTime : 0;
    state.counters["goal"] = 3.0;  // at most
}
BENCHMARK(BM_ComposeVsMemcpy);

}  // namespace
