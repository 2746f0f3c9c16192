// Entity: sounds played from the entity.
#include "scene/Entity.h"

#include "audio/Sound.h"
#include "audio/SoundDeviceState.h"
#include "audio/Speaker.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        // The listener is only asked while a device is open; without one nothing is culled, since there is no
        // listener position to measure from.
        bool BeyondListener(const Vec3& position, float range)
        {
            // Mono, one-shot sounds reach this test when culling is asked for and the range is
            // above zero. A distance exactly equal to the range still counts as heard.
            if (!Core::SoundState().context)
                return false;
            ALfloat x = 0.0f, y = 0.0f, z = 0.0f;
            alGetListener3f(AL_POSITION, &x, &y, &z);
            return position.DistanceToPoint(Vec3(x, y, z)) > range;
        }
    }

    // Returns null both when the sound is culled and when no speaker could be created, so callers
    // must test the result.
    std::shared_ptr<Speaker> Entity::EmitSound(std::shared_ptr<Sound> sound, float range, float volume, float pitch,
                                               bool loop, bool cull)
    {
        const Vec3 position = GetPosition(true);
        // OpenAL places only mono buffers in space, so distance says nothing about a stereo one. A
        // loop is let through because it would still be playing when the listener came closer.
        if (cull && sound && sound->channels == 1 && !loop && range > 0.0f && BeyondListener(position, range))
            return nullptr;
        auto speaker = CreateSpeaker();
        if (!speaker)
            return nullptr;
        speaker->SetPosition(position);
        speaker->SetVolume(volume);
        speaker->SetPitch(pitch);
        speaker->SetLooping(loop);
        speaker->SetRange(range);
        speaker->SetSound(std::move(sound));
        speaker->entity = Self();
        speaker->Play();
        std::erase_if(speakers, [](const auto& held) { return held->GetState() == SPEAKER_STOPPED; });
        // The list shares ownership, so playback survives a caller that drops the returned
        // pointer, until a later sweep finds the speaker stopped.
        speakers.push_back(speaker);
        return speaker;
    }

    // Runs after each rebuild of the global transform, which is how playing speakers follow a
    // moving entity.
    void Entity::UpdateSpeakers()
    {
        if (speakers.empty())
            return;
        std::erase_if(speakers, [](const auto& held) { return held->GetState() == SPEAKER_STOPPED; });
        const Vec3 position = GetPosition(true);
        for (const auto& speaker : speakers)
            speaker->SetPosition(position);
    }
}
