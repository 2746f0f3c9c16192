#include "assets/GameEngine.h"
#include "core/IOSystem.h"
#include "culling/CullingThreadManager.h"
#include "render/vulkan/GPUDevice.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/ValidationLog.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/WString.h"
#include "gui/WindowRunLimit.h"
#include "io/ModIOSystem.h"
#include "platform/MessageBox.h"
#include "scripting/LuaState.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
    // The engine's own data (compiled shaders, effects, the BRDF table) is made in the build folder, one above the
    // console's own; a script run from any folder finds it there after its own files and packages.
    void AddEngineData()
    {
        auto layer = std::make_shared<Vornek::Core::ModIOSystem>();
        layer->folder = Vornek::ExtractDir(Vornek::AppDir());
        Vornek::AddIOSystem(layer, false);
    }

    // The engine's threads are made with the engine; they are told to run their work inline here, and the worlds
    // made later step their physics inline too.
    void RunOnMainThread(Vornek::Core::GameEngine& engine)
    {
        engine.multithreaded = false;
        engine.cullingthread->SetInline(true);
        engine.renderingthread->SetInline(true);
    }

    // The messages of the Vulkan validation layers, which the project's settings ("validationLayers" in
    // Vornek.json) switch on; empty when no device was opened.
    std::shared_ptr<Vornek::Render::ValidationLog> DeviceValidationLog(Vornek::Core::GameEngine& engine)
    {
        const auto& manager = engine.renderingthread;
        if (!manager || !manager->device)
            return nullptr;
        return manager->device->GetValidationLog();
    }

    // A layer's warning is only recorded while the script runs (its errors stop the script at once), so the run's
    // messages, including those of the device's shutdown, are printed at the end and fail the run.
    int ReportValidation(const Vornek::Render::ValidationLog* log, int status)
    {
        if (!log)
            return status;
        const std::vector<std::string> messages = log->GetMessages();
        for (const std::string& message : messages)
            Vornek::Print("Error: Vulkan validation: " + message);
        return messages.empty() ? status : 1;
    }

    // A counted run has nobody to answer a message box (the box of an engine error would wait for ever): its
    // text is printed and the box answered as if cancelled at once.
    Vornek::Platform::MessageBoxAnswer AnswerUnattended(const Vornek::Platform::MessageBoxRequest& request)
    {
        Vornek::Print("Message box \"" + request.title + "\": " + request.text);
        return Vornek::Platform::MessageBoxAnswer::Cancel;
    }

    const char* const usage =
        "Usage: vornek-console [--frames N [--capture FILE.png]] SCRIPT.lua\n"
        "Runs the Lua script with the whole engine (worlds, rendering, physics, sound) and ends with its status:\n"
        "0 when it ran to its end, 1 when it failed.\n"
        "  --frames N          ends the script's window loop after N frames, culling and rendering on this thread\n"
        "  --capture FILE.png  then writes the window's last frame to FILE.png\n"
        "  --help              prints this and ends\n";

    struct Options
    {
        std::string script;
        int frames = 0;
        std::string capture;
        bool help = false;
    };

    std::nullopt_t Refuse(const std::string& error)
    {
        Vornek::Print(error);
        std::fputs(usage, stderr);
        return std::nullopt;
    }

    std::optional<int> ParseFrames(const std::string& text)
    {
        int frames = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), frames);
        if (error != std::errc() || end != text.data() + text.size() || frames < 1)
            return std::nullopt;
        return frames;
    }

    // "--frames N" ends the script's window loop after N frames; "--capture FILE.png" then writes that frame.
    std::optional<Options> ParseOptions(int argc, char** argv)
    {
        Options options;
        for (int n = 1; n < argc; ++n)
        {
            const std::string argument = argv[n];
            if (argument == "--help" || argument == "-h")
            {
                options.help = true;
                return options;
            }
            const bool valued = argument == "--frames" || argument == "--capture";
            if (valued && n + 1 >= argc)
                return Refuse("Error: " + argument + " needs a value.");
            if (argument == "--frames")
            {
                const auto frames = ParseFrames(argv[++n]);
                if (!frames)
                    return Refuse("Error: --frames needs a whole number of frames, 1 or more.");
                options.frames = *frames;
            }
            else if (argument == "--capture")
                options.capture = argv[++n];
            else if (argument.rfind("-", 0) == 0)
                return Refuse("Error: Unknown option \"" + argument + "\".");
            else if (options.script.empty())
                options.script = argument;
            else
                return Refuse("Error: One script at a time (\"" + argument + "\" is a second).");
        }
        if (options.script.empty())
            return Refuse("Error: No script given.");
        if (!options.capture.empty() && options.frames == 0)
            return Refuse("Error: --capture needs --frames.");
        return options;
    }
}

// The engine's console: runs the Lua script it is given, with the whole engine (worlds, rendering, physics, sound).
int main(int argc, char** argv)
{
    const auto options = ParseOptions(argc, argv);
    if (!options)
        return 2;
    if (options->help)
    {
        std::fputs(usage, stdout);
        return 0;
    }
    Vornek::WindowRunLimit::Set(options->frames, options->capture);
    // A counted run culls and renders on the main thread, so that frame N shows the world as the script's Nth
    // update left it, the same every run; with the threads a capture shows whatever frame they reached.
    if (options->frames > 0)
    {
        RunOnMainThread(*Vornek::Core::GetGameEngine());
        Vornek::Platform::SetMessageBoxHandler(AnswerUnattended);
    }
    AddEngineData();
    const bool ran = Vornek::RunScript(Vornek::WString::FromUtf8Lossy(options->script));
    const auto validation = DeviceValidationLog(*Vornek::Core::GetGameEngine());
    Vornek::Core::ShutdownGameEngine();
    std::exit(ReportValidation(validation.get(), ran ? 0 : 1));
}
