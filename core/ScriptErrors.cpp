/*
 * Sends a script error's text to the one installed function pointer, or prints it while that
 * pointer is null.
 */
#include "core/ScriptErrors.h"

#include "core/Print.h"

namespace Vornek::Core
{
    namespace
    {
        ScriptErrorReporter reporter = nullptr;
    }

    void ReportScriptError(const String& text)
    {
        if (reporter)
            reporter(text);
        else
            Print("Error: " + text);
    }

    void SetScriptErrorReporter(ScriptErrorReporter replacement)
    {
        reporter = replacement;
    }
}
