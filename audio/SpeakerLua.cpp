/*
 * Publishes speakers to Lua: the type with its playback and placement methods, a factory function
 * and the state constants. Scripts can make a bare speaker with no source, or call CreateSpeaker
 * for one that can be heard.
 */
#include "audio/Speaker.h"

#include "audio/AudioFilter.h"
#include "audio/Sound.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void Speaker::BindClass(sol::state* lua)
    {
        // A send number is lowered by one for the C++ side, so 1 reaches index 0, and 0 becomes
        // -1, which SetFilter ignores.
        lua->new_usertype<Speaker>(
            "Speaker", sol::base_classes, sol::bases<Object>(), "new",
            [] { return std::make_shared<Speaker>(); }, "Copy", &Speaker::Copy, "Stop", &Speaker::Stop,
            "Resume", &Speaker::Resume, "Pause", &Speaker::Pause, "SetRange", &Speaker::SetRange, "Play",
            &Speaker::Play, "GetState", &Speaker::GetState, "SetLooping", &Speaker::SetLooping, "SetPitch",
            &Speaker::SetPitch, "SetVolume", &Speaker::SetVolume, "SetPosition", &Speaker::SetPosition, "SetFilter",
            // Scripts count sends from 1.
            sol::overload([](Speaker& speaker, std::shared_ptr<AudioFilter> filter)
                          { speaker.SetFilter(std::move(filter), 0); },
                          [](Speaker& speaker, std::shared_ptr<AudioFilter> filter, int send)
                          { speaker.SetFilter(std::move(filter), send - 1); }),
            "SetSound", &Speaker::SetSound, "debug", &Speaker::debug);
        lua->set_function("CreateSpeaker",
                          sol::overload([] { return CreateSpeaker(); },
                                        [](sol::object object)
                                        {
                                            // Takes a generic object so that nil, or a value that
                                            // is not a Sound, gives a speaker without a sound
                                            // instead of a script error.
                                            const auto sound = object.is<std::shared_ptr<Sound>>()
                                                                   ? object.as<std::shared_ptr<Sound>>()
                                                                   : nullptr;
                                            return CreateSpeaker(sound);
                                        }));
        // Plain integers, so scripts can compare them directly with what GetState returns.
        lua->set("SPEAKER_STOPPED", int(SPEAKER_STOPPED));
        lua->set("SPEAKER_PAUSED", int(SPEAKER_PAUSED));
        lua->set("SPEAKER_PLAYING", int(SPEAKER_PLAYING));
    }
}
