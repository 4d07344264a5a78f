// 200 sprites of 64 x 64 with alpha and colour key into a 1024 x 768 frame, raced against a
// memcpy of that frame (goal: at most 4 times the copy).
#include "engine/render/Blitter.h"

#include <benchmark/benchmark.h>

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

void BM_Blit200Sprites(benchmark::State& state) {
    Scene s;
    PixelBuffer dest{reinterpret_cast<std::uint8_t*>(s.frame.data()), kWidth, kHeight, 4, 0xff00ff};
    for (auto _ : state) {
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

}  // namespace
