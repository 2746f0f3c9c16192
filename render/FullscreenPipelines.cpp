/*
 * Makes graphics pipelines on demand from a shader's vertex and fragment code and caches them in
 * two maps. Get forms a key from both code buffers and the attachment formats; on a miss it takes
 * a shader module for either stage from ModuleOf and hands them to Build, which fills in the
 * Vulkan state. A failure comes back as a null handle and isn't stored, so a later call tries
 * again. Both maps own their handles, which the destructor releases through the device.
 */
#include "render/FullscreenPipelines.h"

#include "io/Buffer.h"
#include "render/GPUDevice.h"
#include "render/RenderShader.h"
#include "render/RenderShaderModule.h"
#include "render/VulkanResult.h"

#include <tuple>

namespace Vornek::Render
{
    namespace
    {
        constexpr int VertexStage = 0;
        constexpr int FragmentStage = 4;

        // A missing module and a module without code both come back as null, so Get needs just one
        // test per stage.
        std::shared_ptr<Buffer> CodeOf(const RenderShader& shader, int stage)
        {
            const auto module = shader.GetModule(stage);
            return module && module->HasCode() ? module->GetCode() : nullptr;
        }
    }

    // Buffers compare by pointer, not content: two buffers with equal bytes get separate
    // pipelines. Formats compare in order, so the same two formats swapped make another key.
    bool FullscreenPipelines::Key::operator<(const Key& other) const
    {
        return std::tie(vertex, fragment, formats) < std::tie(other.vertex, other.fragment, other.formats);
    }

    FullscreenPipelines::FullscreenPipelines(std::shared_ptr<GPUDevice> device) : device(std::move(device)) {}

    FullscreenPipelines::~FullscreenPipelines()
    {
        // The maps hold bare handles, which nothing else here releases. Vulkan wants submitted
        // work that uses a pipeline finished before it is destroyed, and no wait happens here, so
        // the owner has to see to that first.
        for (const auto& [key, pipeline] : pipelines)
            vkDestroyPipeline(device->device, pipeline, nullptr);
        for (const auto& [code, module] : modules)
            vkDestroyShaderModule(device->device, module, nullptr);
    }

    VkPipeline FullscreenPipelines::Get(const RenderShader& shader, const std::vector<VkFormat>& formats)
    {
        Key key{CodeOf(shader, VertexStage), CodeOf(shader, FragmentStage), formats};
        if (!key.vertex || !key.fragment || formats.empty())
            return VK_NULL_HANDLE;
        if (const auto found = pipelines.find(key); found != pipelines.end())
            return found->second;
        const VkShaderModule vertex = ModuleOf(key.vertex);
        const VkShaderModule fragment = ModuleOf(key.fragment);
        const VkPipeline pipeline = vertex && fragment ? Build(vertex, fragment, formats) : VK_NULL_HANDLE;
        if (pipeline)
            pipelines.emplace(std::move(key), pipeline);
        return pipeline;
    }

    VkShaderModule FullscreenPipelines::ModuleOf(const std::shared_ptr<Buffer>& code)
    {
        if (const auto found = modules.find(code); found != modules.end())
            return found->second;
        // Vulkan takes SPIR-V in 32-bit words and requires a non-zero size divisible by 4: 1022
        // bytes leave a remainder of 2 and are refused before the driver sees them.
        if (code->GetSize() == 0 || code->GetSize() % 4 != 0)
            return VK_NULL_HANDLE;
        auto info = VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        info.codeSize = size_t(code->GetSize());
        info.pCode = reinterpret_cast<const uint32_t*>(code->Data());
        VkShaderModule module = VK_NULL_HANDLE;
        if (vkCreateShaderModule(device->device, &info, nullptr, &module) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        // Pipelines with a stage in common share its module: one vertex buffer paired with three
        // fragment buffers makes four modules and three pipelines.
        modules.emplace(code, module);
        return module;
    }

    // The create info points at the locals below, so they have to stay in scope until
    // vkCreateGraphicsPipelines returns.
    VkPipeline FullscreenPipelines::Build(VkShaderModule vertex, VkShaderModule fragment,
                                          const std::vector<VkFormat>& formats)
    {
        VkPipelineShaderStageCreateInfo stages[2];
        for (auto& stage : stages)
            stage = VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = vertex;
        stages[0].pName = "main";
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = fragment;
        stages[1].pName = "main";

        auto input = VkStruct<VkPipelineVertexInputStateCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
        auto assembly = VkStruct<VkPipelineInputAssemblyStateCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        auto viewport = VkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
        // The counts are fixed even though the rectangles are dynamic; a command buffer has to set
        // one viewport and one scissor before it draws.
        viewport.viewportCount = 1;
        viewport.scissorCount = 1;
        auto raster = VkStruct<VkPipelineRasterizationStateCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.cullMode = VK_CULL_MODE_NONE;
        raster.lineWidth = 1.0f;
        auto multisample = VkStruct<VkPipelineMultisampleStateCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineColorBlendAttachmentState writeall{};
        writeall.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                  VK_COLOR_COMPONENT_A_BIT;
        // Vulkan wants as many blend states as colour attachments, so three formats give three
        // copies of the same write-all state.
        const std::vector<VkPipelineColorBlendAttachmentState> attachments(formats.size(), writeall);
        auto blend = VkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
        blend.attachmentCount = uint32_t(attachments.size());
        blend.pAttachments = attachments.data();
        const VkDynamicState dynamics[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        auto dynamic = VkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
        dynamic.dynamicStateCount = 2;
        dynamic.pDynamicStates = dynamics;
        // With dynamic rendering the attachment formats come from this chained struct instead of a
        // render pass, which is why the formats are part of the cache key.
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
        if (vkCreateGraphicsPipelines(device->device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        return pipeline;
    }
}
