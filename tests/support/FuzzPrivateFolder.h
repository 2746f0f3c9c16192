#pragma once

// The private folder of a fuzz run: made once under the system's temporary folder, removed with all it holds when
// the run ends. Nothing of a run lies anywhere else.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace Vornek::Fuzzing
{
    inline const std::filesystem::path& PrivateFolder()
    {
        // Never destroyed: the exit handler that removes the folder runs after the destructors of statics made
        // later, and needs the path.
        static const std::filesystem::path* folder = [] {
            std::string pattern = (std::filesystem::temp_directory_path() / "vornek-fuzz-XXXXXX").string();
            if (!mkdtemp(pattern.data()))
                std::abort();
            auto* made = new std::filesystem::path(pattern);
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(*folder, ignored);
            });
            return made;
        }();
        return *folder;
    }
}
