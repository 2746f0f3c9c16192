#pragma once

#include "core/String.h"

namespace Vornek::Core
{
    // Reports the text of a failed script call (a Lua listener that raised an error, for instance). The scripting
    // side installs its error reporter; until then the text is printed after "Error: ".
    void ReportScriptError(const String& text);

    using ScriptErrorReporter = void (*)(const String& text);
    // An empty reporter restores the default.
    void SetScriptErrorReporter(ScriptErrorReporter reporter);
}
