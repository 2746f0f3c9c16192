#pragma once

#include "core/Object.h"
#include "math/Vec2.h"
#include "math/Vec3.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek
{
    class AudioFilter;
    class Entity;
    class Sound;

    enum SpeakerState
    {
        SPEAKER_STOPPED = 0,
        SPEAKER_PLAYING = 1,
        SPEAKER_PAUSED = 2,
    };

    // One OpenAL source: a voice that plays a sound at a position, with its own gain, pitch, looping, distance
    // range, cone and effect sends. The stored fields mirror what was last sent to the source; a speaker without a
    // source (made by scripts with `Speaker()`) keeps only the fields.
    class Speaker : public Object
    {
    public:
        Speaker() = default;
        ~Speaker() override;

        // Attaches a filter (or none) to auxiliary send `index`, counted from 0; ignored for a send the device lacks
        // or without the effect extension. The speaker keeps its filters alive.
        virtual void SetFilter(std::shared_ptr<AudioFilter> filter, int index);
        virtual uint32_t GetSource() const { return source; }
        // A new speaker with this one's position, gain, sound, looping, pitch, range, velocity and offset; not
        // playing. Null without a device.
        virtual std::shared_ptr<Speaker> Copy();
        virtual void SetTime(float seconds);
        // The source's playing offset in seconds; 0 when it cannot be read.
        virtual float GetTime();
        virtual void Play();
        // Records a playing state without starting the source.
        virtual void MarkPlaying();
        virtual void Pause();
        // Continues a paused source and restarts a stopped one.
        virtual void Resume();
        virtual void Stop();
        virtual void SetDirection(const Vec3& direction);
        virtual void SetConeAngles(float inner, float outer);
        virtual void SetSound(std::shared_ptr<Sound> sound);
        // Read from the source: a source that played to its end reports SPEAKER_STOPPED, except that a pause
        // asked for afterwards is kept.
        virtual int GetState();
        virtual void SetVolume(float gain);
        virtual void SetPitch(float pitch);
        virtual void SetVelocity(const Vec3& velocity);
        // Above 0: full gain at the speaker falling linearly to silence at `range`. 0 or below: the sound plays at
        // the listener, unattenuated.
        virtual void SetRange(float range);
        virtual void SetLooping(bool loop);
        virtual void SetPosition(const Vec3& position);
        virtual float GetPitch();
        virtual float GetVolume();

        // The object's Lua fields and "sound".
        sol::table debug(sol::this_state state) const override;

        // Publishes "Speaker", "CreateSpeaker" and the SPEAKER_ constants.
        static void BindClass(sol::state* lua);

        std::vector<std::shared_ptr<AudioFilter>> filters;
        uint32_t source = 0;
        float volume = 1.0f;
        float pitch = 1.0f;
        float range = 0.0f;
        Vec3 velocity;
        bool looping = false;
        Vec3 position;
        Vec3 direction;
        std::shared_ptr<Sound> sound;
        int state = SPEAKER_STOPPED;
        float time = 0.0f;
        Vec2 coneangles{45.0f, 90.0f};
        float coneoutergain = 0.0f;
        std::weak_ptr<Entity> entity;
    };

    // A speaker with a new source, playing nothing yet, with `sound` attached when given; null without a device.
    std::shared_ptr<Speaker> CreateSpeaker(std::shared_ptr<Sound> sound = nullptr);
}
