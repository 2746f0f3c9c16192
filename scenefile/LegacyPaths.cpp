#include "scenefile/LegacyPaths.h"

#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Print.h"

namespace Vornek
{
    WString LegacyPath(const String& stored)
    {
        return WString(stored.Replace("\\", "/"));
    }

    String LegacyExtension(const String& stored)
    {
        return String(ExtractExt(LegacyPath(stored)).ToUtf8String()).Lower();
    }

    WString LegacyFile(const String& stored)
    {
        if (stored.empty())
            return WString();
        const WString path = LegacyPath(stored);
        if (!IsUrl(path) && FileType(path) == 1)
            return path;
        Print("Warning: Scene file names no file at \"" + stored + "\"");
        return WString();
    }

    WString LegacyMaterialFile(const String& stored)
    {
        const WString path = LegacyPath(stored);
        if (stored.empty() || IsUrl(path))
            return LegacyFile(stored);
        const WString json = StripExt(path) + u".json";
        return FileType(json) == 1 ? json : LegacyFile(stored);
    }
}
