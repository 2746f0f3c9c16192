// Mesh geometry: smooth normals and tangents of a 10^6-triangle mesh beside assimp's GenSmoothNormals and
// CalcTangentSpace on the same indexed mesh; the upload packing of 10^6 vertices; posing 500 skeletons of 60 bones
// on one animation thread and on several.

#include "assets/GameEngine.h"
#include "core/Thread.h"
#include "render/RenderingThreadManager.h"
#include "scene/AnimBone.h"
#include "scene/AnimSkeleton.h"
#include "scene/Bone.h"
#include "scene/Mesh.h"
#include "scene/Sequence.h"
#include "scene/Skeleton.h"
#include "scene/World.h"

#include <assimp/Importer.hpp>
#include <assimp/mesh.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>
#include <string>

using namespace Vornek;

namespace
{
    // A wavy grid of 708 x 708 cells (999,698 triangles) with texture coordinates.
    constexpr int Cells = 707;

    // Both meshes take their positions from here, so the two sides work on the same surface. Rows
    // (i) run along z and columns (j) along x, one unit apart, and the height stays within 4 units
    // of zero.
    Vec3 GridPoint(int i, int j)
    {
        return Vec3(float(j), std::sin(float(i) * 0.05f) * std::cos(float(j) * 0.07f) * 4.0f, float(i));
    }

    std::shared_ptr<Mesh> GridMesh()
    {
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
        // Both bounds are inclusive because 707 cells need 708 points a side, 501,264 vertices in
        // all. Filling row by row puts point (i, j) at index i * 708 + j, which the triangle
        // indices rely on.
        for (int i = 0; i <= Cells; ++i)
            for (int j = 0; j <= Cells; ++j)
                vertices.emplace_back(GridPoint(i, j), Vec3(), Vec2(float(j) / Cells, float(i) / Cells), 1.0f);
        const uint32_t row = Cells + 1;
        // Each cell is named by its far corner f, so both loops start at 1; from 0, f - row - 1
        // would wrap around as an unsigned number. Cell (1, 1) has f = 709 and gives the triangles
        // 708, 709, 0 and 0, 709, 1.
        for (uint32_t i = 1; i <= uint32_t(Cells); ++i)
            for (uint32_t j = 1; j <= uint32_t(Cells); ++j)
            {
                const uint32_t f = i * row + j;
                indices.insert(indices.end(), {f - 1, f, f - row - 1, f - row - 1, f, f - row});
            }
        return CreateMesh(MESH_TRIANGLES, vertices, indices);
    }

    // The same grid as a PLY document for assimp (shared vertices, as our mesh has them).
    std::string GridPly()
    {
        const int vertices = (Cells + 1) * (Cells + 1);
        std::ostringstream text;
        // The counts in the header must match the lines written below, since a PLY reader takes
        // from them how many vertices and faces follow.
        text << "ply\nformat ascii 1.0\nelement vertex " << vertices
             << "\nproperty float x\nproperty float y\nproperty float z\nproperty float s\nproperty float t\n"
             << "element face " << Cells * Cells * 2 << "\nproperty list uchar uint vertex_indices\nend_header\n";
        for (int i = 0; i <= Cells; ++i)
            for (int j = 0; j <= Cells; ++j)
            {
                const Vec3 p = GridPoint(i, j);
                text << p.x << ' ' << p.y << ' ' << p.z << ' ' << float(j) / Cells << ' ' << float(i) / Cells << '\n';
            }
        const int row = Cells + 1;
        for (int i = 1; i <= Cells; ++i)
            for (int j = 1; j <= Cells; ++j)
            {
                // Same corner order as in GridMesh, so the triangles face the same way on both
                // sides.
                const int f = i * row + j;
                text << "3 " << f - 1 << ' ' << f << ' ' << f - row - 1 << "\n3 " << f - row - 1 << ' ' << f << ' '
                     << f - row << '\n';
            }
        return text.str();
    }

    // Commands of the render twins are dropped: only the main-thread work is measured.
    class DroppingRenderThread : public Core::RenderingThreadManager
    {
    public:
        // Open runs of boxes are dropped with the commands.
        void AddCommand(Command) override { TakeRun(); }
    };

    // Swaps the engine's render manager for the dropping one and puts the old one back on
    // destruction. Declare it before any mesh: locals die in reverse order, so the mesh then goes
    // while commands are still dropped.
    struct QuietRenderThread
    {
        QuietRenderThread()
        {
            engine = Core::GetGameEngine();
            previous = engine->renderingthread;
            engine->renderingthread = std::make_shared<DroppingRenderThread>();
        }
        ~QuietRenderThread() { engine->renderingthread = previous; }
        Core::GameEngine* engine;
        std::shared_ptr<Core::RenderingThreadManager> previous;
    };

    void OurNormalsAndTangents(benchmark::State& state)
    {
        QuietRenderThread quiet;
        auto mesh = GridMesh();
        for (auto _ : state)
        {
            mesh->UpdateNormals(); // runs the tangents too, the mesh being textured
            benchmark::DoNotOptimize(mesh->vertices.data());
        }
        state.counters["triangles"] = double(mesh->CountPrimitives());
        Core::GetGameEngine()->pendingmeshes.clear();
    }
    BENCHMARK(OurNormalsAndTangents)->Unit(benchmark::kMillisecond);

    void AssimpNormalsAndTangents(benchmark::State& state)
    {
        const std::string ply = GridPly();
        Assimp::Importer importer;
        // The flags are 0 so that the import computes no normals or tangents; that work is left to
        // the timed loop. The importer owns the scene and must outlive its use.
        const aiScene* scene = importer.ReadFileFromMemory(ply.data(), ply.size(), 0, "ply");
        if (!scene || scene->mNumMeshes != 1)
        {
            state.SkipWithError("assimp did not read the grid");
            return;
        }
        aiMesh& mesh = *scene->mMeshes[0];
        for (auto _ : state)
        {
            // Assimp skips meshes that already have normals or tangents, so without this only the
            // first iteration would do the work. The pointers are nulled because the mesh still
            // owns them and would otherwise keep freed memory.
            state.PauseTiming();
            delete[] mesh.mNormals;
            delete[] mesh.mTangents;
            delete[] mesh.mBitangents;
            mesh.mNormals = mesh.mTangents = mesh.mBitangents = nullptr;
            state.ResumeTiming();
            scene = importer.ApplyPostProcessing(aiProcess_GenSmoothNormals | aiProcess_CalcTangentSpace);
            benchmark::DoNotOptimize(scene);
        }
        state.counters["triangles"] = double(mesh.mNumFaces);
    }
    BENCHMARK(AssimpNormalsAndTangents)->Unit(benchmark::kMillisecond);

    void UploadPacking(benchmark::State& state)
    {
        QuietRenderThread quiet;
        auto mesh = GridMesh();
        // Done before the loop so that only Upload is timed.
        mesh->UpdateNormals();
        for (auto _ : state)
            mesh->Upload();
        state.counters["vertices/s"] =
            benchmark::Counter(double(mesh->CountVertices()) * double(state.iterations()), benchmark::Counter::kIsRate);
        Core::GetGameEngine()->pendingmeshes.clear();
    }
    BENCHMARK(UploadPacking)->Unit(benchmark::kMillisecond);

    // 500 skeletons of 60 bones in a chain, each bone with a 30-frame looping sequence, posed by one fan-out and
    // its collection per iteration on the given number of threads.
    void PoseSkeletons(benchmark::State& state)
    {
        // Argument 0 means one thread fewer than MaxThreads(), but at least one: 8 gives 7, and 1
        // still gives 1.
        const int threads = state.range(0) == 0 ? std::max(MaxThreads() - 1, 1) : int(state.range(0));
        auto world = CreateWorld();
        auto turn = std::make_shared<Sequence>();
        turn->length = 1.0f;
        // Thirty steps of 12 run from 0 to 348, so the wrap back to the first frame is one more
        // equal step.
        for (int frame = 0; frame < 30; ++frame)
            turn->keyframes.push_back({Vec3(0, 1, 0), 1.0f, Quat(Vec3(0, float(frame) * 12.0f, 0))});
        std::vector<std::shared_ptr<Skeleton>> skeletons;
        std::vector<std::shared_ptr<Animation::AnimSkeleton>> animated;
        for (int n = 0; n < 500; ++n)
        {
            auto skeleton = CreateSkeleton(world);
            // Null for the first bone, which becomes the root; each later bone hangs from the one
            // before it.
            std::shared_ptr<Bone> parent;
            for (int b = 0; b < 60; ++b)
            {
                parent = skeleton->AddBone(parent);
                parent->animations.push_back(turn);
                parent->animBone->animations.push_back(turn);
            }
            skeleton->animSkeleton->Animate(0, 0, 1.0f, 0, 0, 0, nullptr, 0);
            skeletons.push_back(skeleton);
            animated.push_back(skeleton->animSkeleton);
        }
        world->SetAnimatedSkeletons(animated);
        for (auto _ : state)
        {
            world->animationstats.time = 1;
            // The value sits half a unit below a multiple of 14.67, one multiple per thread: about
            // 14.17 for one thread and 58.17 for four. Both inputs are set again each iteration,
            // so nothing carries over from the last round.
            world->animationsmoothedtime = float(threads) * (1000.0f / 60.0f - 2.0f) - 0.5f;
            world->SendAnimationData();
            world->CollectAnimationResults();
        }
        // Reports the resolved count, as the benchmark's name shows only the argument 0.
        state.counters["threads"] = threads;
    }
    // Wall time is used because the posing runs on other threads, whose work the calling thread's
    // processor time would miss.
    BENCHMARK(PoseSkeletons)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
}
