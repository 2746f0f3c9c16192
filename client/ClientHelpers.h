#pragma once

// Small helpers the client's panels share.

#include "core/WString.h"

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace Vornek::Client
{
    // Whether the machine can reach the site: a network interface is up (the loopback one counts when the site
    // lies on this machine).
    bool InternetConnected();
    // Test seam: replaces the system's answer; an empty function restores it.
    void SetConnectionCheck(std::function<bool()> check);

    // Splits "http(s)://host[:port]", with nothing after it but an optional "/", into its host and port (empty
    // when none is given); false for other text, a host with a "/" or a port that is not all digits.
    bool SplitOrigin(const std::string& text, std::string_view& host, std::string_view& port);

    // Whether `origin` ("scheme://host[:port]") names this machine: a dotted 127.0.0.0/8 address, "localhost" or
    // "[::1]" (IsLoopbackHost).
    bool IsLoopbackOrigin(const std::string& origin);

    // A protocol-relative address ("//host/path") the site gave, made whole with the site's own scheme; plain http
    // stays only for this machine, any other host is asked over https.
    std::string PhotoAddress(const std::string& relative);

    // `folder` + `rest`, or empty when `folder` is empty: a path below a folder the system could not give stays
    // empty instead of becoming one below the root folder.
    WString PathBelow(const WString& folder, const WString& rest);

    // The rest of `path` after `folder` + "/" when it begins so (case-sensitive); otherwise `path` unchanged.
    WString RelativePath(const WString& path, const WString& folder);

    // Parses `text` by `format` (the standard time-get conversions) in the C library's current locale; a pointer
    // to the first character after the parsed part, or null when parsing failed.
    const char* strptime(const char* text, const char* format, std::tm* out);
}
