#pragma once

// A private folder under the system's temporary folder for one test, removed with everything in it (links are
// removed, never followed) when the test ends. Helpers make files, folders and links inside it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace Vornek::Testing
{
    class TempFolder
    {
    public:
        TempFolder()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "vornek-test-XXXXXX").string();
            if (!mkdtemp(pattern.data()))
                ADD_FAILURE() << "cannot make a temporary folder";
            root = pattern;
        }
        ~TempFolder()
        {
            std::error_code ignored;
            std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
            std::filesystem::remove_all(root, ignored);
        }
        TempFolder(const TempFolder&) = delete;
        TempFolder& operator=(const TempFolder&) = delete;

        // The folder, or a path inside it, with "/" separators.
        std::string Path(const std::string& relative = {}) const
        {
            return relative.empty() ? root.string() : (root / relative).string();
        }

        std::string Write(const std::string& relative, const std::string& content) const
        {
            const std::filesystem::path file = root / relative;
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << content;
            return file.string();
        }

        std::string Read(const std::string& relative) const
        {
            std::ifstream in(root / relative, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }

        bool Exists(const std::string& relative) const
        {
            std::error_code ignored;
            return std::filesystem::exists(std::filesystem::symlink_status(root / relative, ignored));
        }

        std::string MakeFolder(const std::string& relative) const
        {
            std::filesystem::create_directories(root / relative);
            return (root / relative).string();
        }

        // A symbolic link at `relative` pointing at `target` (taken as written).
        std::string Link(const std::string& target, const std::string& relative) const
        {
            const std::filesystem::path link = root / relative;
            std::filesystem::create_directories(link.parent_path());
            std::filesystem::create_symlink(target, link);
            return link.string();
        }

    private:
        std::filesystem::path root;
    };
}
