#pragma once

// What the loader fuzz targets share: a private project folder made the current folder for the whole run (removed
// at exit), a rendering thread manager that runs every render command at once (so the twins check what a loader
// sends), and a watch on printed lines: a loader's last guard turning an escaped exception into a line means a
// check is missing, and ends the run.

#include "assets/GameEngine.h"
#include "core/EventId.h"
#include "core/Events.h"
#include "core/Paths.h"
#include "render/RenderingThreadManager.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace Vornek::Fuzzing
{
    class ImmediateRenderThread : public Core::RenderingThreadManager
    {
    public:
        void AddCommand(Command command) override { command(); }
    };

    inline std::filesystem::path& ProjectFolder()
    {
        static std::filesystem::path folder;
        return folder;
    }

    inline void WriteProjectFile(const std::string& relative, const std::string& content)
    {
        const std::filesystem::path file = ProjectFolder() / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }

    inline std::string Text(const uint8_t* data, size_t size)
    {
        return std::string(reinterpret_cast<const char*>(data), size);
    }

    // Makes the project folder, enters it and starts the watch; call once from LLVMFuzzerInitialize.
    inline void OpenProject()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vornek-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        ProjectFolder() = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ProjectFolder(), ignored);
        });
        if (!ChangeDir(WString(pattern)))
            std::abort();
        Core::GetGameEngine()->renderingthread = std::make_shared<ImmediateRenderThread>();
        ListenEvent(EVENT_PRINT, nullptr, [](const Event& event, std::shared_ptr<Object>) {
            if (event.text.ToUtf8String().rfind("Error: Failed to read ", 0) == 0)
                std::abort();
            return false;
        });
    }
}
