#pragma once

#include "core/WString.h"

namespace Vornek::Core
{
    // The folder of cached downloads: "Vornek/WebCache" in the user's application-data folder; empty when that
    // folder is unknown.
    WString WebCacheRoot();

    // Where the web cache keeps the copy of a URL: the root, the scheme ("http", "https" or "ftp"), then the rest
    // of the URL with its "/" (and "\") as folder separators. Pieces that would leave the cache ("." and "..", empty
    // pieces from "//" or a leading "/") cannot: dots are escaped as "%2E" and empty pieces dropped. Empty for a
    // text that is not a URL or names nothing after the scheme, and when there is no cache root.
    WString WebCacheFile(const WString& url);
}
