// Linked into every test program: a test that opens a Vulkan instance (and with it the driver) or shows a window
// fails unless ctest runs it as a GPU or a display test (VORNEK_TEST_KIND, set from its labels: "gpu", "display" or
// "plain"), whatever its name says. Those tests need what the labels give them: the software driver's
// environment, the sanitizers' settings for it, a longer time limit and, for a shown window (which can cover
// another test's window or take its input), the X server in turn. A hidden window is any test's. Run by hand (no
// VORNEK_TEST_KIND), a test may open anything.
#include <gtest/gtest.h>

#include <vulkan/vulkan.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>

struct SDL_Window;

namespace
{
    // Fails the running test when its kind does not allow what it opens.
    void CheckOpened(const char* what, const char* needed)
    {
        const char* kind = std::getenv("VORNEK_TEST_KIND");
        if (!kind || std::string(kind) == "display" || std::string(kind) == needed)
            return;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        ADD_FAILURE() << (test ? std::string(test->test_suite_name()) + "." + test->name() : std::string("a test"))
                      << " opens " << what << " but runs as a " << kind << " test: end its suite's name in "
                      << (std::string(needed) == "gpu" ? "Gpu or Display" : "Display")
                      << " so that it gets that kind's labels, environment, time limit and X server lock";
    }

    template <class Function>
    Function Next(const char* name)
    {
        void* found = dlsym(RTLD_NEXT, name);
        if (!found)
            std::abort();
        return reinterpret_cast<Function>(found);
    }
}

extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkCreateInstance(const VkInstanceCreateInfo* info,
                                                           const VkAllocationCallbacks* allocator, VkInstance* instance)
{
    static const auto next = Next<PFN_vkCreateInstance>("vkCreateInstance");
    CheckOpened("a Vulkan instance", "gpu");
    return next(info, allocator, instance);
}

extern "C" SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, uint32_t flags)
{
    using Create = SDL_Window* (*)(const char*, int, int, int, int, uint32_t);
    static const auto next = Next<Create>("SDL_CreateWindow");
    constexpr uint32_t Hidden = 0x8; // SDL_WINDOW_HIDDEN
    if ((flags & Hidden) == 0)
        CheckOpened("a shown window", "display");
    return next(title, x, y, w, h, flags);
}

extern "C" void SDL_ShowWindow(SDL_Window* window)
{
    using Show = void (*)(SDL_Window*);
    static const auto next = Next<Show>("SDL_ShowWindow");
    CheckOpened("a shown window", "display");
    next(window);
}
