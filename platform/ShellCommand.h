#pragma once

#include <string>

namespace Vornek::Platform
{
    // Runs a command line through /bin/sh and waits; its standard output goes to the program's own unless
    // `output` is given, in which case it is collected through a private temporary file (made in `captureFolder`,
    // or the system's temporary folder when that is empty) and removed afterwards. Returns the exit status
    // (128 + the signal number when a signal ended it), -1 when the shell could not run.
    int RunShellCommand(const std::string& command, std::string* output = nullptr, const std::string& captureFolder = {});
}
