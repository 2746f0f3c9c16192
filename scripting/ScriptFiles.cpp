#include "scripting/ScriptFiles.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace Vornek::Core::ScriptFiles
{
    namespace fs = std::filesystem;

    std::string ApplicationFolder()
    {
        std::error_code failure;
        const fs::path program = fs::read_symlink("/proc/self/exe", failure);
        return failure ? std::string(".") : program.parent_path().generic_string();
    }

    std::string AbsolutePath(const std::string& path)
    {
        std::error_code failure;
        const fs::path absolute = fs::absolute(fs::path(path), failure);
        return (failure ? fs::path(path) : absolute).lexically_normal().generic_string();
    }

    std::string ExistingFile(const std::string& path)
    {
        std::error_code failure;
        const std::string absolute = AbsolutePath(path);
        return fs::is_regular_file(absolute, failure) ? absolute : std::string();
    }

    std::string RelativeToCurrentFolder(const std::string& path)
    {
        std::error_code failure;
        const fs::path current = fs::current_path(failure);
        if (failure)
            return path;
        const fs::path relative = fs::path(path).lexically_relative(current);
        if (relative.empty() || relative.begin()->string() == "..")
            return path;
        return relative.generic_string();
    }

    std::optional<std::string> ReadWholeFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        if (!file)
            return std::nullopt;
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad())
            return std::nullopt;
        return bytes;
    }
}
