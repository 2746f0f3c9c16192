/*
 * Finds the user's standard folders from environment variables, the user-dirs file and the
 * password database, in that spirit of falling back from the specific to the general.
 * GetSpecialFolder first looks at a mutex-guarded root: when one is set, it replaces the whole
 * search with fixed names below it. Both routes end in the same trimming of slashes, and the data
 * and cache folders are also created.
 */
#include "platform/SpecialFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace Vornek::Platform
{
    namespace
    {
        struct RootSlot
        {
            std::mutex mutex;
            std::string root;
        };

        RootSlot& Slot()
        {
            static RootSlot slot;
            return slot;
        }

        // HOME counts only when it is an absolute path; otherwise the password entry of the real
        // user id decides. Empty when neither gives a folder, which callers must check before
        // appending to it.
        std::string Home()
        {
            if (const char* home = std::getenv("HOME"); home && home[0] == '/')
                return home;
            if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
                return entry->pw_dir;
            return {};
        }

        // An XDG variable holding an absolute path, else the fallback below the home folder.
        std::string XdgFolder(const char* variable, const std::string& home, const char* fallback)
        {
            if (const char* value = std::getenv(variable); value && value[0] == '/')
                return value;
            return home.empty() ? std::string() : home + "/" + fallback;
        }

        // XDG_DESKTOP_DIR="$HOME/Desktop" and its kin, from the user-dirs file.
        std::string UserDir(const std::string& key, const std::string& home, const char* fallback)
        {
            std::ifstream file(XdgFolder("XDG_CONFIG_HOME", home, ".config") + "/user-dirs.dirs");
            std::string line;
            while (std::getline(file, line))
            {
                // The shortest line accepted is the key, =" and a closing quote, which is
                // key.size() + 3 characters; the size check keeps the opening quote from passing
                // as the closing one.
                if (line.rfind(key + "=\"", 0) != 0 || line.size() < key.size() + 3 || line.back() != '"')
                    continue;
                std::string value = line.substr(key.size() + 2, line.size() - key.size() - 3);
                if (value.rfind("$HOME", 0) == 0)
                    value = home + value.substr(5);
                // A relative or empty value is passed over and the search goes on with the
                // following lines.
                if (!value.empty() && value[0] == '/')
                    return value;
            }
            // As the user-dirs tool answers: a variable of that name when the file has none, else the fallback.
            if (const char* value = std::getenv(key.c_str()); value && value[0] == '/')
                return value;
            return home.empty() ? std::string() : home + "/" + fallback;
        }

        // Creates each missing parent in turn, from the top down: /a/b/c tries /a, then /a/b, then
        // /a/b/c. New folders are open to the user alone.
        bool MakeFolders(const std::string& path)
        {
            for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
            {
                const std::string step = path.substr(0, slash);
                // EEXIST is also reported for a plain file of that name, which is why the finished
                // path is checked with stat below.
                if (mkdir(step.c_str(), 0700) != 0 && errno != EEXIST)
                    return false;
                if (slash == std::string::npos)
                    break;
            }
            struct stat status{};
            return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }

        // Stops at one character, so "/" stays as it is while "/a//" becomes "/a".
        std::string Unslashed(std::string path)
        {
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();
            return path;
        }
    }

    std::string GetSpecialFolder(SpecialFolder which)
    {
        std::string root;
        {
            // The root is copied so that the lock is not held during the file system work below.
            std::lock_guard lock(Slot().mutex);
            root = Slot().root;
        }
        std::string folder;
        if (!root.empty())
        {
            // Indexed by the enum's value, so the names must stay in the order of SpecialFolder.
            const char* names[] = {"Desktop", "Documents", "Data", "Home", "Cache"};
            folder = root + "/" + names[static_cast<int>(which)];
        }
        else
        {
            const std::string home = Home();
            switch (which)
            {
            case SpecialFolder::Desktop:
                folder = UserDir("XDG_DESKTOP_DIR", home, "Desktop");
                break;
            case SpecialFolder::Documents:
                folder = UserDir("XDG_DOCUMENTS_DIR", home, "Documents");
                break;
            case SpecialFolder::UserData:
                folder = XdgFolder("XDG_DATA_HOME", home, ".local/share");
                break;
            case SpecialFolder::Home:
                folder = home;
                break;
            case SpecialFolder::UserCache:
                folder = XdgFolder("XDG_CACHE_HOME", home, ".cache");
                break;
            }
        }
        folder = Unslashed(folder);
        // The other folders are returned whether or not they exist, under a set root as well.
        const bool made = which == SpecialFolder::UserData || which == SpecialFolder::UserCache;
        if (made && (folder.empty() || !MakeFolders(folder)))
            return {};
        return folder;
    }

    void SetSpecialFolderRoot(const std::string& root)
    {
        std::lock_guard lock(Slot().mutex);
        Slot().root = Unslashed(root);
    }
}
