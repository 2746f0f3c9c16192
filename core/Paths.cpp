/*
 * Works on paths as text with "/" as separator: templates in the unnamed namespace do the cutting
 * for both character widths, and the public functions wrap them. RealPath is the centre: it joins
 * a relative path to CurrentDir and has ResolvePieces take out the dots; ChangeDir, RelativePath,
 * AppPath and ResolvedPath build on it. The shared state is the web folder, which ChangeDir sets
 * or clears and CurrentDir prefers to the process's folder, so a relative path can resolve to a
 * URL.
 */
#include "core/Paths.h"

#include "core/CoreState.h"
#include "core/Print.h"
#include "platform/FileSystem.h"
#include "platform/SpecialFolders.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        template <typename C>
        using Text = std::basic_string<C>;

        template <typename C>
        Text<C> Slashed(Text<C> path)
        {
            std::replace(path.begin(), path.end(), C('\\'), C('/'));
            return path;
        }

        // Cuts at the last separator: "a\b\c.txt" gives "a/b", and "a/b/" gives "a/b" as well.
        template <typename C>
        Text<C> FolderPart(const Text<C>& original)
        {
            const Text<C> path = Slashed(original);
            const auto slash = path.rfind(C('/'));
            if (slash == Text<C>::npos)
                return {};
            return slash == 0 ? Text<C>(1, C('/')) : path.substr(0, slash);
        }

        template <typename C>
        Text<C> ExtensionPart(const Text<C>& path, bool separatorTest)
        {
            const auto dot = path.rfind(C('.'));
            if (dot == Text<C>::npos)
                return {};
            Text<C> extension = path.substr(dot + 1);
            // In "maps.old/readme" the last "." belongs to the folder, and what follows it is
            // "old/readme". The test turns that into an empty text; both separators are looked for
            // because this path has not been through Slashed.
            if (separatorTest && extension.find_first_of(Text<C>{C('/'), C('\\')}) != Text<C>::npos)
                return {};
            return extension;
        }

        template <typename C>
        Text<C> NamePart(const Text<C>& original)
        {
            const Text<C> path = Slashed(original);
            const auto slash = path.rfind(C('/'));
            return slash == Text<C>::npos ? path : path.substr(slash + 1);
        }

        template <typename C>
        Text<C> WithoutExtension(const Text<C>& path)
        {
            const auto dot = path.rfind(C('.'));
            if (dot == Text<C>::npos)
                return path;
            const auto slash = path.rfind(C('/'));
            const auto backslash = path.rfind(C('\\'));
            // npos is the largest value of its type, so without the npos tests a missing separator
            // would seem to lie behind the dot. "v1.2/data" has its last "." at 2 and its "/" at
            // 4, so it comes back whole.
            if ((slash != Text<C>::npos && slash > dot) || (backslash != Text<C>::npos && backslash > dot))
                return path;
            return path.substr(0, dot);
        }

        template <typename C>
        Text<C> Normalized(const Text<C>& path)
        {
            Text<C> result = Slashed(path);
            if (result.size() > 1 && result.back() == C('/'))
                result.pop_back();
            return result;
        }

        // Expects text already through Slashed, since a leading "\" does not count here.
        bool IsAbsolute(const WString& path)
        {
            return !path.empty() && path.front() == u'/';
        }

        // The length of "scheme://host" at the front of a URL.
        std::size_t UrlRootLength(const WString& url)
        {
            const auto host = url.find(u"://") + 3;
            const auto slash = url.find(u'/', host);
            return slash == WString::npos ? url.size() : slash;
        }

        // Resolves "." and ".." in "/a/b/.." form text below `root` (empty for the disk's root); empty when ".."
        // climbs above it. Empty pieces stay, a trailing "/" goes.
        WString ResolvePieces(const WString& root, const WString& rest)
        {
            const std::vector<WString> pieces = rest.Split(u"/");
            std::vector<const WString*> kept;
            int skip = 0;
            // Walks from the back, so a ".." is met before the piece it removes and a counter is
            // enough. For "/a/b/../c", "c" is kept, ".." sets skip to 1, "b" uses it up and "a" is
            // kept: "/a/c". Index 0 is left out, being the empty piece before the first "/".
            for (std::size_t i = pieces.size(); i-- > 1;)
            {
                const WString& piece = pieces[i];
                if (piece == u".")
                    continue;
                if (piece == u"..")
                    ++skip;
                else if (skip > 0)
                    --skip;
                else
                    kept.push_back(&piece);
            }
            // Some ".." found no piece to remove: "/a/../.." ends with one skip left.
            if (skip > 0)
                return {};
            WString result = root;
            for (auto piece = kept.rbegin(); piece != kept.rend(); ++piece)
                result += u"/" + **piece;
            // "/a/.." leaves nothing, but an empty result means failure, so the disk's root is
            // written out.
            if (result.empty())
                result = u"/";
            return result;
        }

        // Whether `path` lies inside `folder` by text, ASCII letter case aside.
        bool InsideFolder(const WString& path, const WString& folder)
        {
            return Core::IsInsideFolder(path.Lower(), folder.Lower());
        }
    }

    bool IsUrl(const WString& path)
    {
        return path.StartsWith(u"http://") || path.StartsWith(u"https://") || path.StartsWith(u"ftp://");
    }

    WString NormalizePath(const WString& path)
    {
        return WString(Normalized<char16_t>(path));
    }

    std::string NormalizePath(const String& path)
    {
        return Normalized<char>(path);
    }

    WString CurrentDir()
    {
        const WString& webFolder = Core::GetCoreState().files.webFolder;
        if (!webFolder.empty())
            return webFolder;
        const auto folder = Platform::CurrentFolder();
        if (!folder)
        {
            Print("Warning: Failed to get current directory. Check directory permissions.");
            return {};
        }
        return Core::PathFromNative(*folder);
    }

    bool ChangeDir(const WString& path)
    {
        // Resolved before the web folder is cleared, because RealPath reads it through CurrentDir
        // and a relative path counts from the folder current at the call.
        const WString resolved = RealPath(path);
        auto& webFolder = Core::GetCoreState().files.webFolder;
        if (IsUrl(path))
        {
            webFolder = path;
            return true;
        }
        webFolder.clear();
        return !resolved.empty() && !IsUrl(resolved) && Platform::ChangeFolder(Core::NativePath(resolved));
    }

    WString RealPath(const WString& original)
    {
        if (IsUrl(original))
            return original;
        WString path(Slashed<char16_t>(original));
        if (path.StartsWith(u"./"))
            path = Core::JoinPath(CurrentDir(), path.substr(2));
        else if (!IsAbsolute(path))
            path = Core::JoinPath(CurrentDir(), path);
        if (IsUrl(path))
        {
            const std::size_t root = UrlRootLength(path);
            return ResolvePieces(path.substr(0, root), path.substr(root));
        }
        // Still relative here means that CurrentDir gave no absolute folder to join to.
        if (!IsAbsolute(path))
            return {};
        return ResolvePieces(WString(), path);
    }

    WString RelativePath(const WString& path, const WString& base)
    {
        const WString folder = base.empty() ? CurrentDir() : RealPath(base);
        WString result = RealPath(path);
        if (!InsideFolder(result, folder))
            return result;
        // Lowering ASCII letters keeps the length, so the folder's length also fits the original
        // spelling. "/Home/Game/Maps/a" with base "/home/game" loses 10 characters, then the "/",
        // and gives "Maps/a". The folder itself gives an empty text.
        result = result.substr(folder.size());
        if (!result.empty() && result.front() == u'/')
            result.erase(0, 1);
        return result;
    }

    WString ExtractDir(const WString& path)
    {
        return WString(FolderPart<char16_t>(path));
    }

    WString ExtractExt(const WString& path)
    {
        return WString(ExtensionPart<char16_t>(path, true));
    }

    WString StripDir(const WString& path)
    {
        return WString(NamePart<char16_t>(path));
    }

    WString StripExt(const WString& path)
    {
        return WString(WithoutExtension<char16_t>(path));
    }

    WString StripAll(const WString& path)
    {
        return StripExt(StripDir(path));
    }

    String ExtractDir(const std::string& path)
    {
        return String(FolderPart<char>(path));
    }

    String ExtractExt(const std::string& path)
    {
        return String(ExtensionPart<char>(path, false));
    }

    String StripDir(const std::string& path)
    {
        return String(NamePart<char>(path));
    }

    std::string StripExt(const std::string& path)
    {
        return WithoutExtension<char>(path);
    }

    String StripAll(const std::string& path)
    {
        // The explicit std::string selects the narrow StripExt. "a/b.tar.gz" becomes "b.tar.gz",
        // then "b.tar".
        return String(StripExt(std::string(StripDir(path))));
    }

    WString AppPath()
    {
        return RealPath(Core::PathFromNative(Platform::ExecutablePath()));
    }

    WString AppDir()
    {
        return ExtractDir(AppPath());
    }

    WString GetPath(int which)
    {
        switch (which)
        {
        case PATH_DESKTOP:
            return Core::PathFromNative(Platform::GetSpecialFolder(Platform::SpecialFolder::Desktop));
        case PATH_DOCUMENTS:
            return Core::PathFromNative(Platform::GetSpecialFolder(Platform::SpecialFolder::Documents));
        case PATH_PROGRAMDATA:
            return Core::PathFromNative(Platform::GetSpecialFolder(Platform::SpecialFolder::UserData));
        default:
            return {};
        }
    }
}

namespace Vornek::Core
{
    bool IsInsideFolder(const WString& path, const WString& folder)
    {
        if (folder.empty() || path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0)
            return false;
        // Equal lengths are settled first, so path[folder.size()] exists whenever it is read.
        return path.size() == folder.size() || folder.back() == u'/' || path[folder.size()] == u'/';
    }

    WString ResolvedPath(const WString& path)
    {
        if (IsUrl(path))
            return path;
        // Joined here and not by RealPath, which would remove ".." as text before the links are
        // followed. If "/link" leads to "/data/maps", "/link/.." is "/data" to the system but "/"
        // by text.
        const WString slashed(Slashed<char16_t>(path));
        const WString absolute = IsAbsolute(slashed) ? slashed : JoinPath(CurrentDir(), slashed);
        if (!IsAbsolute(absolute))
            return {};
        // What remains of a missing path after its existing beginning may still hold "." and "..".
        return RealPath(PathFromNative(Platform::ResolveLinks(NativePath(absolute))));
    }

    WString JoinPath(const WString& folder, const WString& name)
    {
        if (folder.empty())
            return name;
        if (folder.back() == u'/')
            return folder + name;
        return folder + u"/" + name;
    }

    std::string NativePath(const WString& path)
    {
        // Replacing after the conversion cannot damage a character, because in UTF-8 the byte of
        // "\" does not occur inside a longer sequence.
        return Slashed<char>(path.ToUtf8String());
    }

    WString PathFromNative(const std::string& native)
    {
        return WString::FromUtf8Lossy(native);
    }
}
