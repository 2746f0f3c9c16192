/*
 * Loads sounds, moves their samples into OpenAL buffers and plays them. Both LoadSound functions
 * need a working device; Reload makes a fresh buffer with Reset and then lets Load offer the
 * stream to the engine's sound loaders. Upload moves the samples from data into that buffer, so
 * Reset has to come before it. Play sends the sound through a speaker that the sound keeps and
 * uses again.
 */
#include "audio/Sound.h"

#include "assets/AssetLoading.h"
#include "assets/GameEngine.h"
#include "assets/Loader.h"
#include "audio/SoundDevice.h"
#include "audio/SoundDeviceState.h"
#include "audio/Speaker.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "io/Buffer.h"
#include "scripting/sol/sol.h"

#include <cstring>

namespace Vornek
{
    namespace
    {
        // 0 stands for a layout without a matching format here, such as 24 bits or six channels,
        // and makes Upload fail.
        ALenum BufferFormat(int bitrate, int channels)
        {
            if (bitrate == 8 && channels == 1)
                return AL_FORMAT_MONO8;
            if (bitrate == 8 && channels == 2)
                return AL_FORMAT_STEREO8;
            if (bitrate == 16 && channels == 1)
                return AL_FORMAT_MONO16;
            if (bitrate == 16 && channels == 2)
                return AL_FORMAT_STEREO16;
            return 0;
        }
    }

    Sound::~Sound()
    {
        if (!path.empty())
            Print(u"Deleting sound \"" + Core::ShownPath(path) + u"\"");
        if (buffer != 0)
            alDeleteBuffers(1, &buffer);
    }

    // Leaves a new, empty buffer rather than none, so the sound device must be running; Reload
    // calls InitSound first for that reason.
    void Sound::Reset()
    {
        if (buffer != 0)
            alDeleteBuffers(1, &buffer);
        buffer = 0;
        alGenBuffers(1, &buffer);
        data.reset();
    }

    bool Sound::Reload(LoadFlags flags)
    {
        if (!InitSound())
            return false;
        Reset();
        if ((flags & LOAD_QUIET) == 0 && !path.empty())
            Print(u"Loading sound \"" + Core::ShownPath(path) + u"\"");
        const std::shared_ptr<Stream> stream = sourcestream ? sourcestream : ReadFile(path, 0);
        if (!stream)
            return false;
        return Load(stream, flags);
    }

    bool Sound::Load(std::shared_ptr<Stream> stream, LoadFlags flags)
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        if (!stream || !engine)
            return false;
        // The loader that accepts the stream is kept in the loader member. SharedFromThis needs
        // the sound to be owned by a shared_ptr already.
        auto accepted =
            Core::LoadWithFirstAccepting(engine->soundloaders, stream, stream->GetPosition(), SharedFromThis(), flags);
        if (!accepted)
            return false;
        loader = std::move(accepted);
        return true;
    }

    std::shared_ptr<Asset> Sound::Copy()
    {
        auto copy = std::make_shared<Sound>();
        if (!data)
            return copy;
        copy->data = CreateBuffer(data->GetSize());
        if (data->GetSize() > 0)
            std::memcpy(copy->data->Data(), data->Data(), data->GetSize());
        return copy;
    }

    bool Sound::Upload()
    {
        const ALenum layout = BufferFormat(bitrate, channels);
        // Bytes for one sample on every channel: 16 bits in stereo make 4, so a size of 10 is
        // refused.
        const uint64_t framesize = uint64_t(bitrate / 8) * uint64_t(channels > 0 ? channels : 1);
        const uint64_t size = data ? data->GetSize() : 0;
        // layout is tested first on purpose: a bitrate below 8 makes framesize 0, and the
        // remainder would then divide by zero. The upper limit is there because ALsizei is a
        // signed 32-bit type.
        if (layout == 0 || frequency <= 0 || size == 0 || size % framesize != 0 || size > uint64_t(INT32_MAX))
        {
            Reset();
            return false;
        }
        alGetError();
        alBufferData(buffer, layout, data->Data(), ALsizei(size), frequency);
        if (alGetError() != AL_NO_ERROR)
        {
            Reset();
            return false;
        }
        // alBufferData has made its own copy, so the samples need not stay in memory.
        data.reset();
        return true;
    }

    std::shared_ptr<Speaker> Sound::Play()
    {
        if (!speaker)
            speaker = CreateSpeaker();
        if (!speaker)
            return nullptr;
        speaker->SetSound(std::static_pointer_cast<Sound>(SharedFromThis()));
        speaker->Play();
        // This reference keeps the speaker alive through PruneSpeakers and up to the return.
        const std::shared_ptr<Speaker> playing = speaker;
        if (Core::GameEngine* engine = Core::GetGameEngine())
            engine->speakers.push_back(playing);
        PruneSpeakers();
        return playing;
    }

    sol::table Sound::debug(sol::this_state state) const
    {
        sol::table table = Asset::debug(state);
        table["length"] = length;
        table["channels"] = channels;
        table["frequency"] = frequency;
        table["bitrate"] = bitrate;
        return table;
    }

    std::shared_ptr<Sound> LoadSound(const WString& path, LoadFlags flags)
    {
        if (path.empty() || !InitSound())
            return nullptr;
        return Core::LoadAssetOfKind<Sound>(
            path, flags, {.errortext = u"Error: Failed to load sound ", .linesignorequiet = true});
    }

    std::shared_ptr<Sound> LoadSound(std::shared_ptr<Stream> stream, LoadFlags flags)
    {
        if (!stream)
            return nullptr;
        auto sound = std::make_shared<Sound>();
        // Makes Reload read this stream instead of opening the path. It is dropped again straight
        // afterwards, so a later Reload goes to the file.
        sound->sourcestream = stream;
        sound->path = stream->path;
        const bool loaded = sound->Reload(flags);
        sound->sourcestream.reset();
        if (loaded)
            return sound;
        // With an empty path the destructor prints no "Deleting sound" line for a sound that never
        // loaded.
        sound->path.clear();
        return nullptr;
    }
}
