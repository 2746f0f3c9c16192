#pragma once

#include <string>
#include <vector>

namespace Vornek::Platform
{
    // Asks the desktop's file manager (the FileManager1 service on the session bus) to show the properties of the
    // items, given as "file://" addresses. True only when the file manager answered that it took the request; false
    // when there is no bus, no file manager, it answered with an error, or no answer came within the time.
    bool ShowItemProperties(const std::vector<std::string>& uris, int timeoutMilliseconds);
}
