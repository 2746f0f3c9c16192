// Pipeline creation on the software driver, which compiles every pipeline with LLVM: the shipped PBR shaders' colour
// and depth passes built for a set of batch settings from an empty pipeline cache (cold) and from the cache file a
// previous run saved (warm). The cache file lies in a temporary folder.
#include "assets/GameEngine.h"
#include "core/Paths.h"
#include "io/Buffer.h"
#include "platform/SpecialFolders.h"
#include "render/RenderShader.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/PipelineCache.h"
#include "render/vulkan/RenderPipeline.h"
#include "render/vulkan/RenderShaderModule.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace Vornek;
using namespace Vornek::Render;

namespace
{
    // Both benchmarks share the device made by the first call: the function-local static runs its
    // initializer once, and any failure in it aborts the program, so a caller gets a device ready
    // for use.
    std::shared_ptr<GPUDevice> Device()
    {
        static std::shared_ptr<GPUDevice> device = [] {
            // mkdtemp replaces the six trailing X characters in place, so the path has to sit in a
            // writable string and not in a literal.
            static std::string folder = (std::filesystem::temp_directory_path() / "vornek-bench-XXXXXX").string();
            if (!mkdtemp(folder.data()))
                std::abort();
            // The root is redirected before the device exists and before Warm asks for its default
            // cache path, so paths taken from the special folders come from the new temporary
            // folder.
            Platform::SetSpecialFolderRoot(folder);
            auto created = std::make_shared<GPUDevice>();
            if (!created->CreateInstance(nullptr, true))
                std::abort();
            return created;
        }();
        return device;
    }

    std::shared_ptr<RenderShaderModule> Module(const std::string& file, int stage)
    {
        // Binary mode hands the shader code over byte for byte, with no newline translation on any
        // platform.
        std::ifstream stream(std::string(VORNEK_DATA_DIR) + "/Shaders/" + file, std::ios::binary);
        // The extra parentheses around the first iterator make this a variable; without them the
        // line would parse as a function declaration.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        auto code = CreateBuffer(bytes.size());
        std::memcpy(code->Data(), bytes.data(), bytes.size());
        auto module = std::make_shared<RenderShaderModule>();
        module->SetCode(code, stage);
        return module;
    }

    // Every combination of two blend modes, one or two views and culling on or off: 2 x 2 x 2 = 8
    // settings. A further option here multiplies the work of both benchmarks alike.
    std::vector<RenderPipelineSettings> Batches(const GPUDevice& device)
    {
        std::vector<RenderPipelineSettings> batches;
        for (const bool blend : {false, true})
            for (const int views : {1, 2})
                for (const bool cull : {false, true})
                {
                    RenderPipelineSettings settings;
                    // Only colour attachment 0 gets a format; the other slots keep what
                    // RenderPipelineSettings starts with.
                    settings.colorformats[0] = VK_FORMAT_R16G16B16A16_SFLOAT;
                    settings.depthformat = device.depthformat;
                    settings.blend = blend;
                    settings.views = views;
                    settings.cullbackfaces = cull;
                    batches.push_back(settings);
                }
        return batches;
    }

    // Builds every batch's pipeline with fresh shaders (so nothing comes from a shader's own map).
    size_t BuildAll(const GPUDevice& device)
    {
        // The two passes differ in their stages: the colour shader gets modules for stages 0 and
        // 4, the depth shader for stage 0 alone.
        auto colour = std::make_shared<RenderShader>(), depth = std::make_shared<RenderShader>();
        colour->SetModule(Module("Surface.vert.spv", 0), 0);
        colour->SetModule(Module("PBR.frag.spv", 4), 4);
        depth->SetModule(Module("Surface.vert.spv", 0), 0);
        size_t built = 0;
        // Each setting is asked of both shaders, so a complete pass returns 8 x 2 = 16. A null
        // pipeline adds nothing, which shows up as a lower item count.
        for (const auto& settings : Batches(device))
            for (const auto& shader : {colour, depth})
                built += shader->GetPipeline(settings) != nullptr;
        return built;
    }

    void Cold(benchmark::State& state)
    {
        const auto device = Device();
        size_t built = 0;
        for (auto _ : state)
        {
            // Replaced in every iteration: a cache kept from the iteration before would already
            // hold these pipelines, and the row would no longer be cold.
            device->pipelinecache = std::make_shared<PipelineCache>(*device, std::string());
            built += BuildAll(*device);
        }
        // The device outlives the benchmark, so the cache is taken off it here and not left for
        // whoever uses the device next.
        device->pipelinecache.reset();
        state.SetItemsProcessed(int64_t(built));
    }
    BENCHMARK(Cold)->Unit(benchmark::kMillisecond)->Iterations(3);

    void Warm(benchmark::State& state)
    {
        const auto device = Device();
        const std::string path = PipelineCache::DefaultPath(*device);
        // An untimed pass fills the cache and saves it, so the file exists before the loop starts,
        // whether or not Cold has run.
        device->pipelinecache = std::make_shared<PipelineCache>(*device, path);
        BuildAll(*device);
        device->pipelinecache->Save();
        size_t built = 0;
        for (auto _ : state)
        {
            // A new run: the cache opens from the file.
            device->pipelinecache = std::make_shared<PipelineCache>(*device, path);
            if (!device->pipelinecache->IsLoaded())
                state.SkipWithError("the cache file did not load");
            built += BuildAll(*device);
        }
        device->pipelinecache.reset();
        state.SetItemsProcessed(int64_t(built));
    }
    BENCHMARK(Warm)->Unit(benchmark::kMillisecond)->Iterations(3);
}
