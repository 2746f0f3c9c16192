/*
 * Turns the "audioFilter" object of a JSON file into an OpenAL effect and the auxiliary slot that
 * carries it. LoadAudioFilter passes the opened file to Load, which checks the settings, makes
 * sure of the sound device, creates the effect, sets its type and, for an EAX reverb, its
 * properties, and attaches it to a new slot last. The members effect and slot hold the handles,
 * zero meaning none, and Reset gives both back. Other effect types keep OpenAL's default
 * properties, as only those of the EAX reverb are read.
 */
#include "audio/AudioFilter.h"

#include "assets/AssetLoading.h"
#include "audio/SoundDevice.h"
#include "audio/SoundDeviceState.h"
#include "core/FileQueries.h"
#include "core/JsonFiles.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "core/JsonText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>

namespace Vornek
{
    namespace
    {
        // Held as uint64_t so that the number from the file is compared at full width, before it
        // is cast to ALint.
        constexpr uint64_t EaxReverb = AL_EFFECT_EAXREVERB;

        struct ReverbProperty
        {
            const char* key;
            ALenum property;
        };

        // In the order they are applied; the two pans are three-number vectors and are handled apart.
        constexpr std::array<ReverbProperty, 20> ReverbProperties{{
            {"AirAbsorptionGainHF", AL_EAXREVERB_AIR_ABSORPTION_GAINHF},
            {"DecayHFRatio", AL_EAXREVERB_DECAY_HFRATIO},
            {"DecayLFRatio", AL_EAXREVERB_DECAY_LFRATIO},
            {"DecayTime", AL_EAXREVERB_DECAY_TIME},
            {"Density", AL_EAXREVERB_DENSITY},
            {"Diffusion", AL_EAXREVERB_DIFFUSION},
            {"EchoDepth", AL_EAXREVERB_ECHO_DEPTH},
            {"EchoTime", AL_EAXREVERB_ECHO_TIME},
            {"Gain", AL_EAXREVERB_GAIN},
            {"GainHF", AL_EAXREVERB_GAINHF},
            {"GainLF", AL_EAXREVERB_GAINLF},
            {"HFReference", AL_EAXREVERB_HFREFERENCE},
            {"LateReverbGain", AL_EAXREVERB_LATE_REVERB_GAIN},
            {"LFReference", AL_EAXREVERB_LFREFERENCE},
            {"LateReverbDelay", AL_EAXREVERB_LATE_REVERB_DELAY},
            {"ModulationDepth", AL_EAXREVERB_MODULATION_DEPTH},
            {"ModulationTime", AL_EAXREVERB_MODULATION_TIME},
            {"ReflectionsDelay", AL_EAXREVERB_REFLECTIONS_DELAY},
            {"ReflectionsGain", AL_EAXREVERB_REFLECTIONS_GAIN},
            {"RoomRolloffFactor", AL_EAXREVERB_ROOM_ROLLOFF_FACTOR},
        }};

        bool StandardEffect(uint64_t type)
        {
            // The types from reverb to equalizer are numbered without gaps, so two comparisons do.
            // The null effect lies below this range and the EAX reverb above it, which is why Load
            // tests that one apart.
            return type >= AL_EFFECT_REVERB && type <= AL_EFFECT_EQUALIZER;
        }

        // A pan is a vector: three numbers. A single number (what older files hold) cannot be a pan and is skipped.
        void ApplyPan(const Core::EffectFunctions& efx, ALuint effect, const nlohmann::json& settings, const char* key,
                      ALenum property)
        {
            const auto value = settings.find(key);
            if (value == settings.end() || !value->is_array() || value->size() != 3)
                return;
            // The numbers are gathered first and sent in one call, so a wrong entry leaves the pan
            // as it was and never half set.
            std::array<ALfloat, 3> pan{};
            for (size_t i = 0; i < 3; ++i)
            {
                if (!(*value)[i].is_number())
                    return;
                pan[i] = (*value)[i].get<ALfloat>();
            }
            efx.Effectfv(effect, property, pan.data());
        }

        // A setting that is missing or not a number leaves that property at OpenAL's default. The
        // effect must already have the EAX reverb type, since these properties are valid for no
        // other.
        void ApplyReverbProperties(const Core::EffectFunctions& efx, ALuint effect, const nlohmann::json& settings)
        {
            for (const ReverbProperty& entry : ReverbProperties)
            {
                const auto value = settings.find(entry.key);
                if (value != settings.end() && value->is_number())
                    efx.Effectf(effect, entry.property, value->get<ALfloat>());
                // key is a plain pointer, so a std::string is made to compare characters and not
                // addresses. Each pan follows directly on the gain it belongs to.
                if (std::string(entry.key) == "LateReverbGain")
                    ApplyPan(efx, effect, settings, "LateReverbPan", AL_EAXREVERB_LATE_REVERB_PAN);
                if (std::string(entry.key) == "ReflectionsGain")
                    ApplyPan(efx, effect, settings, "ReflectionsPan", AL_EAXREVERB_REFLECTIONS_PAN);
            }
            const auto limit = settings.find("DecayHFLimit");
            // Values above INT32_MAX are capped, so that the cast to ALint cannot turn them
            // negative.
            if (const auto value = limit != settings.end() ? Core::JsonCount(*limit) : std::nullopt)
                efx.Effecti(effect, AL_EAXREVERB_DECAY_HFLIMIT, ALint(std::min<uint64_t>(*value, INT32_MAX)));
        }
    }

    AudioFilter::~AudioFilter()
    {
        if (!path.empty())
            Print(u"Deleting audio filter \"" + Core::ShownPath(path) + u"\"");
        Reset();
    }

    void AudioFilter::Reset()
    {
        const Core::EffectFunctions& efx = Core::SoundEffects();
        // The function pointer is tested as well as the handle, so a filter that never loaded can
        // be reset without the effect extension.
        if (slot != 0 && efx.DeleteAuxiliaryEffectSlots)
            efx.DeleteAuxiliaryEffectSlots(1, &slot);
        if (effect != 0 && efx.DeleteEffects)
            efx.DeleteEffects(1, &effect);
        // With both handles at zero a second Reset, such as the one from the destructor, deletes
        // nothing.
        slot = 0;
        effect = 0;
    }

    bool AudioFilter::Reload(LoadFlags)
    {
        return false;
    }

    std::shared_ptr<Asset> AudioFilter::Copy()
    {
        return nullptr;
    }

    bool AudioFilter::Load(std::shared_ptr<Stream> stream, LoadFlags)
    {
        // Gives back the handles of an earlier Load, which the Gen calls below would otherwise
        // overwrite and lose.
        Reset();
        if (!stream)
            return false;
        if (!stream->path.empty())
            Print(u"Loading audio filter \"" + Core::ShownPath(stream->path) + u"\"");
        const nlohmann::json root = LoadJson(stream);
        // contains has to come before the index: reading a missing key from a const JSON object is
        // undefined.
        if (!root.is_object() || !root.contains("audioFilter") || !root["audioFilter"].is_object())
            return false;
        const nlohmann::json& settings = root["audioFilter"];
        const auto kind = settings.contains("type") ? Core::JsonCount(settings["type"]) : std::nullopt;
        if (!kind)
            return false;
        const uint64_t type = *kind;
        if (type != EaxReverb && !StandardEffect(type))
            return false;
        // Placed after the checks on the file, so that a file which is not a filter is refused
        // without InitSound being called.
        if (!InitSound() || !Core::SoundEffects().Available())
            return false;
        const Core::EffectFunctions& efx = Core::SoundEffects();
        efx.GenEffects(1, &effect);
        // An OpenAL may lack some of the standard effects: a refused type is no filter rather than a silent one.
        alGetError();
        // The error state was emptied just above, so an error found after this call belongs to it
        // and not to earlier work.
        efx.Effecti(effect, AL_EFFECT_TYPE, ALint(type));
        if (alGetError() != AL_NO_ERROR)
        {
            Reset();
            return false;
        }
        // The properties go in before the slot is loaded, because a slot takes over the effect's
        // values when it is attached and does not follow later changes.
        if (type == EaxReverb)
            ApplyReverbProperties(efx, effect, settings);
        efx.GenAuxiliaryEffectSlots(1, &slot);
        efx.AuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, ALint(effect));
        return true;
    }

    std::shared_ptr<AudioFilter> LoadAudioFilter(const WString& path, LoadFlags flags)
    {
        // Reload always answers false, so the shared loading code gets its own read step, which
        // opens the asset's path and passes the stream to Load. A file that cannot be opened
        // counts as a failed load.
        return Core::LoadAssetOfKind<AudioFilter>(path, flags,
                                                  {.read = [](Asset& asset, LoadFlags readflags)
                                                   {
                                                       auto stream = ReadFile(asset.path, 0);
                                                       return stream && asset.Load(stream, readflags);
                                                   }});
    }
}
