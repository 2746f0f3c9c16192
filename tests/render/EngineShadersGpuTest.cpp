// The engine's full-screen shaders, as the build compiled them into the data folder, become Vulkan shader modules and
// graphics pipelines on the software driver with no validation message: the full-screen vertex stage with each
// fragment stage, against the descriptor and push-constant layout that fragment stage declares, or against the
// device's own pipeline layout for the stages that read the global set.

#include "GpuFixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Reads a compiled shader into 32-bit words. A file that can't be opened gives an empty vector
    // and no error, which ModuleOf reports by name.
    std::vector<uint32_t> SpirvOf(const std::string& name)
    {
        std::ifstream file(std::string(VORNEK_DATA_DIR) + "/Shaders/" + name, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Whole words only: a file of 10 bytes would give 2 words, and its last 2 bytes would be
        // dropped.
        std::vector<uint32_t> words(bytes.size() / 4);
        // Copied and not cast, because a char buffer doesn't promise the alignment of uint32_t,
        // which pCode needs.
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        return words;
    }

    // Filled by position in the test's table, so the order of the fields matters; rows that stop
    // early take the defaults of the last two.
    struct FragmentLayout
    {
        std::string name;
        // The index in this list is the binding number in the shader: the first entry is binding
        // 0.
        std::vector<VkDescriptorType> bindings;
        // 0 means the stage has no push constants, and the pipeline layout is then made without a
        // range.
        uint32_t pushbytes;
        bool globalset = false; // the device's pipeline layout instead of the bindings above
        uint32_t outputs = 1;   // colour attachments written
    };

    class EngineShadersGpu : public GpuFixture
    {
    protected:
        // Checks with EXPECT because gtest's ASSERT macros need a function returning void. After a
        // failure the caller may get VK_NULL_HANDLE and has to test for it. The caller also owns
        // the module and destroys it.
        VkShaderModule ModuleOf(const std::string& name)
        {
            const auto code = SpirvOf(name);
            EXPECT_FALSE(code.empty()) << name;
            VkShaderModuleCreateInfo info{};
            info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
            // Vulkan wants the size in bytes here, while the vector counts words.
            info.codeSize = code.size() * 4;
            info.pCode = code.data();
            VkShaderModule module = VK_NULL_HANDLE;
            EXPECT_EQ(vkCreateShaderModule(device->device, &info, nullptr, &module), VK_SUCCESS) << name;
            return module;
        }

        // A pipeline drawing the full-screen quad into one half-float colour target with dynamic rendering.
        bool BuildPipeline(VkShaderModule vertex, VkShaderModule fragment, const FragmentLayout& layout)
        {
            VkDevice vk = device->device;
            std::vector<VkDescriptorSetLayoutBinding> bindings;
            // One descriptor for each binding, visible to the fragment stage alone. An empty list
            // leaves a set layout without bindings, which Vulkan allows.
            for (uint32_t n = 0; n < layout.bindings.size(); ++n)
                bindings.push_back({n, layout.bindings[n], 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr});
            VkDescriptorSetLayoutCreateInfo setinfo{};
            setinfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
            setinfo.bindingCount = uint32_t(bindings.size());
            setinfo.pBindings = bindings.data();
            VkDescriptorSetLayout setlayout = VK_NULL_HANDLE;
            EXPECT_EQ(vkCreateDescriptorSetLayout(vk, &setinfo, nullptr, &setlayout), VK_SUCCESS);

            VkPushConstantRange range{VK_SHADER_STAGE_FRAGMENT_BIT, 0, layout.pushbytes};
            VkPipelineLayoutCreateInfo layoutinfo{};
            layoutinfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
            layoutinfo.setLayoutCount = 1;
            layoutinfo.pSetLayouts = &setlayout;
            // Vulkan forbids a push-constant range of size 0, so the range is left out by its
            // count; the pointer set below is then ignored.
            layoutinfo.pushConstantRangeCount = layout.pushbytes ? 1 : 0;
            layoutinfo.pPushConstantRanges = &range;
            VkPipelineLayout pipelinelayout = VK_NULL_HANDLE;
            EXPECT_EQ(vkCreatePipelineLayout(vk, &layoutinfo, nullptr, &pipelinelayout), VK_SUCCESS);
            // The layout built above is made even when the device's is used, so the clean-up below
            // is the same for both. The device's own layout is only borrowed and must not be
            // destroyed here.
            const VkPipelineLayout used = layout.globalset ? device->pipelinelayout : pipelinelayout;

            VkPipelineShaderStageCreateInfo stages[2]{};
            stages[0].sType = stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
            stages[0].module = vertex;
            stages[0].pName = "main";
            stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
            stages[1].module = fragment;
            stages[1].pName = "main";
            // No vertex bindings or attributes: the vertex stage has to make its positions without
            // any vertex buffer.
            VkPipelineVertexInputStateCreateInfo input{};
            input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
            VkPipelineInputAssemblyStateCreateInfo assembly{};
            assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
            assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
            VkPipelineViewportStateCreateInfo viewport{};
            viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
            // The counts are needed even though the viewport and scissor themselves are dynamic
            // state; their pointers can stay null for that reason.
            viewport.viewportCount = 1;
            viewport.scissorCount = 1;
            VkPipelineRasterizationStateCreateInfo raster{};
            raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
            raster.polygonMode = VK_POLYGON_MODE_FILL;
            // Without culling the winding of the full-screen triangles doesn't matter.
            raster.cullMode = VK_CULL_MODE_NONE;
            // Left at the zero of the initializer this would be invalid: a static line width must
            // be 1.0 unless the wide lines feature is on.
            raster.lineWidth = 1.0f;
            VkPipelineMultisampleStateCreateInfo multisample{};
            multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
            multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
            VkPipelineColorBlendAttachmentState attachment{};
            // A zeroed mask would write no channel. Blending stays off, as blendEnable keeps its
            // zero.
            attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                        VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
            VkPipelineColorBlendStateCreateInfo blend{};
            blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
            // One blend state for each output. Its count has to match the colour attachment count
            // in the rendering info below, so both come from layout.outputs: IBLFilter gets 6 of
            // each, the others 1.
            const std::vector<VkPipelineColorBlendAttachmentState> attachments(layout.outputs, attachment);
            blend.attachmentCount = layout.outputs;
            blend.pAttachments = attachments.data();
            const VkDynamicState dynamics[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
            VkPipelineDynamicStateCreateInfo dynamic{};
            dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
            dynamic.dynamicStateCount = 2;
            dynamic.pDynamicStates = dynamics;
            const std::vector<VkFormat> formats(layout.outputs, VK_FORMAT_R16G16B16A16_SFLOAT);
            // Stands in for a render pass: chained through pNext while info.renderPass stays null,
            // it tells the driver the target formats. No depth format is given, so no
            // depth-stencil state is needed.
            VkPipelineRenderingCreateInfo rendering{};
            rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
            rendering.colorAttachmentCount = layout.outputs;
            rendering.pColorAttachmentFormats = formats.data();

            VkGraphicsPipelineCreateInfo info{};

            info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
            info.pNext = &rendering;
            info.stageCount = 2;
            info.pStages = stages;
            info.pVertexInputState = &input;
            info.pInputAssemblyState = &assembly;
            info.pViewportState = &viewport;
            info.pRasterizationState = &raster;
            info.pMultisampleState = &multisample;
            info.pColorBlendState = &blend;
            info.pDynamicState = &dynamic;
            info.layout = used;
            VkPipeline pipeline = VK_NULL_HANDLE;
            // The result is kept so that everything can be destroyed before returning. Nothing is
            // drawn: building the pipeline is the whole check.
            const VkResult made = vkCreateGraphicsPipelines(vk, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
            // Needs no test for failure, since a failed creation leaves VK_NULL_HANDLE, which
            // vkDestroyPipeline ignores.
            vkDestroyPipeline(vk, pipeline, nullptr);
            vkDestroyPipelineLayout(vk, pipelinelayout, nullptr);
            vkDestroyDescriptorSetLayout(vk, setlayout, nullptr);
            return made == VK_SUCCESS;
        }
    };

    TEST_F(EngineShadersGpu, EveryFullScreenStageBuildsAPipelineWithoutValidationMessages)
    {
        const auto sampler = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        // SSRBlend is the one stage here with a layout of its own, three samplers at bindings 0 to
        // 2; the other rows use the device's layout and leave their bindings empty. A stage whose
        // descriptors or outputs change needs its row changed too.
        const std::vector<FragmentLayout> fragments = {
            {"BlurX.frag.spv", {}, 0, true},
            {"BlurY.frag.spv", {}, 0, true},
            {"SSRBlend.frag.spv", {sampler, sampler, sampler}, 0},
            {"IBLFilter.frag.spv", {}, 0, true, 6},
            {"MipLevel.frag.spv", {}, 0, true},
            {"EffectBlurX.frag.spv", {}, 0, true},
            {"EffectBlurY.frag.spv", {}, 0, true},
            {"EffectGrade.frag.spv", {}, 0, true},
            {"Refraction.frag.spv", {}, 0, true},
        };
        // One vertex module serves every pipeline, so it is made before the loop and destroyed
        // after it.
        VkShaderModule vertex = ModuleOf("PostEffect.vert.spv");
        ASSERT_NE(vertex, VK_NULL_HANDLE);
        for (const FragmentLayout& layout : fragments)
        {
            VkShaderModule fragment = ModuleOf(layout.name);
            ASSERT_NE(fragment, VK_NULL_HANDLE) << layout.name;
            EXPECT_TRUE(BuildPipeline(vertex, fragment, layout)) << layout.name;
            // A shader module may go as soon as the pipelines made from it have been created.
            vkDestroyShaderModule(device->device, fragment, nullptr);
        }
        vkDestroyShaderModule(device->device, vertex, nullptr);
    }
}
