/*
 * Changes files and folders on disk, turning engine paths into native ones just before each
 * platform call. Reading goes through the layered file queries, so sources may also lie in
 * packages or at URLs, while results are written to disk. Folder copies and deletions recurse over
 * listings, stop at the first failure and do not undo what was done before it. Device and node
 * numbers identify a file or folder whatever path leads to it, which guards against self-copies
 * and endless recursion.
 */
#include "core/FileOperations.h"

#include "core/Downloads.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/WebCache.h"
#include "core/Stream.h"
#include "platform/FileReplacement.h"
#include "platform/FileSystem.h"
#include "platform/HiddenFiles.h"

#include <exception>
#include <optional>
#include <set>

namespace Vornek
{
    namespace
    {
        using Identity = std::pair<uint64_t, uint64_t>;

        std::optional<Platform::EntryInfo> OnDisk(const WString& path, bool followLinks = true)
        {
            return Platform::QueryEntry(Core::NativePath(path), followLinks);
        }

        // Queries the entry without following it, as a followed query would describe the target. A
        // path that is not on disk is no link.
        bool IsLink(const WString& path)
        {
            const auto entry = OnDisk(path, false);
            return entry && entry->link;
        }

        // Follows links, so a link and its target have the same identity. Empty when the path is
        // not on disk.
        std::optional<Identity> IdentityOf(const WString& path)
        {
            const auto entry = OnDisk(path);
            if (!entry)
                return std::nullopt;
            return Identity{entry->device, entry->node};
        }

        bool SameFile(const WString& a, const WString& b)
        {
            // The test of first matters: two missing files both have an empty identity, and these
            // would compare equal.
            const auto first = IdentityOf(a);
            return first && first == IdentityOf(b);
        }

        // Returns false in every case, so callers can report and leave in one statement.
        bool Fail(const char16_t* what, const WString& path)
        {
            Print(WString(u"Error: Failed to ") + what + u" file \"" + path + u"\".");
            return false;
        }

        // Copies the rest of a stream into a new version of the file; false at the first short read or failed
        // write.
        bool CopyBytes(Stream& in, Platform::FileReplacement& out, const WString& source, const WString& destination)
        {
            char piece[1024];
            try
            {
                while (!in.Eof())
                {
                    // Asks for no more than what is left, so a smaller count from Read means a
                    // real failure. A stream of 2500 bytes is read as 1024, 1024 and 452.
                    const uint64_t count = std::min<uint64_t>(sizeof(piece), in.GetSize() - in.GetPosition());
                    if (in.Read(piece, count) != count)
                        return Fail(u"read", source);
                    if (!out.Write(piece, static_cast<std::size_t>(count)))
                        return Fail(u"write", destination);
                }
            }
            catch (const std::exception&)
            {
                // An exception from the stream ends like a short read, with a message and false,
                // so the caller gives up before committing.
                return Fail(u"read", source);
            }
            return true;
        }

        // The set is shared by the whole recursion, so a folder met in one branch is skipped in
        // the others too.
        bool CopyFolder(const WString& source, const WString& destination, bool recursive, std::set<Identity>& seen)
        {
            for (const WString& name : LoadDir(source, true))
            {
                const WString from = Core::JoinPath(source, name);
                const WString to = Core::JoinPath(destination, name);
                const int type = FileType(from, true);
                if (type == 1 && !CopyFile(from, to))
                    return false;
                if (type != 2 || !recursive)
                    continue;
                // Folders without a disk identity pass this test and are copied. The identity is
                // recorded before descending, so a link back to this folder is already known
                // inside it.
                if (const auto identity = IdentityOf(from); identity && !seen.insert(*identity).second)
                    continue;
                // An existing destination folder is kept and merged into.
                if (FileType(to, false) != 2 && !CreateDir(to))
                    return false;
                if (!CopyFolder(from, to, true, seen))
                    return false;
            }
            return true;
        }

        // The entry of a folder listing named `piece`: exactly, else without regard to ASCII case.
        WString CasedEntry(const WString& folder, const WString& piece)
        {
            // These name a place rather than an entry to look up, so they are returned as given.
            if (piece == u"." || piece == u"..")
                return piece;
            const std::vector<WString> names = LoadDir(RealPath(folder), true);
            for (const WString& name : names)
                if (name == piece)
                    return name;
            // Runs only after the exact search has failed: with Readme and README in the folder,
            // README finds itself although Readme is listed first.
            const WString lower = piece.Lower();
            for (const WString& name : names)
                if (name.Lower() == lower)
                    return name;
            return {};
        }
    }

    bool DeleteDir(const WString& path, bool recursive)
    {
        // When the path itself is a link, the contents of its target are left alone.
        if (recursive && !IsLink(NormalizePath(path)))
        {
            for (const WString& name : LoadDir(path, true))
            {
                const WString entry = Core::JoinPath(path, name);
                // Tested before the type, so a link to a folder does not reach the recursive call
                // below.
                if (IsLink(entry))
                {
                    if (!DeleteFile(entry))
                        return false;
                    continue;
                }
                const int type = FileType(entry, true);
                if ((type == 1 && !DeleteFile(entry)) || (type == 2 && !DeleteDir(entry, true)))
                    return false;
            }
        }
        return Platform::RemoveFolder(Core::NativePath(NormalizePath(path)));
    }

    bool CreateFile(const WString& path)
    {
        // Opening for writing already creates or empties the file; closing it is all that remains.
        const auto stream = WriteFile(path);
        if (!stream)
            return false;
        stream->Close();
        return true;
    }

    bool DeleteFile(const WString& path)
    {
        return Platform::RemoveFile(Core::NativePath(RealPath(path)));
    }

    bool CopyFile(const WString& sourcePath, const WString& destinationPath)
    {
        // URL sources leave here, before any path is resolved or compared.
        if (IsUrl(sourcePath))
            return !IsUrl(destinationPath) && DownloadFile(sourcePath, destinationPath);
        const WString resolvedSource = RealPath(sourcePath);
        const WString resolvedDestination = RealPath(destinationPath);
        // Equal paths are caught even when nothing exists on disk; the identities catch links and
        // hard links with different paths. This has to come before the destination is opened for
        // writing.
        if (resolvedSource == resolvedDestination || SameFile(resolvedSource, resolvedDestination))
            RuntimeError(u"CopyFile source and destination are the same.");
        const WString source = NormalizePath(sourcePath);
        const WString destination = NormalizePath(destinationPath);
        // Empty for a source that is not on disk, such as one in a package; the copy then gets no
        // mode from it.
        const auto sourceEntry = OnDisk(source);
        const auto in = ReadFile(source, 0);
        if (!in)
            return Fail(u"read", source);
        if (resolvedDestination.empty() || IsUrl(resolvedDestination))
            return Fail(u"write", destination);
        // Written at the resolved path, while messages name the normalized one. Each return before
        // Commit leaves the old destination in place.
        Platform::FileReplacement out(Core::NativePath(resolvedDestination));
        if (!out.IsOpen())
            return Fail(u"write", destination);
        if (!CopyBytes(*in, out, source, destination))
            return false;
        // Set before the commit, so the file has its permissions by the time it appears under its
        // name.
        if (sourceEntry)
            out.SetMode(sourceEntry->mode);
        if (!out.Commit())
            return Fail(u"write", destination);
        return true;
    }

    bool CopyDir(const WString& source, const WString& destination, bool recursive)
    {
        const WString from = RealPath(source);
        const WString to = RealPath(destination);
        // The destination is not created here; it must already be a folder.
        if (to.empty() || FileType(to, false) != 2)
            return false;
        std::set<Identity> seen;
        // Both ends count as seen from the start. Copying a into a/b meets b while listing a and
        // skips it, so the copy does not descend into its own output.
        for (const WString& folder : {from, to})
            if (const auto identity = IdentityOf(folder))
                seen.insert(*identity);
        return CopyFolder(from, to, recursive, seen);
    }

    bool RenameFile(const WString& from, const WString& to)
    {
        return Platform::RenameEntry(Core::NativePath(RealPath(from)), Core::NativePath(RealPath(to)));
    }

    bool MoveFile(const WString& from, const WString& to)
    {
        return Platform::RenameEntry(Core::NativePath(NormalizePath(from)), Core::NativePath(NormalizePath(to)));
    }

    bool FileHidden(const WString& path)
    {
        return Platform::IsHidden(Core::NativePath(path));
    }

    bool HideFile(const WString& path)
    {
        return Platform::SetHidden(Core::NativePath(path), true);
    }

    bool ShowFile(const WString& path)
    {
        return Platform::SetHidden(Core::NativePath(path), false);
    }

    int FilePermissions(const WString& path)
    {
        // The query follows links, so a link reports the permissions of its target.
        const auto entry = OnDisk(NormalizePath(path));
        return entry ? entry->mode : -1;
    }

    bool SetFilePermissions(const WString& path, int mode)
    {
        return Platform::SetMode(Core::NativePath(NormalizePath(path)), mode);
    }

    bool SetFileTime(const WString& path, uint64_t time)
    {
        // The time is set only if the entry exists.
        return OnDisk(path) && Platform::SetModifiedTime(Core::NativePath(path), static_cast<int64_t>(time));
    }

    bool ClearWebCache()
    {
        const WString root = Core::WebCacheRoot();
        // Also keeps an empty root from reaching the recursive deletion below.
        if (root.empty() || FileType(root, true) != 2)
            return true;
        return DeleteDir(root, true);
    }

    WString CasedPath(const WString& path)
    {
        if (path.StartsWith(u"http://") || path.StartsWith(u"https://"))
            return path;
        if (path.empty())
            return {};
        // An absolute path such as /Docs/a.txt begins with an empty piece, which stands for the
        // root.
        std::vector<WString> pieces = NormalizePath(path).Split(u"/");
        WString result;
        std::size_t first = 0;
        if (!pieces.empty() && pieces.front().empty())
        {
            result = u"/"; // the root
            first = 1;
        }
        for (std::size_t i = first; i < pieces.size(); ++i)
        {
            if (pieces[i].empty())
                return {};
            // A relative path is looked up from the current folder, but the "." is used for the
            // listing alone: docs/A.txt can become Docs/a.txt, without a leading "./". Each later
            // piece is searched in the folder already corrected.
            const WString cased = CasedEntry(result.empty() ? WString(u".") : result, pieces[i]);
            if (cased.empty())
                return {};
            result = result.empty() ? cased : Core::JoinPath(result, cased);
        }
        return result;
    }
}
