/*
 * Decodes text and paths stored in earlier-format scenes and resolves them to existing files.
 * LegacyPath converts slashes and decodes through LegacyText; the two file lookups start from its
 * result and share the caller's `reported` set.
 */
#include "scenefile/LegacyPaths.h"

#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Print.h"

namespace Vornek
{
    WString LegacyText(const String& stored)
    {
        try
        {
            return WString(static_cast<const std::string&>(stored));
        }
        catch (const std::exception&)
        {
            std::u16string units;
            // The cast to unsigned char keeps high bytes in range: 0xE9 becomes U+00E9, while a
            // signed char would extend to 0xFFE9.
            for (const char byte : stored)
                units.push_back(char16_t(static_cast<unsigned char>(byte)));
            return WString(units);
        }
    }

    WString LegacyPath(const String& stored)
    {
        return LegacyText(stored.Replace("\\", "/"));
    }

    String LegacyExtension(const String& stored)
    {
        return String(ExtractExt(LegacyPath(stored)).ToUtf8String()).Lower();
    }

    WString LegacyFile(const String& stored, std::set<String>& reported)
    {
        if (stored.empty())
            return WString();
        const WString path = LegacyPath(stored);
        if (!IsUrl(path) && FileType(path) == 1)
            return path;
        if (reported.insert(stored).second)
            Print(WString(u"Warning: Scene file names no file at \"") + LegacyText(stored) + u"\"");
        return WString();
    }

    WString LegacyMaterialFile(const String& stored, std::set<String>& reported)
    {
        const WString path = LegacyPath(stored);
        // LegacyFile returns empty for both cases, and warns only about the URL.
        if (stored.empty() || IsUrl(path))
            return LegacyFile(stored, reported);
        const WString json = StripExt(path) + u".json";
        // The sibling wins even when the stored file exists too: "a/b.mat" tries "a/b.json" first.
        return FileType(json) == 1 ? json : LegacyFile(stored, reported);
    }
}
