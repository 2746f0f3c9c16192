/*
 * Registers four functions with the engine during static initialization, so that the engine can
 * start and stop its world side without calling these classes by name. Start builds the culling,
 * rendering and animation managers and stores them in the engine. The other three take things down
 * in stages: sound and live worlds, then the threads, then the device. FinishThreads and
 * ReleaseDevice use the managers without a null test, so Start must have run before them.
 */
#include "assets/GameEngine.h"
#include "audio/SoundDevice.h"
#include "core/Mutex.h"
#include "culling/CullingThreadManager.h"
#include "loaders/BuiltInLoaders.h"
#include "render/RenderingThreadManager.h"
#include "scene/AnimationThreadManager.h"
#include "scene/World.h"

// The engine's world side, handed to the engine by a static initializer. The engine library's link options name
// `vornek_world_subsystems`, so every program linked with it has this file (and through it the renderer, culling,
// animation, sound and the model readers); the desktop client opts out (VORNEK_WINDOWS_ONLY in its CMakeLists).
extern "C"
{
    // A const at namespace scope has internal linkage unless an earlier declaration says extern,
    // and the linker could not find the symbol without it.
    extern const int vornek_world_subsystems;
    const int vornek_world_subsystems = 1;
}

namespace Vornek::Core
{
    namespace
    {
        void ApplyStartSettings(GameEngine& engine)
        {
            // The rendering manager is dereferenced below, so it has to exist before this runs.
            const EngineSettings& settings = engine.startsettings;
            engine.multithreaded = settings.multithreaded;
            RenderingThreadManager& manager = *engine.renderingthread;
            manager.deviceoption = settings.deviceoption;
            manager.devicesettings.textures2d = settings.texturetable;
            manager.devicesettings.shadowmaps2d = settings.shadowmaptable;
            manager.devicesettings.texturescube = settings.cubemaptable;
        }

        void Start(GameEngine& engine)
        {
            engine.cullingthread = std::make_shared<CullingThreadManager>();
            engine.renderingthread = std::make_shared<RenderingThreadManager>();
            engine.renderingthread->culling = engine.cullingthread;
            for (int number = 0; number < GameEngine::AnimationThreadCount; ++number)
            {
                engine.animationthreads[number] = std::make_shared<Animation::AnimationThreadManager>();
                engine.animationthreads[number]->slot = number;
            }
            AddBuiltInWorldLoaders(engine);
            // This sets multithreaded, which the two SetInline calls below read: with false both
            // managers get SetInline(true).
            ApplyStartSettings(engine);
            engine.cullingthread->SetInline(!engine.multithreaded);
            engine.renderingthread->SetInline(!engine.multithreaded);
            engine.renderingthread->limitsmutex = CreateMutex();
            engine.renderingthread->tablesmutex = CreateMutex();
        }

        void StopWorlds(GameEngine& engine)
        {
            ShutdownSound();
            // The worlds are held weakly, so one that has already been destroyed is passed over.
            for (const auto& weak : engine.worlds)
                if (const auto world = weak.lock())
                    world->StopObjects();
        }

        void FinishThreads(GameEngine& engine)
        {
            engine.renderingthread->Finish();
            engine.cullingthread->Finish();
            for (const auto& animation : engine.animationthreads)
                animation->Finish();
        }

        void ReleaseDevice(GameEngine& engine)
        {
            engine.renderingthread->ReleaseDevice();
        }

        // The comma expression makes the call for its effect and yields true, giving the constant
        // a value to be initialized with.
        [[maybe_unused]] const bool registered =
            (SetWorldSubsystems({Start, StopWorlds, FinishThreads, ReleaseDevice}), true);
    }
}
