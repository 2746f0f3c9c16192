/*
 * Drives one OpenAL source per speaker: setters store a value and send it on, while the state,
 * volume and pitch getters read the source back into the fields. CreateSpeaker opens the device if
 * needed and generates the source, which the destructor deletes. GetState matters beyond this
 * class, because PruneSpeakers uses it to decide which speakers stay listed; Stop and the
 * destructor call that prune themselves.
 */
#include "audio/Speaker.h"

#include "audio/AudioFilter.h"
#include "audio/Sound.h"
#include "audio/SoundDevice.h"
#include "audio/SoundDeviceState.h"
#include "scripting/sol/sol.h"

namespace Vornek
{
    namespace
    {
        // Without a device the count is 0, which makes SetFilter reject every index.
        int AuxiliarySendCount()
        {
            ALCdevice* device = Core::SoundState().device;
            if (!device)
                return 0;
            ALCint sends = 0;
            alcGetIntegerv(device, ALC_MAX_AUXILIARY_SENDS, 1, &sends);
            return sends;
        }
    }

    Speaker::~Speaker()
    {
        state = SPEAKER_STOPPED;
        if (source != 0)
            alSourceStop(source);
        time = 0.0f;
        // The last shared hold is already gone here, so this speaker's weak entry no longer locks
        // and the prune drops it.
        PruneSpeakers();
        if (source != 0)
            alDeleteSources(1, &source);
        source = 0;
    }

    void Speaker::SetFilter(std::shared_ptr<AudioFilter> filter, int index)
    {
        const int sends = AuxiliarySendCount();
        if (index < 0 || index >= sends)
            return;
        // One slot per send the device has; with 2 sends, indexes 0 and 1 are valid.
        filters.resize(size_t(sends));
        if (filter == filters[size_t(index)] || !Core::SoundEffects().Available())
            return;
        // Slot 0 detaches whatever the send was feeding.
        const ALint slot = filter ? ALint(filter->slot) : 0;
        alSource3i(source, AL_AUXILIARY_SEND_FILTER, slot, index, AL_FILTER_NULL);
        // Replaced after the source has been switched, so the old filter is not released while its
        // slot is still attached.
        filters[size_t(index)] = std::move(filter);
    }

    std::shared_ptr<Speaker> Speaker::Copy()
    {
        auto copy = CreateSpeaker();
        if (!copy)
            return nullptr;
        // Position goes before range: for a range of 0 or below, SetRange places the source at the
        // listener, and a later SetPosition would overwrite that.
        copy->SetPosition(position);
        copy->SetVolume(volume);
        copy->SetSound(sound);
        copy->SetLooping(looping);
        copy->SetPitch(pitch);
        copy->SetRange(range);
        copy->SetVelocity(velocity);
        copy->SetTime(time);
        return copy;
    }

    void Speaker::SetTime(float seconds)
    {
        alSourcef(source, AL_SEC_OFFSET, seconds);
    }

    float Speaker::GetTime()
    {
        ALfloat seconds = 0.0f;
        if (source != 0)
            alGetSourcef(source, AL_SEC_OFFSET, &seconds);
        return seconds;
    }

    // OpenAL continues a paused source from its offset and restarts one that is already playing.
    // Nothing happens without a sound.
    void Speaker::Play()
    {
        if (!sound)
            return;
        state = SPEAKER_PLAYING;
        time = GetTime();
        alSourcePlay(source);
    }

    void Speaker::MarkPlaying()
    {
        if (!sound)
            return;
        state = SPEAKER_PLAYING;
        time = GetTime();
    }

    void Speaker::Pause()
    {
        state = SPEAKER_PAUSED;
        time = GetTime();
        alSourcePause(source);
    }

    void Speaker::Resume()
    {
        // The state is checked first because playing a source that already plays would start it
        // over.
        if (!sound || GetState() == SPEAKER_PLAYING)
            return;
        state = SPEAKER_PLAYING;
        alSourcePlay(source);
    }

    void Speaker::Stop()
    {
        state = SPEAKER_STOPPED;
        alSourceStop(source);
        time = 0.0f;
        // Last on purpose: the prune may release the final hold on this speaker, so no member may
        // be touched after it.
        PruneSpeakers();
    }

    void Speaker::SetDirection(const Vec3& value)
    {
        direction = value;
        alSource3f(source, AL_DIRECTION, value.x, value.y, value.z);
        alSourcef(source, AL_CONE_OUTER_GAIN, coneoutergain);
    }

    // Angles are full cone widths in degrees. With 45 and 90, gain is full within 22.5 degrees of
    // the direction and reaches the outer gain at 45 degrees off it.
    void Speaker::SetConeAngles(float inner, float outer)
    {
        coneangles = Vec2(inner, outer);
        alSourcef(source, AL_CONE_INNER_ANGLE, inner);
        alSourcef(source, AL_CONE_OUTER_ANGLE, outer);
        alSourcef(source, AL_CONE_OUTER_GAIN, coneoutergain);
    }

    void Speaker::SetSound(std::shared_ptr<Sound> value)
    {
        sound = std::move(value);
        // Buffer 0 detaches the current one when the sound is null.
        alSourcei(source, AL_BUFFER, sound ? ALint(sound->GetBuffer()) : 0);
    }

    int Speaker::GetState()
    {
        if (source == 0)
            return state;
        ALint current = 0;
        // If the query fails, current stays 0, matches no case and the stored state is returned.
        alGetSourcei(source, AL_SOURCE_STATE, &current);
        switch (current)
        {
        case AL_INITIAL:
            state = SPEAKER_STOPPED;
            break;
        case AL_PLAYING:
            state = SPEAKER_PLAYING;
            break;
        case AL_PAUSED:
            state = SPEAKER_PAUSED;
            break;
        case AL_STOPPED:
            // OpenAL ignores a pause on a source that has ended and goes on reporting it stopped.
            // The stored pause wins here, which also keeps the speaker in the engine's list.
            if (state != SPEAKER_PAUSED)
                state = SPEAKER_STOPPED;
            break;
        default:
            break;
        }
        return state;
    }

    void Speaker::SetVolume(float gain)
    {
        volume = gain;
        alSourcef(source, AL_GAIN, gain);
    }

    void Speaker::SetPitch(float value)
    {
        // A new source starts at pitch 1, as the field does, so skipping an equal value loses
        // nothing.
        if (value == pitch)
            return;
        pitch = value;
        alSourcef(source, AL_PITCH, value);
    }

    void Speaker::SetVelocity(const Vec3& value)
    {
        if (value.x == velocity.x && value.y == velocity.y && value.z == velocity.z)
            return;
        velocity = value;
        alSource3f(source, AL_VELOCITY, value.x, value.y, value.z);
    }

    void Speaker::SetRange(float value)
    {
        range = value;
        if (value > 0.0f)
        {
            // With the linear model, gain is 1 minus distance over range: at range 20, a listener
            // 5 away hears 0.75.
            alSourcef(source, AL_REFERENCE_DISTANCE, 0.0f);
            alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
            alSourcef(source, AL_MAX_DISTANCE, value);
            alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
            alSource3f(source, AL_POSITION, position.x, position.y, position.z);
            return;
        }
        // Relative to the listener, the origin is the listener itself, so distance is 0. The
        // position field is kept, and a later range above 0 sends it again.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    }

    void Speaker::SetLooping(bool loop)
    {
        looping = loop;
        alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }

    void Speaker::SetPosition(const Vec3& value)
    {
        position = value;
        alSource3f(source, AL_POSITION, value.x, value.y, value.z);
    }

    float Speaker::GetPitch()
    {
        // Reads into the field itself, so the stored pitch follows what the source holds.
        if (source != 0)
            alGetSourcef(source, AL_PITCH, &pitch);
        return pitch;
    }

    float Speaker::GetVolume()
    {
        if (source != 0)
            alGetSourcef(source, AL_GAIN, &volume);
        return volume;
    }

    sol::table Speaker::debug(sol::this_state lua) const
    {
        sol::table table = Object::debug(lua);
        table["sound"] = sound;
        return table;
    }

    std::shared_ptr<Speaker> CreateSpeaker(std::shared_ptr<Sound> sound)
    {
        if (!InitSound())
            return nullptr;
        auto speaker = std::make_shared<Speaker>();
        alGenSources(1, &speaker->source);
        if (sound)
            speaker->SetSound(std::move(sound));
        // A chance to clear out finished speakers; the new one is not added to the engine's list
        // here.
        PruneSpeakers();
        return speaker;
    }
}
