#pragma once

#include <string>

namespace Vornek::Platform
{
    // A loaded plug-in library (a shared object). The library is bound at once (every symbol it needs is resolved
    // when it loads) and its own symbols stay private to it, so two plug-ins never see each other's.
    class SharedLibrary
    {
    public:
        SharedLibrary() = default;
        SharedLibrary(const SharedLibrary&) = delete;
        SharedLibrary& operator=(const SharedLibrary&) = delete;
        ~SharedLibrary();

        // Loads the library at an absolute UTF-8 path, or a system library by its run-time name ("libz.so.1"); on
        // failure returns false and keeps the system's reason.
        bool Open(const std::string& path);
        void Close();
        bool IsOpen() const { return handle != nullptr; }
        // The address of an exported symbol, or null.
        void* Symbol(const char* name) const;
        // Why the last Open failed.
        const std::string& Error() const { return error; }

    private:
        void* handle = nullptr;
        std::string error;
    };

    // The file-name suffix of plug-in libraries on this system: ".so".
    const char* SharedLibrarySuffix();
}
