/*
 * Loads shared objects with dlopen and looks up their symbols; the error text is set by a failed
 * Open and cleared by a successful one.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include <cstdio>

namespace Vornek::Platform
{
    SharedLibrary::~SharedLibrary()
    {
        Close();
    }

    bool SharedLibrary::Open(const std::string& path)
    {
        // Releases a library opened earlier, whose handle would otherwise be lost; a failed Open
        // therefore leaves the object closed.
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
        // Makes a second Close, or the destructor after it, do nothing.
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

    const SharedLibrary* OpenSystemLibrary(const char* name)
    {
        auto* library = new SharedLibrary;
        if (library->Open(name))
            return library;
        std::fprintf(stderr, "Error: Failed to load %s: %s\n", name, library->Error().c_str());
        delete library;
        return nullptr;
    }

    void ReportMissingCall(const char* name)
    {
        std::fprintf(stderr, "Error: %s lacks a function the engine calls\n", name);
    }
}
