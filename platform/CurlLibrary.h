#pragma once

#include "platform/SharedLibrary.h"

#include <curl/curl.h>

namespace Vornek::Platform
{
    // The transfer library, opened by the first transfer rather than by the program loader: it brings some two dozen
    // libraries of its own (TLS, Kerberos, LDAP, SSH), and a program that has not yet transferred anything (the
    // client until its window is up) should not map and bind them. The calls are the library's own, looked up once.
    struct CurlLibrary
    {
        // The library, opened and initialised for the process on the first call; null when it cannot be opened or
        // initialised (the reason is printed once). Safe on any thread.
        static const CurlLibrary* Get();
        bool Find(const SharedLibrary& library);

        decltype(&curl_global_init) global_init = nullptr;
        decltype(&curl_easy_init) easy_init = nullptr;
        decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
        decltype(&curl_easy_setopt) easy_setopt = nullptr;
        decltype(&curl_easy_perform) easy_perform = nullptr;
        decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
        decltype(&curl_easy_strerror) easy_strerror = nullptr;
        decltype(&curl_slist_append) slist_append = nullptr;
        decltype(&curl_slist_free_all) slist_free_all = nullptr;
    };
}
