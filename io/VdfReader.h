#pragma once

// Reads Valve's KeyValues text files (libraryfolders.vdf, appmanifest_*.acf, registry.vdf): nested objects of
// quoted or bare keys, each holding a text value or a braced object. "//" comments and platform conditions in
// square brackets are skipped; "\n", "\t", "\\" and "\"" escapes are read in quoted texts.

#include "core/WString.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vornek::Core
{
    struct VdfNode
    {
        std::string name;
        // The text of an attribute; empty for an object.
        std::string value;
        bool isObject = false;
        // The object's members in file order (attributes and objects mixed).
        std::vector<VdfNode> children;

        // The first member of that name, exactly or ignoring ASCII letter case; null when none.
        const VdfNode* Find(const std::string& key, bool ignoreCase = false) const;
        // The text of the first attribute of that name; empty when there is none.
        std::optional<std::string> Attribute(const std::string& key, bool ignoreCase = false) const;
    };

    // The file's top-level members as the children of an unnamed object; empty on malformed text (an unclosed
    // brace or quote, a key without a value, nesting deeper than 64 levels).
    std::optional<VdfNode> ParseVdf(const std::string& text);
    // The first top-level object of the file ("libraryfolders" { ... }); empty when the file
    // cannot be read or parsed or holds no object.
    std::optional<VdfNode> LoadVdfRoot(const WString& path);
}
