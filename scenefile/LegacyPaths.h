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
    // The stored path when it names an existing plain file (on disk or in a package); empty otherwise. A scene file
    // is outside input: its paths never start a download, and never open a device or a pipe that could block the
    // import. A path that names nothing is reported with a warning.
    WString LegacyFile(const String& stored);
    // The material file of a stored material path: its ".json" sibling when there is one, else the file itself.
    WString LegacyMaterialFile(const String& stored);
}
