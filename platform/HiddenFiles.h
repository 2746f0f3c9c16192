#pragma once

#include <string>

namespace Vornek::Platform
{
    // The desktop's notion of a hidden file: a name that begins with "." or that is listed in the ".hidden" file of
    // its folder (one name per line, as file managers read it). False for a path that does not exist.
    bool IsHidden(const std::string& path);
    // Adds the name to, or removes it from, its folder's ".hidden" file. True when the entry ends up in the wanted
    // state; a name that begins with "." cannot be shown, and a missing path cannot be changed.
    bool SetHidden(const std::string& path, bool hidden);
}
