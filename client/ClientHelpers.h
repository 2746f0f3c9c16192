#pragma once

// Small helpers the client's panels share.

#include "core/WString.h"

#include <ctime>
#include <functional>

namespace Vornek::Client
{
    // Whether the machine can reach the site: a network interface is up (the loopback one counts when the site
    // lies on this machine).
    bool InternetConnected();
    // Test seam: replaces the system's answer; an empty function restores it.
    void SetConnectionCheck(std::function<bool()> check);

    // The rest of `path` after `folder` + "/" when it begins so (case-sensitive); otherwise `path` unchanged.
    WString RelativePath(const WString& path, const WString& folder);

    // Parses `text` by `format` (the standard time-get conversions) in the C library's current locale; a pointer
    // to the first character after the parsed part, or null when parsing failed.
    const char* strptime(const char* text, const char* format, std::tm* out);
}
