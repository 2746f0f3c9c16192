/*
 * Exposes sounds to Lua: the type, the loader, the HRTF switch and the sample layout constants,
 * with calls forwarded to the C++ functions.
 */
#include "audio/Sound.h"

#include "audio/SoundDevice.h"
#include "audio/Speaker.h"
#include "core/Stream.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void Sound::BindClass(sol::state* lua)
    {
        // Objects are made as shared pointers so scripts and engine can share ownership. Copy is
        // wrapped because the virtual returns an Asset pointer; the cast gives scripts a Sound
        // with its own methods.
        lua->new_usertype<Sound>(
            "Sound", sol::base_classes, sol::bases<Asset, Object>(), "new",
            [] { return std::make_shared<Sound>(); }, "debug", &Sound::debug, "Length", &Sound::Length,
            "Play", &Sound::Play, "Copy", [](Sound& sound) { return std::static_pointer_cast<Sound>(sound.Copy()); });
        // The default flags are spelled out per overload, as default arguments are lost when a
        // function is bound. Script flags arrive as plain integers and are cast without a range
        // check.
        lua->set_function("LoadSound",
                          sol::overload([](const WString& path) { return LoadSound(path, LOAD_DEFAULT); },
                                        [](const WString& path, int flags) { return LoadSound(path, LoadFlags(flags)); },
                                        [](std::shared_ptr<Stream> stream) { return LoadSound(stream, LOAD_DEFAULT); },
                                        [](std::shared_ptr<Stream> stream, int flags)
                                        { return LoadSound(stream, LoadFlags(flags)); }));
        lua->set_function("SetHrtf", [](bool enable) { return SetHrtf(enable); });
        const std::pair<const char*, int> constants[] = {
            {"SOUND_MONO8", SOUND_MONO8},   {"SOUND_STEREO8", SOUND_STEREO8}, {"SOUND_MONO16", SOUND_MONO16},
            {"SOUND_STEREO16", SOUND_STEREO16}, {"SOUND_MONO32", SOUND_MONO32}, {"SOUND_STEREO32", SOUND_STEREO32},
        };
        for (const auto& [name, value] : constants)
            lua->set(name, value);
    }
}
