#pragma once

#include "assets/EngineSettings.h"
#include "core/WString.h"
#include "scripting/table.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Vornek
{
    class Asset;
    class Buffer;
    class Material;
    class Mesh;
    class Mutex;
    class Package;
    class Plugin;
    class PostEffect;
    class Shader;
    class Skeleton;
    class Speaker;
    class Texture;
    class Thread;
    class World;
}

namespace Vornek::Animation
{
    class AnimationThreadManager;
}

namespace Vornek::Core
{
    class BufferPool;
    class CoreState;
    class CullingThreadManager;
    class IDSystem;
    class Loader;
    class RenderingThreadManager;
    class ThreadManager;

    // The one object that owns the engine-wide state. Nothing creates it explicitly: the first GetGameEngine()
    // does, from whatever needs engine state first, and it is shut down at process exit. It takes over the core
    // runtime's state (events, the event queue, the file functions' layers and package list) rather than keeping a
    // second one.
    class GameEngine : public Object
    {
    public:
        using AssetCache = std::map<WString, std::weak_ptr<Asset>>;
        static constexpr int AnimationThreadCount = 64;

        // Raises "Only one instance of GameEngine class can be created." for a second engine.
        GameEngine();
        GameEngine(const GameEngine&) = delete;
        GameEngine& operator=(const GameEngine&) = delete;
        ~GameEngine() override;

        // The second construction step: the world side's start, the built-in texture loaders and the buffer pool.
        void Initialize();
        // The live packages in load order (dead entries are skipped, not removed).
        std::vector<std::shared_ptr<Package>> GetPackages();
        // The live plug-ins in load order.
        std::vector<std::shared_ptr<Plugin>> GetPlugins();
        // Lists a loaded plug-in (weakly).
        void AddPlugin(const std::shared_ptr<Plugin>& plugin);
        // Writes `count` 16-byte records at byte slot × 4096 of the animation buffer, creating and growing it. False,
        // writing nothing, for a negative slot or more records (256) than a slot holds.
        bool WriteAnimationBuffer(int slot, const void* data, int count);
        // Reads the project settings from a JSON file: its "project" object, with the Lua error command defaults
        // and the Vulkan validation lists taken from it. A missing or unreadable file gives empty settings.
        void LoadProjectSettings(const WString& file);

        std::shared_ptr<CoreState> core;
        // Key (AssetCacheKey) to the asset, held weakly; guarded by the asset mutex.
        AssetCache assetcache;
        std::vector<std::shared_ptr<Loader>> textureloaders;
        std::vector<std::shared_ptr<Loader>> modelloaders;
        std::vector<std::shared_ptr<Loader>> soundloaders;
        std::vector<std::shared_ptr<Loader>> materialloaders;
        std::vector<std::weak_ptr<Plugin>> plugins;
        std::shared_ptr<Mutex> pluginmutex;
        // The "project" object of the project settings file.
        orvantis::table settings;
        // Timers' and scene objects' identifiers, and the four pools of the render side.
        std::shared_ptr<IDSystem> timerids;
        std::shared_ptr<IDSystem> objectids;
        std::array<std::shared_ptr<IDSystem>, 4> renderids;
        // The start-up settings; `multithreaded` is taken from them as the world side starts.
        EngineSettings startsettings;
        bool multithreaded = true;
        // Vulkan validation features and layers from the project settings, read by the render device.
        std::vector<int64_t> validationfeatures;
        std::set<std::string> validationlayers;
        std::shared_ptr<Mutex> debuggermutex;
        std::shared_ptr<BufferPool> bufferpool;
        std::shared_ptr<Buffer> animationbuffer;
        int animationbufferstate = 0;
        // Animation slots handed out so far by the skeleton code, and the released ones, reused longest-free first.
        int animationslots = 0;
        std::deque<int> freeanimationslots;
        std::vector<std::weak_ptr<World>> worlds;
        // Speakers that sounds' Play started, held weakly; PruneSpeakers drops the finished ones.
        std::vector<std::weak_ptr<Speaker>> speakers;
        std::vector<std::shared_ptr<ThreadManager>> physicsthreads;
        std::shared_ptr<Thread> backgroundthread;
        std::shared_ptr<Mutex> backgroundmutex;
        std::shared_ptr<CullingThreadManager> cullingthread;
        std::shared_ptr<RenderingThreadManager> renderingthread;
        std::array<std::shared_ptr<Animation::AnimationThreadManager>, AnimationThreadCount> animationthreads;
        // Meshes edited since the last frame (weak, ordered by owner); the frame uploads each once and empties it.
        std::set<std::weak_ptr<Mesh>, std::owner_less<std::weak_ptr<Mesh>>> pendingmeshes;
        // Skeletons whose pose changed and textures marked for their per-frame update (weak, ordered by owner);
        // the next frame handles each once and empties the set.
        std::set<std::weak_ptr<Skeleton>, std::owner_less<std::weak_ptr<Skeleton>>> pendingskeletons;
        std::set<std::weak_ptr<Texture>, std::owner_less<std::weak_ptr<Texture>>> pendingtextures;
        // Every skeleton by the identifier the render thread reports visible skeletons with (its buffer slot).
        std::map<int, std::weak_ptr<Skeleton>> skeletontable;
        // Made by the first world that renders.
        std::shared_ptr<Material> defaultmaterial;
        std::shared_ptr<Mesh> fullscreenquad;
        std::shared_ptr<PostEffect> refractioneffect;
        std::shared_ptr<Shader> iblfiltershader;
        std::shared_ptr<Shader> fifthshader;
        // Objects kept alive for the render thread's sake (the blur shaders).
        std::set<std::shared_ptr<Object>> keptobjects;
        // Set once the full-screen shaders were built.
        bool shadersready = false;
    };

    // The engine's world side: the render, culling and animation threads, the sound, model and material loaders,
    // and their ends at shutdown. `start` runs in Initialize, before the exit handler is registered; `stopWorlds`
    // ends sound and the worlds' objects before the background thread is waited for, `finishThreads` ends the
    // threads after the physics threads, and `releaseDevice` then tears the GPU device down (not from the exit
    // handler: by then the driver's own exit handlers have run). Every program linked with the engine library has
    // it (see scene/WorldSubsystems.cpp) but the desktop client, which only shows windows.
    struct WorldSubsystems
    {
        void (*start)(GameEngine& engine) = nullptr;
        void (*stopWorlds)(GameEngine& engine) = nullptr;
        void (*finishThreads)(GameEngine& engine) = nullptr;
        void (*releaseDevice)(GameEngine& engine) = nullptr;
    };
    // Called before the engine is built (from a static initializer).
    void SetWorldSubsystems(const WorldSubsystems& subsystems);

    // The engine, created on first use. While the engine's constructor runs it answers null, so construction
    // never re-enters itself; during Initialize it already answers the new engine.
    GameEngine* GetGameEngine();
    // Builds the engine: construction, Initialize, the exit handler, the render identifier pools and the project
    // settings of "/Vornek.json" in the current folder.
    void CreateGameEngine();
    // Shut-down before the process exits: closes live packages, the sound device, stops worlds, finishes every
    // thread and tears the GPU device down. Runs once; the exit handler runs it too, without the device's teardown.
    void ShutdownGameEngine();
}
