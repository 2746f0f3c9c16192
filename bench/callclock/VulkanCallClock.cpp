// Preloaded into a Vulkan program (LD_PRELOAD): counts the calls of a frame's recording, submission, waits and
// presentation, and the wall time spent in each, and writes per presented frame what it counted to standard error as
// the program exits, one line a call: "call-clock <name> <calls a frame> <milliseconds a frame>". The frames before
// the VORNEK_CALL_CLOCK_SKIP'th presentation (default 200: start-up, pipeline builds) are left out. It sees the calls
// a program makes through the loader's exported entry points, as the engine makes them.
//
// With VORNEK_CALL_CLOCK_GPU=1 it also writes a timestamp at the start and end of every primary command buffer and
// after each step that ends a piece of the device's work (a pass's end, a copy, a blit, a clear, a dispatch), and
// adds the time between two timestamps to a line "call-clock gpu:<n>:<step> ..." (n: the step's place in its
// command buffer). On lavapipe a timestamp ends the rasteriser's scene, so each piece is timed with its rasterising;
// the extra scene ends add a little to the total.

#include <vulkan/vulkan.h>

#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include <type_traits>
#include <utility>

namespace
{
    struct Tally
    {
        long calls = 0;
        double seconds = 0;
    };

    long SkippedFrames()
    {
        const char* text = getenv("VORNEK_CALL_CLOCK_SKIP");
        return text ? atol(text) : 200;
    }

    double Now()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    // Written by every thread that calls Vulkan; read once, as the program exits.
    class Tallies
    {
    public:
        ~Tallies()
        {
            const long frames = presents.load() - skipped;
            if (frames <= 0)
                return;
            fprintf(stderr, "call-clock frames %ld after %ld\n", frames, skipped);
            for (const auto& [name, tally] : tallies)
                fprintf(stderr, "call-clock %s %.3f %.4f\n", name.c_str(), double(tally.calls) / double(frames),
                        tally.seconds * 1000.0 / double(frames));
        }

        void Note(const char* name, double seconds)
        {
            if (presents.load() < skipped)
                return;
            std::lock_guard<std::mutex> guard(mutex);
            Tally& tally = tallies[name];
            ++tally.calls;
            tally.seconds += seconds;
        }

        void Presented() { ++presents; }

    private:
        const long skipped = SkippedFrames();
        std::atomic<long> presents{0};
        std::mutex mutex;
        std::map<std::string, Tally> tallies;
    };

    Tallies tallies;

    // The timestamps of one command buffer's recording: the step each follows, in recording order.
    struct Stamps
    {
        VkDevice device = VK_NULL_HANDLE;
        VkQueryPool pool = VK_NULL_HANDLE;
        std::vector<const char*> steps;
        bool submitted = false;
    };

    constexpr uint32_t MostStamps = 512;

    bool ClocksDevice()
    {
        static const bool on = [] {
            const char* text = getenv("VORNEK_CALL_CLOCK_GPU");
            return text && text[0] == '1';
        }();
        return on;
    }

    std::mutex stampmutex;
    std::unordered_map<VkCommandBuffer, Stamps> stamps;
    double tickseconds = 1e-9;

    template <typename Function>
    Function Next(const char* name)
    {
        return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    }

    // Runs the next library's entry point of the same name and notes the time it took.
    template <typename Function, typename... Arguments>
    auto Timed(const char* name, Function real, Arguments... arguments)
    {
        const double start = Now();
        if constexpr (std::is_void_v<decltype(real(arguments...))>)
        {
            real(arguments...);
            tallies.Note(name, Now() - start);
        }
        else
        {
            const auto result = real(arguments...);
            tallies.Note(name, Now() - start);
            return result;
        }
    }
}

#define VORNEK_TIMED(result, name, parameters, arguments)                                                              \
    extern "C" VKAPI_ATTR result VKAPI_CALL name parameters                                                            \
    {                                                                                                                  \
        static const auto real = Next<result(VKAPI_PTR*) parameters>(#name);                                           \
        return Timed(#name, real, VORNEK_UNPACK arguments);                                                            \
    }
#define VORNEK_UNPACK(...) __VA_ARGS__

namespace
{
    // What the device took between the buffer's timestamps, once its work is done (its fence was waited for
    // before it is begun again).
    void CollectStamps(Stamps& state)
    {
        if (!state.submitted || state.steps.size() < 2)
            return;
        static const auto results = Next<PFN_vkGetQueryPoolResults>("vkGetQueryPoolResults");
        std::vector<uint64_t> times(state.steps.size());
        if (results(state.device, state.pool, 0, uint32_t(times.size()), times.size() * sizeof(uint64_t), times.data(),
                    sizeof(uint64_t), VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT) != VK_SUCCESS)
            return;
        for (size_t n = 1; n < times.size(); ++n)
        {
            const std::string name = "gpu:" + std::to_string(n) + ":" + state.steps[n];
            tallies.Note(name.c_str(), double(times[n] - times[n - 1]) * tickseconds);
        }
    }

    void Stamp(VkCommandBuffer commands, const char* step)
    {
        if (!ClocksDevice())
            return;
        static const auto write = Next<PFN_vkCmdWriteTimestamp>("vkCmdWriteTimestamp");
        std::lock_guard<std::mutex> guard(stampmutex);
        const auto found = stamps.find(commands);
        if (found == stamps.end() || !found->second.pool || found->second.steps.size() >= MostStamps)
            return;
        Stamps& state = found->second;
        write(commands, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, state.pool, uint32_t(state.steps.size()));
        state.steps.push_back(step);
    }

    void MarkSubmitted(VkCommandBuffer commands)
    {
        if (!ClocksDevice())
            return;
        std::lock_guard<std::mutex> guard(stampmutex);
        if (const auto found = stamps.find(commands); found != stamps.end())
            found->second.submitted = true;
    }

    void StartStamps(VkCommandBuffer commands, const VkCommandBufferBeginInfo* info)
    {
        if (!ClocksDevice() || (info->flags & VK_COMMAND_BUFFER_USAGE_SIMULTANEOUS_USE_BIT))
            return;
        static const auto reset = Next<PFN_vkCmdResetQueryPool>("vkCmdResetQueryPool");
        {
            std::lock_guard<std::mutex> guard(stampmutex);
            const auto found = stamps.find(commands);
            if (found == stamps.end())
                return;
            Stamps& state = found->second;
            CollectStamps(state);
            state.steps.clear();
            state.submitted = false;
            if (!state.pool)
            {
                static const auto create = Next<PFN_vkCreateQueryPool>("vkCreateQueryPool");
                auto pool = VkQueryPoolCreateInfo{};
                pool.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
                pool.queryType = VK_QUERY_TYPE_TIMESTAMP;
                pool.queryCount = MostStamps;
                if (create(state.device, &pool, nullptr, &state.pool) != VK_SUCCESS)
                    state.pool = VK_NULL_HANDLE;
            }
            if (!state.pool)
                return;
            reset(commands, state.pool, 0, MostStamps);
        }
        Stamp(commands, "begin");
    }
}

extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkCreateDevice(VkPhysicalDevice physical, const VkDeviceCreateInfo* info,
                                                         const VkAllocationCallbacks* allocator, VkDevice* device)
{
    static const auto real = Next<PFN_vkCreateDevice>("vkCreateDevice");
    static const auto properties = Next<PFN_vkGetPhysicalDeviceProperties>("vkGetPhysicalDeviceProperties");
    VkPhysicalDeviceProperties read{};
    properties(physical, &read);
    tickseconds = double(read.limits.timestampPeriod) * 1e-9;
    return real(physical, info, allocator, device);
}

extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkAllocateCommandBuffers(VkDevice device,
                                                                   const VkCommandBufferAllocateInfo* info,
                                                                   VkCommandBuffer* buffers)
{
    static const auto real = Next<PFN_vkAllocateCommandBuffers>("vkAllocateCommandBuffers");
    const VkResult result = real(device, info, buffers);
    if (result == VK_SUCCESS && info->level == VK_COMMAND_BUFFER_LEVEL_PRIMARY && ClocksDevice())
    {
        std::lock_guard<std::mutex> guard(stampmutex);
        for (uint32_t n = 0; n < info->commandBufferCount; ++n)
        {
            Stamps fresh;
            fresh.device = device;
            stamps[buffers[n]] = std::move(fresh);
        }
    }
    return result;
}

extern "C" VKAPI_ATTR void VKAPI_CALL vkFreeCommandBuffers(VkDevice device, VkCommandPool pool, uint32_t count,
                                                           const VkCommandBuffer* buffers)
{
    static const auto real = Next<PFN_vkFreeCommandBuffers>("vkFreeCommandBuffers");
    {
        std::lock_guard<std::mutex> guard(stampmutex);
        for (uint32_t n = 0; n < count; ++n)
            stamps.erase(buffers[n]); // its query pool is left to the device's end
    }
    real(device, pool, count, buffers);
}

// The timed call, then a timestamp after it.
#define VORNEK_STAMPED(name, parameters, arguments)                                                                    \
    extern "C" VKAPI_ATTR void VKAPI_CALL name parameters                                                              \
    {                                                                                                                  \
        static const auto real = Next<void(VKAPI_PTR*) parameters>(#name);                                             \
        Timed(#name, real, VORNEK_UNPACK arguments);                                                                   \
        Stamp(VORNEK_FIRST arguments, #name + 5);                                                                      \
    }
#define VORNEK_FIRST(first, ...) first

VORNEK_STAMPED(vkCmdCopyBuffer, (VkCommandBuffer a, VkBuffer b, VkBuffer c, uint32_t d, const VkBufferCopy* e),
             (a, b, c, d, e))
VORNEK_STAMPED(vkCmdCopyImage,
             (VkCommandBuffer a, VkImage b, VkImageLayout c, VkImage d, VkImageLayout e, uint32_t f,
              const VkImageCopy* g),
             (a, b, c, d, e, f, g))
VORNEK_STAMPED(vkCmdBlitImage,
             (VkCommandBuffer a, VkImage b, VkImageLayout c, VkImage d, VkImageLayout e, uint32_t f,
              const VkImageBlit* g, VkFilter h),
             (a, b, c, d, e, f, g, h))
VORNEK_STAMPED(vkCmdCopyBufferToImage,
             (VkCommandBuffer a, VkBuffer b, VkImage c, VkImageLayout d, uint32_t e, const VkBufferImageCopy* f),
             (a, b, c, d, e, f))
VORNEK_TIMED(void, vkCmdPipelineBarrier2, (VkCommandBuffer a, const VkDependencyInfo* b), (a, b))
VORNEK_TIMED(void, vkCmdBeginRendering, (VkCommandBuffer a, const VkRenderingInfo* b), (a, b))
VORNEK_STAMPED(vkCmdEndRendering, (VkCommandBuffer a), (a))
VORNEK_STAMPED(vkCmdClearColorImage,
               (VkCommandBuffer a, VkImage b, VkImageLayout c, const VkClearColorValue* d, uint32_t e,
                const VkImageSubresourceRange* f),
               (a, b, c, d, e, f))
VORNEK_STAMPED(vkCmdCopyImageToBuffer,
               (VkCommandBuffer a, VkImage b, VkImageLayout c, VkBuffer d, uint32_t e, const VkBufferImageCopy* f),
               (a, b, c, d, e, f))
VORNEK_STAMPED(vkCmdDispatch, (VkCommandBuffer a, uint32_t b, uint32_t c, uint32_t d), (a, b, c, d))
VORNEK_TIMED(void, vkCmdDrawIndexedIndirect, (VkCommandBuffer a, VkBuffer b, VkDeviceSize c, uint32_t d, uint32_t e),
             (a, b, c, d, e))
VORNEK_TIMED(void, vkCmdDrawIndexed, (VkCommandBuffer a, uint32_t b, uint32_t c, uint32_t d, int32_t e, uint32_t f),
             (a, b, c, d, e, f))
VORNEK_TIMED(void, vkCmdDraw, (VkCommandBuffer a, uint32_t b, uint32_t c, uint32_t d, uint32_t e), (a, b, c, d, e))
VORNEK_TIMED(void, vkCmdBindPipeline, (VkCommandBuffer a, VkPipelineBindPoint b, VkPipeline c), (a, b, c))
VORNEK_TIMED(void, vkCmdBindDescriptorSets,
             (VkCommandBuffer a, VkPipelineBindPoint b, VkPipelineLayout c, uint32_t d, uint32_t e,
              const VkDescriptorSet* f, uint32_t g, const uint32_t* h),
             (a, b, c, d, e, f, g, h))
// A buffer begun again was waited for: its last timestamps are read, and its new recording starts with one.
extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkBeginCommandBuffer(VkCommandBuffer commands,
                                                               const VkCommandBufferBeginInfo* info)
{
    static const auto real = Next<PFN_vkBeginCommandBuffer>("vkBeginCommandBuffer");
    const VkResult result = Timed("vkBeginCommandBuffer", real, commands, info);
    if (result == VK_SUCCESS)
        StartStamps(commands, info);
    return result;
}

extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkEndCommandBuffer(VkCommandBuffer commands)
{
    static const auto real = Next<PFN_vkEndCommandBuffer>("vkEndCommandBuffer");
    Stamp(commands, "end");
    return Timed("vkEndCommandBuffer", real, commands);
}
VORNEK_TIMED(VkResult, vkResetCommandBuffer, (VkCommandBuffer a, VkCommandBufferResetFlags b), (a, b))
extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkQueueSubmit(VkQueue queue, uint32_t count, const VkSubmitInfo* submits,
                                                        VkFence fence)
{
    static const auto real = Next<PFN_vkQueueSubmit>("vkQueueSubmit");
    for (uint32_t n = 0; n < count; ++n)
        for (uint32_t b = 0; b < submits[n].commandBufferCount; ++b)
            MarkSubmitted(submits[n].pCommandBuffers[b]);
    return Timed("vkQueueSubmit", real, queue, count, submits, fence);
}
// The buffers of a submission have timestamps to read once they are done.
extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkQueueSubmit2(VkQueue queue, uint32_t count, const VkSubmitInfo2* submits,
                                                         VkFence fence)
{
    static const auto real = Next<PFN_vkQueueSubmit2>("vkQueueSubmit2");
    for (uint32_t n = 0; n < count; ++n)
        for (uint32_t b = 0; b < submits[n].commandBufferInfoCount; ++b)
            MarkSubmitted(submits[n].pCommandBufferInfos[b].commandBuffer);
    return Timed("vkQueueSubmit2", real, queue, count, submits, fence);
}
VORNEK_TIMED(VkResult, vkWaitForFences, (VkDevice a, uint32_t b, const VkFence* c, VkBool32 d, uint64_t e),
             (a, b, c, d, e))
VORNEK_TIMED(VkResult, vkGetFenceStatus, (VkDevice a, VkFence b), (a, b))
VORNEK_TIMED(VkResult, vkWaitSemaphores, (VkDevice a, const VkSemaphoreWaitInfo* b, uint64_t c), (a, b, c))
VORNEK_TIMED(VkResult, vkAcquireNextImageKHR,
             (VkDevice a, VkSwapchainKHR b, uint64_t c, VkSemaphore d, VkFence e, uint32_t* f), (a, b, c, d, e, f))
VORNEK_TIMED(void, vkUpdateDescriptorSets,
             (VkDevice a, uint32_t b, const VkWriteDescriptorSet* c, uint32_t d, const VkCopyDescriptorSet* e),
             (a, b, c, d, e))
VORNEK_TIMED(VkResult, vkDeviceWaitIdle, (VkDevice a), (a))
VORNEK_TIMED(VkResult, vkQueueWaitIdle, (VkQueue a), (a))

// Each presentation ends a frame; one that asks for a present fence is counted apart.
extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkQueuePresentKHR(VkQueue queue, const VkPresentInfoKHR* info)
{
    static const auto real = Next<PFN_vkQueuePresentKHR>("vkQueuePresentKHR");
    const VkResult result = Timed("vkQueuePresentKHR", real, queue, info);
    for (auto next = static_cast<const VkBaseInStructure*>(info->pNext); next; next = next->pNext)
        if (next->sType == VK_STRUCTURE_TYPE_SWAPCHAIN_PRESENT_FENCE_INFO_EXT)
            tallies.Note("present fence", 0.0);
    tallies.Presented();
    return result;
}
