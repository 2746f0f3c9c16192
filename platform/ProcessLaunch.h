#pragma once

#include <string>
#include <vector>

namespace Vornek::Platform
{
    // Starts `program` with exactly these arguments, without a shell, and does not wait for it: nothing in the
    // arguments is interpreted. A program name without "/" is searched in PATH. False when it could not be started.
    bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments);
}
