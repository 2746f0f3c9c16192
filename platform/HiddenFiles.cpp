/*
 * Decides whether a file counts as hidden and changes that through the list in its folder. Both
 * public functions first split the path into folder and name, which also checks that the entry
 * exists. A leading dot settles the matter by itself; other names are looked up in the list, which
 * is read from disk on each call, so nothing is cached between calls.
 */
#include "platform/HiddenFiles.h"

#include "platform/FileReplacement.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace Vornek::Platform
{
    namespace
    {
        struct Entry
        {
            std::string folder;
            std::string name;
        };

        // The folder and the name of an existing entry; empty names for a missing one.
        Entry Split(std::string path)
        {
            // "/a/b/" becomes "/a/b", so the name is "b" and not empty, and lstat sees a link
            // itself. A lone "/" is kept.
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();
            // lstat does not follow links, so a link whose target is gone still counts as
            // existing.
            struct stat status{};
            if (path.empty() || lstat(path.c_str(), &status) != 0)
                return {};
            const auto slash = path.rfind('/');
            if (slash == std::string::npos)
                return {".", path};
            // "/a" gives the folder "/" and "/a/b" gives "/a". The root itself gets an empty name,
            // which callers treat like a missing entry.
            return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
        }

        std::string ListFile(const Entry& entry)
        {
            return entry.folder + "/.hidden";
        }

        std::vector<std::string> ReadList(const std::string& file)
        {
            std::vector<std::string> names;
            // A list that does not exist or cannot be opened reads as empty.
            std::ifstream in(file);
            for (std::string line; std::getline(in, line);)
                if (!line.empty())
                    names.push_back(line);
            return names;
        }

        bool WriteList(const std::string& file, const std::vector<std::string>& names)
        {
            std::string text;
            for (const std::string& name : names)
                text += name + "\n";
            FileReplacement replacement(file);
            return replacement.Write(text.data(), text.size()) && replacement.Commit();
        }

        bool Listed(const Entry& entry)
        {
            const auto names = ReadList(ListFile(entry));
            return std::find(names.begin(), names.end(), entry.name) != names.end();
        }
    }

    bool IsHidden(const std::string& path)
    {
        const Entry entry = Split(path);
        if (entry.name.empty())
            return false;
        return entry.name.front() == '.' || Listed(entry);
    }

    bool SetHidden(const std::string& path, bool hidden)
    {
        const Entry entry = Split(path);
        // The list holds one name per line, so a name with a line break would be read back as two
        // others.
        if (entry.name.empty() || entry.name == "." || entry.name == ".." || entry.name.find('\n') != std::string::npos)
            return false;
        const bool dotted = entry.name.front() == '.';
        // A dotted name is hidden whatever the list says: hiding it is already done, and showing
        // it cannot be.
        if (dotted)
            return hidden;
        std::vector<std::string> names = ReadList(ListFile(entry));
        const bool listed = std::find(names.begin(), names.end(), entry.name) != names.end();
        // Nothing to change, so the file is not rewritten.
        if (listed == hidden)
            return true;
        if (hidden)
            names.push_back(entry.name);
        else
            names.erase(std::remove(names.begin(), names.end(), entry.name), names.end());
        return WriteList(ListFile(entry), names);
    }
}
