#pragma once

// What the engine-reader fuzz targets share: a private folder made the current folder for the whole run (removed at
// exit), files written into it, and the two ways a run treats render commands: run at once, so that the twins check
// what a reader sends, or dropped, for readers whose twins would need a device.

#include "tests/support/FuzzPrivateFolder.h"

#include "assets/GameEngine.h"
#include "core/Paths.h"
#include "render/RenderingThreadManager.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace Vornek::Fuzzing
{
    class ImmediateRenderThread : public Core::RenderingThreadManager
    {
    public:
        ImmediateRenderThread() { makesdevice = false; }
        // The boxes sent before the command run first, in their place.
        void AddCommand(Command command) override
        {
            if (Command run = TakeRun())
                run();
            command();
        }
    };

    class DroppingRenderThread : public Core::RenderingThreadManager
    {
    public:
        // Open runs of boxes are dropped with the commands.
        void AddCommand(Command) override { TakeRun(); }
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

    // Makes the private folder and enters it; call once from LLVMFuzzerInitialize.
    inline void OpenProjectFolder()
    {
        ProjectFolder() = PrivateFolder();
        if (!ChangeDir(WString(ProjectFolder().string())))
            std::abort();
    }

    inline void RunRenderCommandsAtOnce()
    {
        Core::GetGameEngine()->renderingthread = std::make_shared<ImmediateRenderThread>();
    }

    inline void DropRenderCommands()
    {
        static std::shared_ptr<Core::RenderingThreadManager> previous = Core::GetGameEngine()->renderingthread;
        Core::GetGameEngine()->renderingthread = std::make_shared<DroppingRenderThread>();
        // Registered after the engine's own shutdown, so it runs first: the engine's shutdown stops its render
        // thread with a command that a dropping thread would throw away, and would then wait for ever.
        std::atexit([] { Core::GetGameEngine()->renderingthread = previous; });
    }
}
