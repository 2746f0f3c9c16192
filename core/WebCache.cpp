/*
 * Builds a cache path by appending a URL's pieces to the root and scheme folder, each first passed
 * through SafePiece; an empty text stands for failure.
 */
#include "core/WebCache.h"

#include "core/Paths.h"

namespace Vornek::Core
{
    namespace
    {
        WString SafePiece(const WString& piece)
        {
            if (piece == u".")
                return u"%2E";
            if (piece == u"..")
                return u"%2E%2E";
            // The text to find is built with a count because a literal holding a zero unit, read
            // through a pointer, would end at that unit.
            return piece.Replace(WString(std::u16string(1, u'\0')), u"%00");
        }
    }

    WString WebCacheRoot()
    {
        const WString data = GetPath(PATH_PROGRAMDATA);
        return data.empty() ? WString() : JoinPath(data, u"Vornek/WebCache");
    }

    WString WebCacheFile(const WString& url)
    {
        static const char16_t* const schemes[] = {u"http", u"https", u"ftp"};
        for (const char16_t* scheme : schemes)
        {
            const WString prefix = WString(scheme) + u"://";
            if (!url.StartsWith(prefix))
                continue;
            const WString root = WebCacheRoot();
            if (root.empty())
                return {};
            WString file = JoinPath(root, scheme);
            bool named = false;
            for (const WString& piece : WString(url.substr(prefix.size())).Replace(u"\\", u"/").Split(u"/"))
            {
                if (piece.empty())
                    continue;
                file += u"/" + SafePiece(piece);
                named = true;
            }
            return named ? file : WString();
        }
        return {};
    }
}
