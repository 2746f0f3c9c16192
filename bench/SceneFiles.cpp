// Scene files: saving and loading a scene of 10^4 entities (models of one file, whose meshes they share, and
// brushes sharing eight materials without files, under pivots). Beside them the JSON library's parse of the same
// document alone, the floor under any load.

#include "SceneBenchSupport.h"

#include "image/Material.h"
#include "io/BufferStream.h"
#include "physics/PhysicsThreadManager.h"
#include "scene/Brush.h"
#include "scene/ModelBase.h"
#include "scene/ModelExport.h"
#include "scene/ModelPrimitives.h"
#include "scene/Model.h"
#include "scene/Pivot.h"
#include "scenefile/Map.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
    using namespace Vornek;

    constexpr int EntityCount = 10000;

    struct Scene
    {
        // Declared first on purpose: members are built in order and destroyed in reverse, so the
        // dropping render thread is in place before the world is made and stays until the world
        // member has been released.
        Benchmarks::QuietRenderThread quiet;
        std::shared_ptr<World> world = CreateWorld();
        std::shared_ptr<Map> map = CreateMap();
        std::string bytes;
        std::filesystem::path folder;

        Scene()
        {
            world->physicsthreads->SetInline(true);
            std::string pattern = (std::filesystem::temp_directory_path() / "vornek-bench-XXXXXX").string();
            if (!mkdtemp(pattern.data()))
                std::abort();
            folder = pattern;
            const WString model = WString::FromUtf8Lossy((folder / "crate.gltf").string());
            // Writes the one model file that every model entity is loaded from. It has to be there
            // before the loop below starts.
            SaveModel(CreateBox(world, 1.0f), model, SAVE_QUIET);
            std::vector<std::shared_ptr<Material>> materials;
            for (int n = 0; n < 8; ++n)
            {
                materials.push_back(CreateMaterial());
                materials.back()->SetColor(float(n) / 8.0f, 0.5f, 0.5f, 1.0f);
            }
            // The pivot that receives the entities now being made. n = 0 is a multiple of 100, so
            // a pivot exists before the first entity needs a parent.
            std::shared_ptr<Entity> group;
            // Of the 10,000 entities, 100 are pivots (every hundredth), 4,900 are models (the
            // remaining even n) and 5,000 are brushes (odd n).
            for (int n = 0; n < EntityCount; ++n)
            {
                std::shared_ptr<Entity> entity;
                if (n % 100 == 0)
                {
                    group = CreatePivot(world);
                    // Only pivots are put on the map directly; models and brushes belong to it
                    // through their parent.
                    map->AddEntity(group);
                    continue;
                }
                if (n % 2 == 0)
                    entity = LoadModel(world, model, LOAD_QUIET);
                else
                {
                    auto brush = CreateBoxBrush(world, 1, 1, 1);
                    brush->SetMaterial(materials[size_t(n % 8)]);
                    entity = brush;
                }
                // Spreads the entities over a grid, one row to a pivot: n = 345 lands at x = 45, z
                // = 3. The pivots are never moved themselves.
                entity->SetPosition(float(n % 100), 0, float(n / 100));
                entity->SetParent(group, false);
            }
            auto stream = CreateBufferStream();
            // This one save supplies the bytes that the load and parse benchmarks read, so a
            // failure ends the program before anything is measured on a partial document.
            if (!map->Save(stream, SAVE_DEFAULT))
                std::abort();
            bytes.resize(size_t(stream->GetSize()));
            // Saving leaves the stream at its end; reading has to begin at the start.
            stream->Seek(0);
            stream->Read(bytes.data(), bytes.size());
        }

        // The error_code overload reports failure without throwing, as a destructor must not let
        // an exception out. A folder that cannot be removed is left behind.
        ~Scene()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    };

    // Built by whichever benchmark runs first and shared by all three until the program exits, so
    // crate.gltf stays on disk while scenes are being loaded.
    Scene& TheScene()
    {
        static Scene scene;
        return scene;
    }

    // Each iteration writes to a new stream, so growing the buffer from empty counts as part of
    // every save.
    void BM_SaveScene(benchmark::State& state)
    {
        Scene& scene = TheScene();
        for (auto _ : state)
        {
            auto stream = CreateBufferStream();
            benchmark::DoNotOptimize(scene.map->Save(stream, SAVE_DEFAULT));
        }
        state.counters["bytes"] = double(scene.bytes.size());
        state.counters["entities"] = EntityCount;
    }
    BENCHMARK(BM_SaveScene)->Unit(benchmark::kMillisecond);

    // Only LoadMap is timed. Each iteration gets a world of its own, so loaded entities do not
    // accumulate, and the stream is filled and rewound with the clock stopped.
    void BM_LoadScene(benchmark::State& state)
    {
        Scene& scene = TheScene();
        for (auto _ : state)
        {
            state.PauseTiming();
            auto world = CreateWorld();
            world->physicsthreads->SetInline(true);
            auto stream = CreateBufferStream();
            stream->Write(scene.bytes.data(), scene.bytes.size());
            stream->Seek(0);
            state.ResumeTiming();
            auto map = LoadMap(world, stream, LOAD_QUIET);
            if (!map)
                state.SkipWithError("the scene did not load");
            // Releasing 10,000 entities is work of its own, so the map and then the world are
            // dropped off the clock.
            state.PauseTiming();
            map.reset();
            world.reset();
            state.ResumeTiming();
        }
        state.counters["bytes"] = double(scene.bytes.size());
    }
    BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);

    void BM_ParseDocumentOnly(benchmark::State& state)
    {
        Scene& scene = TheScene();
        // The parser rejects anything after the JSON value, so the text is cut at the first zero
        // byte. With no zero byte, find returns npos and substr keeps everything.
        const std::string text = scene.bytes.substr(0, scene.bytes.find('\0'));
        for (auto _ : state)
            benchmark::DoNotOptimize(nlohmann::json::parse(text));
        // Counts the JSON text alone, so it can be smaller than the "bytes" of the save and load
        // rows.
        state.counters["bytes"] = double(text.size());
    }
    BENCHMARK(BM_ParseDocumentOnly)->Unit(benchmark::kMillisecond);
}
