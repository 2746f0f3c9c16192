#pragma once

#include <string>
#include <vector>

namespace Vornek::Platform
{
    // Starts `program` with exactly these arguments, without a shell, and does not wait for it: nothing in the
    // arguments is interpreted. A program name without "/" is searched in PATH. The program works in
    // `workingFolder` when one is given, else in this process's current folder. False when it could not be started
    // (not found, not executable, or the folder cannot be entered).
    bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& workingFolder = {});
}
