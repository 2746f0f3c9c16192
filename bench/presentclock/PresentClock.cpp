// Preloaded into another Vulkan program that a benchmark runs beside the engine (LD_PRELOAD): it notes on standard
// output the wall and processor time of two of the program's presentations, so its frame rate is measured between
// two of its own frames, with its start-up and exit left out. VORNEK_PRESENT_MARKS="first,last" names the two (counted
// from 1). Each mark is one line: "present-clock <count> <wall seconds> <processor seconds>".

#include <vulkan/vulkan.h>

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    template <typename Function>
    Function Next(const char* name)
    {
        return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    }

    // The function `found` for `name`, or the next library's where the loader handed out this library's own export.
    template <typename Function>
    Function PastOwn(PFN_vkVoidFunction found, Function own, const char* name)
    {
        return found == reinterpret_cast<PFN_vkVoidFunction>(own) ? Next<Function>(name)
                                                                  : reinterpret_cast<Function>(found);
    }

    PFN_vkQueuePresentKHR realpresent = nullptr;
    PFN_vkGetDeviceProcAddr realdeviceproc = nullptr;
    std::atomic<long> presents{0};

    struct Marks
    {
        long first = 0;
        long last = 0;
    };

    const Marks& ReadMarks()
    {
        static const Marks marks = [] {
            Marks read;
            if (const char* text = getenv("VORNEK_PRESENT_MARKS"))
                if (sscanf(text, "%ld,%ld", &read.first, &read.last) != 2)
                    read = {};
            return read;
        }();
        return marks;
    }

    double Seconds(clockid_t clock)
    {
        timespec now{};
        clock_gettime(clock, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    VKAPI_ATTR VkResult VKAPI_CALL CountedPresent(VkQueue queue, const VkPresentInfoKHR* info)
    {
        const VkResult result = realpresent(queue, info);
        const long count = ++presents;
        const Marks& marks = ReadMarks();
        if (count == marks.first || count == marks.last)
        {
            char line[96];
            const int length = snprintf(line, sizeof line, "present-clock %ld %.6f %.6f\n", count,
                                        Seconds(CLOCK_MONOTONIC), Seconds(CLOCK_PROCESS_CPUTIME_ID));
            if (length > 0 && write(STDOUT_FILENO, line, size_t(length)) < 0)
                return result;
        }
        return result;
    }

    PFN_vkVoidFunction DeviceProc(VkDevice device, const char* name)
    {
        const PFN_vkVoidFunction found = realdeviceproc(device, name);
        if (!found || strcmp(name, "vkQueuePresentKHR") != 0)
            return found;
        realpresent = PastOwn(found, &vkQueuePresentKHR, name);
        return reinterpret_cast<PFN_vkVoidFunction>(&CountedPresent);
    }

    VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL CountedDeviceProc(VkDevice device, const char* name)
    {
        return DeviceProc(device, name);
    }

}

// The program finds the presentation through any of the three ways in; each hands out the counting one.
extern "C" VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vkGetInstanceProcAddr(VkInstance instance, const char* name)
{
    static const auto real = Next<PFN_vkGetInstanceProcAddr>("vkGetInstanceProcAddr");
    const PFN_vkVoidFunction found = real(instance, name);
    if (!found)
        return found;
    // The loader may hand out its exported entry points, which are this library's own here: those go on to the
    // next library's.
    if (strcmp(name, "vkGetDeviceProcAddr") == 0)
    {
        realdeviceproc = PastOwn(found, &vkGetDeviceProcAddr, name);
        return reinterpret_cast<PFN_vkVoidFunction>(&CountedDeviceProc);
    }
    if (strcmp(name, "vkQueuePresentKHR") == 0)
    {
        realpresent = PastOwn(found, &vkQueuePresentKHR, name);
        return reinterpret_cast<PFN_vkVoidFunction>(&CountedPresent);
    }
    return found;
}

extern "C" VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vkGetDeviceProcAddr(VkDevice device, const char* name)
{
    static const auto real = Next<PFN_vkGetDeviceProcAddr>("vkGetDeviceProcAddr");
    if (!realdeviceproc)
        realdeviceproc = real;
    return DeviceProc(device, name);
}

extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkQueuePresentKHR(VkQueue queue, const VkPresentInfoKHR* info)
{
    static const auto real = Next<PFN_vkQueuePresentKHR>("vkQueuePresentKHR");
    if (!realpresent)
        realpresent = real;
    return CountedPresent(queue, info);
}
