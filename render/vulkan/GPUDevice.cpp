/*
 * Brings a Vulkan 1.3 device up and takes it down again. CreateInstance makes the instance and
 * surface, ranks the GPUs and passes them to TryCandidate, which leaves the formats, limits, queue
 * families and logical device of the accepted one in members that later setup steps read.
 * Validation messages are only recorded while a Vulkan call is running and are raised or printed
 * afterwards. TearDown goes the other way: wait for the GPU, release contexts and pipelines, run
 * Shutdown, then DestroyOwnObjects. Handles are nulled as they go, so DestroyOwnObjects can run
 * again from the destructor or clear up a setup that stopped halfway.
 */
#include "render/vulkan/GPUDevice.h"

#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"
#include "core/Print.h"
#include "core/SystemServices.h"
#include "platform/VulkanSurface.h"
#include "render/vulkan/FrameSlotCopies.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUCommandPool.h"
#include "render/vulkan/GPUDeviceHost.h"
#include "render/vulkan/GPUMemoryAllocator.h"
#include "render/vulkan/PipelineCache.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/SamplerCache.h"
#include "render/vulkan/ValidationLog.h"
#include "render/vulkan/VulkanResult.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Vornek::Render
{
    namespace
    {
        // Serves both as the version asked of the instance and as the lowest one a GPU may report
        // in TryCandidate.
        constexpr uint32_t ApiVersion = VK_API_VERSION_1_3;
        constexpr VkDebugReportFlagsEXT ReportedKinds = VK_DEBUG_REPORT_WARNING_BIT_EXT |
                                                        VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT |
                                                        VK_DEBUG_REPORT_ERROR_BIT_EXT;

        // Each must be offered by name, even where Vulkan 1.3 has taken it into core, since
        // EnableExtensions strikes names off a copy of this list and rejects the GPU if one is
        // left.
        const std::vector<std::string> RequiredDeviceExtensions = {
            "VK_KHR_synchronization2", "VK_KHR_multiview",         "VK_KHR_shader_draw_parameters",
            "VK_KHR_swapchain",        "VK_KHR_dynamic_rendering", "VK_EXT_line_rasterization"};
        // A lack of these costs a feature, not the GPU: EnableExtensions and CreateLogicalDevice
        // turn what was found into flags such as nonseamlesscubemap, filtercubic and
        // presentfences.
        const std::vector<std::string> OptionalDeviceExtensions = {
            "VK_AMD_shader_image_load_store_lod", "VK_EXT_conservative_rasterization", "VK_EXT_non_seamless_cube_map",
            "VK_EXT_filter_cubic", "VK_EXT_swapchain_maintenance1"};
        // Present fences need the device extension, its instance-side companion and the feature.
        constexpr const char* SwapchainMaintenance = "VK_EXT_swapchain_maintenance1";
        constexpr const char* SurfaceMaintenance[] = {"VK_EXT_surface_maintenance1",
                                                      "VK_KHR_get_surface_capabilities2"};

        // What a report is: the loader's own messages short of errors are notices (it says so when a layer comes
        // from the environment); a layer's warnings and performance warnings are raised as its errors are.
        ValidationLog::Kind KindOfReport(VkDebugReportFlagsEXT flags, const char* layerprefix)
        {
            if (flags & VK_DEBUG_REPORT_ERROR_BIT_EXT)
                return ValidationLog::Kind::Error;
            if (layerprefix && std::strcmp(layerprefix, "Loader Message") == 0)
                return ValidationLog::Kind::Notice;
            return ValidationLog::Kind::Warning;
        }

        // Entered from inside the loader or a layer: it must not throw, so it only records. The device raises
        // errors once the Vulkan call has returned.
        VKAPI_ATTR VkBool32 VKAPI_CALL DebugReportCallback(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT,
                                                           uint64_t, size_t, int32_t, const char* layerprefix,
                                                           const char* message, void* userdata)
        {
            // userdata is the raw pointer to the device's validation log, so the log must outlive
            // the instance. As a member it does: DestroyOwnObjects destroys the instance before
            // the members are destructed.
            static_cast<ValidationLog*>(userdata)->Record(message ? message : "", KindOfReport(flags, layerprefix));
            // VK_FALSE lets the Vulkan call that triggered the report go ahead; VK_TRUE would ask
            // the layer to abort it.
            return VK_FALSE;
        }

        std::vector<VkExtensionProperties> InstanceExtensions()
        {
            // Asks for the count first, then for the records. The second call writes back how many
            // it filled, and the resize drops an unfilled tail if the list shrank between the
            // calls.
            uint32_t count = 0;
            vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
            std::vector<VkExtensionProperties> extensions(count);
            vkEnumerateInstanceExtensionProperties(nullptr, &count, extensions.data());
            extensions.resize(count);
            return extensions;
        }

        // The core features the renderer needs, by name.
        struct CoreFeature
        {
            const char* name;
            // A pointer to member lets one table entry both read the supported features and set
            // the same field in the request, with the name at hand for the failure text.
            VkBool32 VkPhysicalDeviceFeatures::*member;
        };
        // A GPU lacking one of these is rejected in CreateLogicalDevice. Besides them,
        // shaderClipDistance is the only core feature that gets switched on.
        const CoreFeature RequiredCoreFeatures[] = {
            {"independentBlend", &VkPhysicalDeviceFeatures::independentBlend},
            {"geometryShader", &VkPhysicalDeviceFeatures::geometryShader},
            {"tessellationShader", &VkPhysicalDeviceFeatures::tessellationShader},
            {"multiDrawIndirect", &VkPhysicalDeviceFeatures::multiDrawIndirect},
            {"drawIndirectFirstInstance", &VkPhysicalDeviceFeatures::drawIndirectFirstInstance},
            {"fillModeNonSolid", &VkPhysicalDeviceFeatures::fillModeNonSolid},
            {"multiViewport", &VkPhysicalDeviceFeatures::multiViewport},
            {"samplerAnisotropy", &VkPhysicalDeviceFeatures::samplerAnisotropy},
            {"vertexPipelineStoresAndAtomics", &VkPhysicalDeviceFeatures::vertexPipelineStoresAndAtomics},
            {"fragmentStoresAndAtomics", &VkPhysicalDeviceFeatures::fragmentStoresAndAtomics},
            {"shaderSampledImageArrayDynamicIndexing",
             &VkPhysicalDeviceFeatures::shaderSampledImageArrayDynamicIndexing},
        };
    }

    // The log exists before the first Vulkan call because CreateVulkanInstance hands its address
    // to the debug callback.
    GPUDevice::GPUDevice() : validation(std::make_shared<ValidationLog>()) {}

    // After TearDown the handles are null and nothing is left to destroy; after a setup that
    // failed, this releases what CreateInstance got as far as making.
    GPUDevice::~GPUDevice()
    {
        DestroyOwnObjects();
    }

    // Returns false so that a setup step can report and leave in one statement, as CreateInstance
    // and CreateVulkanInstance do.
    bool GPUDevice::ReportFailure(const WString& message)
    {
        ReportRendererFailure(message);
        return false;
    }

    void GPUDevice::UpdateBuffer(std::shared_ptr<GPUBuffer>, const void*, uint64_t, uint64_t, bool)
    {
        Assert(false);
    }

    // Without a device there is nothing to wait for, so a teardown after a failed setup gets
    // VK_SUCCESS and no wait is counted. Vulkan requires that no other thread uses the device's
    // queues during the wait.
    VkResult GPUDevice::WaitIdle()
    {
        if (!device)
            return VK_SUCCESS;
        devicewaits.fetch_add(1, std::memory_order_relaxed);
        return vkDeviceWaitIdle(device);
    }

    // Picks the lowest-numbered memory type that the resource allows (its bit is set in typebits)
    // and that has all the wanted flags; throws if there is none. With typebits 0b1010 only types
    // 1 and 3 are considered. For HOST_VISIBLE and HOST_COHERENT (2 | 4 = 6), type 1 with flags 2
    // yields 2 and is passed over, while type 3 with flags 14 yields 6 and is returned.
    uint32_t GPUDevice::FindMemoryType(uint32_t typebits, VkMemoryPropertyFlags flags) const
    {
        VkPhysicalDeviceMemoryProperties properties;
        vkGetPhysicalDeviceMemoryProperties(physicaldevice, &properties);
        for (uint32_t type = 0; type < properties.memoryTypeCount; ++type)
            if ((typebits & (1u << type)) && (properties.memoryTypes[type].propertyFlags & flags) == flags)
                return type;
        throw std::runtime_error("failed to find suitable memory type!");
    }

    uint64_t GPUDevice::GetVideoMemory(VkPhysicalDevice physicaldevice)
    {
        VkPhysicalDeviceMemoryProperties properties;
        vkGetPhysicalDeviceMemoryProperties(physicaldevice, &properties);
        uint64_t total = 0;
        for (uint32_t type = 0; type < properties.memoryTypeCount; ++type)
            if (properties.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)
                total += properties.memoryHeaps[properties.memoryTypes[type].heapIndex].size;
        return total;
    }

    // Must be called outside Vulkan calls, since the callback that filled the log was not allowed
    // to throw. An empty text means nothing is pending, and nothing is raised.
    void GPUDevice::RaiseValidationMessages()
    {
        const std::string message = validation->TakeUnreported();
        if (!message.empty())
            RuntimeError(WString(message));
    }

    // The cache is made on first use, so the device must exist by then. A null sampler is raised
    // as VK_ERROR_OUT_OF_DEVICE_MEMORY whatever stopped its creation, because the cache hands back
    // no result code.
    VkSampler GPUDevice::GetSampler(const VkSamplerCreateInfo& info)
    {
        if (!samplers)
            samplers = std::make_shared<SamplerCache>(device);
        const VkSampler sampler = samplers->Get(info);
        if (!sampler)
            CheckVkResult(VK_ERROR_OUT_OF_DEVICE_MEMORY);
        return sampler;
    }

    // Does not create the cache: before the first GetSampler, and again after teardown, the answer
    // is 0.
    size_t GPUDevice::CountSamplers() const
    {
        return samplers ? samplers->Count() : 0;
    }

    std::optional<VkSamplerCreateInfo> GPUDevice::GetSamplerState(VkSampler sampler) const
    {
        return samplers ? samplers->GetState(sampler) : std::nullopt;
    }

    // The two tilings have separate feature sets, so the answer holds only for images created with
    // the tiling asked about. It describes the GPU in physicaldevice, which must be set first.
    VkFormatFeatureFlags GPUDevice::GetFormatFeatures(VkFormat format, bool lineartiling) const
    {
        VkFormatProperties properties;
        vkGetPhysicalDeviceFormatProperties(physicaldevice, format, &properties);
        return lineartiling ? properties.linearTilingFeatures : properties.optimalTilingFeatures;
    }

    // Needs the instance and must come before the choice of a GPU: TryCandidate and
    // ChooseQueueFamilies query each candidate against this surface.
    VkSurfaceKHR GPUDevice::CreateSurface(void* window)
    {
        return Platform::CreateVulkanSurface(instance, window);
    }

    // Makes the instance with every extension on offer and those available layers the engine
    // names, then loads the extension entry points and installs the debug callback. Returns false
    // after reporting a failure. Without an engine, no layers or validation features are asked
    // for.
    bool GPUDevice::CreateVulkanInstance()
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        auto application = VkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
        application.applicationVersion = ApiVersion;
        application.pEngineName = "Vornek";
        application.engineVersion = ApiVersion;
        application.apiVersion = ApiVersion;

        std::vector<VkExtensionProperties> offered = InstanceExtensions();
        // Holds pointers into offered, which must stay untouched until vkCreateInstance has read
        // them. The same goes for layers, which points into available.
        std::vector<const char*> extensions;
        for (const auto& extension : offered)
            extensions.push_back(extension.extensionName);
        // Both instance extensions must be on offer; otherwise EnableExtensions leaves
        // VK_EXT_swapchain_maintenance1 off, because what it depends on would be missing.
        surfacemaintenance = std::all_of(std::begin(SurfaceMaintenance), std::end(SurfaceMaintenance),
                                         [&extensions](const char* wanted) {
                                             return std::any_of(extensions.begin(), extensions.end(),
                                                                [wanted](const char* name) {
                                                                    return std::strcmp(name, wanted) == 0;
                                                                });
                                         });

        uint32_t layercount = 0;
        vkEnumerateInstanceLayerProperties(&layercount, nullptr);
        std::vector<VkLayerProperties> available(layercount);
        vkEnumerateInstanceLayerProperties(&layercount, available.data());
        available.resize(layercount);
        std::vector<const char*> layers;
        for (const auto& layer : available)
            if (engine && engine->validationlayers.contains(layer.layerName))
                layers.push_back(layer.layerName);

        std::vector<VkValidationFeatureEnableEXT> enables;
        if (engine)
            for (int64_t feature : engine->validationfeatures)
                enables.push_back(VkValidationFeatureEnableEXT(feature));

        // Messages of instance creation and destruction reach the log through this record.
        auto report = VkStruct<VkDebugReportCallbackCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_REPORT_CALLBACK_CREATE_INFO_EXT);
        report.flags = ReportedKinds;
        report.pfnCallback = DebugReportCallback;
        report.pUserData = validation.get();
        auto features = VkStruct<VkValidationFeaturesEXT>(VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT);
        features.enabledValidationFeatureCount = uint32_t(enables.size());
        features.pEnabledValidationFeatures = enables.data();
        // The report hangs off the instance's own chain because the callback object made further
        // down cannot exist before the instance does.
        features.pNext = &report;

        auto info = VkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
        info.pNext = &features;
        info.pApplicationInfo = &application;
        info.enabledExtensionCount = uint32_t(extensions.size());
        info.ppEnabledExtensionNames = extensions.data();
        info.enabledLayerCount = uint32_t(layers.size());
        info.ppEnabledLayerNames = layers.data();

        const VkResult result = vkCreateInstance(&info, nullptr, &instance);
        if (result == VK_ERROR_INCOMPATIBLE_DRIVER)
            return ReportFailure("Cannot find a compatible Vulkan ICD");
        if (result != VK_SUCCESS)
            return ReportFailure(WString("CreateInstance() failed (" + std::to_string(int(result)) + ")"));

        // Extension functions are looked up at run time, which needs a live instance. The lookup
        // gives null for a function whose extension is not enabled.
        vkCmdPipelineBarrier2KHR = reinterpret_cast<PFN_vkCmdPipelineBarrier2KHR>(
            vkGetInstanceProcAddr(instance, "vkCmdPipelineBarrier2KHR"));
        vkCreateDebugReportCallbackEXT = reinterpret_cast<PFN_vkCreateDebugReportCallbackEXT>(
            vkGetInstanceProcAddr(instance, "vkCreateDebugReportCallbackEXT"));
        vkDebugReportMessageEXT = reinterpret_cast<PFN_vkDebugReportMessageEXT>(
            vkGetInstanceProcAddr(instance, "vkDebugReportMessageEXT"));
        vkDestroyDebugReportCallbackEXT = reinterpret_cast<PFN_vkDestroyDebugReportCallbackEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugReportCallbackEXT"));
        // Null when the debug report extension was not on offer; setup then goes on without a
        // callback object, and DestroyOwnObjects has none to destroy.
        if (vkCreateDebugReportCallbackEXT)
            CheckVkResult(vkCreateDebugReportCallbackEXT(instance, &report, nullptr, &debugcallback));
        return true;
    }

    // Chooses one family that can both draw and present to the surface, and if possible another
    // for compute, then writes the queue requests that CreateLogicalDevice passes on. Returns
    // false when no family does both. Example: family 0 with graphics, compute and present, family
    // 1 with transfer only and family 2 with compute only give graphics 0 and compute 2.
    bool GPUDevice::ChooseQueueFamilies(VkPhysicalDevice candidate)
    {
        uint32_t count = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(candidate, &count, nullptr);
        std::vector<VkQueueFamilyProperties> families(count);
        vkGetPhysicalDeviceQueueFamilyProperties(candidate, &count, families.data());
        bool graphics = false;
        // -1 stands for no compute family. It is reset here because an earlier candidate may have
        // left its own choice behind.
        computequeuefamily = -1;
        for (uint32_t family = 0; family < count; ++family)
        {
            VkBool32 presents = VK_FALSE;
            vkGetPhysicalDeviceSurfaceSupportKHR(candidate, family, surface, &presents);
            const VkQueueFlags flags = families[family].queueFlags;
            if (presents && (flags & VK_QUEUE_GRAPHICS_BIT))
            {
                graphicsqueuefamily = family;
                graphics = true;
                // Skipping the compute test keeps the two choices apart: Vulkan does not accept
                // two plain queue requests for the same family. If several families qualify here,
                // the last one stands.
                continue;
            }
            // The first compute family found is a fallback. One without graphics replaces it, and
            // a later one with graphics cannot take that place back.
            if ((flags & VK_QUEUE_COMPUTE_BIT) && (computequeuefamily < 0 || !(flags & VK_QUEUE_GRAPHICS_BIT)))
                computequeuefamily = int(family);
        }
        if (!graphics)
            return false;
        // Cleared for each candidate, so a rejected GPU leaves no requests behind. CreateInstance
        // later reads a size above 1 as the sign that there is a compute queue.
        queuecreateinfos.clear();
        auto queue = VkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
        queue.queueCount = 1;
        queue.queueFamilyIndex = graphicsqueuefamily;
        // The request stores a pointer, not the value, so queuepriorities must still exist when
        // vkCreateDevice reads it.
        queue.pQueuePriorities = &queuepriorities[0];
        queuecreateinfos.push_back(queue);
        if (computequeuefamily >= 0)
        {
            queue.queueFamilyIndex = uint32_t(computequeuefamily);
            queue.pQueuePriorities = &queuepriorities[1];
            queuecreateinfos.push_back(queue);
        }
        return true;
    }

    // Ticks the offered extensions off copies of the two lists, collects the ones to enable and
    // sets the flags of the optional ones. Returns the reason for rejecting the GPU, or an empty
    // string.
    std::string GPUDevice::EnableExtensions(VkPhysicalDevice candidate, std::vector<const char*>& enabled)
    {
        uint32_t count = 0;
        vkEnumerateDeviceExtensionProperties(candidate, nullptr, &count, nullptr);
        std::vector<VkExtensionProperties> offered(count);
        vkEnumerateDeviceExtensionProperties(candidate, nullptr, &count, offered.data());
        std::vector<std::string> required = RequiredDeviceExtensions;
        std::vector<std::string> optional = OptionalDeviceExtensions;
        enabledextensions.clear();
        for (const auto& extension : offered)
        {
            const std::string name = extension.extensionName;
            if (auto found = std::find(required.begin(), required.end(), name); found != required.end())
                required.erase(found);
            else if (auto wanted = std::find(optional.begin(), optional.end(), name);
                     wanted != optional.end() && (name != SwapchainMaintenance || surfacemaintenance))
                optional.erase(wanted);
            else
                continue;
            enabledextensions.push_back(name);
        }
        // Found names were erased from the copy, so whatever remains is missing; the message names
        // the first.
        if (!required.empty())
            return "Required device extension \"" + required.front() + "\"not found.";
        // Pointers are taken only now that enabledextensions has stopped growing: a push_back
        // could move the strings and leave earlier c_str() pointers dangling. They hold until the
        // next candidate clears the vector.
        for (const std::string& name : enabledextensions)
            enabled.push_back(name.c_str());
        conservativerasterization = std::count(enabledextensions.begin(), enabledextensions.end(),
                                               "VK_EXT_conservative_rasterization") > 0;
        nonseamlesscubemap = std::count(enabledextensions.begin(), enabledextensions.end(),
                                        "VK_EXT_non_seamless_cube_map") > 0;
        filtercubic = std::count(enabledextensions.begin(), enabledextensions.end(), "VK_EXT_filter_cubic") > 0;
        // Provisional, like nonseamlesscubemap above: CreateLogicalDevice clears either flag again
        // if the GPU offers the extension but not the feature behind it.
        presentfences = std::count(enabledextensions.begin(), enabledextensions.end(), SwapchainMaintenance) > 0;
        return {};
    }

    // One feature chain serves twice: vkGetPhysicalDeviceFeatures2 fills it and vkCreateDevice
    // reads it. The core features are the exception, as they are cleared in between and set one by
    // one. Returns the reason for a failure, or an empty string with device set.
    std::string GPUDevice::CreateLogicalDevice(VkPhysicalDevice candidate, const std::vector<const char*>& extensions)
    {
        // What the device supports, in the records of the extensions that are enabled; all of it is enabled.
        auto vulkan12 = VkStruct<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
        // Compute shaders compiled for Vulkan 1.3 give their work-group size as constant ids, which need maintenance4.
        auto maintenance4 = VkStruct<VkPhysicalDeviceMaintenance4Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_4_FEATURES, &vulkan12);
        // Surface shaders find their instance block through the draw's first instance (gl_BaseInstance).
        auto drawparameters = VkStruct<VkPhysicalDeviceShaderDrawParametersFeatures>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_DRAW_PARAMETERS_FEATURES, &maintenance4);
        auto lines = VkStruct<VkPhysicalDeviceLineRasterizationFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_LINE_RASTERIZATION_FEATURES_EXT, &drawparameters);
        auto dynamicrendering = VkStruct<VkPhysicalDeviceDynamicRenderingFeatures>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES, &lines);
        auto multiview = VkStruct<VkPhysicalDeviceMultiviewFeatures>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MULTIVIEW_FEATURES, &dynamicrendering);
        auto synchronization2 = VkStruct<VkPhysicalDeviceSynchronization2Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES, &multiview);
        auto nonseamless = VkStruct<VkPhysicalDeviceNonSeamlessCubeMapFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_NON_SEAMLESS_CUBE_MAP_FEATURES_EXT, &synchronization2);
        auto features = VkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
        // An optional record is linked only if its extension is enabled. With both present the
        // chain runs features, swapchainmaintenance, nonseamless, synchronization2 and so on down
        // to vulkan12; with neither, features points straight at synchronization2.
        features.pNext = nonseamlesscubemap ? static_cast<void*>(&nonseamless) : static_cast<void*>(&synchronization2);
        auto swapchainmaintenance = VkStruct<VkPhysicalDeviceSwapchainMaintenance1FeaturesEXT>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SWAPCHAIN_MAINTENANCE_1_FEATURES_EXT, features.pNext);
        if (presentfences)
            features.pNext = &swapchainmaintenance;
        vkGetPhysicalDeviceFeatures2(candidate, &features);
        // Offering the extension does not prove the feature. When presentfences is already false
        // the record was not linked, and its field does not affect the result.
        presentfences = presentfences && swapchainmaintenance.swapchainMaintenance1;

        if (!synchronization2.synchronization2 || !dynamicrendering.dynamicRendering || !multiview.multiview)
            return "Required device feature \"synchronization2, dynamicRendering or multiview\"not found.";
        // The supported set is saved and the request zeroed, so core features the renderer does
        // not use stay off. independentBlend, for example, is checked in the saved copy and then
        // set in the request.
        const VkPhysicalDeviceFeatures supported = features.features;
        features.features = VkPhysicalDeviceFeatures{};
        for (const CoreFeature& feature : RequiredCoreFeatures)
        {
            if (!(supported.*feature.member))
                return std::string("Required device feature \"") + feature.name + "\"not found.";
            features.features.*feature.member = VK_TRUE;
        }
        // Clip distances cut clipped sprites in the vertex stage, so every pass that draws them (the depth pre-pass
        // among them) honours the clip; without them the surface shaders cut in the fragment stage.
        clipdistance = supported.shaderClipDistance && settings.clipdistance;
        // Not in the required table: when it is unsupported or switched off in the settings, the
        // GPU is still accepted and only clipdistance turns false.
        features.features.shaderClipDistance = clipdistance ? VK_TRUE : VK_FALSE;
        nonseamlesscubemap = nonseamlesscubemap && nonseamless.nonSeamlessCubeMap;

        auto info = VkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
        info.pNext = &features;
        info.queueCreateInfoCount = uint32_t(queuecreateinfos.size());
        info.pQueueCreateInfos = queuecreateinfos.data();
        info.enabledExtensionCount = uint32_t(extensions.size());
        info.ppEnabledExtensionNames = extensions.data();
        const VkResult result = vkCreateDevice(candidate, &info, nullptr, &device);
        if (result != VK_SUCCESS)
            return "vkCreateDevice failed (" + std::to_string(int(result)) + ")";
        return {};
    }

    // Tests one GPU, leaving the creation of the logical device to the end, and returns the reason
    // for rejecting it or an empty string. It writes members as it goes; CreateInstance stops at
    // the first success, so they end up describing the accepted GPU.
    std::string GPUDevice::TryCandidate(VkPhysicalDevice candidate)
    {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(candidate, &properties);
        // Versions pack major above minor above patch, so a plain comparison works: 1.2.250 is
        // below 1.3.0 and fails, 1.3.5 passes.
        if (properties.apiVersion < ApiVersion)
            return "Vulkan 1.3 is required.";
        uint32_t count = 0;
        vkGetPhysicalDeviceSurfaceFormatsKHR(candidate, surface, &count, nullptr);
        surfaceformats.resize(count);
        vkGetPhysicalDeviceSurfaceFormatsKHR(candidate, surface, &count, surfaceformats.data());
        surfaceformats.resize(count);
        if (surfaceformats.empty())
            return "Device not found.";
        count = 0;
        vkGetPhysicalDeviceSurfacePresentModesKHR(candidate, surface, &count, nullptr);
        presentmodes.resize(count);
        vkGetPhysicalDeviceSurfacePresentModesKHR(candidate, surface, &count, presentmodes.data());
        presentmodes.resize(count);
        if (presentmodes.empty() || !ChooseQueueFamilies(candidate))
            return "Device not found.";
        std::vector<const char*> extensions;
        if (std::string missing = EnableExtensions(candidate, extensions); !missing.empty())
            return missing;
        // Set once the surface, queues and extensions fit; CreateInstance puts it back to null if
        // one of the checks below fails.
        physicaldevice = candidate;
        limits = properties.limits;
        maxsamples = ChooseSampleCount(limits);
        if (std::string failure = CheckLimits(limits, settings); !failure.empty())
            return failure;
        if (std::string failure = CreateLogicalDevice(candidate, extensions); !failure.empty())
            return failure;
        name = WString(properties.deviceName);
        return {};
    }

    // Runs the whole setup and returns false after reporting what stopped it. The object must
    // already be owned by a shared_ptr, because SharedFromThis is used here. Objects made before a
    // failure stay in the members, where DestroyOwnObjects finds them.
    bool GPUDevice::CreateInstance(void* window, bool preferdiscrete)
    {
        this->window = window;
        if (initialized)
            return true;
        // The engine's millisecond clock starts with its first reading: at the latest, with the renderer.
        Millisecs();
        AdoptGPUDevice(std::static_pointer_cast<GPUDevice>(SharedFromThis()));
        if (device)
            return true;
        if (!CreateVulkanInstance())
            return false;
        surface = CreateSurface(window);
        if (!surface)
            return ReportFailure("Cannot create a surface for the window.");

        uint32_t count = 0;
        std::vector<VkPhysicalDevice> enumerated;
        if (vkEnumeratePhysicalDevices(instance, &count, nullptr) == VK_SUCCESS && count > 0)
        {
            enumerated.resize(count);
            vkEnumeratePhysicalDevices(instance, &count, enumerated.data());
            enumerated.resize(count);
        }
        std::vector<VkPhysicalDevice> candidates;
        for (VkPhysicalDevice candidate : enumerated)
        {
            VkPhysicalDeviceProperties properties;
            vkGetPhysicalDeviceProperties(candidate, &properties);
            // GPUs of the preferred kind go to the front, the others to the back as a fallback. An
            // integrated A and a discrete B, enumerated in that order, are tried as B, A with
            // preferdiscrete set and as A, B without it.
            if ((properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU) == preferdiscrete)
                candidates.insert(candidates.begin(), candidate);
            else
                candidates.push_back(candidate);
        }

        // Every candidate is tried; when none qualifies, the first one's reason is reported.
        std::string firstfailure;
        for (VkPhysicalDevice candidate : candidates)
        {
            std::string failure = TryCandidate(candidate);
            if (failure.empty())
                break;
            physicaldevice = VK_NULL_HANDLE;
            // The generic text says little, so a later reason replaces it: "Device not found."
            // from one GPU and "Vulkan 1.3 is required." from the next report the second.
            if (firstfailure.empty() || firstfailure == "Device not found.")
                firstfailure = failure;
        }
        if (!device)
            return ReportFailure(WString(firstfailure.empty() ? std::string("Device not found.") : firstfailure));

        // Index 0 is the single queue requested per family. Presenting shares the graphics queue
        // because ChooseQueueFamilies accepts only a family that does both.
        vkGetDeviceQueue(device, graphicsqueuefamily, 0, &graphicsqueue);
        presentqueue = graphicsqueue;
        if (queuecreateinfos.size() > 1)
            vkGetDeviceQueue(device, uint32_t(computequeuefamily), 0, &computequeue);
        auto lineproperties = VkStruct<VkPhysicalDeviceLineRasterizationPropertiesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_LINE_RASTERIZATION_PROPERTIES_EXT);
        multiviewproperties = VkStruct<VkPhysicalDeviceMultiviewProperties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MULTIVIEW_PROPERTIES);
        conservativerasterizationproperties = VkStruct<VkPhysicalDeviceConservativeRasterizationPropertiesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_CONSERVATIVE_RASTERIZATION_PROPERTIES_EXT, &lineproperties);
        multiviewproperties.pNext = conservativerasterization ? static_cast<void*>(&conservativerasterizationproperties)
                                                              : static_cast<void*>(&lineproperties);
        auto properties2 = VkStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, &multiviewproperties);
        vkGetPhysicalDeviceProperties2(physicaldevice, &properties2);
        // lineproperties lives on this stack frame, so the two records kept as members must drop
        // their links before the function returns; following them later would read dead memory.
        multiviewproperties.pNext = nullptr;
        conservativerasterizationproperties.pNext = nullptr;
        // Checked after the candidate loop has ended, so a shortfall here ends the setup instead
        // of moving on to another GPU.
        if (multiviewproperties.maxMultiviewViewCount < 6)
            return ReportFailure("maxMultiviewViewCount must be at leat 6");

        allocator = std::make_shared<GPUMemoryAllocator>(physicaldevice, device);
        // Shutdown closes the staging pool; a closed one is replaced here so that the pool
        // published next can be used.
        if (stagingpool->IsClosed())
            stagingpool = std::make_shared<StagingPool>();
        StagingPool::Publish(stagingpool);
        CreateBindlessTables();
        ChooseDepthFormat();
        QueryFormatSupport();
        commandpool = std::make_shared<GPUCommandPool>(std::static_pointer_cast<GPUDevice>(SharedFromThis()),
                                                       graphicsqueuefamily);
        // A second reference to the same pool, which is why it is enrolled only once.
        commandpool2 = commandpool;
        // Enrolment lets teardown destroy the Vulkan pool even while a command buffer object still
        // holds the GPUCommandPool, whose destructor then finds a null handle.
        children.Enrol(GPUChildKind::CommandPool, *commandpool, &GPUCommandPool::ReleaseVulkanObjects);
        if (queuecreateinfos.size() > 1)
        {
            computecommandpool = std::make_shared<GPUCommandPool>(
                std::static_pointer_cast<GPUDevice>(SharedFromThis()), uint32_t(computequeuefamily));
            children.Enrol(GPUChildKind::CommandPool, *computecommandpool, &GPUCommandPool::ReleaseVulkanObjects);
        }
        ChooseSurfaceFormat(surfaceformats);
        if (!CreateSharedBuffers())
            return ReportFailure("Not enough GPU memory for the shared buffers.");
        CreateVertexLayout();
        CreateDefaultTextures();
        CreateDescriptorLayouts();
        CreatePipelineLayouts();
        CreateDescriptorPool();
        // Textures the render thread initialised before there was a device get their images now.
        for (const auto& texture : TakeTexturesAwaitingDevice())
            texture->CreateOnDevice();
        FlushTextureWork();
        videomemory = GetVideoMemory(physicaldevice);
        // What the callback recorded during the calls above surfaces here, before the device
        // counts as initialized.
        RaiseValidationMessages();
        initialized = true;
        return true;
    }

    // Highest count that both kinds of target support, or 1. Each sample count is its own flag
    // bit, so the number doubles as the mask: colour 15 (1, 2, 4, 8) and depth 7 (1, 2, 4) share
    // 7, so 64 down to 8 miss and 4 is returned.
    int GPUDevice::ChooseSampleCount(const VkPhysicalDeviceLimits& limits)
    {
        // Sample counts usable for colour and depth targets alike.
        const VkSampleCountFlags counts = limits.framebufferColorSampleCounts & limits.framebufferDepthSampleCounts;
        for (int count = 64; count > 1; count /= 2)
            if (counts & VkSampleCountFlags(count))
                return count;
        return 1;
    }

    // A returned text rejects only this GPU, and CreateInstance goes on to the next; an empty
    // string lets it pass.
    std::string GPUDevice::CheckLimits(const VkPhysicalDeviceLimits& limits, const GPUDeviceSettings& settings)
    {
        // The engine's shaders cannot run without these on any device: fatal, not a reason to try another GPU.
        if (limits.maxTessellationPatchSize < 4)
            RuntimeError("Hardware must support at least 4 tesselation patch points.");
        if (limits.maxPushConstantsSize < 128)
            RuntimeError("Max push constants size is too small (" + std::to_string(limits.maxPushConstantsSize) + ")");

        // What one stage sees of the global set: every array is visible to every stage.
        const uint64_t sampled = CountSampledDescriptors(settings);
        const uint64_t storage = StorageImageDescriptors;
        // Sampled descriptors count against the sampler limits and the sampled-image limits alike,
        // per stage and per set, so the lowest of the four decides.
        if (limits.maxPerStageDescriptorSamplers < sampled || limits.maxPerStageDescriptorSampledImages < sampled ||
            limits.maxDescriptorSetSamplers < sampled || limits.maxDescriptorSetSampledImages < sampled)
            return "Not enough shader samplers";
        if (limits.maxPerStageDescriptorStorageImages < storage || limits.maxDescriptorSetStorageImages < storage)
            return "Not enough shader storage images";
        // The stage total has to hold everything at once: with 100 sampled and 8 storage image
        // descriptors, maxPerStageResources must be at least 100 + 8 + 6 = 114.
        if (limits.maxPerStageDescriptorStorageBuffers < 6 || limits.maxPerStageResources < sampled + storage + 6)
            return "Not enough shader resources";
        return {};
    }

    // The list is in order of preference: D32_SFLOAT wins wherever it is supported, and D16_UNORM
    // is reached only if the three before it fail. With none usable an error is raised and no
    // format is stored.
    void GPUDevice::ChooseDepthFormat()
    {
        for (VkFormat format : {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT,
                                VK_FORMAT_D16_UNORM, VK_FORMAT_D16_UNORM_S8_UINT})
            if (GetFormatFeatures(format) & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)
            {
                depthformat = int(format);
                return;
            }
        RuntimeError("No supported depth image format found.");
    }

    void GPUDevice::QueryFormatSupport()
    {
        VkFormatProperties properties;
        vkGetPhysicalDeviceFormatProperties(physicaldevice, VK_FORMAT_R16G16B16A16_SFLOAT, &properties);
        rgba16fvertexsupport = (properties.bufferFeatures & VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT) != 0;
        // Starts at 1 because 0 is VK_FORMAT_UNDEFINED. The table is indexed by the format's own
        // value, so it needs room for index 179. Without VK_EXT_filter_cubic the entries become
        // false and the GPU is not asked.
        for (int format = 1; format <= 179; ++format)
            cubicfiltersupport[format] =
                filtercubic &&
                (GetFormatFeatures(VkFormat(format)) & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_CUBIC_BIT_EXT) != 0;
    }

    // Fills the format part of swapchaininfo. front() needs a list with at least one entry, which
    // TryCandidate has made sure of. The first entry stays as the fallback when the search finds
    // no match.
    void GPUDevice::ChooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& surfaceformats)
    {
        swapchaininfo = VkStruct<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
        swapchaininfo.imageFormat = surfaceformats.front().format;
        swapchaininfo.imageColorSpace = surfaceformats.front().colorSpace;
        // A lone VK_FORMAT_UNDEFINED entry is how a surface says that it has no preference, so
        // there is nothing to match and a concrete pair is set.
        if (surfaceformats.size() == 1 && surfaceformats.front().format == VK_FORMAT_UNDEFINED)
        {
            swapchaininfo.imageFormat = VK_FORMAT_B8G8R8A8_UNORM;
            swapchaininfo.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
            return;
        }
        // A match does not end the loop, so a later one overwrites it: with hdrformat still 0,
        // B8G8R8A8_UNORM followed by R32G32B32A32_SFLOAT leaves the float format in swapchaininfo.
        for (const VkSurfaceFormatKHR& format : surfaceformats)
        {
            if (format.colorSpace != VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
                continue;
            if (format.format == VK_FORMAT_B8G8R8A8_UNORM)
            {
                swapchaininfo.imageFormat = format.format;
                swapchaininfo.imageColorSpace = format.colorSpace;
            }
            else if (format.format == VK_FORMAT_R32G32B32A32_SFLOAT && hdrformat == 0)
            {
                // The window takes the HDR format too, with the colour space of the same entry.
                swapchaininfo.imageFormat = format.format;
                swapchaininfo.imageColorSpace = format.colorSpace;
                hdrformat = VK_FORMAT_R32G32B32A32_SFLOAT;
            }
        }
    }

    // Drops the caches, queued work, default textures and pools while the logical device still
    // exists; DestroyOwnObjects destroys the device afterwards. The wait comes first because the
    // GPU may still be using what is freed below.
    void GPUDevice::Shutdown()
    {
        if (device)
            WaitIdle();
        if (pipelinecache)
            pipelinecache->Save();
        pipelinecache.reset();
        // Must happen while commandpool is held, since freeing a command buffer needs the pool it
        // came from.
        if (commandbuffer && commandpool)
            vkFreeCommandBuffers(device, commandpool->pool, 1, &commandbuffer);
        commandbuffer = VK_NULL_HANDLE;
        pendingmipmaps.clear();
        pendinguploads.clear();
        textureset.clear();
        subrectuploads.clear();
        stagingpool->Close();
        // If the current set is among the slots of framecopies, the member is cleared before
        // framecopies goes, so that it does not name a set whose holder is gone. Otherwise it is
        // left for DestroyOwnObjects.
        if (framecopies && framecopies->FindSlot(descriptorset) >= 0)
            descriptorset = VK_NULL_HANDLE;
        framecopies.reset();
        for (auto& buffer : buffers)
            buffer.reset();
        for (auto* texture : {&defaulttexture2d, &defaulttexture2dms, &defaultstoragetexture2d, &defaulttexturecube,
                              &defaultshadowmap2d, &defaulttextureint, &defaulttextureuint, &defaultshadowmapcube,
                              &defaultstoragetexture3d, &defaultstoragetexturecube, &defaulttexture3d})
            texture->reset();
        // Each pool holds a shared_ptr to this device, so dropping them breaks a cycle that would
        // keep the device from being destructed. Both references to the graphics pool have to go.
        commandpool.reset();
        commandpool2.reset();
        computecommandpool.reset();
    }

    // Ends the device once; later calls return at the flag. Contexts and pipelines go before
    // Shutdown, buffers and images after it in DestroyOwnObjects, all behind one wait so that no
    // submitted work still uses them.
    void GPUDevice::TearDown()
    {
        if (torndown)
            return;
        torndown = true;
        WaitIdle();
        children.ReleaseKind(GPUChildKind::Context);
        children.ReleaseKind(GPUChildKind::Pipeline);
        Shutdown();
        DestroyOwnObjects();
        initialized = false;
        // Nothing can raise an error at shutdown; what the validation layer said and nobody raised is printed.
        for (std::string message = validation->TakeUnreported(); !message.empty();
             message = validation->TakeUnreported())
            Print("Error: Vulkan validation at device teardown: " + message);
    }

    // Follows Vulkan's rule that children are destroyed before their parent: pools and layouts
    // before the device, the surface before the instance. Handles are tested first, so it also
    // works on a device that was only partly set up.
    void GPUDevice::DestroyOwnObjects()
    {
        // From the destructor every child is gone by now (each holds the device); from TearDown what live children
        // still hold goes first, kind by kind. Then the device's own objects go, parent last.
        children.ReleaseKind(GPUChildKind::Buffer);
        children.ReleaseKind(GPUChildKind::Image);
        samplers.reset();
        // Destroying the pool frees the sets allocated from it, so descriptorset needs only to be
        // cleared.
        if (device && descriptorpool)
            vkDestroyDescriptorPool(device, descriptorpool, nullptr);
        descriptorpool = VK_NULL_HANDLE;
        descriptorset = VK_NULL_HANDLE;
        children.ReleaseKind(GPUChildKind::CommandPool);
        if (device)
        {
            for (VkPipelineLayout layout : {pipelinelayout, pipelinelayout2})
                if (layout)
                    vkDestroyPipelineLayout(device, layout, nullptr);
            for (VkDescriptorSetLayout layout : {descriptorsetlayout, descriptorsetlayout2})
                if (layout)
                    vkDestroyDescriptorSetLayout(device, layout, nullptr);
        }
        pipelinelayout = pipelinelayout2 = VK_NULL_HANDLE;
        descriptorsetlayout = descriptorsetlayout2 = VK_NULL_HANDLE;
        if (allocator)
        {
            // Counted after buffers and images were released, so what is still alive belongs to
            // neither. The record goes into the log, which TearDown prints afterwards.
            const GPUMemoryStatistics statistics = allocator->GetStatistics();
            if (statistics.allocations > 0)
                validation->Record("GPU memory leaked at teardown: " + std::to_string(statistics.allocations) +
                                   " allocations alive");
            allocator.reset();
        }
        if (device)
            vkDestroyDevice(device, nullptr);
        // The callback belongs to the instance and must go before it, but it outlives
        // vkDestroyDevice so that reports about objects left on the device still reach the log.
        if (debugcallback && vkDestroyDebugReportCallbackEXT)
            vkDestroyDebugReportCallbackEXT(instance, debugcallback, nullptr);
        if (surface)
            vkDestroySurfaceKHR(instance, surface, nullptr);
        if (instance)
            vkDestroyInstance(instance, nullptr);
        // Nulled so that a second run finds nothing to destroy. The queues need no call of their
        // own, as they cease to exist with the device.
        device = VK_NULL_HANDLE;
        debugcallback = VK_NULL_HANDLE;
        surface = VK_NULL_HANDLE;
        instance = VK_NULL_HANDLE;
        graphicsqueue = presentqueue = computequeue = VK_NULL_HANDLE;
    }
}
