/*
 * Writes a new version of a file so that it takes the old one's place in a single rename. The
 * constructor chooses the route: a temporary file beside the target, or the target itself when
 * that is a device or pipe. Write then appends to the open descriptor, and Commit sets the mode,
 * syncs, closes and renames, in that order. An empty temporary name is what tells the later steps
 * that they are writing in place.
 */
#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

namespace Vornek::Platform
{
    namespace
    {
        // The file a write to `path` should replace: the target of a symbolic link, else the path itself.
        std::string ResolveTarget(const std::string& path)
        {
            struct stat status{};
            if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
                return path;
            std::unique_ptr<char, void (*)(void*)> resolved(realpath(path.c_str(), nullptr), std::free);
            return resolved ? std::string(resolved.get()) : path;
        }

        // Gives "." for "notes.txt", "/" for "/notes.txt" and "/a" for "/a/notes.txt". The
        // temporary file must share the target's folder, because a rename cannot cross file
        // systems.
        std::string FolderOf(const std::string& path)
        {
            const auto slash = path.rfind('/');
            if (slash == std::string::npos)
                return ".";
            return slash == 0 ? "/" : path.substr(0, slash);
        }

        std::string NameOf(const std::string& path)
        {
            const auto slash = path.rfind('/');
            return slash == std::string::npos ? path : path.substr(slash + 1);
        }

        // Creates a new hidden file beside `target` (mode 0666 less the umask) and returns its descriptor.
        int CreateTemporary(const std::string& target, std::string& name)
        {
            std::random_device seed;
            std::mt19937_64 random(seed());
            const std::string stem = FolderOf(target) + "/." + NameOf(target) + ".";
            for (int attempt = 0; attempt < 100; ++attempt)
            {
                char suffix[24];
                std::snprintf(suffix, sizeof(suffix), "%012llx.tmp",
                              static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
                name = stem + suffix;
                // O_EXCL makes the open fail on a name already taken, even by a link, so another
                // file is never overwritten. Only that case draws a new name; any other error
                // would repeat and is returned at once.
                const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (fd >= 0 || errno != EEXIST)
                    return fd;
            }
            return -1;
        }
    }

    FileReplacement::FileReplacement(const std::string& path)
    {
        if (path.empty())
            return;
        target = ResolveTarget(path);
        struct stat status{};
        const bool exists = stat(target.c_str(), &status) == 0;
        if (exists && S_ISDIR(status.st_mode))
            return;
        // Renaming over a device or pipe would put a plain file where it stood, so it is opened
        // directly and the temporary name stays empty.
        if (exists && !S_ISREG(status.st_mode))
        {
            descriptor = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            return;
        }
        // On failure the name still holds the last one tried, which may belong to someone else;
        // clearing it keeps Discard from unlinking that file.
        descriptor = CreateTemporary(target, temporary);
        if (descriptor < 0)
            temporary.clear();
        else if (exists)
            chosenMode = static_cast<int>(status.st_mode & 07777);
    }

    FileReplacement::~FileReplacement()
    {
        Discard();
    }

    // Resets both fields as it goes, so a second call does nothing; the destructor relies on this
    // after Commit.
    void FileReplacement::Discard()
    {
        if (descriptor >= 0)
            close(descriptor);
        descriptor = -1;
        if (!temporary.empty())
            unlink(temporary.c_str());
        temporary.clear();
    }

    void FileReplacement::SetMode(int mode)
    {
        chosenMode = mode;
        if (descriptor >= 0 && !temporary.empty())
            fchmod(descriptor, static_cast<mode_t>(mode));
    }

    bool FileReplacement::Write(const void* data, std::size_t size)
    {
        if (descriptor < 0 || failed)
            return false;
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0)
        {
            // The system may accept only part of the data: if it takes 60 of 100 bytes, the next
            // round offers the remaining 40.
            const ssize_t written = write(descriptor, bytes, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                failed = true;
                return false;
            }
            bytes += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

    bool FileReplacement::Commit()
    {
        if (descriptor < 0 || failed)
        {
            Discard();
            return false;
        }
        bool ok = true;
        if (!temporary.empty())
        {
            if (chosenMode >= 0)
                ok = fchmod(descriptor, static_cast<mode_t>(chosenMode)) == 0;
            // The data must reach the disk before the rename, or a crash could leave the final
            // name on an incomplete file.
            ok = ok && fsync(descriptor) == 0;
        }
        // The close comes first in the expression so that it runs even when an earlier step
        // failed.
        ok = close(descriptor) == 0 && ok;
        descriptor = -1;
        if (ok && !temporary.empty())
        {
            ok = std::rename(temporary.c_str(), target.c_str()) == 0;
            if (ok)
                temporary.clear();
        }
        Discard();
        return ok;
    }
}
