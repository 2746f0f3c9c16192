// OBJ loading: a generated 10^6-triangle OBJ file (positions, texture coordinates and normals on every corner) read
// by the engine's OBJ loader into a model asset, beside assimp's OBJ importer reading the same file.
// The engine joins identical corners into indexed vertices, mirrors the model into its left-handed space, reverses
// the winding, computes tangents and the bounds: the "PostProcessed" assimp row asks assimp for the same work
// (JoinIdenticalVertices, MakeLeftHanded, FlipWindingOrder, CalcTangentSpace, GenBoundingBoxes); the plain row only
// reads. Each row's first load is made before the timed loop and reported apart (first_ms): the timed loads are warm.

#include "SceneBenchSupport.h"

#include "core/FileQueries.h"
#include "loaders/OBJModelLoader.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelBase.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Vornek;
using namespace Vornek::Benchmarks;

namespace
{
    // A wavy grid of 708 x 708 cells (999,698 triangles), written once per run.
    const std::string& GridFile()
    {
        static const std::string path = [] {
            const std::string file = (std::filesystem::temp_directory_path() / "vornek-bench-grid.obj").string();
            std::ofstream out(file);
            constexpr int cells = 707;
            char line[256];
            for (int i = 0; i <= cells; ++i)
                for (int j = 0; j <= cells; ++j)
                {
                    std::snprintf(line, sizeof line, "v %d %.5f %d\nvt %.5f %.5f\nvn 0 1 0\n", j,
                                  std::sin(i * 0.05) * std::cos(j * 0.07) * 4.0, i, double(j) / cells,
                                  double(i) / cells);
                    out << line;
                }
            const int row = cells + 1;
            for (int i = 1; i <= cells; ++i)
                for (int j = 1; j <= cells; ++j)
                {
                    const int f = i * row + j + 1, a = f - 1, b = f - row - 1, c = f - row;
                    std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a,
                                  a, f, f, f, b, b, b, b, b, b, f, f, f, c, c, c);
                    out << line;
                }
            std::atexit([] { std::filesystem::remove(std::filesystem::temp_directory_path() / "vornek-bench-grid.obj"); });
            return file;
        }();
        return path;
    }

    // Times the first load, reports it as first_ms, then times the warm loads; a load gives its triangle count
    // (0 when it failed).
    template <typename LoadOnce>
    void Loads(benchmark::State& state, LoadOnce load)
    {
        const auto start = std::chrono::steady_clock::now();
        size_t triangles = load();
        state.counters["first_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        for (auto _ : state)
            triangles = load();
        if (triangles == 0)
            state.SkipWithError("the file was not read");
        state.counters["triangles"] = double(triangles);
    }

    void EngineObj(benchmark::State& state)
    {
        // Render commands are dropped (only the main thread's reading is measured); the engine's own rendering
        // thread comes back afterwards, so that it shuts down as usual at exit.
        QuietRenderThread render;
        const WString path(GridFile());
        Core::OBJModelLoader loader;
        Loads(state, [&]() -> size_t {
            auto base = std::make_shared<ModelBase>();
            if (!loader.Load(ReadFile(path), base, LOAD_DEFAULT))
                return 0;
            return std::dynamic_pointer_cast<Model>(base->model)->lods[0]->meshes[0]->CountPrimitives();
        });
    }
    BENCHMARK(EngineObj)->Unit(benchmark::kMillisecond)->MinTime(3);

    void AssimpObjWith(benchmark::State& state, unsigned flags)
    {
        const std::string& path = GridFile();
        Loads(state, [&]() -> size_t {
            Assimp::Importer importer;
            const aiScene* scene = importer.ReadFile(path, flags);
            return scene && scene->mNumMeshes > 0 ? scene->mMeshes[0]->mNumFaces : 0;
        });
    }

    void AssimpObj(benchmark::State& state)
    {
        AssimpObjWith(state, 0);
    }
    BENCHMARK(AssimpObj)->Unit(benchmark::kMillisecond)->MinTime(3);

    void AssimpObjPostProcessed(benchmark::State& state)
    {
        AssimpObjWith(state, aiProcess_JoinIdenticalVertices | aiProcess_MakeLeftHanded | aiProcess_FlipWindingOrder |
                                 aiProcess_CalcTangentSpace | aiProcess_GenBoundingBoxes);
    }
    BENCHMARK(AssimpObjPostProcessed)->Unit(benchmark::kMillisecond)->MinTime(3);
}
