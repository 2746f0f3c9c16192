/*
 * Owns the process's OpenAL device and context: it opens them on demand, moves the listener,
 * sweeps finished speakers out of the engine's list and switches HRTF rendering. The functions
 * share one SoundDeviceState; InitSound fills it, and ShutdownSound clears its device, context,
 * effect table and HRTF flag. Attributes for a new context or a reset start from the base list
 * OpenDevice leaves, so a loopback mixer keeps its format across HRTF changes. UpdateSound ends in
 * the same prune that Speaker::Stop and the speaker destructor reach, which is why the prune
 * guards against re-entry.
 */
#include "audio/SoundDevice.h"

#include "assets/GameEngine.h"
#include "audio/Sound.h"
#include "audio/SoundDeviceState.h"
#include "audio/Speaker.h"
#include "core/Print.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include <string>

namespace Vornek::Core
{
    SoundDeviceState& SoundState()
    {
        // Built on the first call, so no other static object can reach it before it exists.
        static SoundDeviceState state;
        return state;
    }

    const EffectFunctions& SoundEffects()
    {
        // A reference into the shared state: a caller sees the table emptied at shutdown and
        // refilled by the next InitSound.
        return SoundState().effects;
    }
}

namespace Vornek
{
    namespace
    {
        // The device going away silences every speaker: each is stopped while its source still exists, so the
        // prune that follows releases the hold a sound and the speaker its Play made keep on each other.
        void StopListedSpeakers()
        {
            Core::GameEngine* engine = Core::GetGameEngine();
            if (!engine)
                return;
            // A copy, because Speaker::Stop prunes and the prune replaces engine->speakers, which
            // would invalidate a walk over the list itself.
            const std::vector<std::weak_ptr<Speaker>> listed = engine->speakers;
            for (const auto& entry : listed)
                if (const auto speaker = entry.lock(); speaker && speaker->GetState() != SPEAKER_STOPPED)
                    speaker->Stop();
            // Speakers that had already stopped were skipped above, so this call covers a list on
            // which no Stop ran.
            PruneSpeakers();
        }

        // The cast takes its type from the field passed in, so the compiler cannot notice a name
        // paired with the wrong field.
        template <typename Function>
        void Fetch(Function& function, const char* name)
        {
            function = reinterpret_cast<Function>(alGetProcAddress(name));
        }

        // Effects come with the device's effect extension; the older "EAX2.0" name is not reported by every
        // OpenAL, so the device extension decides.
        void FetchEffectFunctions(Core::SoundDeviceState& state)
        {
            // Cleared first, so a device without the extension leaves null entries and Available()
            // answers false.
            state.effects = {};
            if (!alcIsExtensionPresent(state.device, "ALC_EXT_EFX"))
                return;
            Core::EffectFunctions& f = state.effects;
            Fetch(f.GenEffects, "alGenEffects");
            Fetch(f.DeleteEffects, "alDeleteEffects");
            Fetch(f.Effecti, "alEffecti");
            Fetch(f.Effectf, "alEffectf");
            Fetch(f.Effectfv, "alEffectfv");
            Fetch(f.GetEffecti, "alGetEffecti");
            Fetch(f.GetEffectf, "alGetEffectf");
            Fetch(f.GetEffectfv, "alGetEffectfv");
            Fetch(f.GenAuxiliaryEffectSlots, "alGenAuxiliaryEffectSlots");
            Fetch(f.DeleteAuxiliaryEffectSlots, "alDeleteAuxiliaryEffectSlots");
            Fetch(f.AuxiliaryEffectSloti, "alAuxiliaryEffectSloti");
            Fetch(f.GetAuxiliaryEffectSloti, "alGetAuxiliaryEffectSloti");
        }

        // Null when no device opens. The base attributes stay empty for the default output, and
        // RenderLoopbackSound uses that to tell the two kinds of device apart.
        ALCdevice* OpenDevice(Core::SoundDeviceState& state)
        {
            state.baseattributes.clear();
            if (state.loopbackfrequency <= 0)
                return alcOpenDevice(nullptr);
            // Asked with a null device because no device is open yet.
            const auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
                alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            if (!open)
                return nullptr;
            // A loopback device has no output format of its own, so the context must be told
            // channels, sample type and rate.
            state.baseattributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                    ALC_FREQUENCY, state.loopbackfrequency};
            return open(nullptr);
        }

        // Gives a zero-terminated list of name and value pairs, as ALC expects. A loopback mixer
        // reset with one extra pair gets 6 base entries, 2 extra and the 0, nine in all; the
        // default output without extras gets just the 0.
        std::vector<ALCint> AttributesWith(const std::vector<ALCint>& extra)
        {
            std::vector<ALCint> attributes = Core::SoundState().baseattributes;
            attributes.insert(attributes.end(), extra.begin(), extra.end());
            attributes.push_back(0);
            return attributes;
        }

        // The value starts at 0, so a query that fails reads as no HRTF sets, or as HRTF not in
        // force.
        ALCint DeviceInteger(ALCdevice* device, ALCenum name)
        {
            ALCint value = 0;
            alcGetIntegerv(device, name, 1, &value);
            return value;
        }

        // The HRTF set made for the device's mixing rate comes first, so no resampled set is taken while a
        // matching one exists.
        std::vector<ALCint> HrtfCandidates(const Core::SoundDeviceState& state)
        {
            const ALCint count = DeviceInteger(state.device, ALC_NUM_HRTF_SPECIFIERS_SOFT);
            const std::string rate = std::to_string(DeviceInteger(state.device, ALC_FREQUENCY));
            std::vector<ALCint> matching, others;
            for (ALCint index = 0; index < count; ++index)
            {
                // Without the string entry point the names are unknown and the device's own order
                // is kept. At 48000 Hz, sets named "a 44100", "b 48000" and "c" are tried in the
                // order 1, 0, 2.
                const ALCchar* name =
                    state.GetStringiSOFT ? state.GetStringiSOFT(state.device, ALC_HRTF_SPECIFIER_SOFT, index) : nullptr;
                (name && std::string(name).find(rate) != std::string::npos ? matching : others).push_back(index);
            }
            matching.insert(matching.end(), others.begin(), others.end());
            return matching;
        }

        // Base attributes are sent again on every reset, as a loopback mixer needs its format each
        // time. True means the reset was accepted, not that the requested mode took hold;
        // HrtfInForce answers that.
        bool ResetDevice(Core::SoundDeviceState& state, const std::vector<ALCint>& extra)
        {
            if (state.ResetDeviceSOFT(state.device, AttributesWith(extra).data()))
                return true;
            Print(u"Error: Failed to reset sound device");
            const ALCchar* text = alcGetString(state.device, alcGetError(state.device));
            Print(text ? text : "");
            return false;
        }

        bool HrtfInForce(const Core::SoundDeviceState& state)
        {
            return DeviceInteger(state.device, ALC_HRTF_SOFT) == ALC_TRUE;
        }
    }

    // Repeated calls are cheap: an open device returns at once. A failure leaves device null, so
    // the next call tries again from the start.
    bool InitSound()
    {
        Core::SoundDeviceState& state = Core::SoundState();
        if (state.device)
            return true;
        state.device = OpenDevice(state);
        if (!state.device)
        {
            Print(u"Error: Failed to initialize sound device.");
            return false;
        }
        state.context = alcCreateContext(state.device, AttributesWith({}).data());
        if (!state.context)
        {
            // The device is given up with the failed context, since a non-null device is what the
            // rest of the code takes as ready.
            alcCloseDevice(state.device);
            state.device = nullptr;
            Print(u"Failed to initialize sound context.");
            return false;
        }
        // The context must be current before the distance model is set and the effect functions
        // are fetched, as those calls act on the current context.
        alcMakeContextCurrent(state.context);
        // Speaker::SetRange counts on this model for its straight-line falloff.
        alDistanceModel(AL_LINEAR_DISTANCE);
        state.GetStringiSOFT =
            reinterpret_cast<LPALCGETSTRINGISOFT>(alcGetProcAddress(state.device, "alcGetStringiSOFT"));
        state.ResetDeviceSOFT =
            reinterpret_cast<LPALCRESETDEVICESOFT>(alcGetProcAddress(state.device, "alcResetDeviceSOFT"));
        FetchEffectFunctions(state);
        return true;
    }

    // The order matters: speakers stop while the context is still current, the context is detached
    // before it is destroyed, and the device closes last because ALC refuses to close one that
    // still has a context.
    void ShutdownSound()
    {
        Core::SoundDeviceState& state = Core::SoundState();
        if (state.context)
        {
            StopListedSpeakers();
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(state.context);
        }
        if (state.device)
            alcCloseDevice(state.device);
        state.context = nullptr;
        state.device = nullptr;
        // Effect names belong to the closed context: nothing may reach them through old entry points.
        state.effects = {};
        // A new device starts without head-related rendering, whatever the old one had.
        state.hrtf = false;
    }

    void UpdateSound(const std::shared_ptr<World>& world)
    {
        if (!Core::SoundState().device)
            return;
        if (const auto entity = world ? world->listener.lock() : nullptr)
        {
            // The matrix's k axis serves as the facing direction and j as up. Both are normalized,
            // so scale on the entity does not reach the orientation.
            const Mat4 matrix = entity->GetMatrix(true);
            alListener3f(AL_POSITION, matrix.t.x, matrix.t.y, matrix.t.z);
            const Vec3 at = matrix.k.xyz().Normalize();
            const Vec3 up = matrix.j.xyz().Normalize();
            // OpenAL takes six floats here, the facing vector first and then up.
            const ALfloat orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
            alListenerfv(AL_ORIENTATION, orientation);
        }
        // Runs even when the world is null or has no listener, so finished speakers are still
        // dropped.
        PruneSpeakers();
    }

    // Releasing a speaker or a sound's hold on it can run the speaker's destructor, which prunes again: the walk
    // therefore keeps what it releases until the list is settled, and a nested call returns at once.
    void PruneSpeakers()
    {
        Core::SoundDeviceState& state = Core::SoundState();
        Core::GameEngine* engine = Core::GetGameEngine();
        if (!engine || state.pruning)
            return;
        state.pruning = true;
        std::vector<std::shared_ptr<Speaker>> released;
        std::vector<std::weak_ptr<Speaker>> kept;
        for (const auto& entry : engine->speakers)
        {
            // The lock keeps the speaker alive through the checks below; an expired entry gives
            // null and is simply not kept.
            auto speaker = entry.lock();
            // A paused speaker stays listed, since it may be resumed.
            if (speaker && speaker->GetState() != SPEAKER_STOPPED)
            {
                kept.push_back(entry);
                continue;
            }
            // A sound and its own speaker hold each other, so neither would be freed until this
            // link is cut. A speaker made separately fails the comparison and leaves the sound's
            // voice alone.
            if (speaker && speaker->sound && speaker->sound->speaker == speaker)
                released.push_back(std::move(speaker->sound->speaker));
            if (speaker)
                released.push_back(std::move(speaker));
        }
        // The new list and the lowered flag come before the release: destructors run by clear()
        // prune again, and must find a settled list.
        engine->speakers = std::move(kept);
        state.pruning = false;
        released.clear();
    }

    // The device is reset only through its own extension, and the answer is what the device reports afterwards:
    // a device may refuse head-related rendering (for example on output that is not stereo).
    bool SetHrtf(bool enable)
    {
        Core::SoundDeviceState& state = Core::SoundState();
        // Asking for the state already recorded succeeds without opening a device.
        if (enable == state.hrtf)
            return true;
        if (!InitSound() || !alcIsExtensionPresent(state.device, "ALC_SOFT_HRTF") || !state.ResetDeviceSOFT)
            return false;
        if (!enable)
        {
            if (!ResetDevice(state, {ALC_HRTF_SOFT, ALC_FALSE}))
                return false;
            state.hrtf = HrtfInForce(state);
            return !state.hrtf;
        }
        // Reached with HRTF recorded as off, so the failure returns below leave the flag at false.
        const std::vector<ALCint> candidates = HrtfCandidates(state);
        if (candidates.empty())
        {
            Print(u"Error: No HRTFs found");
            return false;
        }
        for (const ALCint index : candidates)
        {
            if (!ResetDevice(state, {ALC_HRTF_SOFT, ALC_TRUE, ALC_HRTF_ID_SOFT, index}))
                return false;
            // An accepted reset may still leave HRTF off, so the device is asked after each
            // candidate and the first set that holds ends the search.
            if (HrtfInForce(state))
                return state.hrtf = true;
        }
        Print(u"Error: The sound device refused HRTF rendering");
        // The refused attempts left their request on the device; this reset withdraws it.
        ResetDevice(state, {ALC_HRTF_SOFT, ALC_FALSE});
        return false;
    }

    bool GetHrtf()
    {
        return Core::SoundState().hrtf;
    }
}
