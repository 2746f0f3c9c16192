// Linked into every test program and into the console the tests run scripts in. Under the sanitizers, an
// allocation that cannot be made fails as it does in a plain build (null from malloc, std::bad_alloc from new)
// instead of stopping the program: tests ask for impossible sizes on purpose to check that the engine reports them.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

extern "C" const char* __tsan_default_options()
{
    return "allocator_may_return_null=1";
}

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

#include <initializer_list>

namespace
{
    // The Vulkan loader unloads the software driver and the validation layer with each instance. What they keep until
    // process exit then lies in unmapped code the leak checker cannot name, so no suppression by library could cover
    // it; pinned here (their symbols stay local), their frames keep their library's name.
    bool PinDriverLibraries()
    {
        for (const char* name : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so"})
            dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        return true;
    }

    [[maybe_unused]] const bool pinned = PinDriverLibraries();
}
#endif
