// The GPU device on the software driver: start-up under validation, what it sets up, its failures, teardown.

#include "GpuFixture.h"

#include "io/Buffer.h"
#include "render/RenderThreadResult.h"
#include "render/vulkan/BindlessTables.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandPool.h"
#include "render/vulkan/GPUMemoryAllocator.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/RenderTextureCore.h"
#include "render/vulkan/VulkanResult.h"

#include <gmock/gmock.h>

#include <cstdlib>

using namespace Vornek;
using Testing::GpuEnvironment;
using Testing::GpuFixture;
using testing::ElementsAre;

namespace
{
    // Adds nothing to GpuFixture; the tests below take device, environment and log from it and run
    // under this suite name.
    class DeviceGpu : public GpuFixture
    {
    };

    // Sets an environment variable for the scope and puts the old value back.
    class ScopedEnvironment
    {
    public:
        // Keeps the name pointer without copying the text, so the name must outlive the object;
        // the string literals passed in this file do. The value may go away at once, as setenv
        // copies it.
        ScopedEnvironment(const char* name, const char* value) : name(name)
        {
            // The old value is copied into a string before setenv runs, because the pointer from
            // getenv may no longer hold it afterwards.
            if (const char* old = std::getenv(name))
                previous = old, had = true;
            setenv(name, value, 1);
        }
        ~ScopedEnvironment()
        {
            // A variable that was unset before must be removed, not set to an empty text: getenv
            // tells the two apart, and so may the code that reads it.
            if (had)
                setenv(name, previous.c_str(), 1);
            else
                unsetenv(name);
        }

    private:
        const char* name;
        std::string previous;
        // Tells a variable that was set to an empty text from one that was not set, which previous
        // alone could not.
        bool had = false;
    };
}

// The fixture has already opened the device, so this test only reads what start-up left in its
// fields.
TEST_F(DeviceGpu, OpensHeadlessWithTheQueuesFormatsAndLimitsTheRendererReads)
{
    EXPECT_TRUE(device->initialized);
    EXPECT_FALSE(device->name.empty());
    // The manager holds a reference of its own to the device. Tests that want to see the device
    // destroyed must therefore reset this one as well as theirs.
    EXPECT_EQ(environment.Manager()->device, device);
    EXPECT_NE(device->graphicsqueue, VK_NULL_HANDLE);
    // One queue serves both drawing and presenting here.
    EXPECT_EQ(device->presentqueue, device->graphicsqueue);
    EXPECT_NE(device->surface, VK_NULL_HANDLE);
    EXPECT_FALSE(device->presentmodes.empty());
    EXPECT_EQ(device->depthformat, VK_FORMAT_D32_SFLOAT);
    // The software driver renders with 1 and 4 samples only.
    EXPECT_EQ(device->maxsamples, 4);
    // Vulkan asks every multiview implementation for at least six views, as many as a cube has
    // faces.
    EXPECT_GE(device->multiviewproperties.maxMultiviewViewCount, 6u);
    EXPECT_GT(device->videomemory, 0u);
    EXPECT_NE(device->swapchaininfo.imageFormat, VK_FORMAT_UNDEFINED);
    // The driver has no cubic filtering: no format claims it.
    EXPECT_FALSE(device->filtercubic);
    // An empty map would pass this loop without a single check, so the flag is tested by itself
    // above.
    for (const auto& [format, supported] : device->cubicfiltersupport)
        EXPECT_FALSE(supported) << format;
    // Without its extension the flag of non-seamless cube sampling is never used; the driver has it.
    EXPECT_TRUE(device->nonseamlesscubemap);
}

// The tables are indexed by the shared buffer's number. The size a buffer reports, the size of its
// Vulkan buffer and the size of its mirror must agree, since no growth is pending after start-up.
TEST_F(DeviceGpu, SharedBuffersHaveTheirSizesAndUsagesAndTheVertexLayoutIsFortyEightBytes)
{
    // One entry for each shared buffer, in index order. A change to SharedBufferCount needs a
    // matching change here and in usages, as the loop takes its bound from that constant. The
    // 48000000 bytes at index 7 are a million strides of the 48 bytes checked below.
    const uint64_t sizes[] = {131072, 4194304, 139264, 65536, 524288, 139264, 16384, 48000000, 400000};
    // The bits of VkBufferUsageFlagBits: 0x22 is transfer destination (0x2) and storage (0x20),
    // and 0x23 adds transfer source (0x1). 0x102 is indirect and transfer destination, 0xa3 is
    // 0x23 with vertex (0x80), and 0x63 is 0x23 with index (0x40).
    const VkBufferUsageFlags usages[] = {0x22, 0x23, 0x23, 0x22, 0x22, 0x23, 0x102, 0xa3, 0x63};
    for (int index = 0; index < Render::SharedBufferCount; ++index)
    {
        SCOPED_TRACE(index);
        // Stops the test on a null buffer, which the next lines would dereference.
        ASSERT_NE(device->buffers[index], nullptr);
        EXPECT_EQ(device->buffers[index]->GetSize(), sizes[index]);
        EXPECT_EQ(device->buffers[index]->GetAllocatedSize(), sizes[index]);
        EXPECT_EQ(device->buffers[index]->GetMirror()->GetSize(), sizes[index]);
        EXPECT_EQ(device->buffers[index]->usage, usages[index]);
    }
    EXPECT_EQ(device->vertexbindings.stride, 48u);
    // Must hold before the loop below indexes six elements.
    ASSERT_EQ(device->vertexattributes.size(), 6u);
    // Each offset is the sum of the sizes before it: two vectors of 16 bytes give 0, 16 and 32,
    // then four attributes of 4 bytes give 36, 40, 44 and an end at 48, which is the stride. A new
    // attribute in the middle moves all offsets after it.
    const std::pair<VkFormat, uint32_t> attributes[] = {
        {VK_FORMAT_R32G32B32A32_SFLOAT, 0}, {VK_FORMAT_R32G32B32A32_SFLOAT, 16}, {VK_FORMAT_R8G8B8A8_SNORM, 32},
        {VK_FORMAT_R8G8B8A8_UINT, 36},      {VK_FORMAT_R8G8B8A8_UNORM, 40},      {VK_FORMAT_R8G8B8A8_SNORM, 44}};
    for (uint32_t location = 0; location < 6; ++location)
    {
        EXPECT_EQ(device->vertexattributes[location].location, location);
        EXPECT_EQ(device->vertexattributes[location].format, attributes[location].first);
        EXPECT_EQ(device->vertexattributes[location].offset, attributes[location].second);
    }
    // The create info carries its own count beside the vector, and pipelines are built from the
    // create info, so the two have to agree.
    EXPECT_EQ(device->vertexinputstate.vertexAttributeDescriptionCount, 6u);
}

// Allocates one set and writes one descriptor to each of the bindings 0 to 19. The update call
// returns no result, so a wrong type, view or layout shows up only as a validation message, on
// which the fixture fails.
TEST_F(DeviceGpu, TheGlobalSetAllocatesFromThePoolAndTakesTheDefaultsInEveryArray)
{
    auto info = Render::VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    info.descriptorPool = device->descriptorpool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &device->descriptorsetlayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    ASSERT_EQ(vkAllocateDescriptorSets(device->device, &info, &set), VK_SUCCESS);

    struct Array
    {
        uint32_t binding;
        std::shared_ptr<Render::RenderTexture> texture;
        VkDescriptorType type;
    };
    const VkDescriptorType sampled = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    // Bindings 6 to 15 and 19 are sampled. The three storage textures appear twice, sampled at 13
    // to 15 and as storage images at 16 to 18, so they must support both uses.
    const Array arrays[] = {
        {6, device->defaulttexture2d, sampled},           {7, device->defaulttexturecube, sampled},
        {8, device->defaultshadowmap2d, sampled},         {9, device->defaulttextureint, sampled},
        {10, device->defaulttextureuint, sampled},        {11, device->defaulttexture3d, sampled},
        {12, device->defaultshadowmapcube, sampled},      {13, device->defaultstoragetexture2d, sampled},
        {14, device->defaultstoragetexture3d, sampled},   {15, device->defaultstoragetexturecube, sampled},
        {16, device->defaultstoragetexture2d, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE},
        {17, device->defaultstoragetexture3d, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE},
        {18, device->defaultstoragetexturecube, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE},
        {19, device->defaulttexture2dms, sampled},
    };
    std::vector<VkDescriptorImageInfo> images;
    // The writes keep pointers to elements of this vector. Without the reservation a later
    // push_back could move the elements and leave the earlier pointers dangling.
    images.reserve(std::size(arrays));
    std::vector<VkWriteDescriptorSet> writes;
    for (const Array& array : arrays)
    {
        const auto& core = *array.texture->GetCore();
        // The storage cube is bound through its array view, while binding 15 samples the same
        // texture through its ordinary view.
        const bool storagecube = array.binding == 18;
        // Vulkan ignores the sampler for storage images, so the same expression serves both types.
        // The layout given is the one the texture reports as its rest layout.
        images.push_back({core.sampler, storagecube ? core.arrayview : core.view, array.texture->GetRestLayout()});
        auto write = Render::VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        write.dstSet = set;
        write.dstBinding = array.binding;
        write.descriptorCount = 1;
        write.descriptorType = array.type;
        write.pImageInfo = &images.back();
        writes.push_back(write);
    }
    std::vector<VkDescriptorBufferInfo> buffers;
    // All buffer infos are in place before the next loop takes their addresses; joining the two
    // loops would need a reservation as for the images.
    for (uint32_t binding = 0; binding < 6; ++binding)
        buffers.push_back({device->buffers[binding]->GetHandle(), 0, device->buffers[binding]->GetAllocatedSize()});
    for (uint32_t binding = 0; binding < 6; ++binding)
    {
        auto write = Render::VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        write.dstSet = set;
        write.dstBinding = binding;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        write.pBufferInfo = &buffers[binding];
        writes.push_back(write);
    }
    vkUpdateDescriptorSets(device->device, uint32_t(writes.size()), writes.data(), 0, nullptr);
    // Vulkan lets a single set be freed only from a pool created with the flag for it, so
    // validation would report a pool that lacks that flag.
    EXPECT_EQ(vkFreeDescriptorSets(device->device, device->descriptorpool, 1, &set), VK_SUCCESS);
}

// Compares the Vulkan device handle and the first shared buffer before and after, so that a
// repeated start-up would show whether it replaced the device or only its resources.
TEST_F(DeviceGpu, ASecondCreateInstanceReturnsTrueAndChangesNothing)
{
    const VkDevice before = device->device;
    const auto buffer = device->buffers[0];
    EXPECT_TRUE(device->CreateInstance(nullptr, false));
    EXPECT_EQ(device->device, before);
    EXPECT_EQ(device->buffers[0], buffer);
}

TEST_F(DeviceGpu, ValidationMessagesAreRecordedAndRaisedAfterTheCallNotInsideIt)
{
    // A deliberate misuse: a buffer of size 0 is invalid. The layer reports inside vkCreateBuffer; the callback
    // only records, and the device raises the message once asked.
    auto info = Render::VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    info.size = 0;
    VkBuffer buffer = VK_NULL_HANDLE;
    // The layer reports the misuse but the call may still succeed, so the result decides only
    // whether there is a buffer to destroy. Leaving one behind would add a message of its own at
    // teardown.
    const VkResult result = vkCreateBuffer(device->device, &info, nullptr, &buffer);
    if (result == VK_SUCCESS && buffer)
        vkDestroyBuffer(device->device, buffer, nullptr);
    // At least one and not exactly one, because the same misuse may be reported more than once.
    ASSERT_GE(log->Count(), 1u);
    EXPECT_THAT(log->GetMessages().front(), testing::HasSubstr("size"));
    EXPECT_THROW(device->RaiseValidationMessages(), std::runtime_error);
    // The fixture fails on any message: this one was wanted.
    device->Shutdown();
    // The manager's reference and then the test's own must both go before the weak pointer can
    // expire. The weak pointer is taken in between, while the device still exists.
    environment.Manager()->device.reset();
    std::weak_ptr<Render::GPUDevice> watch = device;
    device.reset();
    EXPECT_TRUE(watch.expired());
    // Puts an empty log in place of the one with the wanted message, so that the fixture's check
    // at the end finds nothing.
    log = std::make_shared<Render::ValidationLog>();
}

TEST_F(DeviceGpu, FindMemoryTypeAndCheckVkResultFailWithTheirMessages)
{
    // A mask of ~0u allows every memory type, and Vulkan guarantees that at least one of them is
    // visible to the host.
    EXPECT_NO_THROW(device->FindMemoryType(~0u, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT));
    try
    {
        // The mask 0 allows no memory type at all, so the search must fail even though no property
        // is asked for.
        device->FindMemoryType(0, 0);
        ADD_FAILURE() << "no memory type was accepted";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "failed to find suitable memory type!");
    }
    try
    {
        // VK_ERROR_DEVICE_LOST has the value -4, which the message carries as its number. A try
        // block is used in place of EXPECT_THROW because the text matters too.
        Render::CheckVkResult(VK_ERROR_DEVICE_LOST);
        ADD_FAILURE() << "a failure passed";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Vulkan error :-4");
    }
    EXPECT_NO_THROW(Render::CheckVkResult(VK_SUCCESS));
    // A null second argument raises even with the two zeros after it, so such a call is not passed
    // over as an empty update.
    EXPECT_THROW(device->UpdateBuffer(device->buffers[0], nullptr, 0, 0, false), std::runtime_error);
}

// A failed start-up is reported twice: CreateInstance returns false, and the manager is stopped
// with a result whose single event carries the text for the user.
TEST(DeviceStartupGpu, WithoutAVulkanDriverTheStartUpEventCarriesTheReasonAndNothingThrows)
{
    GpuEnvironment environment;
    // The loader knows both variables, the second being the older name of the first. Pointing both
    // at a file that does not exist hides the installed drivers. They must be set before
    // CreateInstance, when the loader looks for drivers, and they are restored only after the
    // device, declared later, has gone.
    ScopedEnvironment drivers("VK_DRIVER_FILES", "/nonexistent/icd.json");
    ScopedEnvironment icds("VK_ICD_FILENAMES", "/nonexistent/icd.json");
    auto device = std::make_shared<Render::GPUDevice>();
    EXPECT_FALSE(device->CreateInstance(nullptr, true));
    EXPECT_FALSE(device->initialized);
    auto manager = environment.Manager();
    EXPECT_TRUE(manager->IsStopped());
    // The cast must succeed before the events can be read: the manager hands its result out under
    // a more general type.
    auto result = std::dynamic_pointer_cast<Render::RenderThreadResult>(manager->GetResult());
    ASSERT_NE(result, nullptr);
    // Exactly one event: a failure must not be announced twice, and front() needs at least one.
    ASSERT_EQ(result->events.size(), 1u);
    const Event& event = result->events.front();
    EXPECT_EQ(event.id, EVENT_STARTRENDERER);
    EXPECT_EQ(event.source, nullptr);
    EXPECT_EQ(event.data, 0);
    EXPECT_EQ(event.text, WString("Cannot find a compatible Vulkan ICD"));
    // Keeps the manager from holding the device beyond the locals of this test.
    manager->device.reset();
}

// A developer who asks the loader for the layer from the environment gets it twice over (the project settings ask
// too): the loader says so with notices of its own, which must not stop the renderer. Errors still would.
TEST(DeviceStartupGpu, TheLayerAskedForInTheEnvironmentStartsCleanAndTheLoadersNoticesAreNotRaised)
{
    GpuEnvironment environment;
    ScopedEnvironment layers("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation");
    auto device = std::make_shared<Render::GPUDevice>();
    // Taken before start-up and held apart from the device, so that messages from start-up,
    // teardown and destruction can all be read, the last of them after the device is gone.
    auto log = device->GetValidationLog();
    ASSERT_TRUE(device->CreateInstance(nullptr, true));
    EXPECT_NO_THROW(device->RaiseValidationMessages());
    EXPECT_EQ(log->GetMessages(), std::vector<std::string>{});
    // The notice is kept although it is not raised, which shows that the layer's double request
    // did reach the log.
    EXPECT_THAT(log->GetNotices(), testing::Contains(testing::HasSubstr("VK_INSTANCE_LAYERS")));
    std::weak_ptr<Render::GPUDevice> watch = device;
    // Shutdown comes first, then both references go. The weak pointer proves that nothing else,
    // such as a resource pointing back at the device, keeps it alive.
    device->Shutdown();
    environment.Manager()->device.reset();
    device.reset();
    EXPECT_TRUE(watch.expired());
    // The second look covers what the layers report during shutdown and destruction, such as
    // objects that were never destroyed.
    EXPECT_EQ(log->GetMessages(), std::vector<std::string>{});
}

TEST(DeviceStartupGpu, ErrorsAndWarningsAreRaisedInOrderTheLoadersNoticesAreKeptApart)
{
    Render::ValidationLog log;
    log.Record("the loader added a layer", Render::ValidationLog::Kind::Notice);
    log.Record("a layer's warning", Render::ValidationLog::Kind::Warning);
    // Recorded without a kind, the text counts as a message to raise.
    log.Record("an error");
    // Each call hands out the oldest message not yet taken and passes over the notice recorded
    // first. An empty string means that none is left.
    EXPECT_EQ(log.TakeUnreported(), "a layer's warning");
    EXPECT_EQ(log.TakeUnreported(), "an error");
    EXPECT_EQ(log.TakeUnreported(), "");
    // Taking a message does not remove it: the full list remains for tests that look at it
    // afterwards.
    EXPECT_THAT(log.GetMessages(), ElementsAre("a layer's warning", "an error"));
    EXPECT_THAT(log.GetNotices(), ElementsAre("the loader added a layer"));
}

// Reports that reach the device's callback, as a layer sends them: a warning and a performance warning are raised
// like an error, each once and in order, with its own text; the loader's notices are not.
TEST(DeviceStartupGpu, ALayersWarningAndPerformanceWarningAreRaisedAsItsErrorsAre)
{
    GpuEnvironment environment;
    auto device = std::make_shared<Render::GPUDevice>();
    auto log = device->GetValidationLog();
    ASSERT_TRUE(device->CreateInstance(nullptr, true));
    // The debug report function belongs to an instance extension, so its address has to be asked
    // from the instance and is null when the extension is not enabled.
    const auto report = reinterpret_cast<PFN_vkDebugReportMessageEXT>(
        vkGetInstanceProcAddr(device->instance, "vkDebugReportMessageEXT"));
    ASSERT_NE(report, nullptr);
    // Sends a report down the same path as a layer's own, so the device's callback is exercised
    // and not just the log.
    const auto send = [&](VkDebugReportFlagsEXT flags, const char* prefix, const char* text) {
        report(device->instance, flags, VK_DEBUG_REPORT_OBJECT_TYPE_UNKNOWN_EXT, 0, 0, 0, prefix, text);
    };
    // Takes one pending message by catching what the device raises and returns its text, or
    // "nothing" when the call does not throw.
    const auto raised = [&] {
        try
        {
            device->RaiseValidationMessages();
            return std::string("nothing");
        }
        catch (const std::runtime_error& error)
        {
            return std::string(error.what());
        }
    };
    send(VK_DEBUG_REPORT_WARNING_BIT_EXT, "Validation", "a warning");
    send(VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT, "Validation", "a performance warning");
    // Has the same warning flag as the first report. Only the prefix marks it as coming from the
    // loader, so the flag alone cannot decide what is a notice.
    send(VK_DEBUG_REPORT_WARNING_BIT_EXT, "Loader Message", "a notice");
    // The loader and the layer each hand an injected report on: every report may come twice.
    std::vector<std::string> texts;
    // Asks until nothing is pending. Only equal neighbours are merged: two copies of each report
    // give two texts, while a mixed-up order would still show as a longer list.
    for (std::string text = raised(); text != "nothing" && texts.size() < 8; text = raised())
        if (texts.empty() || texts.back() != text)
            texts.push_back(text);
    EXPECT_THAT(texts, ElementsAre("a warning", "a performance warning"));
    // Contains and not an exact list, since the loader may add notices of its own or hand this one
    // on twice.
    EXPECT_THAT(log->GetNotices(), testing::Contains("a notice"));
    device->Shutdown();
    environment.Manager()->device.reset();
}

// The pool reserves nine storage buffers a set and what one set of the layout holds of the image descriptors
// (the default array sizes: 2528 sampled, 896 storage), for each of its sets.
TEST_F(DeviceGpu, ThePoolReservesNineStorageBuffersASetAndEverySetsImageDescriptors)
{
    const std::vector<VkDescriptorPoolSize> sizes = device->DescriptorPoolSizes();
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[0].type, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
    EXPECT_EQ(sizes[0].descriptorCount, 9u * Render::DescriptorSetCount);
    EXPECT_EQ(sizes[1].type, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    // Eleven terms, as many as the global set has sampled bindings; they add up to 2400 for one
    // set.
    EXPECT_EQ(sizes[1].descriptorCount, (512u + 256 + 256 + 32 + 32 + 128 + 256 + 512 + 256 + 128 + 32) *
                                            Render::DescriptorSetCount);
    EXPECT_EQ(sizes[2].type, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
    // 896 is 512 + 256 + 128, the sizes of the three storage image arrays of one set.
    EXPECT_EQ(sizes[2].descriptorCount, 896u * Render::DescriptorSetCount);
}

// A device with fewer than four tessellation patch points or push constants below 128 bytes cannot run the engine's
// shaders: the check raises instead of passing the device over. Too few samplers is a reason to try another.
TEST_F(DeviceGpu, TooFewPatchPointsOrPushConstantBytesAreFatalTooFewSamplersAreNot)
{
    // Each case below starts again from this copy, so that a single changed limit decides the
    // outcome.
    const VkPhysicalDeviceLimits real = device->limits;
    // CheckLimits answers in two ways: it returns a text, empty when the device will do, or it
    // throws when the search for a device must end.
    EXPECT_EQ(Render::GPUDevice::CheckLimits(real, device->settings), "");
    // What the check raises, or "none".
    auto raised = [&](const VkPhysicalDeviceLimits& limits) -> std::string {
        try
        {
            // The returned text is dropped on purpose: a limit that is only returned as a reason
            // would give "none" here.
            Render::GPUDevice::CheckLimits(limits, device->settings);
            return "none";
        }
        catch (const std::runtime_error& error)
        {
            return error.what();
        }
    };
    VkPhysicalDeviceLimits limits = real;
    // One below the smallest accepted value of 4.
    limits.maxTessellationPatchSize = 3;
    EXPECT_EQ(raised(limits), "Hardware must support at least 4 tesselation patch points.");
    limits = real;
    limits.maxPushConstantsSize = 64;
    EXPECT_EQ(raised(limits), "Max push constants size is too small (64)");
    limits = real;
    limits.maxPerStageDescriptorSamplers = 768;
    // Called directly and not through raised, because this reason has to come back as the return
    // value; an exception would fail the test.
    EXPECT_EQ(Render::GPUDevice::CheckLimits(limits, device->settings), "Not enough shader samplers");
    limits = real;
    // The colour mask 0x7f allows 1 to 64 samples and the depth mask 0x0f only 1, 2, 4 and 8. The
    // highest count in both is 8.
    limits.framebufferColorSampleCounts = 0x7f;
    limits.framebufferDepthSampleCounts = 0x0f;
    EXPECT_EQ(Render::GPUDevice::ChooseSampleCount(limits), 8);
}

// The window's format: B8G8R8A8_UNORM or R32G32B32A32_SFLOAT with SRGB_NONLINEAR, the last such entry; the latter
// is the HDR format too.
TEST(DeviceSurfaceFormat, TheLastMatchingEntryPicksTheSwapChainFormatAnRgba32fEntryTheHdrFormatToo)
{
    const VkColorSpaceKHR srgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR, hdr10 = VK_COLOR_SPACE_HDR10_ST2084_EXT;
    // The formats are given in the order the surface lists them, followed by the expected choice.
    // The value 109 in hdrformat is the number of VK_FORMAT_R32G32B32A32_SFLOAT, and 0 stands for
    // no HDR format.
    struct Case
    {
        const char* name;
        std::vector<VkSurfaceFormatKHR> formats;
        VkFormat format;
        VkColorSpaceKHR colourspace;
        int hdrformat;
    };
    // For "bgra8 after rgba32f" the first entry sets both the swap chain format and hdrformat, and
    // the second replaces only the swap chain format. So the result is BGRA8 with hdrformat still
    // at 109. An entry must match in format and colour space together, as the last case shows.
    const Case cases[] = {
        {"only undefined", {{VK_FORMAT_UNDEFINED, hdr10}}, VK_FORMAT_B8G8R8A8_UNORM, srgb, 0},
        {"no match keeps the first", {{VK_FORMAT_R8G8B8A8_UNORM, hdr10}, {VK_FORMAT_B8G8R8A8_SRGB, srgb}},
         VK_FORMAT_R8G8B8A8_UNORM, hdr10, 0},
        {"bgra8", {{VK_FORMAT_R8G8B8A8_UNORM, srgb}, {VK_FORMAT_B8G8R8A8_UNORM, srgb}}, VK_FORMAT_B8G8R8A8_UNORM,
         srgb, 0},
        {"rgba32f after bgra8", {{VK_FORMAT_B8G8R8A8_UNORM, srgb}, {VK_FORMAT_R32G32B32A32_SFLOAT, srgb}},
         VK_FORMAT_R32G32B32A32_SFLOAT, srgb, 109},
        {"bgra8 after rgba32f", {{VK_FORMAT_R32G32B32A32_SFLOAT, srgb}, {VK_FORMAT_B8G8R8A8_UNORM, srgb}},
         VK_FORMAT_B8G8R8A8_UNORM, srgb, 109},
        {"rgba32f in another colour space", {{VK_FORMAT_B8G8R8A8_UNORM, srgb}, {VK_FORMAT_R32G32B32A32_SFLOAT, hdr10}},
         VK_FORMAT_B8G8R8A8_UNORM, srgb, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A new device for each case, since hdrformat would otherwise carry over from the case
        // before. It is never opened: the choice needs only the list.
        auto device = std::make_shared<Render::GPUDevice>();
        device->ChooseSurfaceFormat(test.formats);
        EXPECT_EQ(device->swapchaininfo.imageFormat, test.format);
        EXPECT_EQ(device->swapchaininfo.imageColorSpace, test.colourspace);
        EXPECT_EQ(device->hdrformat, test.hdrformat);
    }
}
