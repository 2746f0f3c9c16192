#pragma once

#include <string>
#include <vector>

namespace Vornek::Platform
{
    // Opens a file, folder or web address with the desktop's program for it (xdg-open), without waiting for it.
    // True when the opener started.
    bool OpenWithDesktop(const std::string& target, const std::string& workingFolder = {});

    // Starts a program with arguments in a working folder, without waiting; true when it started.
    bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingFolder = {});

    // Test seam: the program used in place of xdg-open (empty restores it). Returns the previous one.
    std::string SetDesktopOpener(const std::string& program);
}
