// glTF loading: a GLB of 10^6 triangles written by the engine's own exporter, and Debian's glTF sample models, read
// by the engine's loader beside assimp's importer on the same files. Neither decodes images. The engine runs in a
// project folder that holds its default shader families, as a game's folder does.
// The engine's load mirrors the model into its left-handed space, reverses the winding, computes tangents where the
// file has none and the bounds: the "PostProcessed" assimp rows ask assimp for the same work
// (MakeLeftHanded, FlipWindingOrder, CalcTangentSpace, GenBoundingBoxes); the plain rows only read.
// Each row's first load is made before the timed loop and reported apart (first_ms): the timed loads are warm.

#include "GltfBenchSupport.h"
#include "SceneBenchSupport.h"

#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Stream.h"
#include "loaders/GLTFModelLoader.h"
#include "scene/ModelBase.h"
#include "scene/ModelExport.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Vornek;
using namespace Vornek::Benchmarks;

namespace
{
    const char* const Samples[] = {
        "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb",
        "/usr/share/assimp/models/glTF2/BoxTextured-glTF/BoxTextured.gltf",
        "/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",
        "/usr/share/assimp/models/glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf",
        "/usr/share/assimp/models/glTF2/simple_skin/simple_skin.gltf",
    };

    // Makes a project folder with the shader families that glTF materials name and enters it, once per run.
    void EnterProjectFolder()
    {
        static const bool entered = [] {
            static const auto folder = std::filesystem::temp_directory_path() / "vornek-bench-gltf-project";
            std::filesystem::create_directories(folder / "Shaders");
            for (const char* family : {"PBR.fam", "Unlit.fam", "SpecularGloss.fam"})
                std::ofstream(folder / "Shaders" / family) << R"({"shaderfamily": {}})";
            std::atexit([] { std::filesystem::remove_all(folder); });
            return ChangeDir(WString(folder.string()));
        }();
        if (!entered)
            std::abort();
    }

    // The million-triangle file, written once.
    const std::string& GridFile()
    {
        static const std::string path = [] {
            QuietRenderThread render;
            const std::string file = (std::filesystem::temp_directory_path() / "vornek-bench-load.glb").string();
            WriteGLTF(GridModel(), WString(file), 0);
            return file;
        }();
        return path;
    }

    constexpr unsigned EngineWork =
        aiProcess_MakeLeftHanded | aiProcess_FlipWindingOrder | aiProcess_CalcTangentSpace | aiProcess_GenBoundingBoxes;

    // Times the first load, reports it as first_ms, then times the warm loads.
    template <typename LoadOnce>
    void Loads(benchmark::State& state, const std::string& path, LoadOnce load)
    {
        const auto start = std::chrono::steady_clock::now();
        if (!load())
        {
            state.SkipWithError("load failed");
            return;
        }
        state.counters["first_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        for (auto _ : state)
            if (!load())
                state.SkipWithError("load failed");
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
    }

    void EngineLoad(benchmark::State& state, const std::string& path)
    {
        EnterProjectFolder();
        QuietRenderThread render;
        Core::GLTFModelLoader loader;
        Loads(state, path, [&] {
            auto base = std::make_shared<ModelBase>();
            const auto stream = ReadFile(WString(path));
            return stream && loader.Load(stream, base, LOAD_QUIET);
        });
    }

    void AssimpLoad(benchmark::State& state, const std::string& path, unsigned flags)
    {
        Loads(state, path, [&] {
            Assimp::Importer importer;
            return importer.ReadFile(path, flags) != nullptr;
        });
    }

    void BM_EngineMillionTriangleGlb(benchmark::State& state) { EngineLoad(state, GridFile()); }
    BENCHMARK(BM_EngineMillionTriangleGlb)->Unit(benchmark::kMillisecond)->Iterations(5);

    void BM_AssimpMillionTriangleGlb(benchmark::State& state) { AssimpLoad(state, GridFile(), 0); }
    BENCHMARK(BM_AssimpMillionTriangleGlb)->Unit(benchmark::kMillisecond)->Iterations(5);

    void BM_AssimpMillionTriangleGlbPostProcessed(benchmark::State& state)
    {
        AssimpLoad(state, GridFile(), EngineWork);
    }
    BENCHMARK(BM_AssimpMillionTriangleGlbPostProcessed)->Unit(benchmark::kMillisecond)->Iterations(5);

    // Argument: the sample's index in the list above.
    void BM_EngineSample(benchmark::State& state)
    {
        state.SetLabel(std::filesystem::path(Samples[state.range(0)]).filename().string());
        EngineLoad(state, Samples[state.range(0)]);
    }
    BENCHMARK(BM_EngineSample)->DenseRange(0, std::size(Samples) - 1)->Unit(benchmark::kMicrosecond);

    void BM_AssimpSample(benchmark::State& state)
    {
        state.SetLabel(std::filesystem::path(Samples[state.range(0)]).filename().string());
        AssimpLoad(state, Samples[state.range(0)], 0);
    }
    BENCHMARK(BM_AssimpSample)->DenseRange(0, std::size(Samples) - 1)->Unit(benchmark::kMicrosecond);

    void BM_AssimpSamplePostProcessed(benchmark::State& state)
    {
        state.SetLabel(std::filesystem::path(Samples[state.range(0)]).filename().string());
        AssimpLoad(state, Samples[state.range(0)], EngineWork);
    }
    BENCHMARK(BM_AssimpSamplePostProcessed)->DenseRange(0, std::size(Samples) - 1)->Unit(benchmark::kMicrosecond);
}
