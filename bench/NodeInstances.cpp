// One frame of 60,000 moving render nodes (the instance id pool holds 65,536) on the render thread: each takes its
// transform update (which also goes on to its culling twin; the frame's culling commands are submitted and run), is
// drawn halfway between its previous and newest transform, and has its 64-byte instance record packed and written
// into the instance buffer's host copy. RenderNodesBatched takes the updates as the world sends them, in one list.
// RenderNodeRecords times only the smoothing, packing and writing, the work PlainLoop does the short way: lerping
// the two matrices and packing the same records into a buffer of its own; PlainSlerpLoop does the nodes' own
// smoothing the plain way (positions lerped, rotations slerped, the matrix made); PlainFrameLoop does the whole
// frame of RenderNodes the plain way (the transforms taken in and passed on to the culling side, then smoothed and
// packed).
#include "assets/GameEngine.h"
#include "culling/CullingThreadManager.h"
#include "io/Buffer.h"
#include "math/ScalarMath.h"
#include "render/RenderNode.h"
#include "render/RenderWorld.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUDevice.h"

#include <Imath/half.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace Vornek;

namespace
{
    constexpr int NodeCount = 60000;

    std::shared_ptr<Render::GPUDevice> Device()
    {
        static std::shared_ptr<Render::GPUDevice> device = [] {
            auto created = std::make_shared<Render::GPUDevice>();
            if (!created->CreateInstance(nullptr, true))
                std::abort();
            return created;
        }();
        return device;
    }

    // Where node n stands in frame f: a slow walk with a turn.
    void Pose(int n, int frame, Vec3& position, Quat& rotation, Mat4& matrix)
    {
        const float angle = float(n % 360) + float(frame);
        position = Vec3(float(n % 100), float(n / 100 % 100), float(frame % 50) * 0.1f);
        const float half = angle * 0.5f * 3.14159265f / 180.0f;
        rotation = Quat(0, std::sin(half), 0, std::cos(half));
        matrix.MakeTransform(position, rotation, Vec3(1.0f));
    }

    // The transforms of two frames, made before timing; frames alternate between them.
    struct Poses
    {
        std::vector<Vec3> positions;
        std::vector<Quat> rotations;
        std::vector<Mat4> matrices;

        explicit Poses(int frame) : positions(NodeCount), rotations(NodeCount), matrices(NodeCount)
        {
            for (int n = 0; n < NodeCount; ++n)
                Pose(n, frame, positions[size_t(n)], rotations[size_t(n)], matrices[size_t(n)]);
        }
    };

    const Poses& PosesOf(int frame)
    {
        static const Poses even(0), odd(1);
        return frame % 2 ? odd : even;
    }

    struct Scene
    {
        std::shared_ptr<Render::RenderWorld> world = std::make_shared<Render::RenderWorld>();
        std::vector<std::shared_ptr<Render::RenderNode>> nodes;

        Scene()
        {
            Device();
            // The culling commands run on this thread when submitted, so the process's CPU time is the frame's work
            // and no worker runs beside a timed section.
            Core::GetGameEngine()->cullingthread->SetInline(true);
            nodes.reserve(NodeCount);
            for (int n = 0; n < NodeCount; ++n)
            {
                auto node = std::make_shared<Render::RenderNode>(1);
                node->SetWorld(world);
                nodes.push_back(node);
            }
            Frame(0, 1.0f);
        }

        // The culling twins' releases run, so their ids go back to the pool for the next scene.
        ~Scene()
        {
            batch.clear();
            nodes.clear();
            Core::GetGameEngine()->cullingthread->Submit();
        }

        void Frame(int frame, float tween)
        {
            Transforms(frame);
            Records(tween);
            EndFrame();
        }

        // The frame's updates as the world sends them: one list that names the twins without a share (made before
        // timing).
        void BatchedTransforms(int frame)
        {
            const Poses& poses = PosesOf(frame);
            batch.clear();
            for (size_t n = 0; n < size_t(NodeCount); ++n)
                batch.push_back({nodes[n].get(), poses.matrices[n], poses.positions[n], poses.rotations[n], Vec3(1.0f),
                                 Vec4(1.0f), Vec3()});
        }

        std::vector<Render::HeldNodeTransform> batch;

        void Transforms(int frame)
        {
            const Poses& poses = PosesOf(frame);
            for (size_t n = 0; n < size_t(NodeCount); ++n)
                nodes[n]->SetMatrix(poses.matrices[n], poses.positions[n], poses.rotations[n], Vec3(1.0f),
                                       Vec4(1.0f), Vec3(), Vec3());
        }

        void Records(float tween)
        {
            world->UpdateNodes(tween);
            world->ClearMotionList();
        }

        void EndFrame()
        {
            ++world->framecount;
            Core::GetGameEngine()->cullingthread->Submit();
            // The frame's transfer takes the written ranges.
            Device()->buffers[1]->dirtyregions.clear();
        }
    };

    void RenderNodes(benchmark::State& state)
    {
        PosesOf(0);
        Scene scene;
        int frame = 1;
        for (auto _ : state)
            scene.Frame(frame++, 0.5f);
        state.SetItemsProcessed(state.iterations() * NodeCount);
    }
    BENCHMARK(RenderNodes)->Unit(benchmark::kMillisecond);

    // The same frame with the transforms taken as the world sends them, in one list
    // (RenderNode::TakeHeldTransforms); making the list is not timed.
    void RenderNodesBatched(benchmark::State& state)
    {
        PosesOf(0);
        Scene scene;
        int frame = 1;
        for (auto _ : state)
        {
            state.PauseTiming();
            scene.BatchedTransforms(frame++);
            state.ResumeTiming();
            Render::RenderNode::TakeHeldTransforms(scene.batch);
            scene.Records(0.5f);
            scene.EndFrame();
        }
        state.SetItemsProcessed(state.iterations() * NodeCount);
    }
    BENCHMARK(RenderNodesBatched)->Unit(benchmark::kMillisecond);

    void PlainSlerpRecords(int frame, std::vector<uint8_t>& records);

    // Both sides must write the same bytes: the nodes' records of frame 1 at tween 0.5 against the plain loop's.
    bool SameRecords(Scene& scene, std::string& difference)
    {
        scene.Transforms(1);
        scene.Records(0.5f);
        std::vector<uint8_t> plain(size_t(NodeCount + 2) * 64);
        PlainSlerpRecords(1, plain);
        const char* const written = Device()->buffers[1]->GetMirror()->Data();
        for (size_t n = 0; n < size_t(NodeCount); ++n)
            if (std::memcmp(written + uint64_t(scene.nodes[n]->GetId()) * 64, plain.data() + (n + 2) * 64, 64) != 0)
            {
                difference = "node " + std::to_string(n) + "'s record differs from the plain loop's";
                return false;
            }
        scene.EndFrame();
        return true;
    }

    void RenderNodeRecords(benchmark::State& state)
    {
        PosesOf(0);
        Scene scene;
        std::string difference;
        if (!SameRecords(scene, difference))
        {
            state.SkipWithError(difference.c_str());
            return;
        }
        int frame = 2;
        for (auto _ : state)
        {
            state.PauseTiming();
            scene.Transforms(frame++);
            state.ResumeTiming();
            scene.Records(0.5f);
            state.PauseTiming();
            scene.EndFrame();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * NodeCount);
    }
    BENCHMARK(RenderNodeRecords)->Unit(benchmark::kMillisecond);

    uint32_t HalfPair(float low, float high)
    {
        return uint32_t(Imath::half(low).bits()) | uint32_t(Imath::half(high).bits()) << 16;
    }

    // The 64-byte record of a drawn matrix, packed as the node packs it (white, no skeleton, no offset).
    void PackRecord(const Mat4& m, uint8_t* record)
    {
        uint32_t words[16];
        std::memcpy(&words[0], &m.i.x, 12);
        std::memcpy(&words[4], &m.j.x, 12);
        std::memcpy(&words[12], &m.t.x, 12);
        words[3] = HalfPair(1.0f, 1.0f);
        words[7] = HalfPair(1.0f, 1.0f);
        const Vec3 normal = m.i.xyz().Cross(m.j.xyz());
        const float s = m.k.xyz().Length() / normal.Length();
        std::memcpy(&words[8], &s, 4);
        words[9] = uint32_t(-1);
        words[10] = 15u << 16 | 15u << 24;
        words[11] = 0;
        const bool unit = std::fabs(1 - m.i.Dot(m.i)) < 0.001f && std::fabs(1 - m.j.Dot(m.j)) < 0.001f &&
                          std::fabs(1 - m.k.Dot(m.k)) < 0.001f;
        words[15] = (unit ? 0x04u : 0u) << 24;
        std::memcpy(record, words, 64);
    }

    // The same records the plain way: the two matrices lerped, then packed and copied.
    void PlainLoop(benchmark::State& state)
    {
        std::vector<uint8_t> records(size_t(NodeCount + 2) * 64);
        int frame = 1;
        for (auto _ : state)
        {
            const std::vector<Mat4>& previous = PosesOf(frame - 1).matrices;
            const std::vector<Mat4>& newest = PosesOf(frame).matrices;
            for (int n = 0; n < NodeCount; ++n)
            {
                const Mat4& a = previous[size_t(n)];
                const Mat4& b = newest[size_t(n)];
                Mat4 m;
                m.i = a.i * 0.5f + b.i * 0.5f;
                m.j = a.j * 0.5f + b.j * 0.5f;
                m.k = a.k * 0.5f + b.k * 0.5f;
                m.t = a.t * 0.5f + b.t * 0.5f;
                PackRecord(m, records.data() + size_t(n + 2) * 64);
            }
            benchmark::DoNotOptimize(records.data());
            ++frame;
        }
        state.SetItemsProcessed(state.iterations() * NodeCount);
    }
    BENCHMARK(PlainLoop)->Unit(benchmark::kMillisecond);

    // The smoothing the nodes do, the plain way: positions lerped and rotations slerped from two arrays of local
    // transforms, the matrix made from them, then packed and copied as above; node n's record at n + 2.
    void PlainSlerpRecords(int frame, std::vector<uint8_t>& records)
    {
        const Poses& previous = PosesOf(frame - 1);
        const Poses& newest = PosesOf(frame);
        for (size_t n = 0; n < size_t(NodeCount); ++n)
        {
            const Vec3 p = newest.positions[n] * 0.5f + previous.positions[n] * 0.5f;
            Quat q;
            previous.rotations[n].Slerp(newest.rotations[n], 0.5f, q);
            Mat4 m;
            m.MakeTransform(p, q, Vec3(1.0f));
            PackRecord(m, records.data() + (n + 2) * 64);
        }
    }

    void PlainSlerpLoop(benchmark::State& state)
    {
        std::vector<uint8_t> records(size_t(NodeCount + 2) * 64);
        int frame = 1;
        for (auto _ : state)
        {
            PlainSlerpRecords(frame, records);
            benchmark::DoNotOptimize(records.data());
            ++frame;
        }
        state.SetItemsProcessed(state.iterations() * NodeCount);
    }
    BENCHMARK(PlainSlerpLoop)->Unit(benchmark::kMillisecond);

    // The whole of a RenderNodes frame the plain way, over straight arrays: each node's transform taken in (the
    // newest kept as the previous, the new position, rotation, scale, colour and matrix stored), its matrix passed
    // on in a list for the culling side and written into the culling side's array (the previous matrix and
    // position kept, as the culling twin keeps them), then drawn and packed as
    // PlainSlerpLoop does (scales lerped too). RenderNodes does this work plus reaching each node through its
    // twin and the culling twins spread on the heap.
    class PlainFrame
    {
    public:
        PlainFrame() : motions(size_t(NodeCount)), culled(size_t(NodeCount)), records(size_t(NodeCount + 2) * 64)
        {
            sent.reserve(size_t(NodeCount));
            TakeIn(0);
        }

        void Run(int frame)
        {
            TakeIn(frame);
            for (const Sent& change : sent)
                culled[change.node].Set(change.matrix);
            for (size_t n = 0; n < size_t(NodeCount); ++n)
            {
                const Motion& motion = motions[n];
                const Vec3 p = motion.position * 0.5f + motion.previousposition * 0.5f;
                const Vec3 scale = motion.scale * 0.5f + motion.previousscale * 0.5f;
                Quat q;
                motion.previousrotation.Slerp(motion.rotation, 0.5f, q);
                Mat4 m;
                m.MakeTransform(p, q, scale);
                PackRecord(m, records.data() + (n + 2) * 64);
            }
        }

        const std::vector<uint8_t>& Records() const { return records; }
        const void* Culled() const { return culled.data(); }

    private:
        struct Motion
        {
            Vec3 position, previousposition;
            Quat rotation, previousrotation;
            Vec3 scale = Vec3(1.0f), previousscale = Vec3(1.0f);
            Vec4 colour = Vec4(1.0f), previouscolour = Vec4(1.0f);
            Mat4 target;
        };
        // What the culling side keeps of a moving node: its matrix and position, and the previous ones.
        struct CulledMotion
        {
            Mat4 matrix, previousmatrix;
            Vec3 position, previousposition;

            void Set(const Mat4& m)
            {
                previousmatrix = matrix;
                previousposition = position;
                matrix = m;
                position = m.GetTranslation();
            }
        };
        struct Sent
        {
            uint32_t node;
            Mat4 matrix;
        };

        void TakeIn(int frame)
        {
            const Poses& poses = PosesOf(frame);
            sent.clear();
            for (size_t n = 0; n < size_t(NodeCount); ++n)
            {
                Motion& motion = motions[n];
                motion.previousposition = motion.position;
                motion.previousrotation = motion.rotation;
                motion.previousscale = motion.scale;
                motion.previouscolour = motion.colour;
                motion.position = poses.positions[n];
                motion.rotation = poses.rotations[n];
                motion.scale = Vec3(1.0f);
                motion.colour = Vec4(1.0f);
                motion.target = poses.matrices[n];
                sent.push_back({uint32_t(n), poses.matrices[n]});
            }
        }

        std::vector<Motion> motions;
        std::vector<CulledMotion> culled;
        std::vector<Sent> sent;
        std::vector<uint8_t> records;
    };

    void PlainFrameLoop(benchmark::State& state)
    {
        PlainFrame plain;
        // Its records are the nodes' own (as PlainSlerpLoop's are), so both rows draw the same frames.
        plain.Run(1);
        std::vector<uint8_t> expected(size_t(NodeCount + 2) * 64);
        PlainSlerpRecords(1, expected);
        if (plain.Records() != expected)
        {
            state.SkipWithError("the plain frame's records differ from the plain smoothing's");
            return;
        }
        int frame = 2;
        for (auto _ : state)
        {
            plain.Run(frame++);
            benchmark::DoNotOptimize(plain.Records().data());
            benchmark::DoNotOptimize(plain.Culled());
        }
        state.SetItemsProcessed(state.iterations() * NodeCount);
    }
    BENCHMARK(PlainFrameLoop)->Unit(benchmark::kMillisecond);
}
