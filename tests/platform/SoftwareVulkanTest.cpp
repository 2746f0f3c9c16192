// Canary: the software Vulkan driver offers what the renderer needs and draws through a SPIR-V pipeline built here.

#include "SoftwareVulkan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Vornek::Tests;

namespace
{
    // Viewport, scissor, render area, copy extent and buffer size are all derived from this one
    // value, so they stay in step.
    constexpr uint32_t ImageSize = 64;
    // UNORM stores a channel as value * 255 without an sRGB curve, which is what the expected
    // bytes in the draw test rely on.
    constexpr VkFormat ImageFormat = VK_FORMAT_R8G8B8A8_UNORM;
    // Four bytes per pixel: 64 * 64 * 4 = 16384. A format with another pixel size would need
    // another factor here and in the pixel loop of the test.
    constexpr VkDeviceSize ImageBytes = VkDeviceSize{ImageSize} * ImageSize * 4;

    // The features the renderer cannot start without.
    struct RendererFeatures
    {
        // The chain runs from core to vulkan12 to vulkan13, so the members are declared from its
        // tail to its head. Passing core alone reaches all three, both when querying support and
        // when creating a device.
        VkPhysicalDeviceVulkan13Features vulkan13 =
            vkStruct<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
        VkPhysicalDeviceVulkan12Features vulkan12 = vkStruct<VkPhysicalDeviceVulkan12Features>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES, &vulkan13);
        VkPhysicalDeviceFeatures2 core =
            vkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &vulkan12);

        // Declaring the copy constructor below suppresses the implicit default constructor, so it
        // is asked for here.
        RendererFeatures() = default;
        RendererFeatures(const RendererFeatures&) = delete; // the pNext chain points into this object
        RendererFeatures& operator=(const RendererFeatures&) = delete;

        // Only device creation calls this; a support query starts with the features at false and
        // lets the driver fill them in. A feature added here should also be checked in the device
        // test, so that a missing one is reported by name.
        void requestAll()
        {
            vulkan13.dynamicRendering = VK_TRUE;
            vulkan12.runtimeDescriptorArray = VK_TRUE;
            vulkan12.descriptorBindingPartiallyBound = VK_TRUE;
            core.features.shaderSampledImageArrayDynamicIndexing = VK_TRUE;
        }
    };

    // Reads a compiled shader as 32-bit words. A file that cannot be opened yields no bytes, so it
    // ends in the same exception as an empty one. SPIR-V is made of whole words, so a 10-byte file
    // is refused as well.
    std::vector<uint32_t> readSpirv(const std::string& name)
    {
        const std::string path = std::string(VORNEK_CANARY_SHADER_DIR) + "/" + name;
        std::ifstream file(path, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (bytes.empty() || bytes.size() % 4 != 0)
            throw std::runtime_error("no SPIR-V module at " + path);
        std::vector<uint32_t> words(bytes.size() / 4);
        // Copying into a uint32_t vector gives the code the alignment that pCode requires, which a
        // char buffer does not promise.
        std::memcpy(words.data(), bytes.data(), bytes.size());
        return words;
    }

    // Fixture that owns the Vulkan objects of one test; GoogleTest makes a new one for each test,
    // so no state is shared. SetUp only provides the instance and physical device. A drawing test
    // then calls createDevice, createTargetImage, createReadbackBuffer and createPipeline before
    // drawAndRead, with createDevice first because the others use its device.
    class SoftwareVulkanGpu : public ::testing::Test
    {
    protected:
        // Creating the instance here and not in a constructor matters for failures: if
        // findSoftwareDevice throws, the fixture is already constructed and its destructor still
        // destroys the instance.
        void SetUp() override
        {
            instance = createVulkan13Instance({});
            physicalDevice = findSoftwareDevice(instance);
        }

        // Works from any stage of setup, because handles not yet created are still null and
        // Vulkan's destroy and free calls ignore null handles. Objects go before the device, and
        // the device before the instance.
        ~SoftwareVulkanGpu() override
        {
            if (device)
            {
                // Objects still used by submitted work must not be destroyed, which matters if a
                // test ends between submit and wait.
                vkDeviceWaitIdle(device);
                vkDestroyPipeline(device, pipeline, nullptr);
                vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
                for (VkShaderModule module : shaders)
                    vkDestroyShaderModule(device, module, nullptr);
                vkDestroyBuffer(device, readback, nullptr);
                vkFreeMemory(device, readbackMemory, nullptr);
                // The view refers to the image, so it goes first; the memory is freed after the
                // image bound to it.
                vkDestroyImageView(device, imageView, nullptr);
                vkDestroyImage(device, image, nullptr);
                vkFreeMemory(device, imageMemory, nullptr);
                // This also frees the command buffers that drawAndRead allocated from the pool.
                vkDestroyCommandPool(device, commandPool, nullptr);
                vkDestroyDevice(device, nullptr);
            }
            if (instance)
                vkDestroyInstance(instance, nullptr);
        }

        // Returns the lowest family index with graphics support. Graphics families can also do
        // transfers, so a single queue serves both the draw and the copy to the buffer.
        uint32_t graphicsQueueFamily() const
        {
            uint32_t count = 0;
            vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &count, nullptr);
            std::vector<VkQueueFamilyProperties> families(count);
            vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &count, families.data());
            for (uint32_t i = 0; i < count; ++i)
            {
                if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)
                    return i;
            }
            throw std::runtime_error("the software device has no graphics queue");
        }

        // Creates the device with the renderer's features enabled, one queue and a command pool
        // for that queue's family. An exception from a later step leaves the handles made so far
        // in the members, where the destructor finds them.
        void createDevice()
        {
            RendererFeatures features;
            features.requestAll();
            queueFamily = graphicsQueueFamily();
            const float priority = 1.0f;
            auto queueInfo = vkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
            queueInfo.queueFamilyIndex = queueFamily;
            queueInfo.queueCount = 1;
            queueInfo.pQueuePriorities = &priority;

            // The features travel in the pNext chain, so pEnabledFeatures has to stay null.
            // features, priority and queueInfo are locals that info points to, and must outlive
            // the vkCreateDevice call.
            auto info = vkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &features.core);
            info.queueCreateInfoCount = 1;
            info.pQueueCreateInfos = &queueInfo;
            checkVk(vkCreateDevice(physicalDevice, &info, nullptr, &device), "vkCreateDevice");
            vkGetDeviceQueue(device, queueFamily, 0, &queue);

            auto poolInfo = vkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
            // Command buffers from this pool may only be submitted to queues of the same family,
            // so it uses the index the queue came from.
            poolInfo.queueFamilyIndex = queueFamily;
            checkVk(vkCreateCommandPool(device, &poolInfo, nullptr, &commandPool), "vkCreateCommandPool");
        }

        // Allocates from the first memory type that the resource accepts and that has the wanted
        // properties. The caller must store the result in a member the destructor frees, and bind
        // it to the resource.
        VkDeviceMemory allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags wanted) const
        {
            VkPhysicalDeviceMemoryProperties memory;
            vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memory);
            for (uint32_t type = 0; type < memory.memoryTypeCount; ++type)
            {
                // Bit i of memoryTypeBits stands for memory type i. With bits 0b101, type 1 is
                // skipped because 5 & 2 is 0, while type 2 is allowed because 5 & 4 is 4.
                const bool allowed = requirements.memoryTypeBits & (1u << type);
                // Comparing with wanted demands every flag, not just one. Host visible (2) and
                // coherent (4) make 6: a type with flags 2 gives 2 and fails, one with flags 7
                // gives 6 and passes.
                if (allowed && (memory.memoryTypes[type].propertyFlags & wanted) == wanted)
                {
                    auto info = vkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
                    // The driver may need more than the nominal size of the resource, so its own
                    // figure is used.
                    info.allocationSize = requirements.size;
                    info.memoryTypeIndex = type;
                    VkDeviceMemory allocation = VK_NULL_HANDLE;
                    checkVk(vkAllocateMemory(device, &info, nullptr, &allocation), "vkAllocateMemory");
                    return allocation;
                }
            }
            throw std::runtime_error("no memory type with the wanted properties");
        }

        // Creates the image that is drawn into, its memory and its view. The zeroed initialLayout
        // means undefined, which is the layout recordDraw starts from.
        void createTargetImage()
        {
            auto info = vkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
            info.imageType = VK_IMAGE_TYPE_2D;
            info.format = ImageFormat;
            info.extent = {ImageSize, ImageSize, 1};
            info.mipLevels = 1;
            info.arrayLayers = 1;
            info.samples = VK_SAMPLE_COUNT_1_BIT;
            // Optimal tiling leaves the order of the texels in memory to the driver, so the pixels
            // are read through a buffer copy and not by mapping the image.
            info.tiling = VK_IMAGE_TILING_OPTIMAL;
            // One usage for the draw and one for the copy; leaving out either makes that step
            // invalid.
            info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
            checkVk(vkCreateImage(device, &info, nullptr, &image), "vkCreateImage");
            VkMemoryRequirements requirements;
            vkGetImageMemoryRequirements(device, image, &requirements);
            imageMemory = allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
            checkVk(vkBindImageMemory(device, image, imageMemory, 0), "vkBindImageMemory");

            // The view can only be created once memory is bound to the image.
            auto viewInfo = vkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
            viewInfo.image = image;
            viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
            viewInfo.format = ImageFormat;
            // Colour aspect, one mip level from 0 and one layer from 0, which is the whole image.
            viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            checkVk(vkCreateImageView(device, &viewInfo, nullptr, &imageView), "vkCreateImageView");
        }

        // Creates the buffer that receives the pixels, sized to hold the image without padding.
        void createReadbackBuffer()
        {
            auto info = vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
            info.size = ImageBytes;
            info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
            checkVk(vkCreateBuffer(device, &info, nullptr, &readback), "vkCreateBuffer");
            VkMemoryRequirements requirements;
            vkGetBufferMemoryRequirements(device, readback, &requirements);
            // Coherent memory spares drawAndRead an explicit invalidate of the mapped range before
            // it reads.
            readbackMemory =
                allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
            checkVk(vkBindBufferMemory(device, readback, readbackMemory, 0), "vkBindBufferMemory");
        }

        // Builds a shader module and describes it as a pipeline stage. The returned structure
        // holds just the module handle and a string literal, so it stays valid after code is gone,
        // but the module must live until the pipeline has been created.
        VkPipelineShaderStageCreateInfo loadStage(VkShaderStageFlagBits stage, const std::string& spirvName)
        {
            const std::vector<uint32_t> code = readSpirv(spirvName);
            auto info = vkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
            // codeSize counts bytes, not words: 100 words give 400.
            info.codeSize = code.size() * sizeof(uint32_t);
            info.pCode = code.data();
            VkShaderModule module = VK_NULL_HANDLE;
            checkVk(vkCreateShaderModule(device, &info, nullptr, &module), "vkCreateShaderModule");
            // Handed to the fixture at once, so the destructor destroys the module even if loading
            // the next stage throws.
            shaders.push_back(module);

            auto stageInfo =
                vkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
            stageInfo.stage = stage;
            stageInfo.module = module;
            // Must match the entry point's name inside the SPIR-V module.
            stageInfo.pName = "main";
            return stageInfo;
        }

        // A pipeline for dynamic rendering (no render pass) that fills the target with the push-constant colour.
        void createPipeline()
        {
            // Four floats at offset 0, 16 bytes, visible to the fragment stage. recordDraw must
            // push with the same stage, offset and size.
            VkPushConstantRange pushRange{VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(float) * 4};
            auto layoutInfo = vkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
            layoutInfo.pushConstantRangeCount = 1;
            layoutInfo.pPushConstantRanges = &pushRange;
            checkVk(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &pipelineLayout), "vkCreatePipelineLayout");

            const std::array stages{loadStage(VK_SHADER_STAGE_VERTEX_BIT, "fullscreen_triangle.vert.spv"),
                                    loadStage(VK_SHADER_STAGE_FRAGMENT_BIT, "push_colour.frag.spv")};
            // Left without bindings or attributes: no vertex buffer is bound, so the vertex shader
            // has to produce its positions by itself.
            auto vertexInput = vkStruct<VkPipelineVertexInputStateCreateInfo>(
                VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
            auto assembly = vkStruct<VkPipelineInputAssemblyStateCreateInfo>(
                VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
            assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
            // No dynamic state is declared, so viewport and scissor are baked into the pipeline
            // and recordDraw doesn't set them.
            const VkViewport viewport{0, 0, float(ImageSize), float(ImageSize), 0, 1};
            const VkRect2D scissor{{0, 0}, {ImageSize, ImageSize}};
            auto viewportState =
                vkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
            viewportState.viewportCount = 1;
            viewportState.pViewports = &viewport;
            viewportState.scissorCount = 1;
            viewportState.pScissors = &scissor;
            auto raster = vkStruct<VkPipelineRasterizationStateCreateInfo>(
                VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
            raster.polygonMode = VK_POLYGON_MODE_FILL;
            // Without culling, the triangle is drawn whichever way it winds.
            raster.cullMode = VK_CULL_MODE_NONE;
            // The zeroed structure would hold 0 here, but without the wideLines feature the width
            // has to be 1.0.
            raster.lineWidth = 1.0f;
            auto multisample = vkStruct<VkPipelineMultisampleStateCreateInfo>(
                VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
            // Has to agree with the sample count of the target image.
            multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
            // Blending stays off, so the shader's output replaces the clear colour. The mask must
            // be set, because a zero mask would write no channel.
            VkPipelineColorBlendAttachmentState blendAttachment{};
            blendAttachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                             VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
            auto blend =
                vkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
            blend.attachmentCount = 1;
            blend.pAttachments = &blendAttachment;
            // Takes the place of a render pass by naming the attachment formats, which must match
            // the view used in recordDraw.
            auto rendering = vkStruct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
            rendering.colorAttachmentCount = 1;
            rendering.pColorAttachmentFormats = &ImageFormat;

            // info and the structures it reaches only point at locals of this function, so they
            // must stay in scope until the pipeline exists.
            auto info =
                vkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering);
            info.stageCount = static_cast<uint32_t>(stages.size());
            info.pStages = stages.data();
            info.pVertexInputState = &vertexInput;
            info.pInputAssemblyState = &assembly;
            info.pViewportState = &viewportState;
            info.pRasterizationState = &raster;
            info.pMultisampleState = &multisample;
            info.pColorBlendState = &blend;
            info.layout = pipelineLayout;
            checkVk(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline),
                    "vkCreateGraphicsPipelines");
        }

        // Records a barrier that changes the layout of the whole target. Work in srcStage
        // finishes, and its srcAccess writes become visible to dstAccess in dstStage, before the
        // later commands go on. from must be the image's current layout, or undefined if the
        // contents may be lost.
        void transition(VkCommandBuffer commands, VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess,
                        VkAccessFlags dstAccess, VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage) const
        {
            auto barrier = vkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
            barrier.srcAccessMask = srcAccess;
            barrier.dstAccessMask = dstAccess;
            barrier.oldLayout = from;
            barrier.newLayout = to;
            // Both indices are ignored because the image stays on one queue family; zeroes would
            // name family 0 instead.
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = image;
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(commands, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
        }

        // Clears the target to black, draws the colour over all of it and copies the result to the readback buffer.
        void recordDraw(VkCommandBuffer commands, const std::array<float, 4>& colour) const
        {
            // Starting from undefined discards the old contents, which is fine as the clear
            // overwrites them, and it also lets a repeated draw begin the same way. There is no
            // earlier write to wait for, hence the access mask of 0.
            transition(commands, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0,
                       VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                       VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);

            auto attachment = vkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
            attachment.imageView = imageView;
            attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            // A pixel the triangle missed would keep the black clear colour and so differ from the
            // colour the test expects.
            attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            attachment.clearValue.color = {{0.0f, 0.0f, 0.0f, 1.0f}};
            auto rendering = vkStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
            rendering.renderArea = {{0, 0}, {ImageSize, ImageSize}};
            rendering.layerCount = 1;
            rendering.colorAttachmentCount = 1;
            rendering.pColorAttachments = &attachment;

            vkCmdBeginRendering(commands, &rendering);
            vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
            vkCmdPushConstants(commands, pipelineLayout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(colour),
                               colour.data());
            // Three vertices, one instance: a single triangle has to cover the target.
            vkCmdDraw(commands, 3, 1, 0, 0);
            vkCmdEndRendering(commands);

            // Recorded after the rendering has ended, as this layout change is not allowed inside
            // it. It makes the colour writes visible to the copy.
            transition(commands, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                       VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                       VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
            // Zero row length and image height mean tightly packed rows of 64 * 4 = 256 bytes.
            // Pixel (x, y) starts at (y * 64 + x) * 4, so (1, 2) is at byte 516.
            VkBufferImageCopy region{};
            // These fields are aspect, mip level, first layer and layer count, an order that
            // differs from the subresource ranges used for the view and the barrier.
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {ImageSize, ImageSize, 1};
            vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback, 1, &region);

            // Waiting for the queue does not by itself make the copied bytes visible to the CPU,
            // not even in coherent memory; this barrier does.
            auto toHost = vkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
            toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0,
                                 nullptr, 0, nullptr);
        }

        // Draws the colour, waits for the device and returns the image's RGBA bytes.
        std::vector<uint8_t> drawAndRead(const std::array<float, 4>& colour)
        {
            // A new command buffer is taken for each call and stays allocated until the pool is
            // destroyed.
            auto allocateInfo = vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
            allocateInfo.commandPool = commandPool;
            allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
            allocateInfo.commandBufferCount = 1;
            VkCommandBuffer commands = VK_NULL_HANDLE;
            checkVk(vkAllocateCommandBuffers(device, &allocateInfo, &commands), "vkAllocateCommandBuffers");

            auto begin = vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
            begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
            checkVk(vkBeginCommandBuffer(commands, &begin), "vkBeginCommandBuffer");
            recordDraw(commands, colour);
            checkVk(vkEndCommandBuffer(commands), "vkEndCommandBuffer");

            auto submit = vkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
            submit.commandBufferCount = 1;
            submit.pCommandBuffers = &commands;
            checkVk(vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit");
            // No fence is used, so this wait is what ensures the copy has finished before the
            // memory is mapped.
            checkVk(vkQueueWaitIdle(queue), "vkQueueWaitIdle");

            std::vector<uint8_t> pixels(ImageBytes);
            void* mapped = nullptr;
            checkVk(vkMapMemory(device, readbackMemory, 0, ImageBytes, 0, &mapped), "vkMapMemory");
            // Copied out before unmapping, since the mapped pointer is invalid afterwards.
            std::memcpy(pixels.data(), mapped, pixels.size());
            vkUnmapMemory(device, readbackMemory);
            return pixels;
        }

        // The null defaults matter: the destructor tests instance and device, and passes the other
        // handles on as they are.
        VkInstance instance = VK_NULL_HANDLE;
        VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
        VkDevice device = VK_NULL_HANDLE;
        uint32_t queueFamily = 0;
        VkQueue queue = VK_NULL_HANDLE;
        VkCommandPool commandPool = VK_NULL_HANDLE;
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory imageMemory = VK_NULL_HANDLE;
        VkImageView imageView = VK_NULL_HANDLE;
        VkBuffer readback = VK_NULL_HANDLE;
        VkDeviceMemory readbackMemory = VK_NULL_HANDLE;
        // Holds the modules from loadStage until teardown, in creation order.
        std::vector<VkShaderModule> shaders;
        VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
        VkPipeline pipeline = VK_NULL_HANDLE;
    };

    // Uses EXPECT for the properties and features, so one run reports every missing item before
    // the device is created.
    TEST_F(SoftwareVulkanGpu, DeviceIsLavapipeOfferingVulkan13AndTheRendererFeatures)
    {
        // driver is chained behind properties, so one query fills both the general properties and
        // the driver's identity.
        auto driver =
            vkStruct<VkPhysicalDeviceVulkan12Properties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_PROPERTIES);
        auto properties =
            vkStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, &driver);
        vkGetPhysicalDeviceProperties2(physicalDevice, &properties);
        // The fixture accepts any CPU device; this check ties it to Mesa's LLVM-based driver.
        EXPECT_EQ(driver.driverID, VK_DRIVER_ID_MESA_LLVMPIPE) << "driver " << driver.driverName;
        EXPECT_GE(properties.properties.apiVersion, VK_API_VERSION_1_3) << "device Vulkan version too old";

        // Starts with the features at false, so a true value below was written by the driver.
        RendererFeatures supported;
        vkGetPhysicalDeviceFeatures2(physicalDevice, &supported.core);
        EXPECT_TRUE(supported.vulkan13.dynamicRendering) << "dynamicRendering";
        EXPECT_TRUE(supported.vulkan12.runtimeDescriptorArray) << "runtimeDescriptorArray";
        EXPECT_TRUE(supported.vulkan12.descriptorBindingPartiallyBound) << "descriptorBindingPartiallyBound";
        EXPECT_TRUE(supported.core.features.shaderSampledImageArrayDynamicIndexing)
            << "shaderSampledImageArrayDynamicIndexing";

        // Creation fails with VK_ERROR_FEATURE_NOT_PRESENT if any requested feature cannot be enabled.
        createDevice();
        EXPECT_NE(device, VK_NULL_HANDLE);
    }

    // Checks the path from shader files through pipeline, draw and copy by comparing every pixel
    // with the pushed colour.
    TEST_F(SoftwareVulkanGpu, FullScreenTriangleFillsImageWithPushConstantColour)
    {
        createDevice();
        createTargetImage();
        createReadbackBuffer();
        createPipeline();

        const std::vector<uint8_t> pixels = drawAndRead({0.2f, 0.4f, 0.8f, 1.0f});

        // The pushed colour times 255: 0.2 gives 51, 0.4 gives 102, 0.8 gives 204 and 1.0 gives
        // 255.
        const std::array<int, 4> expected{51, 102, 204, 255};
        int wrongPixels = 0;
        // Steps by one RGBA pixel, so 16384 bytes make 4096 rounds.
        for (size_t pixel = 0; pixel < pixels.size(); pixel += 4)
        {
            // A channel may be off by one to allow for rounding: red passes from 50 to 52 and
            // fails at 53.
            bool matches = true;
            for (size_t channel = 0; channel < 4; ++channel)
                matches = matches && std::abs(pixels[pixel + channel] - expected[channel]) <= 1;
            // The increment runs only for a mismatch, and its old value is 0 only the first time,
            // so a wholly wrong image gives one detailed message and a total instead of thousands
            // of failures.
            if (!matches && wrongPixels++ == 0)
            {
                // pixel is a byte offset, so it is divided by 4: offset 516 is reported as pixel
                // 129, which is column 1 of row 2.
                ADD_FAILURE() << "first wrong pixel " << pixel / 4 << ": " << int(pixels[pixel]) << ","
                              << int(pixels[pixel + 1]) << "," << int(pixels[pixel + 2]) << ","
                              << int(pixels[pixel + 3]);
            }
        }
        EXPECT_EQ(wrongPixels, 0) << "of " << ImageSize * ImageSize << " pixels";
    }
}
