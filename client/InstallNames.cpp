/*
 * Decides which service names become files in the install folder, and writes names so that sh
 * reads them literally. The functions keep no state between calls. InstallNameOf only cuts off the
 * platform folder; what remains, which may be empty, has to be judged separately by
 * IsSafeRelativeName.
 */
#include "client/InstallNames.h"

#include <cstring>

namespace Vornek::Client
{
    const char* const recordNameCharacters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789./_-+#()$ ";

    std::optional<char> FirstIllegalCharacter(const std::string& name)
    {
        // strchr also finds the list's closing zero, so a zero character inside the name has to be
        // caught before the lookup.
        for (const char c : name)
            if (c == '\0' || !std::strchr(recordNameCharacters, c))
                return c;
        return std::nullopt;
    }

    bool IsSafeRelativeName(const std::string& name)
    {
        if (name.empty() || name.front() == '/' || FirstIllegalCharacter(name))
            return false;
        std::size_t start = 0;
        // The "<=" lets a trailing slash yield one last empty piece: for "a/" start reaches 2, the
        // size, and the name is refused.
        while (start <= name.size())
        {
            std::size_t end = name.find('/', start);
            if (end == std::string::npos)
                end = name.size();
            const std::string piece = name.substr(start, end - start);
            if (piece.empty() || piece == "." || piece == "..")
                return false;
            start = end + 1;
        }
        return true;
    }

    std::optional<std::string> InstallNameOf(const std::string& serviceName)
    {
        const auto slash = serviceName.find('/');
        if (slash == std::string::npos)
            return std::nullopt;
        const std::string platform = serviceName.substr(0, slash);
        if (platform != "common" && platform != "linux")
            return std::nullopt;
        return serviceName.substr(slash + 1);
    }

    bool IsArchiveName(const std::string& installName)
    {
        const auto dot = installName.find_last_of('.');
        const auto slash = installName.find_last_of('/');
        // A dot before the last slash belongs to a folder: in "a.zip/b" the dot is at 1 and the
        // slash at 5.
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            return false;
        return installName.compare(dot, std::string::npos, ".zip") == 0;
    }

    std::string FolderPartOf(const std::string& installName)
    {
        const auto slash = installName.find_last_of('/');
        return slash == std::string::npos ? std::string() : installName.substr(0, slash);
    }

    std::string ShellQuoted(const std::string& text)
    {
        std::string quoted = "'";
        for (const char c : text)
        {
            // Single quotes in sh cannot hold a single quote, so the word is closed, an escaped
            // quote added and the word reopened.
            if (c == '\'')
                quoted += "'\\''";
            else
                quoted += c;
        }
        return quoted + "'";
    }

    std::string ShellPathIn(const std::string& variable, const std::string& relative)
    {
        const std::string base = "\"$" + variable + "\"";
        return relative.empty() ? base : base + "/" + ShellQuoted(relative);
    }
}
