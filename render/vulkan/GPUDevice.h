#pragma once

#include "core/Object.h"
#include "core/WString.h"
#include "math/iVec3.h"
#include "render/vulkan/GPUChildRegistry.h"
#include "render/vulkan/GPUDeviceSettings.h"
#include "render/vulkan/GPUDeviceHost.h"
#include "render/vulkan/StagingPool.h"

#include <vulkan/vulkan.h>

#include <array>
#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Vornek
{
    class Buffer;
}

namespace Vornek::Render
{
    class BindlessTables;
    class FrameSlotCopies;
    class GPUBuffer;
    class StagedPixels;
    class GPUCommandBuffer;
    class GPUCommandPool;
    class GPUMemoryAllocator;
    class PipelineCache;
    class RenderTexture;
    class RenderTextureCore;
    class SamplerCache;
    class ValidationLog;

    // Fixed sizes of the other bindless arrays.
    constexpr int IntegerTextureCount = 32;
    constexpr int UnsignedTextureCount = 32;
    constexpr int VolumeTextureCount = 256;
    constexpr int CubeShadowMapCount = 128;
    constexpr int StorageTexture2DCount = 512;
    constexpr int StorageTexture3DCount = 256;
    constexpr int StorageTextureCubeCount = 128;
    constexpr int MultisampleTextureCount = 32;
    constexpr int SharedBufferCount = 9;
    // Combined image samplers and storage images one global set holds (every binding's array).
    inline uint32_t CountSampledDescriptors(const GPUDeviceSettings& settings)
    {
        return uint32_t(settings.textures2d + settings.texturescube + settings.shadowmaps2d + IntegerTextureCount +
                        UnsignedTextureCount + CubeShadowMapCount + VolumeTextureCount + StorageTexture2DCount +
                        StorageTexture3DCount + StorageTextureCubeCount + MultisampleTextureCount);
    }
    constexpr uint32_t StorageImageDescriptors = StorageTexture2DCount + StorageTexture3DCount + StorageTextureCubeCount;
    // Global sets the descriptor pool holds (one a frame slot, and room for tools and tests).
    constexpr uint32_t DescriptorSetCount = 8;
    constexpr int DefaultTextureSize = 16;

    // A rectangle of pixels queued for one level and layer of a texture.
    struct SubRectUpload
    {
        std::shared_ptr<RenderTexture> texture;
        std::shared_ptr<Buffer> pixels;
        iVec3 extent;
        int rowlength = 0; // in texels (blocks times block size for block formats)
        int level = 0;
        int layer = 0;
        iVec3 offset;
    };

    // The engine's one Vulkan device: instance, physical and logical device, queues, the memory allocator, the
    // descriptor layouts, pool and pipeline layouts, the command pools, the shared buffers, the default textures
    // and the limits and formats the renderer reads. Lives on the render thread.
    //
    // Ownership: every GPU object holds the device, so the device outlives all of them and is destroyed after its
    // last child. The device's own children (shared buffers, default textures, pools, queued work) form a cycle
    // that Shutdown breaks; the owner calls it before letting go. At the engine's shutdown children may still be
    // held where no one lets go (a script's globals, the locals of a run that ended the process): TearDown then
    // destroys what they hold and the device itself, and leaves them with null handles.
    class GPUDevice : public Object
    {
    public:
        GPUDevice();
        ~GPUDevice() override;
        GPUDevice(const GPUDevice&) = delete;
        GPUDevice& operator=(const GPUDevice&) = delete;

        // The whole start-up for a native window (an SDL window; null for a headless surface). True on success and
        // when already initialised; false, after ReportFailure, when the machine cannot run the renderer.
        bool CreateInstance(void* window, bool preferdiscrete);
        // A surface for a further window, or null.
        VkSurfaceKHR CreateSurface(void* window);
        // Posts EVENT_STARTRENDERER with the message to the main thread and stops the render thread. False.
        virtual bool ReportFailure(const WString& message);
        // Retired: always fails an assertion.
        virtual void UpdateBuffer(std::shared_ptr<GPUBuffer> buffer, const void* data, uint64_t size, uint64_t offset,
                                  bool flag);
        // Waits until the whole device is idle; every call is counted (CountDeviceWaits).
        virtual VkResult WaitIdle();
        // Device-wide waits so far, for tests and statistics: a frame that waits for the whole GPU shows here.
        uint64_t CountDeviceWaits() const { return devicewaits.load(std::memory_order_relaxed); }
        // Texture uploads whose pixels were already in a staging buffer (copied into the image without staging).
        uint64_t CountStagedUploads() const { return stageduploads.load(std::memory_order_relaxed); }
        // Drops everything the device holds of its own (buffers, default textures, pools, queued work) after the
        // GPU is idle, so that the device goes when its last outside user lets go.
        void Shutdown();
        // Ends the device whoever still holds its children, in order: waits for the GPU, then destroys what the
        // live window contexts hold (frames in flight, swap chains, surfaces), the pipelines, the pipeline cache
        // (saved first), buffers, images, samplers, the descriptor pool, command pools and layouts, the device,
        // the debug callback and the instance. Children released afterwards find null handles and do nothing.
        // Only with no thread recording or submitting (the render thread finished); a second call does nothing.
        void TearDown();
        // True once TearDown ran (the Vulkan device and instance are gone).
        bool IsTornDown() const { return torndown; }

        // The first memory type in the mask with all the flags; throws std::runtime_error otherwise.
        uint32_t FindMemoryType(uint32_t typebits, VkMemoryPropertyFlags flags) const;
        static uint64_t GetVideoMemory(VkPhysicalDevice physicaldevice);

        // Raises the oldest validation error or warning not yet raised, if any (the loader's notices never are).
        // Called after the Vulkan calls that matter.
        void RaiseValidationMessages();
        const std::shared_ptr<ValidationLog>& GetValidationLog() const { return validation; }

        // The sampler for this state, made once and shared by every texture that asks for the same state.
        VkSampler GetSampler(const VkSamplerCreateInfo& info);
        size_t CountSamplers() const;
        // The state a sampler of the device's cache was made with; nothing for any other handle.
        std::optional<VkSamplerCreateInfo> GetSamplerState(VkSampler sampler) const;

        // Records the queued texture work into a command buffer: pending pixel uploads, sub-rectangle uploads and
        // pending mip chains, each texture left ready for sampling. True when a texture became ready for the first
        // time, so that the global set must be written again to show it; later uploads into it change nothing there.
        bool RecordTextureWork(const std::shared_ptr<GPUCommandBuffer>& commandbuffer);
        // A new mapped staging buffer of that size, or null when the memory is not there.
        std::shared_ptr<GPUBuffer> MakeStagingBuffer(uint64_t bytes);
        // Gives the staging pool a buffer for each pixel size it lacked since the last call.
        void ReplenishStagingPool();
        // The pixels as staged pixels of this device's pool (which uploads copy without staging again), else null.
        std::shared_ptr<StagedPixels> StagedHere(const std::shared_ptr<Buffer>& pixels) const;
        // Submits a recorded command buffer to the graphics queue and waits for it; then resets it, which returns
        // its staging buffers to the pool.
        void SubmitAndWait(const std::shared_ptr<GPUCommandBuffer>& commandbuffer);
        // Uploads everything queued and waits: a convenience for start-up and tools.
        void FlushTextureWork();
        // Reads one level and layer of a texture back to the host (tightly packed texels).
        std::vector<uint8_t> ReadTexture(const std::shared_ptr<RenderTexture>& texture, int level, int layer);
        // The largest sample count both colour and depth targets support.
        static int ChooseSampleCount(const VkPhysicalDeviceLimits& limits);
        // The limits' checks: raises RuntimeError for a device no shader of the engine can run on (fewer than 4
        // tessellation patch points, push constants below 128 bytes); else the reason to pass the device over
        // (too few descriptors for the global set), or an empty text.
        static std::string CheckLimits(const VkPhysicalDeviceLimits& limits, const GPUDeviceSettings& settings);
        // The swap-chain format and colour space and the HDR format from a surface's formats: B8G8R8A8_UNORM with
        // SRGB_NONLINEAR, or R32G32B32A32_SFLOAT with it (which also becomes the HDR format); the last such entry
        // wins. A list of only UNDEFINED means B8G8R8A8_UNORM; without a match the first entry stays.
        void ChooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& surfaceformats);
        // The descriptor pool's sizes: per descriptor type, what a set takes times DescriptorSetCount.
        std::vector<VkDescriptorPoolSize> DescriptorPoolSizes() const;
        // Format support, from the device's format properties.
        VkFormatFeatureFlags GetFormatFeatures(VkFormat format, bool lineartiling = false) const;

        GPUDeviceSettings settings;

        bool rgba16fvertexsupport = false;
        // Whether cameras may draw refraction; a camera asked to refract on a device without it stays as it is.
        bool refractionsupport = true;
        std::map<int, bool> cubicfiltersupport;
        VkPhysicalDeviceConservativeRasterizationPropertiesEXT conservativerasterizationproperties{};
        bool conservativerasterization = false;
        bool nonseamlesscubemap = false;
        bool filtercubic = false;
        // shaderClipDistance is enabled: the vertex stage cuts clip regions (else the fragment stage does).
        bool clipdistance = false;
        // Presentations can signal a fence once the presentation engine has carried them out, so a swap chain is
        // destroyed only after what was queued to it (the swap-chain maintenance extension and its feature).
        bool presentfences = false;
        WString name;
        VkDescriptorPool descriptorpool = VK_NULL_HANDLE;
        // The global set the frame being recorded binds: its frame slot's set once a window's swap chain made the
        // slots.
        VkDescriptorSet descriptorset = VK_NULL_HANDLE;
        // The per-frame shared buffers kept once per frame slot, with the slots' global sets; made with the first
        // swap chain.
        std::shared_ptr<FrameSlotCopies> framecopies;
        bool initialized = false;
        VkDevice device = VK_NULL_HANDLE;
        uint64_t videomemory = 0;
        std::set<std::shared_ptr<RenderTexture>> pendingmipmaps;
        std::array<std::shared_ptr<GPUBuffer>, SharedBufferCount> buffers;
        VkPhysicalDeviceLimits limits{};
        // Idle staging buffers; the main thread writes texture pixels into them too (published when the allocator
        // is made, closed at shutdown).
        std::shared_ptr<StagingPool> stagingpool = std::make_shared<StagingPool>();
        std::set<std::shared_ptr<RenderTexture>> pendinguploads;
        std::vector<SubRectUpload> subrectuploads;
        std::shared_ptr<RenderTexture> defaulttexture2d, defaulttexture2dms, defaultstoragetexture2d,
            defaulttexturecube, defaultshadowmap2d, defaulttextureint, defaulttextureuint, defaultshadowmapcube,
            defaultstoragetexture3d, defaultstoragetexturecube, defaulttexture3d;
        int hdrformat = 0;
        VkPhysicalDeviceMultiviewProperties multiviewproperties{};
        int depthformat = 0;
        VkDescriptorSetLayout descriptorsetlayout = VK_NULL_HANDLE, descriptorsetlayout2 = VK_NULL_HANDLE;
        std::shared_ptr<GPUMemoryAllocator> allocator;
        VkCommandBuffer commandbuffer = VK_NULL_HANDLE;
        std::vector<VkVertexInputAttributeDescription> vertexattributes;
        VkVertexInputBindingDescription vertexbindings{};
        uint32_t graphicsqueuefamily = 0;
        int computequeuefamily = -1;
        std::shared_ptr<GPUCommandPool> commandpool, commandpool2, computecommandpool;
        VkInstance instance = VK_NULL_HANDLE;
        VkPhysicalDevice physicaldevice = VK_NULL_HANDLE;
        VkQueue graphicsqueue = VK_NULL_HANDLE, presentqueue = VK_NULL_HANDLE, computequeue = VK_NULL_HANDLE;
        VkSwapchainCreateInfoKHR swapchaininfo{};
        VkPipelineVertexInputStateCreateInfo vertexinputstate{};
        std::vector<VkDeviceQueueCreateInfo> queuecreateinfos;
        VkDebugReportCallbackEXT debugcallback = VK_NULL_HANDLE;
        PFN_vkCmdPipelineBarrier2KHR vkCmdPipelineBarrier2KHR = nullptr;
        PFN_vkDestroyDebugReportCallbackEXT vkDestroyDebugReportCallbackEXT = nullptr;
        PFN_vkDebugReportMessageEXT vkDebugReportMessageEXT = nullptr;
        PFN_vkCreateDebugReportCallbackEXT vkCreateDebugReportCallbackEXT = nullptr;
        VkPipelineLayout pipelinelayout = VK_NULL_HANDLE, pipelinelayout2 = VK_NULL_HANDLE;
        std::vector<VkPresentModeKHR> presentmodes;
        VkSurfaceKHR surface = VK_NULL_HANDLE;
        void* window = nullptr;
        int maxsamples = 1;
        // The bindless slot pools and tables, shared with the rendering thread manager.
        std::shared_ptr<BindlessTables> bindless;
        // The texture cores the global descriptor set refers to, kept alive until it is written anew.
        std::vector<std::shared_ptr<RenderTextureCore>> textureset;
        // A texture's sampler changed: the global set is rewritten with the next frame's transfers.
        bool samplerschanged = false;
        // The pipeline cache kept between runs (GetPipelineCache opens it); saved and dropped by Shutdown.
        std::shared_ptr<PipelineCache> pipelinecache;
        // The children that own Vulkan objects, for TearDown.
        GPUChildRegistry children;

    private:
        // One physical device tried by CreateInstance; an empty text on success, else why it was passed over.
        std::string TryCandidate(VkPhysicalDevice candidate);
        bool ChooseQueueFamilies(VkPhysicalDevice candidate);
        std::string EnableExtensions(VkPhysicalDevice candidate, std::vector<const char*>& enabled);
        std::string CreateLogicalDevice(VkPhysicalDevice candidate, const std::vector<const char*>& extensions);
        bool CreateVulkanInstance();
        void ChooseDepthFormat();
        void QueryFormatSupport();
        bool CreateSharedBuffers();
        void CreateVertexLayout();
        void CreateDefaultTextures();
        void CreateDescriptorLayouts();
        void CreatePipelineLayouts();
        void CreateDescriptorPool();
        void CreateBindlessTables();
        void DestroyOwnObjects();

        std::shared_ptr<ValidationLog> validation;
        std::shared_ptr<SamplerCache> samplers;
        std::vector<std::string> enabledextensions;
        std::vector<VkSurfaceFormatKHR> surfaceformats;
        std::array<float, 2> queuepriorities = {1.0f, 0.0f};
        // The instance has the surface side of the swap-chain maintenance extension.
        bool surfacemaintenance = false;
        bool torndown = false;
        std::atomic<uint64_t> devicewaits{0};
        std::atomic<uint64_t> stageduploads{0};
    };
}
