/*
 * Opens the system's libcurl at run time and fills a table of its functions, reached through one
 * process-wide pointer.
 */
#include "platform/CurlLibrary.h"

namespace Vornek::Platform
{
    const CurlLibrary* CurlLibrary::Get()
    {
        // The static's initialiser runs once even when threads arrive together, and a failure is
        // kept as null, so later calls do not try again.
        static const CurlLibrary* const ready = [] {
            // The run-time name of the library the build's headers belong to.
            const CurlLibrary* curl = SystemLibraryCalls<CurlLibrary>("libcurl.so.4");
            return curl && curl->global_init(CURL_GLOBAL_ALL) == CURLE_OK ? curl : nullptr;
        }();
        return ready;
    }

    bool CurlLibrary::Find(const SharedLibrary& library)
    {
        // Stops at the first missing name, so true means the whole table is set.
        return library.Find("curl_global_init", global_init) && library.Find("curl_easy_init", easy_init) &&
               library.Find("curl_easy_cleanup", easy_cleanup) && library.Find("curl_easy_setopt", easy_setopt) &&
               library.Find("curl_easy_perform", easy_perform) && library.Find("curl_easy_getinfo", easy_getinfo) &&
               library.Find("curl_easy_strerror", easy_strerror) &&
               library.Find("curl_slist_append", slist_append) &&
               library.Find("curl_slist_free_all", slist_free_all);
    }
}
