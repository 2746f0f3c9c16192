#pragma once

#include "core/String.h"
#include "core/WString.h"

namespace Vornek
{
    // A file path as an earlier-format scene stored it (written on Windows, with backslashes), in this system's
    // form.
    WString LegacyPath(const String& stored);
    // The extension of a stored path, lower case.
    String LegacyExtension(const String& stored);
}
