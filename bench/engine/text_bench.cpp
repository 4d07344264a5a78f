// A line of 40 GBK characters with the glyph cache warm: the cost per character (goal: at most
// 150 ns).
#include "engine/render/TextRenderer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

void BM_TextLine40Gbk(benchmark::State& state) {
    std::string line;
    for (int i = 0; i < 40; ++i) {
        line += static_cast<char>(0xB0 + i % 8);  // forty two-byte characters
        line += static_cast<char>(0xA1 + i);
    }
    TextRenderer renderer;
    TextStyle style{};
    std::strcpy(style.face, "\xCB\xCE\xCC\xE5");
    style.size = style.fullAdvance = 16;
    style.weight = 400;
    style.color = 0xFFFFFF;
    style.wrap = 1;
    renderer.SetStyle(style);
    std::vector<std::uint32_t> target(700 * 20, 0xFF000000);
    renderer.DrawText(target.data(), 700, 20, 0, 0, line.c_str(), 0);  // warms the cache
    for (auto _ : state) {
        renderer.DrawText(target.data(), 700, 20, 0, 0, line.c_str(), 0);
        benchmark::DoNotOptimize(target.data());
    }
    // Processor time per character (rates are counted over processor time).
    state.counters["ns_per_char"] = benchmark::Counter(
        40.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["goal_ns"] = 150;  // at most
}
BENCHMARK(BM_TextLine40Gbk);

}  // namespace
