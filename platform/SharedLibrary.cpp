#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace Vornek::Platform
{
    SharedLibrary::~SharedLibrary()
    {
        Close();
    }

    bool SharedLibrary::Open(const std::string& path)
    {
        Close();
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle)
            return error.clear(), true;
        const char* reason = dlerror();
        error = reason ? reason : "unknown error";
        return false;
    }

    void SharedLibrary::Close()
    {
        if (handle)
            dlclose(handle);
        handle = nullptr;
    }

    void* SharedLibrary::Symbol(const char* name) const
    {
        return handle ? dlsym(handle, name) : nullptr;
    }

    const char* SharedLibrarySuffix()
    {
        return ".so";
    }
}
