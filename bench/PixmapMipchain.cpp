// Mip-chain generation for a 4096 x 4096 RGBA pixmap: every level down to 1 x 1 by the 2 x 2 box average.
#include "image/Pixmap.h"
#include "io/Buffer.h"

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace Vornek;

namespace
{
    std::shared_ptr<Pixmap> NoiseImage(int side)
    {
        auto pixmap = CreatePixmap(side, side, TEXTURE_RGBA);
        auto* bytes = reinterpret_cast<uint8_t*>(pixmap->pixels->Data());
        uint32_t state = 12345;
        for (uint64_t i = 0; i < pixmap->pixels->GetSize(); ++i)
        {
            state = state * 1664525u + 1013904223u;
            bytes[i] = uint8_t(state >> 24);
        }
        return pixmap;
    }

    void BM_BuildMipchain(benchmark::State& state)
    {
        const int side = int(state.range(0));
        auto image = NoiseImage(side);
        for (auto _ : state)
        {
            auto chain = image->BuildMipchain();
            benchmark::DoNotOptimize(chain.back()->pixels->Data());
        }
        // Pixels of level 0 per second.
        state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
    }
    BENCHMARK(BM_BuildMipchain)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
}
