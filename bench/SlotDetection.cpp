// Slot detection over a whole design image: a 1600 × 1600 mask with a transparent
// surround and a 2 × 2 grid of photo windows.
#include "RezarCore/SlotDetection.h"

#include <benchmark/benchmark.h>

#include <vector>

static void BM_SlotDetection1600(benchmark::State &state)
{
    const qint64 side = 1600;
    std::vector<std::uint8_t> mask(std::size_t(side * side), 0);
    auto fill = [&](qint64 x0, qint64 y0, qint64 w, qint64 h) {
        for (qint64 y = y0; y < y0 + h; ++y)
            std::fill_n(mask.begin() + y * side + x0, w, 255);
    };
    fill(0, 0, side, 40);                 // transparent border, touching the edge
    for (int i = 0; i < 4; ++i)
        fill(100 + (i % 2) * 750, 100 + (i / 2) * 750, 650, 650);
    for (auto _ : state) {
        auto slots = SlotDetection::find(mask, side, side);
        benchmark::DoNotOptimize(slots);
        if (slots.size() != 4)
            state.SkipWithError("expected four slots");
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_SlotDetection1600)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
