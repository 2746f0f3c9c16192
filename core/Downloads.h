#pragma once

#include "core/DownloadStatucCallback.h"
#include "core/String.h"
#include "core/WString.h"

#include <memory>

namespace sol
{
    class state;
}

namespace Vornek
{
    // Downloads a URL into a file whose folder exists. Spaces and "+" in the URL are escaped ("%20", "%2B") and
    // "\" becomes "//". The body goes to a temporary file beside the destination, which replaces the destination
    // only when the whole body arrived: a failed, partial or cancelled download leaves the destination as it was.
    // HTTP replies of 400 and above are failures. Blocks its thread; touches no engine state, so any thread may
    // call it.
    bool DownloadFile(const WString& url, const WString& path, DownloadCallback callback = nullptr,
                      std::shared_ptr<Object> extra = nullptr);

    // The body of the reply, byte for byte; empty on any failure (an HTTP error or a body cut short included).
    String FetchUrl(const String& url);
}

namespace Vornek::Core
{
    // Publishes "DownloadFile" (url, path [, progress]): the script's progress function gets the fraction done;
    // returning false cancels, and an error in it cancels and is raised again.
    void BindDownloads(sol::state* lua);
}
