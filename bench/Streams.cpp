// Typed reads through the stream interface against the plain C calls on the same bytes, and the cost of growing a
// buffer stream by small writes.
#include "core/CoreState.h"
#include "core/FileQueries.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "core/Stream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace Vornek;

namespace
{
    // Shared by the file, buffer and memcpy reads, so their items per second compare directly. The
    // values 0 to 999999 add up to 499999500000, which does not fit 32 bits; hence the int64_t
    // sums.
    constexpr int valueCount = 1000000;

    // A file of `valueCount` little-endian ints in the temporary folder, removed at exit.
    const std::string& IntFile()
    {
        // The lambda runs on the first call and later calls get the stored path, so the file is
        // written once per process, however many benchmarks read it.
        static const std::string path = [] {
            const std::string made = (std::filesystem::temp_directory_path() / "vornek-bench-ints.bin").string();
            std::vector<int32_t> values(valueCount);
            for (int i = 0; i < valueCount; ++i)
                values[static_cast<std::size_t>(i)] = i;
            std::FILE* file = std::fopen(made.c_str(), "wb");
            std::fwrite(values.data(), sizeof(int32_t), values.size(), file);
            std::fclose(file);
            std::atexit([] { std::filesystem::remove(IntFile()); });
            return made;
        }();
        return path;
    }

    std::shared_ptr<Stream> OpenIntFile()
    {
        return ReadFile(WString(IntFile()));
    }

    void FileStreamReadInt(benchmark::State& state)
    {
        Core::ReplaceCoreState(nullptr);
        auto stream = OpenIntFile();
        for (auto _ : state)
        {
            // Rewinding inside the timed loop makes each iteration read the same million ints;
            // without it the second pass would start at the end of the data. One seek is spread
            // over a million reads.
            stream->Seek(0);
            int64_t sum = 0;
            for (int i = 0; i < valueCount; ++i)
                sum += stream->ReadInt();
            // Marks the sum as used, so the compiler cannot drop the reads that feed it.
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * valueCount);
    }
    BENCHMARK(FileStreamReadInt)->Unit(benchmark::kMillisecond);

    // Baseline for FileStreamReadInt: the same file and one library call per int, not one block
    // read, so what is compared is the cost per call.
    void PlainFreadInt(benchmark::State& state)
    {
        std::FILE* file = std::fopen(IntFile().c_str(), "rb");
        for (auto _ : state)
        {
            std::fseek(file, 0, SEEK_SET);
            int64_t sum = 0;
            for (int i = 0; i < valueCount; ++i)
            {
                int32_t value = 0;
                // With an item size of 4 and a count of 1, fread returns 1 only when all four
                // bytes arrived; a partial int at the end of the file counts as 0.
                if (std::fread(&value, sizeof value, 1, file) != 1)
                    state.SkipWithError("short read");
                sum += value;
            }
            benchmark::DoNotOptimize(sum);
        }
        std::fclose(file);
        state.SetItemsProcessed(state.iterations() * valueCount);
    }
    BENCHMARK(PlainFreadInt)->Unit(benchmark::kMillisecond);

    // The same reads without stdio's per-call lock: a stream owns its file and is used by one thread at a time, so
    // this is the work a stream has to do.
    void PlainFreadUnlockedInt(benchmark::State& state)
    {
        // Apart from the unlocked read this repeats PlainFreadInt step for step, so the difference
        // between the two times is the price of the lock. Keep the two loops alike.
        std::FILE* file = std::fopen(IntFile().c_str(), "rb");
        for (auto _ : state)
        {
            std::fseek(file, 0, SEEK_SET);
            int64_t sum = 0;
            for (int i = 0; i < valueCount; ++i)
            {
                int32_t value = 0;
                if (fread_unlocked(&value, sizeof value, 1, file) != 1)
                    state.SkipWithError("short read");
                sum += value;
            }
            benchmark::DoNotOptimize(sum);
        }
        std::fclose(file);
        state.SetItemsProcessed(state.iterations() * valueCount);
    }
    BENCHMARK(PlainFreadUnlockedInt)->Unit(benchmark::kMillisecond);

    void BufferStreamReadInt(benchmark::State& state)
    {
        Core::ReplaceCoreState(nullptr);
        // Four bytes per int, filled at offsets 0, 4, 8 and so on; the last write starts at
        // 3999996 and ends exactly at the buffer's 4000000 bytes. Filling happens before the timed
        // loop.
        auto buffer = CreateBuffer(uint64_t(valueCount) * 4);
        for (int i = 0; i < valueCount; ++i)
            buffer->PokeInt(uint64_t(i) * 4, i);
        auto stream = CreateBufferStream(buffer);
        for (auto _ : state)
        {
            stream->Seek(0);
            int64_t sum = 0;
            for (int i = 0; i < valueCount; ++i)
                sum += stream->ReadInt();
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * valueCount);
    }
    BENCHMARK(BufferStreamReadInt)->Unit(benchmark::kMillisecond);

    // Floor for BufferStreamReadInt: the same values from plain memory, with no stream call and no
    // position to keep.
    void PlainMemcpyInt(benchmark::State& state)
    {
        std::vector<char> bytes(std::size_t(valueCount) * 4);
        for (int i = 0; i < valueCount; ++i)
            std::memcpy(bytes.data() + std::size_t(i) * 4, &i, 4);
        for (auto _ : state)
        {
            const char* at = bytes.data();
            // Makes the compiler assume the pointer may have changed. The bytes stay the same
            // between iterations, so otherwise it could work out the sum once and reuse it.
            benchmark::DoNotOptimize(at);
            int64_t sum = 0;
            for (int i = 0; i < valueCount; ++i)
            {
                int32_t value = 0;
                // A fixed four-byte memcpy reads an int out of a char array without breaking
                // alignment or aliasing rules, and normally becomes a single load.
                std::memcpy(&value, at + std::size_t(i) * 4, 4);
                sum += value;
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * valueCount);
    }
    BENCHMARK(PlainMemcpyInt)->Unit(benchmark::kMillisecond);

    // Growing an empty buffer stream by n four-byte writes: linear in n when the buffer grows geometrically.
    void BufferStreamGrowth(benchmark::State& state)
    {
        Core::ReplaceCoreState(nullptr);
        const int64_t writes = state.range(0);
        for (auto _ : state)
        {
            // A new stream for each iteration, so growth starts from empty every time; a reused
            // one would already have its room. Creating and dropping it is therefore part of the
            // measured time.
            auto stream = CreateBufferStream();
            for (int64_t i = 0; i < writes; ++i)
                stream->WriteInt(static_cast<int32_t>(i));
            benchmark::DoNotOptimize(stream->GetSize());
        }
        // Hands n to the complexity fit, which needs it from each run to relate time to size.
        state.SetComplexityN(writes);
        state.SetItemsProcessed(state.iterations() * writes);
    }
    // Runs n = 4096, 16384, 65536, 262144 and 1048576, that is 16 KiB up to 4 MiB written. The fit
    // to oN reports a time per write and an RMS error; growth by a fixed amount would copy
    // quadratically and show up as a poor fit.
    BENCHMARK(BufferStreamGrowth)->RangeMultiplier(4)->Range(1 << 12, 1 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

    // The same bytes appended to a std::vector, for scale.
    void VectorGrowth(benchmark::State& state)
    {
        const int64_t writes = state.range(0);
        for (auto _ : state)
        {
            // No reserve here: the reallocations on the way up are what is being compared.
            std::vector<char> bytes;
            for (int64_t i = 0; i < writes; ++i)
            {
                const int32_t value = static_cast<int32_t>(i);
                const char* raw = reinterpret_cast<const char*>(&value);
                // Appends four bytes at once to match one WriteInt. The source is the local value,
                // not the vector's own storage, so a reallocation during the insert cannot
                // invalidate it.
                bytes.insert(bytes.end(), raw, raw + sizeof value);
            }
            benchmark::DoNotOptimize(bytes.data());
        }
        state.SetComplexityN(writes);
        state.SetItemsProcessed(state.iterations() * writes);
    }
    BENCHMARK(VectorGrowth)->RangeMultiplier(4)->Range(1 << 12, 1 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
}
