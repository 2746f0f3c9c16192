#pragma once

// The names that reach the install and remove scripts: which service entries belong to this platform, which names
// are safe to write into a path or a script, and how a path is quoted for sh.

#include <optional>
#include <string>

namespace Vornek::Client
{
    // The characters a name in the uninstall record may hold.
    extern const char* const recordNameCharacters;

    // The first character of `name` outside the record's characters; empty when there is none.
    std::optional<char> FirstIllegalCharacter(const std::string& name);
    // A relative path that stays inside its folder: only the record's characters, not empty, no leading "/", and
    // no empty, "." or ".." piece.
    bool IsSafeRelativeName(const std::string& name);
    // The place inside the install folder of a service entry ("common/a/b.txt" gives "a/b.txt"); empty when the
    // entry's platform folder is not one this system installs ("common" or "linux"), and for a name without "/".
    std::optional<std::string> InstallNameOf(const std::string& serviceName);
    // Whether an install name is an archive the script unpacks (extension "zip", lower case).
    bool IsArchiveName(const std::string& installName);
    // The folder part of an install name ("a/b.txt" gives "a", "b.txt" gives "").
    std::string FolderPartOf(const std::string& installName);
    // `text` as one sh word inside single quotes.
    std::string ShellQuoted(const std::string& text);
    // "$VARIABLE" followed by "/" and the quoted relative path, or "$VARIABLE" alone for an empty path.
    std::string ShellPathIn(const std::string& variable, const std::string& relative);
}
