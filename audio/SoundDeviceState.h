#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <vector>

namespace Vornek::Core
{
    // The effect-extension entry points the filters and speakers call; null while the device lacks the extension.
    struct EffectFunctions
    {
        LPALGENEFFECTS GenEffects = nullptr;
        LPALDELETEEFFECTS DeleteEffects = nullptr;
        LPALEFFECTI Effecti = nullptr;
        LPALEFFECTF Effectf = nullptr;
        LPALEFFECTFV Effectfv = nullptr;
        LPALGETEFFECTI GetEffecti = nullptr;
        LPALGETEFFECTF GetEffectf = nullptr;
        LPALGETEFFECTFV GetEffectfv = nullptr;
        LPALGENAUXILIARYEFFECTSLOTS GenAuxiliaryEffectSlots = nullptr;
        LPALDELETEAUXILIARYEFFECTSLOTS DeleteAuxiliaryEffectSlots = nullptr;
        LPALAUXILIARYEFFECTSLOTI AuxiliaryEffectSloti = nullptr;
        LPALGETAUXILIARYEFFECTSLOTI GetAuxiliaryEffectSloti = nullptr;

        bool Available() const { return GenEffects && AuxiliaryEffectSloti; }
    };

    // The one audio output of the process. Main thread only.
    struct SoundDeviceState
    {
        ALCdevice* device = nullptr;
        ALCcontext* context = nullptr;
        LPALCGETSTRINGISOFT GetStringiSOFT = nullptr;
        LPALCRESETDEVICESOFT ResetDeviceSOFT = nullptr;
        EffectFunctions effects;
        bool hrtf = false;
        // The next device opened is an offline (loopback) mixer at this rate; 0 opens the default output.
        int loopbackfrequency = 0;
        // The attributes every context and reset of the device starts with (the loopback mixer's sample format).
        std::vector<ALCint> baseattributes;
        bool pruning = false;
    };

    SoundDeviceState& SoundState();
    // The effect entry points, empty while no device with the extension is open.
    const EffectFunctions& SoundEffects();
}
