/*
 * Makes audio filters known to Lua scripts, as a class whose "new" gives an empty filter with no
 * effect behind it and as a function that loads one from a path.
 */
#include "audio/AudioFilter.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void AudioFilter::BindClass(sol::state* lua)
    {
        lua->new_usertype<AudioFilter>("AudioFilterClass", sol::base_classes, sol::bases<Asset, Object>(), "new",
                                       [] { return std::make_shared<AudioFilter>(); }, "GetHandle",
                                       &AudioFilter::GetHandle);
        // Scripts pass flags as a plain integer, so the second overload casts it to LoadFlags.
        lua->set_function("LoadAudioFilter",
                          sol::overload([](const WString& path) { return LoadAudioFilter(path, LOAD_DEFAULT); },
                                        [](const WString& path, int flags)
                                        { return LoadAudioFilter(path, LoadFlags(flags)); }));
    }
}
