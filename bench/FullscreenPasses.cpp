// Full-screen passes on the GPU the renderer opens (lavapipe here; fix LP_NUM_THREADS for comparable figures):
// - a 1920 x 1080 grade pass (read one RGBA8 texture, write another) recorded by FullscreenPass and run to the end,
//   beside a plain image copy of the same size on the same device (the least a full-screen pass can cost) and the
//   grade computed on the host;
// - the prefiltering of a 256 x 256 cube map (nine levels, six faces, 32 GGX samples a texel) by RenderCubemap,
//   beside the same sampling done on the host (nearest texel of the source's level 0 for each sample).
// Each GPU iteration records, submits and waits; "gpu_ms" is the device's own timestamp difference.
#include "assets/GameEngine.h"
#include "io/Buffer.h"
#include "render/RenderShader.h"
#include "render/RenderingThreadManager.h"
#include "render/frame/FullscreenPass.h"
#include "render/frame/RenderContext.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/RenderShaderModule.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/VulkanResult.h"

#include "NoiseBytes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

using namespace Vornek;
using namespace Vornek::Render;

namespace
{
    constexpr int Width = 1920;
    constexpr int Height = 1080;
    constexpr int CubeSide = 256;

    // Repeatable noise in a buffer; each seed takes a different stretch of the sequence.
    std::shared_ptr<Buffer> Noise(size_t bytes, unsigned seed)
    {
        // The sequence is made long enough to skip seed * 4099 bytes first. For seed 1 and a 1920
        // x 1080 RGBA image that is 8,294,400 + 4099 bytes, copied from offset 4099. Neighbouring
        // seeds share most of their bytes but shifted, so equal positions do not line up.
        const std::vector<uint8_t> sequence = NoiseBytes(bytes + size_t(seed) * 4099);
        auto buffer = CreateBuffer(bytes);
        std::memcpy(buffer->Data(), sequence.data() + size_t(seed) * 4099, bytes);
        return buffer;
    }

    std::shared_ptr<RenderShaderModule> Module(const std::string& name, int stage)
    {
        // Binary mode keeps the SPIR-V bytes as they are on platforms that translate line ends in
        // text files.
        std::ifstream file(std::string(VORNEK_DATA_DIR) + "/Shaders/" + name, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        auto code = CreateBuffer(bytes.size());
        std::memcpy(code->Data(), bytes.data(), bytes.size());
        auto module = std::make_shared<RenderShaderModule>();
        module->SetCode(code, stage);
        return module;
    }

    std::shared_ptr<RenderShader> Shader(const std::string& fragment)
    {
        // Each stage number is given twice, once to the module and once as its slot in the shader:
        // 0 for the vertex module, 4 for the fragment module. The two must agree.
        auto shader = std::make_shared<RenderShader>();
        shader->SetModule(Module("PostEffect.vert.spv", 0), 0);
        shader->SetModule(Module(fragment, 4), 4);
        return shader;
    }

    // A device on its own rendering thread manager (run on the calling thread) with a headless render context,
    // whose global set shows the textures made; device timestamps around the recorded work.
    class GpuBench
    {
    public:
        GpuBench() : engine(Core::GetGameEngine()), previous(engine->renderingthread)
        {
            // The manager has to be the engine's rendering thread before the context is
            // initialised, because the device opened there is read back from manager->device
            // below.
            manager = std::make_shared<Core::RenderingThreadManager>();
            manager->SetInline(true);
            engine->renderingthread = manager;
            context = std::make_shared<RenderContext>();
            ready = context->Initialize(nullptr, 0, 64, 64, false) && context->CreateSwapChain();
            // On failure device and pass stay null and timestamps stays a null handle. The
            // destructor tests device for this case, and callers must test ready before using any
            // other member.
            if (!ready)
                return;
            device = manager->device;
            pass = std::make_shared<FullscreenPass>(device);
            auto info = VkStruct<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
            // Two timestamp queries, written before and after the recorded work. The pool is
            // reused by each Run, which is possible because Run waits for its result before
            // returning.
            info.queryType = VK_QUERY_TYPE_TIMESTAMP;
            info.queryCount = 2;
            CheckVkResult(vkCreateQueryPool(device->device, &info, nullptr, &timestamps));
        }

        ~GpuBench()
        {
            // Teardown runs from user to owner: the pass, the query pool, the context, the
            // manager's release lists, then the device. The previous rendering thread goes back
            // last, so the engine points at this manager for the whole teardown.
            pass.reset();
            if (device)
            {
                // Vulkan forbids destroying a query pool while submitted commands still refer to
                // it, hence the wait.
                device->WaitIdle();
                vkDestroyQueryPool(device->device, timestamps, nullptr);
            }
            context->Release();
            context.reset();
            // Whatever these lists still hold is dropped while the device is open, before
            // Shutdown.
            manager->mainthreadreleases.clear();
            manager->releasedobjects.clear();
            if (device)
                device->Shutdown();
            device.reset();
            manager->device.reset();
            engine->renderingthread = previous;
        }

        std::shared_ptr<RenderTexture> Texture(TextureType type, int width, int height, bool mipmaps, bool target)
        {
            auto texture = std::make_shared<RenderTexture>();
            // Clamping both axes keeps filtered reads at the border from wrapping to the opposite
            // edge. A cube gets six layers, one a face, and a 2D texture gets one.
            const auto flags = TextureFlags((target ? TEXTURE_RENDERTARGET : 0) | TEXTURE_CLAMP_U | TEXTURE_CLAMP_V);
            texture->Initialize(type, TEXTURE_RGBA, width, height, 1, 0, mipmaps, type == TEXTURE_CUBE ? 6 : 1, flags,
                                TEXTURE_LINEAR_FILTER, 0);
            return texture;
        }

        // The textures made ready and shown by the global set.
        void Show(const std::vector<std::shared_ptr<RenderTexture>>& textures)
        {
            // Pending texture work is flushed before the textures are prepared, and the global set
            // is reset after the wait, when the preparing commands have finished. Call this once
            // the pixels are set and before the first Run that uses the textures.
            device->FlushTextureWork();
            auto commands = std::make_shared<GPUCommandBuffer>(device->commandpool);
            commands->Begin();
            for (const auto& texture : textures)
                pass->Prepare(*commands, texture);
            commands->End();
            device->SubmitAndWait(commands);
            context->ResetTextureSet();
        }

        // Records the work between two timestamps, runs it to the end; the device's milliseconds.
        template <typename Record> double Run(Record record)
        {
            auto commands = std::make_shared<GPUCommandBuffer>(device->commandpool);
            commands->Begin();
            // Vulkan requires a query to be reset before it is written again, and the reset must
            // be recorded outside a render pass, so it comes before the work.
            vkCmdResetQueryPool(commands->GetHandle(), timestamps, 0, 2);
            vkCmdWriteTimestamp(commands->GetHandle(), VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, timestamps, 0);
            record(*commands);
            // The bottom-of-pipe stage makes the second timestamp wait until the commands recorded
            // before it have completed, so the difference covers the whole work.
            vkCmdWriteTimestamp(commands->GetHandle(), VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, timestamps, 1);
            commands->End();
            device->SubmitAndWait(commands);
            uint64_t ticks[2] = {};
            // The wait flag blocks until both values are available, and the 64-bit flag matches
            // the element type and stride of ticks.
            vkGetQueryPoolResults(device->device, timestamps, 0, 2, sizeof(ticks), ticks, sizeof(uint64_t),
                                  VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
            // timestampPeriod is in nanoseconds a tick, and 1e-6 turns nanoseconds into
            // milliseconds: 5,000,000 ticks at a period of 1 are 5 ms.
            return double(ticks[1] - ticks[0]) * double(device->limits.timestampPeriod) * 1e-6;
        }

        Core::GameEngine* engine;
        std::shared_ptr<Core::RenderingThreadManager> previous, manager;
        std::shared_ptr<RenderContext> context;
        std::shared_ptr<GPUDevice> device;
        std::shared_ptr<FullscreenPass> pass;
        VkQueryPool timestamps = VK_NULL_HANDLE;
        bool ready = false;
    };

    void ReportGpu(benchmark::State& state, double total)
    {
        // Mean over the iterations. The lower bound of 1 avoids a division by zero when no
        // iteration ran.
        state.counters["gpu_ms"] = total / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    }

    using SourceToTarget =
        std::function<void(GpuBench&, GPUCommandBuffer&, const std::shared_ptr<RenderTexture>& source,
                           const std::shared_ptr<RenderTexture>& target)>;

    // Times, on the GPU, work that reads a full-size noisy texture and writes a target of the same size.
    void TimeSourceToTarget(benchmark::State& state, const SourceToTarget& record)
    {
        // Declared before the textures, so it is destroyed after them and the device outlives
        // these references.
        GpuBench gpu;
        if (!gpu.ready)
            return state.SkipWithError("no device");
        auto source = gpu.Texture(TEXTURE_2D, Width, Height, false, false);
        source->SetPixels(Noise(size_t(Width) * Height * 4, 1), 0, 0);
        auto target = gpu.Texture(TEXTURE_2D, Width, Height, false, true);
        gpu.Show({source, target});
        double total = 0;
        // The benchmark's own time includes recording, submitting and waiting, while total adds up
        // just the device's time between the timestamps.
        for (auto _ : state)
            total += gpu.Run([&](GPUCommandBuffer& commands) { record(gpu, commands, source, target); });
        ReportGpu(state, total);
    }

    void BM_FullscreenGradePass(benchmark::State& state)
    {
        const auto shader = Shader("EffectGrade.frag.spv");
        TimeSourceToTarget(state, [&](GpuBench& gpu, GPUCommandBuffer& commands, const auto& source,
                                      const auto& target) {
            gpu.pass->RenderToTexture(commands, {source}, target, shader, 0, {});
        });
    }

    void BM_ImageCopy(benchmark::State& state)
    {
        TimeSourceToTarget(state, [](GpuBench&, GPUCommandBuffer& commands, const auto& source, const auto& target) {
            commands.Copy(source, target, 0, 0, 1);
        });
    }

    void BM_HostGrade(benchmark::State& state)
    {
        // Same size and seed as the source of the GPU rows, so both sides grade identical pixels.
        const auto bytes = Noise(size_t(Width) * Height * 4, 1);
        const auto* in = reinterpret_cast<const uint8_t*>(bytes->Data());
        std::vector<uint8_t> out(bytes->GetSize());
        const float tint[3] = {1.05f, 1.0f, 0.9f};
        for (auto _ : state)
        {
            for (size_t n = 0; n < out.size(); n += 4)
            {
                float graded[3];
                // Contrast around the middle: 0 becomes -0.125 and 255 becomes 1.125. The values
                // stay unclamped until the last step, so the luma below is taken from the full
                // range.
                for (int c = 0; c < 3; ++c)
                    graded[c] = (float(in[n + size_t(c)]) / 255.0f - 0.5f) * 1.25f + 0.5f;
                // The weights add up to 1, so a grey pixel's luma equals its channels and the
                // saturation step leaves it unchanged.
                const float luma = graded[0] * 0.2126f + graded[1] * 0.7152f + graded[2] * 0.0722f;
                // Each channel keeps 0.6 of its distance from the luma, then is tinted, clamped
                // and rounded. Grey 128 becomes 135, 128, 115. Without the clamp, values outside 0
                // to 1 would not fit the byte.
                for (int c = 0; c < 3; ++c)
                    out[n + size_t(c)] = uint8_t(
                        std::lround(std::clamp((luma + (graded[c] - luma) * 0.6f) * tint[c], 0.0f, 1.0f) * 255.0f));
                // Alpha passes through ungraded.
                out[n + 3] = in[n + 3];
            }
            // Marks the output as used, so the compiler cannot drop the loop as dead work.
            benchmark::DoNotOptimize(out.data());
        }
    }

    void BM_CubePrefilter(benchmark::State& state)
    {
        GpuBench gpu;
        if (!gpu.ready)
            return state.SkipWithError("no device");
        auto source = gpu.Texture(TEXTURE_CUBE, CubeSide, CubeSide, false, false);
        // The face number is the seed, which gives six different faces. BM_HostCubePrefilter
        // builds its faces from the same seeds.
        for (int face = 0; face < 6; ++face)
            source->SetPixels(Noise(size_t(CubeSide) * CubeSide * 4, unsigned(face)), 0, face);
        // The target has a full mipmap chain, 256 down to 1, which is nine levels. The source has
        // level 0 alone, so filtered levels never feed back into the input.
        auto cubemap = gpu.Texture(TEXTURE_CUBE, CubeSide, CubeSide, true, true);
        gpu.Show({source, cubemap});
        const auto shader = Shader("IBLFilter.frag.spv");
        double total = 0;
        for (auto _ : state)
            total += gpu.Run([&](GPUCommandBuffer& commands) {
                gpu.pass->RenderCubemap(commands, source, cubemap, shader, 0);
            });
        ReportGpu(state, total);
        state.counters["levels"] = cubemap->CountMipmaps();
    }

    // The host's side of the same sampling: per texel of every level and face, 32 GGX directions around the
    // texel's direction, each weighted by its cosine and read as the nearest texel of the source's level 0.
    struct Vec
    {
        float x, y, z;
    };

    // The vector must not have zero length, or the division gives NaN. FaceDirection meets this
    // because one component is 1 or -1.
    Vec Normalised(Vec v)
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return {v.x / length, v.y / length, v.z / length};
    }

    // Direction through a point of a face, with u and v from 0 to 1 and v running downwards. Faces
    // follow the Vulkan cube order: +x, -x, +y, -y, +z, -z. Face 0 at u = v = 0.5 gives (1, 0, 0).
    // Lookup inverts this mapping, so a sign changed here must change there too.
    Vec FaceDirection(int face, float u, float v)
    {
        const float px = u * 2 - 1, py = v * 2 - 1;
        switch (face)
        {
        case 0: return Normalised({1, -py, -px});
        case 1: return Normalised({-1, -py, px});
        case 2: return Normalised({px, 1, py});
        case 3: return Normalised({px, -1, -py});
        case 4: return Normalised({px, -py, 1});
        default: return Normalised({-px, -py, -1});
        }
    }

    // The component of largest magnitude picks the face, with ties going to x, then y. Dividing by
    // that component projects onto the face, so d need not have unit length.
    const uint8_t* Lookup(const std::vector<std::shared_ptr<Buffer>>& faces, Vec d)
    {
        const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
        int face;
        float sc, tc, ma;
        if (ax >= ay && ax >= az)
            face = d.x > 0 ? 0 : 1, sc = d.x > 0 ? -d.z : d.z, tc = -d.y, ma = ax;
        else if (ay >= az)
            face = d.y > 0 ? 2 : 3, sc = d.x, tc = d.y > 0 ? d.z : -d.z, ma = ay;
        else
            face = d.z > 0 ? 4 : 5, sc = d.z > 0 ? d.x : -d.x, tc = -d.y, ma = az;
        // Maps -1..1 to a texel: -1 gives 0, 0 gives 128, and 1 gives 256, which the clamp brings
        // back to 255. The pointer below then stays inside the face's buffer.
        const int x = std::clamp(int((sc / ma + 1) * 0.5f * CubeSide), 0, CubeSide - 1);
        const int y = std::clamp(int((tc / ma + 1) * 0.5f * CubeSide), 0, CubeSide - 1);
        return reinterpret_cast<const uint8_t*>(faces[size_t(face)]->Data()) + (size_t(y) * CubeSide + size_t(x)) * 4;
    }

    void BM_HostCubePrefilter(benchmark::State& state)
    {
        std::vector<std::shared_ptr<Buffer>> faces;
        for (int face = 0; face < 6; ++face)
            faces.push_back(Noise(size_t(CubeSide) * CubeSide * 4, unsigned(face)));
        // Nine levels match the chain from 256 to 1 that the GPU row fills, and the sample count
        // is shared with the pass, so both rows do the same amount of sampling.
        const int levels = 9, count = FullscreenPass::CubemapSamples;
        // Sized for a face of level 0, the largest, and overwritten by each face and level.
        std::vector<float> out(size_t(CubeSide) * CubeSide * 3);
        for (auto _ : state)
            for (int level = 0; level < levels; ++level)
            {
                const int side = CubeSide >> level;
                // Squared roughness, rising evenly in level before the square: level 0 gives 0,
                // level 4 gives 0.25 and level 8 gives 1.
                const float a = std::pow(float(level) / float(levels - 1), 2.0f);
                for (int face = 0; face < 6; ++face)
                    for (int y = 0; y < side; ++y)
                        for (int x = 0; x < side; ++x)
                        {
                            // The half offset aims at texel centres. At the last level side is 1,
                            // so the direction is the middle of the face.
                            const Vec n = FaceDirection(face, (x + 0.5f) / side, (y + 0.5f) / side);
                            // Near the z axis, up switches to x. Otherwise the cross product below
                            // would be close to zero and could not be normalised.
                            const Vec up = std::fabs(n.z) < 0.999f ? Vec{0, 0, 1} : Vec{1, 0, 0};
                            const Vec t = Normalised({up.y * n.z - up.z * n.y, up.z * n.x - up.x * n.z,
                                                      up.x * n.y - up.y * n.x});
                            // Already of unit length, as n and t are perpendicular unit vectors.
                            const Vec b{n.y * t.z - n.z * t.y, n.z * t.x - n.x * t.z, n.x * t.y - n.y * t.x};
                            float sum[3] = {0, 0, 0}, weight = 0;
                            for (int i = 0; i < count; ++i)
                            {
                                const float phi = 6.2831853f * float(i) / float(count);
                                // 7 and 32 have no common factor, so each multiple of 1/32 below 1
                                // turns up once, in an order unlike that of phi: i = 1 gives 7/32
                                // and i = 5 gives 3/32. Because xi stays below 1, the divisor in
                                // the next line stays positive.
                                const float xi = float(i * 7 % count) / float(count);
                                // GGX importance sampling of the half vector. With a = 0 this is 1
                                // for every xi, so all samples fall on n and level 0 is a plain
                                // lookup; a larger a spreads them out.
                                const float cosTheta = std::sqrt((1 - xi) / (1 + (a * a - 1) * xi));
                                // Rounding can push cosTheta slightly above 1, and the lower bound
                                // keeps the root from becoming NaN.
                                const float sinTheta = std::sqrt(std::max(1 - cosTheta * cosTheta, 0.0f));
                                const Vec h = Normalised({t.x * sinTheta * std::cos(phi) + b.x * sinTheta * std::sin(phi) + n.x * cosTheta,
                                                          t.y * sinTheta * std::cos(phi) + b.y * sinTheta * std::sin(phi) + n.y * cosTheta,
                                                          t.z * sinTheta * std::cos(phi) + b.z * sinTheta * std::sin(phi) + n.z * cosTheta});
                                const float ndoth = n.x * h.x + n.y * h.y + n.z * h.z;
                                // Reflects n about h, which takes the view direction to be n
                                // itself.
                                const Vec l{2 * ndoth * h.x - n.x, 2 * ndoth * h.y - n.y, 2 * ndoth * h.z - n.z};
                                const float ndotl = n.x * l.x + n.y * l.y + n.z * l.z;
                                // Directions below the surface add neither colour nor weight, so
                                // the average covers just the samples kept.
                                if (ndotl <= 0)
                                    continue;
                                const uint8_t* texel = Lookup(faces, l);
                                for (int c = 0; c < 3; ++c)
                                    sum[c] += float(texel[c]) * ndotl;
                                weight += ndotl;
                            }
                            // The weight cannot be zero: sample 0 has xi = 0, so h and l both
                            // equal n and it adds about 1. Results stay in the 0 to 255 scale of
                            // the source bytes.
                            for (int c = 0; c < 3; ++c)
                                out[(size_t(y) * size_t(side) + size_t(x)) * 3 + size_t(c)] = sum[c] / weight;
                        }
                benchmark::DoNotOptimize(out.data());
            }
    }
}

// Each repetition runs long enough for many passes of the slower rows (a few hundred milliseconds a prefilter).
constexpr double RepetitionSeconds = 3.0;
// The GPU rows are timed by the wall clock, since the calling thread spends part of each iteration
// waiting on the device rather than using processor time.
BENCHMARK(BM_FullscreenGradePass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(RepetitionSeconds);
BENCHMARK(BM_ImageCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(RepetitionSeconds);
BENCHMARK(BM_HostGrade)->Unit(benchmark::kMillisecond)->MinTime(RepetitionSeconds);
BENCHMARK(BM_CubePrefilter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(RepetitionSeconds);
// A fixed count instead of a minimum time, as one iteration covers 524,286 texels of 32 samples,
// about 16.8 million lookups at most.
BENCHMARK(BM_HostCubePrefilter)->Unit(benchmark::kMillisecond)->Iterations(2);
