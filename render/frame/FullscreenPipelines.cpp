/*
 * Finds or builds the graphics pipeline for a full-screen shader and a list of colour formats. Get
 * checks both stages, looks under a key that includes each stage's build number and calls Build on
 * a miss. The handles are owned by the map and destroyed by ReleaseVulkanObjects, which the
 * destructor calls and which is also enrolled with the device.
 */
#include "render/frame/FullscreenPipelines.h"

#include "render/RenderShader.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/PipelineCache.h"
#include "render/vulkan/RenderShaderModule.h"
#include "render/vulkan/VulkanResult.h"

#include <tuple>

#include <utility>

namespace Vornek::Render
{
    namespace
    {
        constexpr int VertexStage = 0;
        constexpr int FragmentStage = 4;

        std::shared_ptr<RenderShaderModule> UsableModule(const RenderShader& shader, int stage)
        {
            // A missing module and an unusable one look the same to the caller: both give null.
            auto module = shader.GetModule(stage);
            return module && module->IsUsable() ? module : nullptr;
        }
    }

    bool FullscreenPipelines::Key::operator<(const Key& other) const
    {
        // Compares field by field, the shader by its address. Formats compare element by element,
        // so the same formats in another order are another key.
        return std::tie(shader, vertexbuild, fragmentbuild, formats) <
               std::tie(other.shader, other.vertexbuild, other.fragmentbuild, other.formats);
    }

    FullscreenPipelines::FullscreenPipelines(std::shared_ptr<GPUDevice> device) : device(std::move(device)) {}

    FullscreenPipelines::~FullscreenPipelines()
    {
        ReleaseVulkanObjects(*this);
    }

    void FullscreenPipelines::ReleaseVulkanObjects(FullscreenPipelines& pipelines)
    {
        for (const auto& [key, pipeline] : pipelines.pipelines)
            vkDestroyPipeline(pipelines.device->device, pipeline, nullptr);
        // The release can run for the device's teardown and again from the destructor; the emptied
        // map keeps a handle from being destroyed twice.
        pipelines.pipelines.clear();
    }

    VkPipeline FullscreenPipelines::Get(const std::shared_ptr<RenderShader>& shader,
                                        const std::vector<VkFormat>& formats)
    {
        if (!shader || formats.empty())
            return VK_NULL_HANDLE;
        // Checked here, before the lookup, so Build can use both modules without testing them
        // again.
        const auto vertex = UsableModule(*shader, VertexStage);
        const auto fragment = UsableModule(*shader, FragmentStage);
        if (!vertex || !fragment)
            return VK_NULL_HANDLE;
        // New code in a stage changes its build number and so misses the old entry, which stays in
        // the map until the release.
        Key key{shader, vertex->GetBuild(), fragment->GetBuild(), formats};
        if (const auto found = pipelines.find(key); found != pipelines.end())
            return found->second;
        const VkPipeline pipeline = Build(*shader, formats);
        // A failure is not stored, so the next call with the same key tries to build again.
        if (pipeline)
            pipelines.emplace(std::move(key), pipeline);
        // The exchange sets the flag while reading it, so the cache enrols only once, with its
        // first pipeline.
        if (pipeline && !std::exchange(enrolled, true))
            device->children.Enrol(GPUChildKind::Pipeline, *this, &FullscreenPipelines::ReleaseVulkanObjects);
        return pipeline;
    }

    VkPipeline FullscreenPipelines::Build(const RenderShader& shader, const std::vector<VkFormat>& formats)
    {
        // The Vulkan modules live for this build only: the pipeline keeps none.
        const auto vertex = shader.GetModule(VertexStage), fragment = shader.GetModule(FragmentStage);
        const VkShaderModule modules[2] = {vertex->MakeVulkanModule(device->device, device->clipdistance),
                                           fragment->MakeVulkanModule(device->device, device->clipdistance)};
        const VkPipelineShaderStageCreateInfo stages[2] = {vertex->GetStageInfo(modules[0]),
                                                           fragment->GetStageInfo(modules[1])};

        auto input = VkStruct<VkPipelineVertexInputStateCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
        auto assembly = VkStruct<VkPipelineInputAssemblyStateCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        auto viewport = VkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
        // Only the counts are fixed here; the rectangles are dynamic, so FullscreenPass::Draw must
        // set both before it draws.
        viewport.viewportCount = 1;
        viewport.scissorCount = 1;
        auto raster = VkStruct<VkPipelineRasterizationStateCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        // Without culling, the winding of the covering triangle does not matter.
        raster.cullMode = VK_CULL_MODE_NONE;
        // Vulkan requires 1.0 here unless wide lines are enabled, even though only triangles are
        // drawn.
        raster.lineWidth = 1.0f;
        auto multisample = VkStruct<VkPipelineMultisampleStateCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineColorBlendAttachmentState writeall{};
        // The mask starts at zero, which would throw away every output, so the channels are
        // switched on one by one.
        writeall.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                  VK_COLOR_COMPONENT_A_BIT;
        // One entry per format, since the blend state's count has to match the number of colour
        // attachments.
        const std::vector<VkPipelineColorBlendAttachmentState> attachments(formats.size(), writeall);
        auto blend = VkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
        blend.attachmentCount = uint32_t(attachments.size());
        blend.pAttachments = attachments.data();
        const VkDynamicState dynamics[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        auto dynamic = VkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
        dynamic.dynamicStateCount = 2;
        dynamic.pDynamicStates = dynamics;
        // Stands in for a render pass object: with dynamic rendering the pipeline learns its
        // attachment formats from this structure.
        auto rendering = VkStruct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
        rendering.colorAttachmentCount = uint32_t(formats.size());
        rendering.pColorAttachmentFormats = formats.data();

        auto info = VkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering);
        info.stageCount = 2;
        info.pStages = stages;
        info.pVertexInputState = &input;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewport;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pColorBlendState = &blend;
        info.pDynamicState = &dynamic;
        info.layout = device->pipelinelayout;
        VkPipeline pipeline = VK_NULL_HANDLE;
        // The modules are tested first, so a stage without one never reaches the driver.
        const bool made = modules[0] && modules[1] &&
                          vkCreateGraphicsPipelines(device->device, GetPipelineCache(*device), 1, &info, nullptr,
                                                    &pipeline) == VK_SUCCESS;
        // Runs after success and failure alike. A finished pipeline no longer needs its modules,
        // and Vulkan ignores a null handle here.
        for (const VkShaderModule module : modules)
            vkDestroyShaderModule(device->device, module, nullptr);
        return made ? pipeline : VK_NULL_HANDLE;
    }
}
