#pragma once

#include "core/String.h"
#include "core/WString.h"

#include <set>

namespace Vornek
{
    // Text of an earlier-format scene: UTF-8 when it is valid UTF-8, otherwise single-byte Latin-1 (files written by
    // editors of that time hold either).
    WString LegacyText(const String& stored);
    // A file path as an earlier-format scene stored it (written on Windows, with backslashes), in this system's
    // form.
    WString LegacyPath(const String& stored);
    // The extension of a stored path, lower case.
    String LegacyExtension(const String& stored);
    // The stored path when it names an existing plain file (on disk or in a package); empty otherwise. A scene file
    // is outside input: its paths never start a download, and never open a device or a pipe that could block the
    // import. A path that names nothing is reported with a warning, once per path in `reported`.
    WString LegacyFile(const String& stored, std::set<String>& reported);
    // The material file of a stored material path: its ".json" sibling when there is one, else the file itself.
    WString LegacyMaterialFile(const String& stored, std::set<String>& reported);
}
