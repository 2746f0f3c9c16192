/*
 * Wraps the system's file calls so that failure comes back as false, an empty optional or an empty
 * string instead of an exception or error code. Both queries pass their stat result through
 * InfoOf, so they fill an entry the same way. Nothing is kept between calls, but ChangeFolder
 * moves the whole process and so changes what every relative path means.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Vornek::Platform
{
    namespace
    {
        EntryKind KindOf(mode_t mode)
        {
            if (S_ISREG(mode))
                return EntryKind::File;
            if (S_ISDIR(mode))
                return EntryKind::Folder;
            return EntryKind::Other;
        }

        // For a link that was not followed, the kind is Other, since its mode is neither a regular
        // file nor a folder. The mask drops the type bits from the mode: 0100644 becomes 0644.
        EntryInfo InfoOf(const struct stat& status)
        {
            EntryInfo info;
            info.link = S_ISLNK(status.st_mode);
            info.kind = KindOf(status.st_mode);
            info.size = static_cast<uint64_t>(status.st_size);
            info.modified = static_cast<int64_t>(status.st_mtim.tv_sec);
            info.mode = static_cast<int>(status.st_mode & 07777);
            info.device = static_cast<uint64_t>(status.st_dev);
            info.node = static_cast<uint64_t>(status.st_ino);
            return info;
        }
    }

    std::optional<EntryInfo> QueryEntry(const std::string& path, bool followLinks)
    {
        struct stat status{};
        if (path.empty() || (followLinks ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0)
            return std::nullopt;
        return InfoOf(status);
    }

    // The size leaves out bytes still waiting in the stream's own buffer, because only the
    // descriptor is asked.
    std::optional<EntryInfo> QueryOpenFile(std::FILE* file)
    {
        struct stat status{};
        if (!file || fstat(fileno(file), &status) != 0)
            return std::nullopt;
        return InfoOf(status);
    }

    std::optional<std::vector<std::string>> ListFolder(const std::string& path)
    {
        std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(path.c_str()), closedir);
        if (!folder)
            return std::nullopt;
        std::vector<std::string> names;
        while (const dirent* entry = readdir(folder.get()))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        return names;
    }

    bool MakeFolder(const std::string& path)
    {
        // The umask takes its bits from 0777, and missing parent folders are not created.
        return !path.empty() && mkdir(path.c_str(), 0777) == 0;
    }

    bool RemoveFolder(const std::string& path)
    {
        return !path.empty() && rmdir(path.c_str()) == 0;
    }

    bool RemoveFile(const std::string& path)
    {
        return !path.empty() && unlink(path.c_str()) == 0;
    }

    bool RenameEntry(const std::string& from, const std::string& to)
    {
        if (from.empty() || to.empty())
            return false;
        // The kernel checks the destination and renames in one step, so nothing can appear there
        // in between.
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        // These two errors can mean that the flag is not supported; any other, such as an existing
        // destination, is final.
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without the no-replace rename.
        struct stat status{};
        // Only ENOENT shows that the name is free; another lstat error leaves that unknown. A
        // dangling link counts as taken, because lstat does not follow it.
        return lstat(to.c_str(), &status) != 0 && errno == ENOENT && std::rename(from.c_str(), to.c_str()) == 0;
    }

    bool SetMode(const std::string& path, int mode)
    {
        return !path.empty() && chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) == 0;
    }

    bool SetModifiedTime(const std::string& path, int64_t seconds)
    {
        timespec times[2]{};
        // UTIME_OMIT keeps the access time; the modification time gets whole seconds, as its
        // nanoseconds stay zero.
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(seconds);
        return !path.empty() && utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
    }

    std::optional<std::string> CurrentFolder()
    {
        std::unique_ptr<char, void (*)(void*)> folder(getcwd(nullptr, 0), std::free);
        if (!folder)
            return std::nullopt;
        return std::string(folder.get());
    }

    bool ChangeFolder(const std::string& path)
    {
        return !path.empty() && chdir(path.c_str()) == 0;
    }

    std::string ExecutablePath()
    {
        std::string buffer(PATH_MAX, '\0');
        // readlink adds no terminator, so the returned length decides where the text ends.
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length <= 0)
            return {};
        buffer.resize(static_cast<std::size_t>(length));
        return buffer;
    }

    // Works upwards until a parent resolves, then adds the names back. If only "/a" exists,
    // "/a/new/x" fails, "/a/new" fails, "/a" resolves, and "new" and "x" are appended on the way
    // out.
    std::string ResolveLinks(const std::string& path)
    {
        std::unique_ptr<char, void (*)(void*)> resolved(realpath(path.c_str(), nullptr), std::free);
        if (resolved)
            return resolved.get();
        const std::size_t cut = path.find_last_of('/');
        // Ends the recursion: there is no parent left to try in a bare name or in a path of
        // slashes only.
        if (cut == std::string::npos || path.find_first_not_of('/') == std::string::npos)
            return path;
        const std::string parent = ResolveLinks(cut == 0 ? std::string("/") : path.substr(0, cut));
        return parent + (parent.back() == '/' ? "" : "/") + path.substr(cut + 1);
    }
}
