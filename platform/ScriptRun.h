#pragma once

#include <functional>
#include <string>

namespace Vornek::Platform
{
    // Runs a POSIX sh script file to its end with no input, in the script's own folder; with `elevated`, through
    // pkexec, which asks the user for an administrator's consent first. Returns the script's exit code, or -1 when
    // it could not be started (pkexec also answers 126 or 127 when the consent was refused or not given).
    int RunScript(const std::string& script, bool elevated);

    // Test seam: replaces how scripts are run (an empty function restores the system's way). Returns the previous.
    using ScriptRunner = std::function<int(const std::string& script, bool elevated)>;
    ScriptRunner SetScriptRunner(ScriptRunner runner);
    // The system's way, for a seam that records and then runs for real.
    int RunScriptDirectly(const std::string& script, bool elevated);
}
