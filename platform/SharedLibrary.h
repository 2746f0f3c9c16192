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
        // Sets `function` to the exported function `name`; false when the library has none.
        template <typename Function>
        bool Find(const char* name, Function& function) const
        {
            function = reinterpret_cast<Function>(Symbol(name));
            return function != nullptr;
        }
        // Why the last Open failed.
        const std::string& Error() const { return error; }

    private:
        void* handle = nullptr;
        std::string error;
    };

    // The file-name suffix of plug-in libraries on this system: ".so".
    const char* SharedLibrarySuffix();

    // Opens a system library by its run-time name for the rest of the process (never closed: a call may still run
    // on another thread while the program exits); null when it cannot be opened, with the reason printed.
    const SharedLibrary* OpenSystemLibrary(const char* name);
    // Prints that the library lacks a call the engine makes.
    void ReportMissingCall(const char* name);

    // The calls of a system library, looked up by the first caller (`Calls::Find(library)` fills them) and kept
    // for the process; null when the library cannot be opened or lacks a call, printed once. Safe on any thread.
    template <typename Calls>
    const Calls* SystemLibraryCalls(const char* name)
    {
        static const Calls* const calls = [name]() -> const Calls* {
            // Held for the process, like the calls found in it.
            static const SharedLibrary* const library = OpenSystemLibrary(name);
            static Calls found;
            if (!library)
                return nullptr;
            if (!found.Find(*library))
                return ReportMissingCall(name), nullptr;
            return &found;
        }();
        return calls;
    }
}
