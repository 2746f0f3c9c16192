#include "scenefile/LegacyPaths.h"

#include "core/Paths.h"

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
}
