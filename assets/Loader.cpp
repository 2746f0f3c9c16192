/*
 * Passes a stream through a plug-in's load export into an asset, and tries a list of loaders until
 * one accepts. Load looks up the export the asset names, gives it the stream's bytes and has the
 * same asset parse the returned memory as a second stream. While that parse runs, a per-thread
 * count is above zero, which ReadingPluginAnswer reports. Load does not rewind the stream when it
 * fails; LoadWithFirstAccepting does that between candidates.
 */
#include "assets/Loader.h"

#include "assets/Asset.h"
#include "assets/Plugin.h"
#include "assets/PluginAnswer.h"
#include "core/Print.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"

#include <cstring>

namespace Vornek::Core
{
    namespace
    {
        // The stream's bytes for a plug-in: a buffer stream's whole buffer, whatever its position; otherwise the
        // rest of the stream.
        std::shared_ptr<Buffer> InputBytes(Stream& stream)
        {
            if (auto* buffered = dynamic_cast<BufferStream*>(&stream); buffered && buffered->data)
                return buffered->data;
            const uint64_t position = stream.GetPosition();
            const uint64_t size = stream.GetSize();
            // A position past the end gives an empty buffer; the unsigned subtraction alone would
            // wrap round to a huge size.
            auto bytes = CreateBuffer(size > position ? size - position : 0);
            if (bytes && bytes->GetSize() > 0)
                stream.Read(bytes->Data(), bytes->GetSize());
            return bytes;
        }

        PluginSDK::LoadDataFunction ExportFor(const Plugin& plugin, const char* name)
        {
            if (std::strcmp(name, "LoadModel") == 0)
                return plugin.exports.LoadModel;
            if (std::strcmp(name, "LoadTexture") == 0)
                return plugin.exports.LoadTexture;
            return nullptr;
        }
    }

    namespace
    {
        // A count rather than a flag, so that loads can nest: when an asset read from one answer
        // loads another through a plug-in, the inner exit takes 2 back to 1 and the outer parse
        // still counts.
        thread_local int pluginanswers = 0;
    }

    bool ReadingPluginAnswer()
    {
        return pluginanswers > 0;
    }

    bool Loader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> object, LoadFlags flags)
    {
        // Holds the plug-in for the whole call. A loader with no plug-in, or whose plug-in is
        // gone, refuses here.
        const auto served = plugin.lock();
        if (!served)
            return false;
        auto asset = std::dynamic_pointer_cast<Asset>(object);
        Assert(asset != nullptr);
        const char* exportName = asset->PluginLoadFunction();
        const PluginSDK::LoadDataFunction load = exportName ? ExportFor(*served, exportName) : nullptr;
        if (!load || !stream)
            return false;
        const auto input = InputBytes(*stream);
        if (!input)
            return false;

        // Locals are destroyed in reverse order, so this call context outlives the answer stream
        // declared below it.
        Plugin::Call call(*served);
        uint64_t size = 0;
        void* out = load(call.Context(), input->Data(), input->GetSize(), stream->path.c_str(), &size);
        if (!out)
            return false;
        // The answer lies in the plug-in's memory until the context is freed, after the asset has read it.
        auto answer = CreateBufferStream(CreateStaticBuffer(out, size), stream->path);
        ++pluginanswers;
        struct Leave
        {
            // Runs on a normal return and on an exception alike, so the count cannot stay raised.
            ~Leave() { --pluginanswers; }
        } leave;
        return asset->Load(answer, flags);
    }

    void Loader::Hook(std::shared_ptr<Object>)
    {
    }

    std::shared_ptr<Loader> LoadWithFirstAccepting(const std::vector<std::shared_ptr<Loader>>& loaders,
                                                   const std::shared_ptr<Stream>& stream, uint64_t start,
                                                   const std::shared_ptr<Object>& asset, LoadFlags flags)
    {
        // A copy: a loader may register or drop loaders while it reads.
        const auto candidates = loaders;
        for (const auto& candidate : candidates)
        {
            if (candidate->Load(stream, asset, flags))
                return candidate;
            stream->Seek(start);
        }
        return nullptr;
    }
}
