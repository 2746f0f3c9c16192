#include "assets/GameEngine.h"
#include "core/IOSystem.h"
#include "culling/CullingThreadManager.h"
#include "render/RenderingThreadManager.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/WString.h"
#include "gui/WindowRunLimit.h"
#include "io/ModIOSystem.h"
#include "scripting/LuaState.h"

#include <charconv>
#include <memory>
#include <optional>
#include <string>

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

    struct Options
    {
        std::string script;
        int frames = 0;
        std::string capture;
    };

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
            const bool valued = argument == "--frames" || argument == "--capture";
            if (valued && n + 1 >= argc)
            {
                Vornek::Print("Error: " + argument + " needs a value.");
                return std::nullopt;
            }
            if (argument == "--frames")
            {
                const auto frames = ParseFrames(argv[++n]);
                if (!frames)
                {
                    Vornek::Print(std::string("Error: --frames needs a whole number of frames, 1 or more."));
                    return std::nullopt;
                }
                options.frames = *frames;
            }
            else if (argument == "--capture")
                options.capture = argv[++n];
            else if (options.script.empty())
                options.script = argument;
        }
        if (options.script.empty())
        {
            Vornek::Print(std::string("Error: No script given (vornek-console [--frames N [--capture FILE.png]] "
                                      "SCRIPT.lua)."));
            return std::nullopt;
        }
        if (!options.capture.empty() && options.frames == 0)
        {
            Vornek::Print(std::string("Error: --capture needs --frames."));
            return std::nullopt;
        }
        return options;
    }
}

// The engine's console: runs the Lua script it is given, with the whole engine (worlds, rendering, physics, sound).
int main(int argc, char** argv)
{
    const auto options = ParseOptions(argc, argv);
    if (!options)
        return 2;
    Vornek::WindowRunLimit::Set(options->frames, options->capture);
    // A counted run culls and renders on the main thread, so that frame N shows the world as the script's Nth
    // update left it, the same every run; with the threads a capture shows whatever frame they reached.
    if (options->frames > 0)
        RunOnMainThread(*Vornek::Core::GetGameEngine());
    AddEngineData();
    Vornek::Core::EndScriptProcess(Vornek::RunScript(Vornek::WString::FromUtf8Lossy(options->script)) ? 0 : 1);
}
