/*
 * Turns a set of shader modules and a settings record into a Vulkan compute or graphics pipeline.
 * CreatePipeline first gathers the usable modules into temporary Vulkan modules, and the stages
 * found there decide the kind of pipeline and whether it tessellates. The build then goes through
 * the device's shared pipeline cache, and the finished pipeline is enrolled with the device so
 * that its Vulkan handle can be released from there too. Part of the depth state is left dynamic,
 * so Bind has to follow with the settings before anything is drawn.
 */
#include "render/vulkan/RenderPipeline.h"

#include "core/Print.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/PipelineCache.h"
#include "render/vulkan/RenderShaderModule.h"
#include "render/vulkan/VulkanResult.h"

#include <algorithm>
#include <array>
#include <span>

namespace Vornek::Render
{
    namespace
    {
        constexpr int ComputeStage = 5;
        // More entries than a pipeline built here uses: CreateGraphics passes at most the first
        // eight on.
        constexpr int ColorBlendEntries = 32;

        // The Vulkan modules of one pipeline build, destroyed when the build ends (the pipeline keeps no module).
        class BuildStages
        {
        public:
            // Must live until the pipeline has been created: the stage infos point to its modules
            // and its specialization record.
            BuildStages(VkDevice device, bool clipdistance) : device(device), clipdistance(clipdistance) {}
            ~BuildStages()
            {
                for (const VkPipelineShaderStageCreateInfo& info : infos)
                    vkDestroyShaderModule(device, info.module, nullptr);
            }
            // The specialization record points into this object's own arrays and the stage infos
            // point to the record, so a copy would refer to the original and destroy its modules a
            // second time.
            BuildStages(const BuildStages&) = delete;
            BuildStages& operator=(const BuildStages&) = delete;

            // The stages of the shader's usable modules, in stage order; the pipeline records their stage bits and
            // build numbers. Each omitted feature a module has a constant for turns that constant off.
            void Gather(RenderPipeline& pipeline, std::span<const std::shared_ptr<RenderShaderModule>> modules,
                        uint32_t omitted)
            {
                // Filled before the loop, though the infos take only its address. The entry count
                // goes up from zero, so Gather is to be called once per object.
                FillSpecialization(omitted);
                for (const auto& module : modules)
                {
                    if (!module || !module->IsUsable())
                        continue;
                    const VkShaderModule handle = module->MakeVulkanModule(device, clipdistance);
                    infos.push_back(module->GetStageInfo(handle));
                    // A module that has none of the omitted constants keeps its defaults and gets
                    // no specialization. With nothing omitted this holds for each module.
                    if ((module->GetSpecializationIds() & omitted) != 0)
                        infos.back().pSpecializationInfo = &specialization;
                    // The two lists grow together, so an index names the same module in both.
                    // HasStage reads the first to choose the kind of pipeline.
                    pipeline.stages.push_back(infos.back().stage);
                    pipeline.stagebuilds.push_back(module->GetBuild());
                }
            }

            std::vector<VkPipelineShaderStageCreateInfo> infos;

        private:
            // One entry per omitted feature, each a VK_FALSE (constants a module lacks are ignored).
            void FillSpecialization(uint32_t omitted)
            {
                for (uint32_t id = 0; id < 32; ++id)
                    if ((omitted >> id) & 1u)
                    {
                        // Entries are packed without gaps, whatever the ids: for omitted = 0b101,
                        // id 0 gets entry 0 at byte 0 and id 2 gets entry 1 at byte 4, which makes
                        // dataSize 8. With all 32 bits set the arrays are exactly full.
                        const uint32_t at = specialization.mapEntryCount++;
                        entries[at] = {id, at * uint32_t(sizeof(VkBool32)), sizeof(VkBool32)};
                        values[at] = VK_FALSE;
                    }
                specialization.pMapEntries = entries.data();
                specialization.dataSize = specialization.mapEntryCount * sizeof(VkBool32);
                specialization.pData = values.data();
            }

            VkDevice device;
            bool clipdistance;
            std::array<VkSpecializationMapEntry, 32> entries{};
            std::array<VkBool32, 32> values{};
            VkSpecializationInfo specialization{};
        };

        bool HasStage(const RenderPipeline& pipeline, VkShaderStageFlagBits stage)
        {
            return std::find(pipeline.stages.begin(), pipeline.stages.end(), stage) != pipeline.stages.end();
        }

        VkPrimitiveTopology Topology(int primitive, bool tessellated)
        {
            // Patches go before the primitive number: lines, triangles and quads with tessellation
            // stages differ only in their count of control points, which CreateGraphics sets.
            if (tessellated)
                return VK_PRIMITIVE_TOPOLOGY_PATCH_LIST;
            switch (primitive)
            {
            case 1:
                return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
            case 2:
                return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
            case 3:
            // Quads without tessellation stages are drawn from their triangle split.
            case 4:
                return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
            default:
                Assert(false);
                return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
            }
        }

        // Each set bit is one view that a draw is repeated for: two views give views 0 and 1, six
        // give 0 to 5. With other counts the mask is zero and multiview is off.
        uint32_t ViewMask(int views)
        {
            if (views == 2)
                return 0b11;
            if (views == 6)
                return 0b111111;
            return 0;
        }

        VkPhysicalDeviceLineRasterizationFeaturesEXT LineFeatures(const GPUDevice& device)
        {
            auto lines = VkStruct<VkPhysicalDeviceLineRasterizationFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_LINE_RASTERIZATION_FEATURES_EXT);
            // The line record hangs on the features record, so the one query below fills both.
            auto features = VkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &lines);
            vkGetPhysicalDeviceFeatures2(device.physicaldevice, &features);
            return lines;
        }

        // Colour attachment states: blending (transparent materials) only where the attachment's format can blend;
        // the first attachment takes premultiplied colour, the others straight alpha.
        std::array<VkPipelineColorBlendAttachmentState, ColorBlendEntries> BlendStates(
            const GPUDevice& device, const RenderPipelineSettings& settings)
        {
            std::array<VkPipelineColorBlendAttachmentState, ColorBlendEntries> states{};
            for (int n = 0; n < ColorBlendEntries; ++n)
            {
                VkPipelineColorBlendAttachmentState& state = states[size_t(n)];
                state.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                       VK_COLOR_COMPONENT_A_BIT;
                // A masked attachment keeps its place in the list but is not written, and its
                // blending stays off whatever its format.
                if (n < 31 && (settings.maskedcolors >> n) & 1)
                {
                    state.colorWriteMask = 0;
                    continue;
                }
                // There are formats for eight attachments only, so later entries count as having
                // none and never blend. The same holds for a format of 0, VK_FORMAT_UNDEFINED.
                const int format = n < 8 ? settings.colorformats[size_t(n)] : 0;
                const bool blendable = format != 0 && (device.GetFormatFeatures(VkFormat(format)) &
                                                       VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT) != 0;
                if (!settings.blend || !blendable)
                    continue;
                state.blendEnable = VK_TRUE;
                // Premultiplied, a source of 0.2 with alpha 0.4 over 0.5 gives 0.2 + 0.5 * 0.6 =
                // 0.5. Straight, a source of 1.0 with alpha 0.25 over 0.4 gives 0.25 + 0.4 * 0.75
                // = 0.55. Vulkan allows states that differ between attachments only with the
                // independentBlend feature.
                state.srcColorBlendFactor = n == 0 ? VK_BLEND_FACTOR_ONE : VK_BLEND_FACTOR_SRC_ALPHA;
                state.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
                state.colorBlendOp = VK_BLEND_OP_ADD;
                state.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
                // The first attachment gathers coverage: alpha 0.4 over 0.5 gives 0.4 + 0.5 * 0.6
                // = 0.7. In the others the source alpha replaces the old one.
                state.dstAlphaBlendFactor = n == 0 ? VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA : VK_BLEND_FACTOR_ZERO;
                state.alphaBlendOp = VK_BLEND_OP_ADD;
            }
            return states;
        }

        // Needs a compute stage among the infos, since the search result is used without a check;
        // CreatePipeline calls it only when HasStage has found one. Other stages gathered with it
        // are left out of the pipeline.
        VkPipeline CreateCompute(const BuildStages& stages, GPUDevice& device)
        {
            auto info = VkStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
            info.stage = *std::find_if(stages.infos.begin(), stages.infos.end(),
                                       [](const VkPipelineShaderStageCreateInfo& stage) {
                                           return stage.stage == VK_SHADER_STAGE_COMPUTE_BIT;
                                       });
            info.layout = device.pipelinelayout2;
            info.basePipelineIndex = -1;
            VkPipeline handle = VK_NULL_HANDLE;
            CheckVkResult(vkCreateComputePipelines(device.device, GetPipelineCache(device), 1, &info, nullptr, &handle));
            return handle;
        }

        VkPipeline CreateGraphics(const RenderPipeline& pipeline, const BuildStages& stages, GPUDevice& device,
                                  const RenderPipelineSettings& settings, bool tessellated)
        {
            // Whatever is listed here is not fixed in the pipeline and must be set in the command
            // buffer before a draw. Bind sets the three depth states; viewport and scissor are
            // left to the code that records the pass.
            const VkDynamicState dynamics[] = {VK_DYNAMIC_STATE_DEPTH_BIAS, VK_DYNAMIC_STATE_VIEWPORT,
                                               VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE,
                                               VK_DYNAMIC_STATE_DEPTH_COMPARE_OP};
            auto dynamic = VkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
            dynamic.dynamicStateCount = uint32_t(std::size(dynamics));
            dynamic.pDynamicStates = dynamics;

            // The sizes have no effect, because viewport and scissor are dynamic. The counts of
            // one below do hold.
            const VkViewport viewport{0, 0, 300, 240, 0, 1};
            const VkRect2D scissor{{0, 0}, {300, 240}};
            auto viewportstate = VkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
            viewportstate.viewportCount = 1;
            viewportstate.pViewports = &viewport;
            viewportstate.scissorCount = 1;
            viewportstate.pScissors = &scissor;

            // Optional rasterisation records, chained only where the device has them.
            const void* chain = nullptr;
            auto lines = VkStruct<VkPipelineRasterizationLineStateCreateInfoEXT>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_LINE_STATE_CREATE_INFO_EXT);
            // Only untessellated line lists need the query of line features; for other primitives
            // the record stays out of the chain.
            if (settings.primitive == 2 && !tessellated)
            {
                const auto features = LineFeatures(device);
                // Stippling needs a feature of its own besides Bresenham lines; without it the
                // lines are drawn solid.
                const bool stippled = settings.linestipple != 0 && features.stippledBresenhamLines;
                if (features.bresenhamLines)
                {
                    lines.lineRasterizationMode = VK_LINE_RASTERIZATION_MODE_BRESENHAM_EXT;
                    lines.stippledLineEnable = stippled;
                    lines.lineStippleFactor = 1;
                    // Vulkan's pattern has 16 bits, so higher bits of the setting are dropped:
                    // 0x1F0F0 becomes 0xF0F0. A setting whose low half is zero still turns
                    // stippling on.
                    lines.lineStipplePattern = uint16_t(settings.linestipple & 0xFFFF);
                    // Each optional record points to the head so far and then becomes the head, so
                    // none, one or both can be present. They are locals, and stay alive until the
                    // pipeline is created at the end of this function.
                    lines.pNext = const_cast<void*>(chain);
                    chain = &lines;
                }
            }
            auto conservative = VkStruct<VkPipelineRasterizationConservativeStateCreateInfoEXT>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_CONSERVATIVE_STATE_CREATE_INFO_EXT);
            // The choice is read from the pipeline, not from the settings, so it must be set
            // before CreatePipeline is called. On a device without this support the pipeline
            // rasterises in the ordinary way.
            if (device.conservativerasterization)
            {
                conservative.conservativeRasterizationMode = pipeline.conservative
                                                                 ? VK_CONSERVATIVE_RASTERIZATION_MODE_OVERESTIMATE_EXT
                                                                 : VK_CONSERVATIVE_RASTERIZATION_MODE_DISABLED_EXT;
                if (pipeline.conservative)
                    conservative.extraPrimitiveOverestimationSize =
                        device.conservativerasterizationproperties.primitiveOverestimationSize;
                conservative.pNext = const_cast<void*>(chain);
                chain = &conservative;
            }
            auto raster = VkStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO, const_cast<void*>(chain));
            // Polygon mode, front face, depth comparison and formats are cast as they are, so the
            // settings must carry Vulkan's own numbers.
            raster.polygonMode = VkPolygonMode(settings.polygonmode);
            raster.cullMode = settings.cullbackfaces ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_NONE;
            raster.frontFace = VkFrontFace(settings.frontface);
            // Enabled for good because the bias values are dynamic; Bind sets them to zero, which
            // leaves depth unchanged until other values are recorded.
            raster.depthBiasEnable = VK_TRUE;
            raster.lineWidth = 1.0f;

            auto assembly = VkStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
            assembly.topology = Topology(settings.primitive, tessellated);
            auto tessellation = VkStruct<VkPipelineTessellationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO);
            // A patch has as many control points as the primitive has corners, so a quad has 4.
            // The clamp matters because CreatePipeline checks the range only without tessellation:
            // 0 becomes 1 and 9 becomes 4.
            tessellation.patchControlPoints = uint32_t(std::clamp(settings.primitive, 1, 4));

            auto multisample = VkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
            // The sample count bits equal the counts they stand for, so 4 can be cast directly. A
            // setting of 0 means one sample.
            multisample.rasterizationSamples = VkSampleCountFlagBits(std::max(settings.samples, 1));

            auto depth = VkStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
            // The test and its comparison are dynamic and come from Bind, but depth writing is
            // fixed here: changing it takes another pipeline.
            depth.depthTestEnable = settings.depthtest;
            depth.depthWriteEnable = settings.depthwrite;
            depth.depthCompareOp = VkCompareOp(settings.depthcompare);
            depth.maxDepthBounds = 1.0f;

            const auto attachments = BlendStates(device, settings);
            auto blend = VkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
            // Cut to the eight formats there are. The rendering record below takes the same
            // number, as Vulkan wants the two counts to be equal.
            blend.attachmentCount = uint32_t(std::clamp(settings.colorcount, 0, 8));
            blend.pAttachments = attachments.data();

            std::array<VkFormat, 8> formats{};
            for (size_t n = 0; n < formats.size(); ++n)
                formats[n] = VkFormat(settings.colorformats[n]);
            // Stands in for a render pass object: the pipeline names its attachment formats
            // itself, and they must match those of the pass it is used in.
            auto rendering = VkStruct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
            rendering.colorAttachmentCount = blend.attachmentCount;
            rendering.pColorAttachmentFormats = formats.data();
            rendering.depthAttachmentFormat = VkFormat(settings.depthformat);
            rendering.viewMask = ViewMask(settings.views);

            auto info = VkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering);
            info.stageCount = uint32_t(stages.infos.size());
            info.pStages = stages.infos.data();
            info.pVertexInputState = &device.vertexinputstate;
            info.pInputAssemblyState = &assembly;
            // Vulkan reads this record only when there are tessellation stages.
            info.pTessellationState = tessellated ? &tessellation : nullptr;
            info.pViewportState = &viewportstate;
            info.pRasterizationState = &raster;
            info.pMultisampleState = &multisample;
            info.pDepthStencilState = &depth;
            info.pColorBlendState = &blend;
            info.pDynamicState = &dynamic;
            info.layout = device.pipelinelayout;
            info.subpass = uint32_t(settings.subpass);
            info.basePipelineIndex = -1;
            VkPipeline handle = VK_NULL_HANDLE;
            CheckVkResult(vkCreateGraphicsPipelines(device.device, GetPipelineCache(device), 1, &info, nullptr, &handle));
            return handle;
        }
    }

    RenderPipeline::~RenderPipeline()
    {
        ReleaseVulkanObjects(*this);
    }

    void RenderPipeline::ReleaseVulkanObjects(RenderPipeline& pipeline)
    {
        if (pipeline.pipeline && pipeline.device)
            vkDestroyPipeline(pipeline.device->device, pipeline.pipeline, nullptr);
        // Cleared so that a second call does nothing. This matters because the function is both
        // enrolled with the device and called by the destructor.
        pipeline.pipeline = VK_NULL_HANDLE;
    }

    void RenderPipeline::Bind(VkCommandBuffer commands, const RenderPipelineSettings& settings) const
    {
        vkCmdBindPipeline(commands, compute ? VK_PIPELINE_BIND_POINT_COMPUTE : VK_PIPELINE_BIND_POINT_GRAPHICS,
                          pipeline);
        // The states below belong to graphics pipelines, so a compute pipeline is complete once
        // bound.
        if (compute)
            return;
        // These come from the settings given here, which may differ from those of the build, so
        // one pipeline can serve several depth tests and comparisons.
        vkCmdSetDepthTestEnable(commands, settings.depthtest);
        vkCmdSetDepthCompareOp(commands, VkCompareOp(settings.depthcompare));
        vkCmdSetDepthBias(commands, 0.0f, 0.0f, 0.0f);
    }

    // Returns false without building when there is no device or when the usable modules hold
    // neither a vertex nor a compute stage. The lists of stages and builds then still show what
    // was gathered.
    bool CreatePipeline(RenderPipeline& pipeline, std::shared_ptr<GPUDevice> device,
                        const RenderPipelineSettings& settings,
                        std::span<const std::shared_ptr<RenderShaderModule>> modules)
    {
        pipeline.device = std::move(device);
        // Gather appends, so a repeated build would otherwise mix the old stages with the new
        // ones.
        pipeline.stages.clear();
        pipeline.stagebuilds.clear();
        if (!pipeline.device)
            return false;
        // Its destructor drops the temporary modules on every way out of this function, after the
        // pipeline has been created from them.
        BuildStages stages(pipeline.device->device, pipeline.device->clipdistance);
        // Without clip distances the surface shaders cut clip regions in the fragment stage.
        stages.Gather(pipeline, modules,
                      settings.omitted | (pipeline.device->clipdistance ? 0u : uint32_t(OMIT_VERTEX_CLIP)));
        // Compute wins: when a compute stage is among the modules, a compute pipeline is built
        // even if a vertex stage is there too.
        pipeline.compute = HasStage(pipeline, VK_SHADER_STAGE_COMPUTE_BIT);
        if (pipeline.stages.empty() || (!HasStage(pipeline, VK_SHADER_STAGE_VERTEX_BIT) && !pipeline.compute))
            return false;
        const bool tessellated = HasStage(pipeline, VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT) ||
                                 HasStage(pipeline, VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT);
        // Without patches the number picks the topology, which knows only 1 to 4.
        if (!tessellated)
            Assert(settings.primitive >= 1 && settings.primitive <= 4);
        pipeline.pipeline = pipeline.compute ? CreateCompute(stages, *pipeline.device)
                                             : CreateGraphics(pipeline, stages, *pipeline.device, settings, tessellated);
        // Enrolled only when there is a handle to release; the device is given the function that
        // the destructor uses.
        if (pipeline.pipeline)
            pipeline.device->children.Enrol(GPUChildKind::Pipeline, pipeline, &RenderPipeline::ReleaseVulkanObjects);
        return true;
    }
}
