#include "platform/CurlLibrary.h"

#include <cstdio>
#include <mutex>

namespace Vornek::Platform
{
    namespace
    {
        // The run-time name of the library the build's headers belong to.
        constexpr const char* curlLibraryName = "libcurl.so.4";

        template <typename Function>
        bool Find(const SharedLibrary& library, const char* name, Function& function)
        {
            function = reinterpret_cast<Function>(library.Symbol(name));
            return function != nullptr;
        }
    }

    const CurlLibrary* CurlLibrary::Get()
    {
        // Never closed: a transfer may still run on another thread while the program exits.
        static CurlLibrary* const curl = new CurlLibrary;
        static bool ready = false;
        static std::once_flag once;
        std::call_once(once, [] { ready = curl->Open(); });
        return ready ? curl : nullptr;
    }

    bool CurlLibrary::Open()
    {
        if (!library.Open(curlLibraryName))
        {
            std::fprintf(stderr, "Error: Failed to load %s: %s\n", curlLibraryName, library.Error().c_str());
            return false;
        }
        decltype(&curl_global_init) global_init = nullptr;
        const bool found = Find(library, "curl_global_init", global_init) &&
                           Find(library, "curl_easy_init", easy_init) &&
                           Find(library, "curl_easy_cleanup", easy_cleanup) &&
                           Find(library, "curl_easy_setopt", easy_setopt) &&
                           Find(library, "curl_easy_perform", easy_perform) &&
                           Find(library, "curl_easy_getinfo", easy_getinfo) &&
                           Find(library, "curl_easy_strerror", easy_strerror) &&
                           Find(library, "curl_slist_append", slist_append) &&
                           Find(library, "curl_slist_free_all", slist_free_all);
        if (!found)
        {
            std::fprintf(stderr, "Error: %s lacks a function the engine calls\n", curlLibraryName);
            return false;
        }
        return global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    }
}
