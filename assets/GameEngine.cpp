#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"

#include "assets/Loader.h"
#include "assets/Plugin.h"
#include "core/CoreState.h"
#include "core/IDSystem.h"
#include "core/JsonFiles.h"
#include "core/Mutex.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Thread.h"
#include "core/ThreadManager.h"
#include "io/Buffer.h"
#include "io/BufferPool.h"
#include "assets/Package.h"
#include "loaders/BuiltInLoaders.h"
#include "platform/HeapPolicy.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace Vornek::Core
{
    namespace
    {
        std::atomic<GameEngine*> instance{nullptr};
        std::atomic<bool> ready{false};
        bool started = false;
        int engineCount = 0;
        // Plain pointers, set by static initializers before any engine exists.
        WorldSubsystems worldsubsystems;

        // Creation runs once, under this lock; a call from the same thread while it runs (from the constructor or
        // Initialize) passes the lock and gets what exists so far.
        std::recursive_mutex& CreationLock()
        {
            static std::recursive_mutex lock;
            return lock;
        }

        const char* const DefaultErrorArguments = "-g \"$CurrentFile\":$CurrentLine \"$BaseDir\"";
        constexpr uint64_t AnimationSlotBytes = 4096;
        constexpr uint64_t AnimationBufferStart = 0x20000;
        constexpr uint64_t AnimationBlockBytes = 262144;

        // The half-float quaternion (0, 0, 0, 1) in every 8-byte unit from `from` on.
        void FillIdentityQuaternions(Buffer& buffer, uint64_t from)
        {
            static const unsigned char identity[8] = {0, 0, 0, 0, 0, 0, 0, 0x3C};
            for (uint64_t offset = from; offset + 8 <= buffer.GetSize(); offset += 8)
                buffer.Poke(offset, identity, 8);
        }

        template <typename Element>
        std::vector<std::shared_ptr<Element>> LiveEntries(Mutex& mutex, const std::vector<std::weak_ptr<Element>>& list)
        {
            Mutex::Scope locked(mutex);
            std::vector<std::shared_ptr<Element>> live;
            for (const auto& weak : list)
                if (auto element = weak.lock())
                    live.push_back(std::move(element));
            return live;
        }

        // Set by the first shut-down: a program may end the engine itself before the exit handler runs.
        std::atomic<bool> shutdownstarted{false};
        // Set while the exit handler runs: the libraries loaded after the engine (the Vulkan driver and layers)
        // have torn their state down by then, so the GPU device is left to the process's end.
        std::atomic<bool> exiting{false};

        void ExitHandler()
        {
            exiting = true;
            ShutdownGameEngine();
        }
    }

    GameEngine::GameEngine()
    {
        if (++engineCount > 1)
            RuntimeError(u"Only one instance of GameEngine class can be created.");
        Platform::KeepFreedHeapMemory();
        // Take over the core runtime's state: install it again so the engine holds the one in place.
        core = ReplaceCoreState(nullptr);
        ReplaceCoreState(core);
        pluginmutex = CreateMutex();
        backgroundmutex = CreateMutex();
        timerids = CreateIDSystem();
        objectids = CreateIDSystem();
        settings = orvantis::table();
    }

    GameEngine::~GameEngine() = default;

    void GameEngine::Initialize()
    {
        debuggermutex = CreateMutex();
        // Before the exit handler is registered, as the threads' own statics must outlive it.
        if (worldsubsystems.start)
            worldsubsystems.start(*this);
        AddBuiltInTextureLoaders(*this);
        bufferpool = CreateBufferPool();
    }

    std::vector<std::shared_ptr<Package>> GameEngine::GetPackages()
    {
        std::vector<std::shared_ptr<Package>> packages;
        for (const auto& source : Core::GetPackages())
            if (auto package = std::dynamic_pointer_cast<Package>(source))
                packages.push_back(std::move(package));
        return packages;
    }

    std::vector<std::shared_ptr<Plugin>> GameEngine::GetPlugins()
    {
        return LiveEntries(*pluginmutex, plugins);
    }

    void GameEngine::AddPlugin(const std::shared_ptr<Plugin>& plugin)
    {
        Mutex::Scope locked(*pluginmutex);
        plugins.push_back(plugin);
    }

    bool GameEngine::WriteAnimationBuffer(int slot, const void* data, int count)
    {
        // A slot holds 256 records: more would overwrite the next skeleton's slot (or run past the buffer).
        if (slot < 0 || uint64_t(std::max(count, 0)) * 16 > AnimationSlotBytes)
            return false;
        animationbufferstate = 2;
        if (!animationbuffer)
        {
            animationbuffer = CreateBuffer(AnimationBufferStart);
            FillIdentityQuaternions(*animationbuffer, 0);
        }
        const uint64_t needed = uint64_t(slot) * AnimationSlotBytes + AnimationSlotBytes;
        if (animationbuffer->GetSize() < needed)
        {
            const uint64_t oldSize = animationbuffer->GetSize();
            const uint64_t blocks = (uint64_t(std::max(animationslots, slot + 1)) + 63) / 64;
            animationbuffer->Resize(std::max(blocks * AnimationBlockBytes, needed));
            FillIdentityQuaternions(*animationbuffer, oldSize);
        }
        Assert(animationbuffer->GetSize() % AnimationSlotBytes == 0);
        if (count <= 0)
            return true;
        animationbuffer->Poke(uint64_t(slot) * AnimationSlotBytes, data, uint64_t(count) * 16);
        return true;
    }

    void GameEngine::LoadProjectSettings(const WString& file)
    {
        orvantis::table loaded = LoadTable(file);
        if (!loaded.is_object())
            loaded = orvantis::table();
        const auto project = loaded.find("project");
        settings = project != loaded.end() && project->second.is_object() ? project->second : orvantis::table();

        if (!settings["luaErrorCommand"].is_string())
            settings["luaErrorCommand"] = std::string("code");
        if (!settings["luaErrorCommandArguments"].is_string())
            settings["luaErrorCommandArguments"] = std::string(DefaultErrorArguments);

        const auto releaseList = [this](const char* key) -> orvantis::table* {
            const auto entry = settings.find(key);
            if (entry == settings.end() || !entry->second.is_object())
                return nullptr;
            const auto release = entry->second.find("release");
            return release != entry->second.end() && release->second.is_array() ? &release->second : nullptr;
        };
        if (orvantis::table* features = releaseList("vkValidationFeatures"))
        {
            validationfeatures.clear();
            for (auto& [key, value] : *features)
                if (value.is_integer())
                    validationfeatures.push_back(value.integer);
                else if (value.is_float())
                    validationfeatures.push_back(static_cast<int64_t>(value.number));
        }
        if (orvantis::table* layers = releaseList("validationLayers"))
        {
            validationlayers.clear();
            for (auto& [key, value] : *layers)
                if (value.is_string())
                    validationlayers.insert(value.text);
        }
    }

    GameEngine* PeekGameEngine()
    {
        return ready.load(std::memory_order_acquire) ? instance.load(std::memory_order_acquire) : nullptr;
    }

    GameEngine* GetGameEngine()
    {
        if (ready.load(std::memory_order_acquire))
            return instance.load(std::memory_order_acquire);
        std::lock_guard guard(CreationLock());
        if (!started)
        {
            started = true;
            CreateGameEngine();
            ready.store(true, std::memory_order_release);
        }
        return instance.load(std::memory_order_acquire);
    }

    void CreateGameEngine()
    {
        Assert(instance.load() == nullptr);
        auto* engine = new GameEngine();
        instance.store(engine, std::memory_order_release);
        engine->Initialize();
        std::atexit(ExitHandler);

        for (int pool = 0; pool < 3; ++pool)
            engine->renderids[pool] = CreateIDSystem();
        engine->renderids[2]->Allocate(1);
        engine->LoadProjectSettings(CurrentDir() + u"/Vornek.json");
        engine->renderids[3] = CreateIDSystem();
    }

    void SetWorldSubsystems(const WorldSubsystems& subsystems)
    {
        worldsubsystems = subsystems;
    }

    // Runs once and makes no engine. A program that ends while frames are drawn calls it before it leaves (see
    // Core::EndScriptProcess): the libraries loaded after the engine was made (the Vulkan driver, its compiler, the
    // validation layer) tear down their state in exit handlers that run before this one. Called so, it also tears
    // down the GPU device, whatever scripts and locals still hold of it.
    void ShutdownGameEngine()
    {
        GameEngine* engine = PeekGameEngine();
        if (!engine || shutdownstarted.exchange(true))
            return;
        for (const auto& package : engine->GetPackages())
            package->Close();
        if (worldsubsystems.stopWorlds)
            worldsubsystems.stopWorlds(*engine);
        {
            Mutex::Scope locked(*engine->backgroundmutex);
            if (engine->backgroundthread)
                engine->backgroundthread->Wait();
        }
        for (const auto& physics : engine->physicsthreads)
            physics->Finish();
        engine->physicsthreads.clear();
        if (worldsubsystems.finishThreads)
            worldsubsystems.finishThreads(*engine);
        if (worldsubsystems.releaseDevice && !exiting)
            worldsubsystems.releaseDevice(*engine);
    }
}
