/*
 * Shortens paths by cutting out the current or the program directory's text.
 */
#include "core/Paths.h"

namespace Vornek::Core
{
    WString ShownPath(const WString& path)
    {
        return path.Replace(CurrentDir() + u"/", u"");
    }

    WString ProgramShownPath(const WString& path)
    {
        return path.Replace(AppDir() + u"/", u"");
    }
}
