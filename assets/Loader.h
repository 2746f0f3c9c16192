#pragma once

#include "assets/AssetFlags.h"
#include "core/WString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Vornek
{
    class Plugin;
    class Stream;
}

namespace Vornek::Core
{
    // Base of the format readers. The engine keeps one list of loaders per asset kind; an asset offers an open
    // stream to each loader of its list in order until one accepts it, putting the stream back after each refusal.
    // The base Load is the plug-in route: a loader made for a plug-in hands the stream's bytes to the plug-in's
    // load export and lets the asset parse what comes back.
    class Loader : public Object
    {
    public:
        Loader() = default;
        ~Loader() override = default;

        // Reads the stream into the asset; false leaves the stream wherever it stopped.
        virtual bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags flags);
        // Does nothing in every loader.
        virtual void Hook(std::shared_ptr<Object> object);

        std::map<WString, WString> settings; // not used by the loaders here
        float scale = 96.0f;                  // not read by the loaders here
        // File extensions read, without the dot.
        std::vector<WString> extensions;
        WString description; // not used by the loaders here
        // The plug-in served; empty for built-in loaders.
        std::weak_ptr<Plugin> plugin;
    };

    // Offers the stream (read from `start`) to each loader in order until one accepts it, putting the stream back at
    // `start` after each refusal; the loader that read it, or null.
    std::shared_ptr<Loader> LoadWithFirstAccepting(const std::vector<std::shared_ptr<Loader>>& loaders,
                                                   const std::shared_ptr<Stream>& stream, uint64_t start,
                                                   const std::shared_ptr<Object>& asset, LoadFlags flags);
}
